#pragma once

#include "platform/graphics/Font.hpp"
#include "platform/graphics/TextLayout.hpp"
#include "platform/ui/View.hpp"

namespace plat {

// Read-only text: one line cut at the tail by default, or several lines
// broken at words, centred vertically in the bounds. Takes no touches.
class Label : public View {
public:
    explicit Label(const Rect& frame = {});
    std::string className() const override { return "UILabel"; }

    const std::optional<std::string>& text() const { return m_text; }
    void setText(std::optional<std::string> text);
    const Font& font() const { return m_font; }
    void setFont(const Font& font);
    const Color& textColor() const { return m_textColor; }
    void setTextColor(const Color& color);
    const std::optional<Color>& highlightedTextColor() const { return m_highlightedTextColor; }
    void setHighlightedTextColor(std::optional<Color> color);
    const std::optional<Color>& shadowColor() const { return m_shadowColor; }
    void setShadowColor(std::optional<Color> color);
    Size shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(Size offset);
    TextAlignment textAlignment() const { return m_textAlignment; }
    void setTextAlignment(TextAlignment alignment);
    LineBreakMode lineBreakMode() const { return m_lineBreakMode; }
    void setLineBreakMode(LineBreakMode mode);
    // 0: as many lines as the bounds hold.
    int numberOfLines() const { return m_numberOfLines; }
    void setNumberOfLines(int lines);
    // One-line labels shrink the font, down to the minimum size, to fit
    // the width.
    bool adjustsFontSizeToFitWidth() const { return m_adjustsFontSizeToFitWidth; }
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    double minimumFontSize() const { return m_minimumFontSize; }
    void setMinimumFontSize(double size);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    // The font the text is drawn with in the current width.
    Font fontForDrawing() const;
    // Where the text goes in the bounds.
    Rect textRectForBounds(const Rect& bounds) const;
    Size sizeThatFits(Size size) const override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;

private:
    Size textSize(const Font& font, Size constraint) const;

    std::optional<std::string> m_text;
    Font m_font { Font::systemFont(17) };
    Color m_textColor { Color::blackColor() };
    std::optional<Color> m_highlightedTextColor;
    std::optional<Color> m_shadowColor;
    Size m_shadowOffset { 0, -1 };
    TextAlignment m_textAlignment { TextAlignment::Left };
    LineBreakMode m_lineBreakMode { LineBreakMode::TailTruncation };
    int m_numberOfLines { 1 };
    bool m_adjustsFontSizeToFitWidth { false };
    double m_minimumFontSize { 0 };
    bool m_highlighted { false };
    bool m_enabled { true };
};

}
