/*
 * Each function builds a TextLayout with the constructor matching its arguments and either returns
 * its size or draws it and then returns the size, so measuring and drawing with the same arguments
 * agree.
 */
#include "platform/graphics/StringDrawing.hpp"

namespace plat {

Size sizeWithFont(const std::string& text, const Font& font)
{
    return TextLayout(text, font).size();
}

Size sizeWithFontForWidth(const std::string& text, const Font& font, double width, LineBreakMode mode)
{
    return TextLayout(text, font, width, mode).size();
}

Size sizeWithFontConstrainedToSize(const std::string& text, const Font& font, Size constraint, LineBreakMode mode)
{
    return TextLayout(text, font, constraint, mode).size();
}

Size drawAtPoint(GraphicsContext& context, const std::string& text, Point point, const Font& font)
{
    TextLayout layout(text, font);
    layout.draw(context, point);
    return layout.size();
}

Size drawAtPointForWidth(GraphicsContext& context, const std::string& text, Point point, double width,
    const Font& font, LineBreakMode mode)
{
    TextLayout layout(text, font, width, mode);
    layout.draw(context, point);
    return layout.size();
}

Size drawInRect(GraphicsContext& context, const std::string& text, const Rect& rect, const Font& font,
    LineBreakMode mode, TextAlignment alignment)
{
    // The rectangle's size is the layout constraint and its origin the text's top-left, so the
    // text always starts at the rectangle's top.
    TextLayout layout(text, font, rect.size, mode, alignment);
    layout.draw(context, rect.origin);
    return layout.size();
}

}
