/*
 * Keeps one installed style sheet and derives separator colours from its zebra colours. styleSheet
 * creates a plain FdStyleSheet on first use, or after setStyleSheet has emptied the slot. The
 * virtual getters return fixed colours that a subclass can replace. The two separator colours
 * convert a zebra colour to hue, saturation and brightness, lower the saturation by 0.1 and shift
 * the brightness. They use a fixed fallback when the colour lies outside the 0 to 1 range.
 */
#include "src/feedback/ui/FdStyleSheet.hpp"

#include <algorithm>
#include <cmath>

namespace {

// A function-local static is created on first call, so the slot exists whenever any caller first
// reaches it, whatever order other statics start in.
std::shared_ptr<FdStyleSheet>& installedSheet()
{
    static std::shared_ptr<FdStyleSheet> sheet;
    return sheet;
}

struct HueComponents {
    double hue, saturation, brightness, alpha;
};

// Only colours inside the RGB gamut have hue components; a colour outside it
// (extended range, or not a number) reads as having none.
std::optional<HueComponents> hueComponents(const plat::Color& color)
{
    // Written as a negated range test so that NaN, which fails every comparison, is rejected along
    // with out-of-range values.
    for (double component : { color.red, color.green, color.blue, color.alpha }) {
        if (!(component >= 0 && component <= 1))
            return std::nullopt;
    }
    // Brightness is the largest channel and saturation is the range divided by it. For (1, 0.5,
    // 0): the range is 1 and red is largest, so the hue is fmod(0.5 + 6, 6) / 6 = 1/12, with
    // saturation 1 and brightness 1.
    double maximum = std::max({ color.red, color.green, color.blue });
    double minimum = std::min({ color.red, color.green, color.blue });
    double range = maximum - minimum;
    double hue = 0;
    // A grey has a range of 0, so its hue and saturation both stay 0.
    if (range > 0) {
        if (maximum == color.red)
            hue = std::fmod((color.green - color.blue) / range + 6, 6);
        else if (maximum == color.green)
            hue = (color.blue - color.red) / range + 2;
        else
            hue = (color.red - color.green) / range + 4;
        hue /= 6;
    }
    // Black has a maximum of 0, so its saturation is set to 0 rather than dividing by zero.
    return HueComponents { hue, maximum > 0 ? range / maximum : 0, maximum, color.alpha };
}

// With the default greys: the light zebra colour 0.902 gives hue 0, saturation -0.1 and brightness
// 1.052 for the top separator. The dark one, 0.851, gives brightness 0.651 for the bottom
// separator.
plat::Color separatorColor(const plat::Color& base, double brightnessChange, const plat::Color& fallback)
{
    auto components = hueComponents(base);
    if (!components)
        return fallback;
    // Worked out in double, handed over in single precision; nothing clamped here.
    return plat::Color::withHue(float(components->hue), float(components->saturation - 0.1),
        float(components->brightness + brightnessChange), float(components->alpha));
}

}

std::shared_ptr<FdStyleSheet> FdStyleSheet::styleSheet()
{
    // Returns a shared owner, so a caller that still holds a sheet keeps it alive after
    // setStyleSheet replaces it.
    auto& sheet = installedSheet();
    if (!sheet)
        sheet = std::make_shared<FdStyleSheet>();
    return sheet;
}

void FdStyleSheet::setStyleSheet(std::shared_ptr<FdStyleSheet> sheet) { installedSheet() = std::move(sheet); }

plat::Color FdStyleSheet::zebraBgColor(bool dark)
{
    auto sheet = styleSheet();
    // Looks up the installed sheet on every call, so rows built after a replacement take its
    // colours.
    return dark ? sheet->darkZebraBgColor() : sheet->lightZebraBgColor();
}

plat::Color FdStyleSheet::bottomSeparatorColor()
{
    return separatorColor(styleSheet()->darkZebraBgColor(), -0.2, plat::Color::withRed(0.729, 0.741, 0.745));
}

plat::Color FdStyleSheet::topSeparatorColor()
{
    return separatorColor(styleSheet()->lightZebraBgColor(), 0.15, plat::Color::withRed(0.953, 0.953, 0.953));
}

plat::Color FdStyleSheet::primaryTextColor() const { return plat::Color::withRed(0.102, 0.102, 0.102); }
plat::Color FdStyleSheet::secondaryTextColor() const { return plat::Color::lightGrayColor(); }
plat::Color FdStyleSheet::signedInUserTextColor() const { return plat::Color::withRed(0.22, 0.33, 0.53); }
plat::Color FdStyleSheet::labelTextColor() const { return plat::Color::grayColor(); }
plat::Color FdStyleSheet::backgroundColor() const { return plat::Color::withRed(0.902, 0.902, 0.902); }
plat::Color FdStyleSheet::darkZebraBgColor() const { return plat::Color::withRed(0.851, 0.851, 0.851); }
plat::Color FdStyleSheet::lightZebraBgColor() const { return plat::Color::withRed(0.902, 0.902, 0.902); }
plat::Color FdStyleSheet::tableViewHeaderColor() const { return plat::Color::withRed(0.298, 0.337, 0.424); }
plat::Color FdStyleSheet::linkTextColor() const { return plat::Color::withRed(0.451, 0.529, 0.643); }
plat::Color FdStyleSheet::alertTextColor() const { return plat::Color::withRed(0.631, 0.0, 0.2); }
// No tint by default; a subclass returns a colour to tint the bar.
std::optional<plat::Color> FdStyleSheet::navigationBarTintColor() const { return std::nullopt; }
