/*
 * Converts hue, saturation and brightness to straight RGB; the hue picks one of six sectors, and
 * its fraction within that sector blends p, q and t.
 */
#include "platform/graphics/Color.hpp"

#include <algorithm>
#include <cmath>

namespace plat {

Color Color::withHue(double hue, double saturation, double brightness, double alpha)
{
    hue = std::clamp(hue, 0.0, 1.0);
    saturation = std::clamp(saturation, 0.0, 1.0);
    brightness = std::clamp(brightness, 0.0, 1.0);
    const double sector = hue * 6;
    const double whole = std::floor(sector);
    const double fraction = sector - whole;
    const double p = brightness * (1 - saturation);
    const double q = brightness * (1 - saturation * fraction);
    const double t = brightness * (1 - saturation * (1 - fraction));
    // Hue 1 gives whole 6, which % 6 folds back to red; hue 0.5 with full saturation gives case 3
    // with q = brightness, which is cyan.
    switch (static_cast<int>(whole) % 6) {
    case 0: return { brightness, t, p, alpha };
    case 1: return { q, brightness, p, alpha };
    case 2: return { p, brightness, t, alpha };
    case 3: return { p, q, brightness, alpha };
    case 4: return { t, p, brightness, alpha };
    default: return { brightness, p, q, alpha };
    }
}

}
