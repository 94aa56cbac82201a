/*
 * Declares the title-value row; its class name equals what cellName() builds for
 * "PSTitleValueSpecifier" entries.
 */
#pragma once

#include "src/camera/settings/InAppSettingsTableCell.hpp"

class InAppSettingsPSTitleValueSpecifierCell : public InAppSettingsTableCell {
public:
    static constexpr const char* kClassName = "InAppSettingsPSTitleValueSpecifierCell";
    using InAppSettingsTableCell::InAppSettingsTableCell;
    std::string className() const override { return kClassName; }

    void setUIValues() override;
};
