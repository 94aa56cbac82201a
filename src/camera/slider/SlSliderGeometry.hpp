/*
 * Rectangle insetting and font lookup with a system-font fallback, shared by the slider's drawing
 * code.
 */
#pragma once

#include "platform/graphics/Font.hpp"
#include "platform/graphics/Rect.hpp"
#include "platform/ui/View.hpp"

// Small geometry helpers of the slider's parts.
namespace SlSliderGeometry {

inline plat::Rect insetRect(const plat::Rect& rect, double dx, double dy)
{
    // Positive insets shrink the rectangle on both sides and negative ones grow it; 148×93 inset
    // by 40, 30 gives 68×33.
    return { rect.x() + dx, rect.y() + dy, rect.width() - 2 * dx, rect.height() - 2 * dy };
}

inline plat::Font fontNamed(const char* name, double size, bool bold)
{
    if (auto font = plat::Font::withName(name, size))
        return *font;
    return bold ? plat::Font::boldSystemFont(size) : plat::Font::systemFont(size);
}

}
