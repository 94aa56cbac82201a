/*
 * Declares the slider row and its slider, which exists only once setupCell has run.
 */
#pragma once

#include "src/camera/settings/InAppSettingsTableCell.hpp"

namespace plat {
class Slider;
}

class InAppSettingsPSSliderSpecifierCell : public InAppSettingsTableCell {
public:
    static constexpr const char* kClassName = "InAppSettingsPSSliderSpecifierCell";
    using InAppSettingsTableCell::InAppSettingsTableCell;
    std::string className() const override { return kClassName; }

    void setupCell() override;
    void setUIValues() override;
    // On touch-up only, so a drag writes once, when the finger lifts.
    void sliderAction();

    // Null until setupCell has run.
    const std::shared_ptr<plat::Slider>& valueSlider() const { return m_valueSlider; }

private:
    std::shared_ptr<plat::Slider> m_valueSlider;
};
