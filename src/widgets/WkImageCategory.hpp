#pragma once

// The kit's image helpers (UIImage(WkCategory)).

#include "platform/graphics/Color.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/graphics/Rect.hpp"

#include <functional>
#include <string_view>

namespace plat {
class GraphicsContext;
}

namespace WkCategory {

// "<name>.png" from the bundle's resources, or "<name>@2x.png" on a screen of
// scale above 1, at the screen's scale; the empty image when that file is
// missing or unreadable.
plat::Image imageNamedTK(std::string_view name);
// The part of the bitmap inside `rect` (pixels, clipped to the bitmap) at
// scale 1; empty when they do not overlap.
plat::Image imageCroppedToRect(const plat::Image& image, const plat::Rect& rect);
// The top-left square with the shorter side.
plat::Image squareImage(const plat::Image& image);
// Draws `image` in `rect`, showing only where `mask` covers: its alpha, or
// its grey level when it is opaque throughout.
void drawInRectWithImageMask(plat::GraphicsContext& context, const plat::Image& image, const plat::Rect& rect,
    const plat::Image& mask);
// Paints the image's shape (its alpha) in `rect` in one colour.
void drawMaskedColorInRect(plat::GraphicsContext& context, const plat::Image& image, const plat::Rect& rect,
    const plat::Color& color);
// Whatever `draw` paints, kept only inside the image's shape (its alpha) in `rect`.
void drawThroughImageShape(plat::GraphicsContext& context, const plat::Image& image, const plat::Rect& rect,
    const std::function<void()>& draw);

}
