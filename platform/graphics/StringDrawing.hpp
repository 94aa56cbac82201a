#pragma once

#include "platform/graphics/TextLayout.hpp"

#include <string>

namespace plat {

class GraphicsContext;

// Measuring and drawing strings the way the platform's string-drawing
// additions do; each drawing call paints with the context's fill colour and
// answers the size it took.

// One line.
Size sizeWithFont(const std::string& text, const Font& font);
// One line at most `width` wide, cut as `mode` says.
Size sizeWithFontForWidth(const std::string& text, const Font& font, double width, LineBreakMode mode);
// Lines broken to the constraint's width; only as many lines as fit its
// height (at least one).
Size sizeWithFontConstrainedToSize(const std::string& text, const Font& font, Size constraint,
    LineBreakMode mode = LineBreakMode::WordWrap);

Size drawAtPoint(GraphicsContext& context, const std::string& text, Point point, const Font& font);
Size drawAtPointForWidth(GraphicsContext& context, const std::string& text, Point point, double width,
    const Font& font, LineBreakMode mode);
// Lines broken to the rectangle's width and aligned in it, from its top;
// lines below its bottom are left out (the truncation modes cut the last one
// shown).
Size drawInRect(GraphicsContext& context, const std::string& text, const Rect& rect, const Font& font,
    LineBreakMode mode = LineBreakMode::WordWrap, TextAlignment alignment = TextAlignment::Left);

}
