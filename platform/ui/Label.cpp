/*
 * Keeps a label's text and style, marks the view for redraw on each change, and paints it in
 * drawRect. fontForDrawing picks the shrunk font, textSize measures under the line-count rule,
 * textRectForBounds centres that measure vertically, and drawRect combines them with the colour,
 * enabled and shadow settings.
 */
#include "platform/ui/Label.hpp"

#include "platform/graphics/GraphicsContext.hpp"
#include "platform/graphics/StringDrawing.hpp"

#include <algorithm>
#include <cmath>

namespace plat {

Label::Label(const Rect& frame)
    : View(frame)
{
    // Labels take no touches, repaint whole on resize, and start on a white background.
    setUserInteractionEnabled(false);
    setBackgroundColor(Color::whiteColor());
    setContentMode(ContentMode::Redraw);
}

void Label::setText(std::optional<std::string> text)
{
    m_text = std::move(text);
    setNeedsDisplay();
}

void Label::setFont(const Font& font)
{
    m_font = font;
    setNeedsDisplay();
}

void Label::setTextColor(const Color& color)
{
    m_textColor = color;
    setNeedsDisplay();
}

void Label::setHighlightedTextColor(std::optional<Color> color)
{
    m_highlightedTextColor = color;
    setNeedsDisplay();
}

void Label::setShadowColor(std::optional<Color> color)
{
    m_shadowColor = color;
    setNeedsDisplay();
}

void Label::setShadowOffset(Size offset)
{
    m_shadowOffset = offset;
    setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment alignment)
{
    m_textAlignment = alignment;
    setNeedsDisplay();
}

void Label::setLineBreakMode(LineBreakMode mode)
{
    m_lineBreakMode = mode;
    setNeedsDisplay();
}

void Label::setNumberOfLines(int lines)
{
    // Negative counts become 0, the unlimited setting.
    m_numberOfLines = std::max(lines, 0);
    setNeedsDisplay();
}

void Label::setAdjustsFontSizeToFitWidth(bool adjusts)
{
    m_adjustsFontSizeToFitWidth = adjusts;
    setNeedsDisplay();
}

void Label::setMinimumFontSize(double size)
{
    m_minimumFontSize = size;
    setNeedsDisplay();
}

void Label::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    setNeedsDisplay();
}

void Label::setEnabled(bool enabled)
{
    m_enabled = enabled;
    setNeedsDisplay();
}

Font Label::fontForDrawing() const
{
    if (!m_adjustsFontSizeToFitWidth || m_numberOfLines != 1 || !m_text)
        return m_font;
    const double width = bounds().width();
    Font font = m_font;
    // Steps down one point at a time until the text fits the width or the floor is reached; the
    // floor is at least 1 even with a minimum of 0. With 17-point text that first fits at 14 and a
    // minimum of 12, it tries 16 and 15, then stops at 14; the last step is clamped so it never
    // goes under the floor.
    while (font.pointSize() > std::max(m_minimumFontSize, 1.0) && sizeWithFont(*m_text, font).width > width)
        font = font.withSize(std::max(font.pointSize() - 1, std::max(m_minimumFontSize, 1.0)));
    return font;
}

Size Label::textSize(const Font& font, Size constraint) const
{
    if (!m_text || m_text->empty())
        return { 0, 0 };
    if (m_numberOfLines == 1)
        return sizeWithFontForWidth(*m_text, font, constraint.width, m_lineBreakMode);
    // A set line count caps the height at that many lines: three lines of a 20-point line height
    // cap it at 60. With 0 only the given constraint limits it.
    if (m_numberOfLines > 1)
        constraint.height = std::min(constraint.height, font.lineHeight() * m_numberOfLines);
    return sizeWithFontConstrainedToSize(*m_text, font, constraint, m_lineBreakMode);
}

Rect Label::textRectForBounds(const Rect& bounds) const
{
    const Size size = textSize(fontForDrawing(), bounds.size);
    const double height = std::min(size.height, bounds.height());
    // Full width; the height is clamped to the bounds and centred, rounded down: 21 points of text
    // in 44 starts 11 down.
    return { bounds.x(), bounds.y() + std::floor((bounds.height() - height) / 2), bounds.width(), height };
}

Size Label::sizeThatFits(Size size) const
{
    const double limit = 1e6;
    // Measured with the unshrunk font; a one-line label, or a width of 0 or less, is measured as
    // if the width were unlimited.
    const Size fitted = textSize(m_font, { size.width > 0 && m_numberOfLines != 1 ? size.width : limit, limit });
    return fitted;
}

void Label::drawRect(GraphicsContext& context, const Rect&)
{
    if (!m_text || m_text->empty())
        return;
    const Font font = fontForDrawing();
    const Rect textRect = textRectForBounds(bounds());
    Color color = m_highlighted && m_highlightedTextColor ? *m_highlightedTextColor : m_textColor;
    // Disabled text keeps 44% of its colour's alpha.
    if (!m_enabled)
        color = color.withAlphaComponent(color.alpha * 0.44);
    context.saveGState();
    if (m_shadowColor)
        context.setShadowWithColor(m_shadowOffset, 0, m_shadowColor);
    context.setFillColor(color);
    if (m_numberOfLines == 1) {
        // One line aligned by hand: drawing for a width always starts at
        // its left.
        const Size size = sizeWithFontForWidth(*m_text, font, textRect.width(), m_lineBreakMode);
        double x = textRect.x();
        if (m_textAlignment == TextAlignment::Center)
            x += std::floor((textRect.width() - size.width) / 2);
        else if (m_textAlignment == TextAlignment::Right)
            x += textRect.width() - size.width;
        drawAtPointForWidth(context, *m_text, { x, textRect.y() }, textRect.width(), font, m_lineBreakMode);
    } else {
        drawInRect(context, *m_text, textRect, font, m_lineBreakMode, m_textAlignment);
    }
    context.restoreGState();
}

}
