#pragma once

#include "platform/graphics/Color.hpp"
#include "platform/ui/TableViewCell.hpp"
#include "src/camera/settings/InAppSettingsSpecifier.hpp"

#include <memory>
#include <optional>
#include <string>

namespace plat {
class Control;
class Label;
class TextFieldDelegate;
}

// The base of the settings rows: a bold title on the left and the value on
// the right, laid out for a row 480 points wide. Subclasses build their
// controls once in setupCell and show the current value in setUIValues.
class InAppSettingsTableCell : public plat::TableViewCell {
public:
    static constexpr const char* kClassName = "InAppSettingsTableCell";
    // Value labels, text fields and the checked row of a list.
    static plat::Color valueColor() { return plat::Color::withRed(0.22, 0.33, 0.53, 1.0); }

    explicit InAppSettingsTableCell(std::optional<std::string> reuseIdentifier);
    std::string className() const override { return kClassName; }

    void setTitle();
    void setDetail();
    void setDetail(const std::optional<std::string>& text);
    void setDisclosure(bool disclosure);
    void setCanSelectCell(bool canSelect);
    bool canSelectCell() const { return m_canSelectCell; }

    virtual void setUIValues() { }
    virtual void setValueDelegate(std::weak_ptr<plat::TextFieldDelegate>) { }
    virtual void setupCell();

    const InAppSettingsSpecifier& setting() const { return m_setting; }
    void setSetting(InAppSettingsSpecifier setting) { m_setting = std::move(setting); }
    const std::shared_ptr<plat::Label>& titleLabel() const { return m_titleLabel; }
    const std::shared_ptr<plat::Label>& valueLabel() const { return m_valueLabel; }
    // The control that takes keyboard input, if the row has one.
    plat::Control* valueInput() const { return m_valueInput; }
    void setValueInput(plat::Control* input) { m_valueInput = input; }

protected:
    double contentHeight() const;

private:
    InAppSettingsSpecifier m_setting;
    std::shared_ptr<plat::Label> m_titleLabel;
    std::shared_ptr<plat::Label> m_valueLabel;
    plat::Control* m_valueInput { nullptr };
    bool m_canSelectCell { false };
};
