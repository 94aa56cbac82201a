#pragma once

#include "platform/graphics/Color.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Rect.hpp"
#include "platform/graphics/TextLayout.hpp"

#include <cstddef>
#include <string>
#include <vector>

typedef struct _PangoLayout PangoLayout;

namespace plat {

class GraphicsContext;

// A byte inside a UTF-8 character, not its first.
inline bool isUtf8ContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Where the character that ends at byte `end` (> 0) starts, a surrogate
// pair's worth included: a few bytes back at most, however long the text.
std::size_t characterStartBefore(const std::string& text, std::size_t end);

// The caret that shows where typing goes, in text views and fields alike.
inline Color caretColor()
{
    return Color::withRed(0.26, 0.44, 0.96);
}

// Text broken into lines at a width (words, else characters, as a text
// layout breaks them), kept up to date edit by edit. An edit lays out again
// only the lines around it, until the lines meet the old ones again; drawing
// and placing the caret lay out only the lines asked for. So typing costs
// the same in a long text as in a short one. The text itself stays with the
// caller, who hands it to each call.
class WrappedText {
public:
    struct Line {
        // Byte offset of the line's first character; a line that ends a
        // paragraph holds its line break.
        std::size_t start { 0 };
        double top { 0 };
        double height { 0 };
    };

    WrappedText();
    ~WrappedText();
    WrappedText(const WrappedText&) = delete;
    WrappedText& operator=(const WrappedText&) = delete;

    // Each of these lays the whole text out again.
    void reset(const std::string& text, const Font& font, double width, TextAlignment alignment);
    // `text` already holds the edit: `inserted` bytes at `start` took the
    // place of `removed` bytes there.
    void edited(const std::string& text, std::size_t start, std::size_t removed, std::size_t inserted);

    const Font& font() const { return m_font; }
    double width() const { return m_width; }
    TextAlignment alignment() const { return m_alignment; }
    // Rounded up to a whole point, as text sizes are.
    double height() const;
    const std::vector<Line>& lines() const { return m_lines; }
    // The line that holds byte `offset` (a caret at a wrap goes on the later line).
    std::size_t lineHolding(std::size_t offset) const;

    // Where a caret at byte `offset` stands, relative to the text's top-left
    // corner: as wide as a line is high, at the character's leading edge.
    Rect caretRect(const std::string& text, std::size_t offset) const;
    // Draws the lines that reach into [top, bottom) of the text, with the
    // context's fill colour, the text's top-left corner at `origin`.
    void draw(GraphicsContext& context, const std::string& text, Point origin, double top, double bottom) const;

    // Bytes handed to the layout engine since this was made: what tests
    // count to see that an edit lays out only the lines near it.
    std::size_t bytesLaidOut() const { return m_bytesLaidOut; }

private:
    // Adds to `fresh` the lines from byte `from` (a line start) on; stops
    // at the first line start past `settledAfter` where an old line (of
    // `oldLines` from `nextOld`, their starts moved by `shift`) starts too,
    // or at the end of the text. Answers the index of the old line met, or
    // the old lines' count.
    std::size_t wrapFrom(const std::string& text, std::size_t from, std::size_t settledAfter, const std::vector<Line>& oldLines,
        std::size_t nextOld, std::ptrdiff_t shift, std::vector<Line>& fresh);
    // The layout set to `text`'s bytes [start, end), made valid UTF-8 byte
    // for byte.
    PangoLayout* layoutOf(const std::string& text, std::size_t start, std::size_t end) const;
    // The end of the line at `index`, without its line break.
    std::size_t lineEnd(const std::string& text, std::size_t index) const;

    Font m_font { Font::systemFont(12) };
    double m_width { 1 };
    TextAlignment m_alignment { TextAlignment::Left };
    std::vector<Line> m_lines;
    PangoLayout* m_layout { nullptr };
    mutable std::size_t m_bytesLaidOut { 0 };
};

}
