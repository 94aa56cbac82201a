#include "platform/ui/WrappedText.hpp"

#include "platform/core/Utf16.hpp"
#include "platform/graphics/GraphicsContext.hpp"

#include <pango/pangocairo.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace plat {

namespace {

// A paragraph is laid out in pieces of this many bytes at first, twice as
// many each time more is needed: an edit whose lines soon meet the old ones
// lays out little, a long reflow does not pay for many small pieces.
constexpr std::size_t kFirstPiece = 1024;
constexpr std::size_t kLargestPiece = 64 * 1024;

bool startsParagraph(const std::string& text, std::size_t offset)
{
    return offset > 0 && text[offset - 1] == '\n';
}

}

std::size_t characterStartBefore(const std::string& text, std::size_t end)
{
    std::size_t start = end - 1;
    for (int back = 0; back < 3 && start > 0 && isUtf8ContinuationByte(text[start]); ++back)
        --start;
    std::size_t last = start;
    for (std::size_t offset = start; offset < end;) {
        last = offset;
        nextCodePoint(text, offset);
        if (offset > end)
            return end - 1;
    }
    return last;
}

WrappedText::WrappedText()
    : m_layout(pango_layout_new(TextLayout::sharedPangoContext()))
{
    pango_layout_set_wrap(m_layout, PANGO_WRAP_WORD_CHAR);
}

WrappedText::~WrappedText()
{
    g_object_unref(m_layout);
}

void WrappedText::reset(const std::string& text, const Font& font, double width, TextAlignment alignment)
{
    m_font = font;
    m_width = std::max(1.0, width);
    m_alignment = alignment;
    TextLayout::setFont(m_layout, font);
    pango_layout_set_width(m_layout, TextLayout::pangoUnits(m_width));
    static const PangoAlignment alignments[] = { PANGO_ALIGN_LEFT, PANGO_ALIGN_CENTER, PANGO_ALIGN_RIGHT };
    pango_layout_set_alignment(m_layout, alignments[static_cast<int>(alignment)]);

    std::vector<Line> fresh;
    wrapFrom(text, 0, 0, {}, 0, 0, fresh);
    double top = 0;
    for (Line& line : fresh) {
        line.top = top;
        top += line.height;
    }
    m_lines = std::move(fresh);
}

void WrappedText::edited(const std::string& text, std::size_t start, std::size_t removed, std::size_t inserted)
{
    if (m_lines.empty()) {
        reset(text, m_font, m_width, m_alignment);
        return;
    }
    const std::ptrdiff_t shift = std::ptrdiff_t(inserted) - std::ptrdiff_t(removed);
    const std::size_t holding = lineHolding(start);
    // A shorter word may go back up to the line before, and a word broken
    // across lines may reach two lines back; a paragraph's first line keeps
    // the paragraphs before it as they were.
    std::size_t first = holding;
    for (int back = 0; back < 2 && first > 0 && !startsParagraph(text, m_lines[first].start); ++back)
        --first;

    std::vector<Line> fresh;
    const std::size_t met = wrapFrom(text, m_lines[first].start, start + inserted, m_lines, holding + 1, shift, fresh);
    double top = m_lines[first].top;
    for (Line& line : fresh) {
        line.top = top;
        top += line.height;
    }
    const double moved = met < m_lines.size() ? top - m_lines[met].top : 0;
    for (std::size_t index = met; index < m_lines.size(); ++index) {
        m_lines[index].start = std::size_t(std::ptrdiff_t(m_lines[index].start) + shift);
        m_lines[index].top += moved;
    }
    const std::size_t replaced = met - first;
    if (fresh.size() == replaced) {
        std::copy(fresh.begin(), fresh.end(), m_lines.begin() + std::ptrdiff_t(first));
    } else {
        m_lines.erase(m_lines.begin() + std::ptrdiff_t(first), m_lines.begin() + std::ptrdiff_t(met));
        m_lines.insert(m_lines.begin() + std::ptrdiff_t(first), fresh.begin(), fresh.end());
    }
}

std::size_t WrappedText::wrapFrom(const std::string& text, std::size_t from, std::size_t settledAfter, const std::vector<Line>& oldLines,
    std::size_t nextOld, std::ptrdiff_t shift, std::vector<Line>& fresh)
{
    std::size_t piece = kFirstPiece;
    std::size_t at = from;
    while (true) {
        const std::size_t limit = std::min(text.size(), at + piece);
        const void* newline = std::memchr(text.data() + at, '\n', limit - at);
        std::size_t end = newline ? std::size_t(static_cast<const char*>(newline) - text.data()) : limit;
        const bool cut = !newline && limit < text.size();
        // Not inside a character (at most three bytes back).
        for (int back = 0; cut && back < 3 && end > at + 1 && isUtf8ContinuationByte(text[end]); ++back)
            --end;
        // A CR LF ends the paragraph as a whole; the CR alone would make a line of its own.
        const std::size_t shownEnd = newline && end > at && text[end - 1] == '\r' ? end - 1 : end;
        PangoLayout* layout = layoutOf(text, at, shownEnd);
        const int count = pango_layout_get_line_count(layout);
        // The last lines of a piece cut short may break otherwise once the
        // rest of the paragraph follows: they are laid out again with it.
        int keep = count;
        if (cut) {
            if (count <= 2 && piece < kLargestPiece) {
                piece *= 2;
                continue;
            }
            keep = std::max(1, count - 2);
        }
        std::size_t next = end;
        PangoLayoutIter* lines = pango_layout_get_iter(layout);
        int index = 0;
        do {
            const std::size_t lineStart = at + std::size_t(pango_layout_iter_get_line_readonly(lines)->start_index);
            if (index == keep) {
                next = lineStart;
                break;
            }
            // Past the edit, a line that starts where an old one started
            // breaks as it did: the old lines hold from there on.
            if (lineStart > settledAfter) {
                while (nextOld < oldLines.size() && std::ptrdiff_t(oldLines[nextOld].start) + shift < std::ptrdiff_t(lineStart))
                    ++nextOld;
                if (nextOld < oldLines.size() && std::ptrdiff_t(oldLines[nextOld].start) + shift == std::ptrdiff_t(lineStart)) {
                    pango_layout_iter_free(lines);
                    return nextOld;
                }
            }
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(lines, nullptr, &logical);
            fresh.push_back({ lineStart, 0, double(logical.height) / PANGO_SCALE });
            ++index;
        } while (pango_layout_iter_next_line(lines));
        pango_layout_iter_free(lines);
        if (cut) {
            at = next > at ? next : end;
            piece = std::min(piece * 2, kLargestPiece);
            continue;
        }
        if (end >= text.size())
            return oldLines.size();
        at = end + 1;
    }
}

PangoLayout* WrappedText::layoutOf(const std::string& text, std::size_t start, std::size_t end) const
{
    const char* bytes = text.data() + start;
    const std::size_t length = end - start;
    m_bytesLaidOut += length;
    const gchar* bad = nullptr;
    if (g_utf8_validate(bytes, gssize(length), &bad)) {
        pango_layout_set_text(m_layout, bytes, int(length));
        return m_layout;
    }
    // Pango takes only valid UTF-8; each bad byte becomes one '?', so the
    // offsets stay those of the text.
    std::string valid(bytes, length);
    std::size_t from = std::size_t(bad - bytes);
    valid[from] = '?';
    while (!g_utf8_validate(valid.data() + from + 1, gssize(length - from - 1), &bad)) {
        from = std::size_t(bad - valid.data());
        valid[from] = '?';
    }
    pango_layout_set_text(m_layout, valid.data(), int(length));
    return m_layout;
}

double WrappedText::height() const
{
    if (m_lines.empty())
        return 0;
    return std::ceil(m_lines.back().top + m_lines.back().height - 1e-6);
}

std::size_t WrappedText::lineHolding(std::size_t offset) const
{
    auto after = std::upper_bound(m_lines.begin(), m_lines.end(), offset, [](std::size_t value, const Line& line) { return value < line.start; });
    return after == m_lines.begin() ? 0 : std::size_t(after - m_lines.begin()) - 1;
}

std::size_t WrappedText::lineEnd(const std::string& text, std::size_t index) const
{
    std::size_t end = index + 1 < m_lines.size() ? m_lines[index + 1].start : text.size();
    const std::size_t start = m_lines[index].start;
    if (end > start && text[end - 1] == '\n') {
        --end;
        if (end > start && text[end - 1] == '\r')
            --end;
    }
    return end;
}

Rect WrappedText::caretRect(const std::string& text, std::size_t offset) const
{
    if (m_lines.empty())
        return {};
    const std::size_t index = lineHolding(offset);
    const Line& line = m_lines[index];
    const std::size_t end = lineEnd(text, index);
    PangoLayout* layout = layoutOf(text, line.start, end);
    PangoRectangle position;
    pango_layout_index_to_pos(layout, int(std::min(offset, end) - line.start), &position);
    const double x = std::clamp(double(position.x) / PANGO_SCALE, 0.0, m_width);
    return { x, line.top, 2, line.height };
}

void WrappedText::draw(GraphicsContext& context, const std::string& text, Point origin, double top, double bottom) const
{
    auto first = std::partition_point(m_lines.begin(), m_lines.end(), [&](const Line& line) { return line.top + line.height <= top; });
    std::size_t index = std::size_t(first - m_lines.begin());
    while (index < m_lines.size() && m_lines[index].top < bottom) {
        // The lines in view of one paragraph, laid out together.
        std::size_t last = index;
        while (last + 1 < m_lines.size() && m_lines[last + 1].top < bottom && !startsParagraph(text, m_lines[last + 1].start))
            ++last;
        PangoLayout* layout = layoutOf(text, m_lines[index].start, lineEnd(text, last));
        const Point at { origin.x, origin.y + m_lines[index].top };
        context.drawWithFillColor([&](cairo_t* cairo) {
            cairo_move_to(cairo, at.x, at.y);
            pango_cairo_show_layout(cairo, layout);
        });
        index = last + 1;
    }
}

}
