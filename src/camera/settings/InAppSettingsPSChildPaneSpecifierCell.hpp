/*
 * Declares the child-pane row, which the cell registry builds under kClassName.
 */
#pragma once

#include "src/camera/settings/InAppSettingsTableCell.hpp"

class InAppSettingsPSChildPaneSpecifierCell : public InAppSettingsTableCell {
public:
    // The registry looks a row up by this exact string, so it must equal the specifier's cellName.
    static constexpr const char* kClassName = "InAppSettingsPSChildPaneSpecifierCell";
    using InAppSettingsTableCell::InAppSettingsTableCell;
    std::string className() const override { return kClassName; }

    void setupCell() override;
    void setUIValues() override;
};
