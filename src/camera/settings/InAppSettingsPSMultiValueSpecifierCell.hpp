/*
 * Declares the multiple-choice row, which the cell registry builds under kClassName.
 */
#pragma once

#include "src/camera/settings/InAppSettingsTableCell.hpp"

class InAppSettingsPSMultiValueSpecifierCell : public InAppSettingsTableCell {
public:
    static constexpr const char* kClassName = "InAppSettingsPSMultiValueSpecifierCell";
    using InAppSettingsTableCell::InAppSettingsTableCell;
    std::string className() const override { return kClassName; }

    void setupCell() override;
    void setUIValues() override;
};
