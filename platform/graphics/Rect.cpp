/*
 * aspectFit scales `aspect` by the smaller of the width and height ratios and centres it: 4×3 in a
 * 100×100 square becomes 100×75 at y 12.5.
 */
#include "platform/graphics/Rect.hpp"

#include <algorithm>

namespace plat {

Rect Rect::aspectFit(Size aspect, const Rect& bounds)
{
    if (aspect.isEmpty() || bounds.isEmpty())
        return { bounds.center(), Size::zero() };
    double scale = std::min(bounds.width() / aspect.width, bounds.height() / aspect.height);
    Size fitted = aspect.scaled(scale);
    Point center = bounds.center();
    return { center.x - fitted.width / 2, center.y - fitted.height / 2, fitted.width, fitted.height };
}

}
