#pragma once

#include "platform/graphics/Color.hpp"
#include "platform/graphics/Rect.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/BarStyle.hpp"

#include <optional>
#include <string>

namespace plat {

class GraphicsContext;

// The look shared by navigation bars, toolbars and search bars.
Color barColor(BarStyle style, const std::optional<Color>& tint);
void drawBarBackground(GraphicsContext& context, const Rect& rect, BarStyle style, const std::optional<Color>& tint);
// The words a bar shows for an item: its title, or a glyph standing in for
// a system item's picture.
std::optional<std::string> barButtonText(const BarButtonItem& item);
Size barButtonSize(const std::optional<std::string>& text, double height);
// A bordered button (a plain one is its text alone); `pointsLeft` draws the
// back button's arrow shape. A disabled one is drawn faded into the bar.
void drawBarButton(GraphicsContext& context, const Rect& rect, const std::optional<std::string>& text,
    BarButtonItem::Style style, const Color& barColor, bool bordered, bool pointsLeft = false, bool enabled = true);

}
