/*
 * A slider row. setupCell creates the slider once and wires touch-up to sliderAction. setUIValues
 * then reads the range, end images and value from the specifier and centres the slider vertically.
 * Images come from the settings folder, and an @2x file is preferred on a 2x screen.
 */
#include "src/camera/settings/InAppSettingsPSSliderSpecifierCell.hpp"

#include "platform/graphics/Image.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/Slider.hpp"
#include "src/camera/settings/InAppSettings.hpp"

#include <cmath>
#include <filesystem>

namespace {

// A picture of the settings folder, its double-resolution variant on a
// double-resolution screen when there is one.
std::optional<plat::Image> settingsImage(const plat::Value& name)
{
    const std::string* fileName = name.stringIf();
    auto folder = InAppSettings::settingsBundlePath();
    // A non-string or empty name, or no settings folder, gives no image; the slider then keeps any
    // image it already had.
    if (!fileName || fileName->empty() || !folder)
        return std::nullopt;
    std::filesystem::path path = *folder / *fileName;
    double scale = 1;
    if (plat::Screen::mainScreen().scale() == 2.0) {
        std::filesystem::path name2x = *folder / (path.stem().string() + "@2x" + path.extension().string());
        // A filesystem error counts as the file being absent.
        std::error_code ignored;
        if (std::filesystem::exists(name2x, ignored)) {
            path = name2x;
            scale = 2;
        }
    }
    return plat::Image::fromFile(path, scale);
}

}

void InAppSettingsPSSliderSpecifierCell::setupCell()
{
    InAppSettingsTableCell::setupCell();
    m_valueSlider = std::make_shared<plat::Slider>(plat::Rect());
    // Fires on touch-up inside or outside, so a drag that ends off the slider is still stored.
    m_valueSlider->addTarget([this](plat::Control&, const plat::Event*) { sliderAction(); },
        plat::Control::TouchUpInside | plat::Control::TouchUpOutside);
    contentView()->addSubview(m_valueSlider);
}

void InAppSettingsPSSliderSpecifierCell::setUIValues()
{
    m_valueSlider->setMinimumValue(setting().valueForKey("MinimumValue").doubleValue());
    m_valueSlider->setMaximumValue(setting().valueForKey("MaximumValue").doubleValue());
    if (auto image = settingsImage(setting().valueForKey("MinimumValueImage")))
        m_valueSlider->setMinimumValueImage(*image);
    if (auto image = settingsImage(setting().valueForKey("MaximumValueImage")))
        m_valueSlider->setMaximumValueImage(*image);
    double height = m_valueSlider->frame().height();
    // A slider with no height yet takes its fitted height instead.
    if (height <= 0)
        height = m_valueSlider->sizeThatFits({}).height;
    // With contentHeight 44 and height 23, y is round(10.5) = 11. The x offset and width are
    // fixed.
    m_valueSlider->setFrame(plat::Rect(9.0, std::round(contentHeight() / 2 - height / 2), 442.0, height));
    m_valueSlider->setValue(static_cast<float>(setting().getValue().doubleValue()));
}

void InAppSettingsPSSliderSpecifierCell::sliderAction()
{
    // The slider's value is stored as a float Value.
    setting().setValue(plat::Value(static_cast<float>(m_valueSlider->value())));
}
