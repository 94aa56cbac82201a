/*
 * Declares the switch row, which adds a switch to the base layout and keeps a shared handle to it.
 */
#pragma once

#include "src/camera/settings/InAppSettingsTableCell.hpp"

namespace plat {
class Switch;
}

class InAppSettingsPSToggleSwitchSpecifierCell : public InAppSettingsTableCell {
public:
    static constexpr const char* kClassName = "InAppSettingsPSToggleSwitchSpecifierCell";
    using InAppSettingsTableCell::InAppSettingsTableCell;
    std::string className() const override { return kClassName; }

    void setupCell() override;
    void setUIValues() override;
    // The switch's value-changed action.
    void switchAction();

    const std::shared_ptr<plat::Switch>& valueSwitch() const { return m_valueSwitch; }

private:
    // Null until setupCell runs; setUIValues and switchAction need it set.
    std::shared_ptr<plat::Switch> m_valueSwitch;
};
