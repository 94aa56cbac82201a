#pragma once

#include "platform/ui/TableViewController.hpp"
#include "src/camera/settings/InAppSettingsSpecifier.hpp"

// The pushed list of a multiple-choice setting: one row per value, the
// stored one checked. A tap stores the row's value and the list stays.
class InAppSettingsPSMultiValueSpecifierTable : public plat::TableViewController {
public:
    static constexpr const char* kCellIdentifier = "PSMultiValueSpecifierTableCell";

    explicit InAppSettingsPSMultiValueSpecifierTable(InAppSettingsSpecifier setting);
    std::string className() const override { return "InAppSettingsPSMultiValueSpecifierTable"; }

    const InAppSettingsSpecifier& setting() const { return m_setting; }
    plat::Value getValue() const { return m_setting.getValue(); }
    void setValue(const plat::Value& value) { m_setting.setValue(value); }

    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation orientation) override;

    int numberOfRowsInSection(plat::TableView&, int section) override;
    std::shared_ptr<plat::TableViewCell> cellForRowAtIndexPath(plat::TableView& tableView, const plat::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(plat::TableView& tableView, const plat::IndexPath& indexPath) override;

private:
    const plat::Array& values() const;

    InAppSettingsSpecifier m_setting;
};
