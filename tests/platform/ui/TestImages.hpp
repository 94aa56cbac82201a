/*
 * Image helpers for drawing tests: one paints a solid picture, and the other counts pixels close
 * to a colour. Tests can then check what was drawn without matching pixels exactly.
 */
#pragma once

#include "platform/graphics/GraphicsContext.hpp"
#include "platform/ui/ImageContext.hpp"

#include <algorithm>

namespace uitest {

// A picture of one colour, at scale 1.
inline plat::Image solidImage(plat::Size size, const plat::Color& color)
{
    plat::ImageContext image(size, false, 1);
    image.context().setFillColor(color);
    image.context().fillRect({ { 0, 0 }, size });
    return image.makeImage();
}

// How many pixels in the area (pixel coordinates) are mostly that colour.
inline int pixelsLike(const plat::Image& image, const plat::Rect& area, const plat::Color& color)
{
    int count = 0;
    // Both loops stop at the image's pixel size, so any part of the area outside the image counts
    // nothing; area edges are truncated to whole pixels.
    for (int y = int(area.y()); y < int(area.maxY()) && y < image.pixelHeight(); ++y)
        for (int x = int(area.x()); x < int(area.maxX()) && x < image.pixelWidth(); ++x) {
            const auto p = image.pixelAt(x, y);
            // Colour components run from 0 to 1 and are scaled to 0–255, with a tolerance under
            // 40. For wanted 1.0 (255), a channel must be above 215.
            auto near = [](int channel, double wanted) { return std::abs(channel - int(wanted * 255)) < 40; };
            // Pixels with alpha of 128 or less are not counted, whatever their colour.
            if (near(p.red, color.red) && near(p.green, color.green) && near(p.blue, color.blue) && p.alpha > 128)
                ++count;
        }
    return count;
}

}
