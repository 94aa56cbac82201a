/*
 * A row of segments laid out inside the bounds, with one index tracking the selection. Segments
 * with width 0 share the width that fixed segments leave. rectForSegmentAtIndex is the single
 * layout rule, and hit-testing and drawing both reuse it. Inserts and removals shift m_selected so
 * it keeps naming the same segment. Touch-down either selects a segment and stops tracking, or,
 * when momentary, marks it pressed until tracking ends or is cancelled.
 */
#include "platform/ui/SegmentedControl.hpp"

#include "platform/graphics/GraphicsContext.hpp"
#include "platform/graphics/StringDrawing.hpp"
#include "platform/ui/Touch.hpp"

#include <algorithm>
#include <cmath>

namespace plat {

namespace {

double heightFor(SegmentedControl::Style style)
{
    // The Bar style is 30 tall; every other style is 44.
    return style == SegmentedControl::Style::Bar ? 30 : 44;
}

Font segmentFont()
{
    return Font::boldSystemFont(13);
}

}

SegmentedControl::SegmentedControl(const Rect& frame)
    : Control(frame)
{
    // Fixed segment widths can sum to less than the bounds, which leaves area unpainted.
    setOpaque(false);
}

SegmentedControl::SegmentedControl(const std::vector<std::string>& titles)
    : SegmentedControl(Rect {})
{
    // Inserting at the current size appends, so the titles keep their order.
    for (const auto& title : titles)
        insertSegmentWithTitle(title, m_segments.size());
    sizeToFit();
}

double SegmentedControl::naturalWidth(const Segment& segment) const
{
    double width = segment.image.isEmpty() ? 0 : segment.image.size().width;
    if (segment.title)
        width = std::max(width, sizeWithFont(*segment.title, segmentFont()).width);
    // The wider of image and title, plus 10 on each side; a title 40 wide gives 60.
    return width + 2 * 10;
}

void SegmentedControl::insertSegment(Segment segment, std::size_t index)
{
    // An index past the end is pulled back to the end, so the segment is appended.
    index = std::min(index, m_segments.size());
    m_segments.insert(m_segments.begin() + std::ptrdiff_t(index), std::move(segment));
    // Keeps the selection on the same segment: with 2 selected, inserting at 1 or at 2 moves the
    // selection to 3.
    if (m_selected != NoSegment && int(index) <= m_selected)
        ++m_selected;
    setNeedsDisplay();
}

void SegmentedControl::insertSegmentWithTitle(const std::string& title, std::size_t index, bool)
{
    Segment segment;
    segment.title = title;
    insertSegment(std::move(segment), index);
}

void SegmentedControl::insertSegmentWithImage(Image image, std::size_t index, bool)
{
    Segment segment;
    segment.image = std::move(image);
    insertSegment(std::move(segment), index);
}

void SegmentedControl::removeSegmentAtIndex(std::size_t index, bool)
{
    if (index >= m_segments.size())
        return;
    m_segments.erase(m_segments.begin() + std::ptrdiff_t(index));
    // Removing the selected segment clears the selection; a selection after it moves down by one.
    if (m_selected == int(index))
        m_selected = NoSegment;
    else if (m_selected > int(index))
        --m_selected;
    setNeedsDisplay();
}

void SegmentedControl::removeAllSegments()
{
    m_segments.clear();
    m_selected = NoSegment;
    setNeedsDisplay();
}

void SegmentedControl::setTitle(std::optional<std::string> title, std::size_t index)
{
    if (index >= m_segments.size())
        return;
    m_segments[index].title = std::move(title);
    setNeedsDisplay();
}

std::optional<std::string> SegmentedControl::titleForSegmentAtIndex(std::size_t index) const
{
    return index < m_segments.size() ? m_segments[index].title : std::nullopt;
}

void SegmentedControl::setImage(Image image, std::size_t index)
{
    if (index >= m_segments.size())
        return;
    m_segments[index].image = std::move(image);
    setNeedsDisplay();
}

Image SegmentedControl::imageForSegmentAtIndex(std::size_t index) const
{
    return index < m_segments.size() ? m_segments[index].image : Image {};
}

void SegmentedControl::setWidth(double width, std::size_t index)
{
    if (index >= m_segments.size())
        return;
    // A negative width becomes 0, which makes the segment flexible.
    m_segments[index].width = std::max(width, 0.0);
    setNeedsDisplay();
}

double SegmentedControl::widthForSegmentAtIndex(std::size_t index) const
{
    return index < m_segments.size() ? m_segments[index].width : 0;
}

void SegmentedControl::setEnabledForSegmentAtIndex(bool enabled, std::size_t index)
{
    if (index >= m_segments.size())
        return;
    m_segments[index].enabled = enabled;
    setNeedsDisplay();
}

bool SegmentedControl::isEnabledForSegmentAtIndex(std::size_t index) const
{
    return index < m_segments.size() && m_segments[index].enabled;
}

void SegmentedControl::setSelectedSegmentIndex(int index)
{
    // Accepts NoSegment up to the last index; selecting from code sends no action.
    if (index < NoSegment || index >= int(m_segments.size()))
        return;
    m_selected = index;
    setNeedsDisplay();
}

void SegmentedControl::setSegmentedControlStyle(Style style)
{
    m_style = style;
    setNeedsDisplay();
}

void SegmentedControl::setTintColor(std::optional<Color> color)
{
    m_tintColor = color;
    setNeedsDisplay();
}

Rect SegmentedControl::rectForSegmentAtIndex(std::size_t index) const
{
    const Rect b = bounds();
    if (index >= m_segments.size())
        return {};
    double fixed = 0;
    std::size_t flexible = 0;
    for (const auto& segment : m_segments) {
        fixed += segment.width;
        flexible += segment.width > 0 ? 0 : 1;
    }
    // Example: bounds 300 wide with widths {100, 0, 0} give fixed 100, flexible 2 and a share of
    // 100 each. If the fixed widths exceed the bounds, the share is 0 and flexible segments
    // collapse.
    const double share = flexible ? std::max(b.width() - fixed, 0.0) / double(flexible) : 0;
    double x = b.x();
    for (std::size_t i = 0; i < index; ++i)
        x += m_segments[i].width > 0 ? m_segments[i].width : share;
    const double width = m_segments[index].width > 0 ? m_segments[index].width : share;
    return { x, b.y(), width, b.height() };
}

int SegmentedControl::segmentAtPoint(Point point) const
{
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
        const Rect r = rectForSegmentAtIndex(i);
        // The edges are half-open, so a point on a shared edge belongs to the right-hand segment.
        if (point.x >= r.x() && point.x < r.maxX() && point.y >= r.y() && point.y < r.maxY())
            return int(i);
    }
    return NoSegment;
}

bool SegmentedControl::beginTracking(const Touch& touch, const Event* event)
{
    const int index = segmentAtPoint(touch.locationInView(this));
    // Touches on gaps and on disabled segments start no tracking.
    if (index == NoSegment || !m_segments[std::size_t(index)].enabled)
        return false;
    // A momentary control reports every touch and returns true, so tracking continues and
    // endTracking or cancelTracking clears the pressed state.
    if (m_momentary) {
        m_selected = index;
        m_pressed = index;
        setNeedsDisplay();
        sendActionsForControlEvents(ValueChanged, event);
        return true;
    }
    // A plain control acts only at touch-down and returns false either way; touching the already
    // selected segment sends nothing.
    if (index == m_selected)
        return false;
    m_selected = index;
    setNeedsDisplay();
    sendActionsForControlEvents(ValueChanged, event);
    return false;
}

void SegmentedControl::endTracking(const Touch*, const Event*)
{
    m_pressed = NoSegment;
    setNeedsDisplay();
}

void SegmentedControl::cancelTracking(const Event*)
{
    m_pressed = NoSegment;
    setNeedsDisplay();
}

Size SegmentedControl::sizeThatFits(Size) const
{
    double width = 0;
    double widest = 0;
    for (const auto& segment : m_segments)
        widest = std::max(widest, naturalWidth(segment));
    for (const auto& segment : m_segments)
        width += segment.width > 0 ? segment.width : widest;
    return { width, heightFor(m_style) };
}

void SegmentedControl::drawRect(GraphicsContext& context, const Rect&)
{
    const Color tint = m_tintColor.value_or(Color::withRed(0.27, 0.47, 0.85));
    // A momentary control highlights only the segment being pressed, never m_selected.
    const int shown = m_momentary ? m_pressed : m_selected;
    const Font font = segmentFont();
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
        const Segment& segment = m_segments[i];
        const Rect r = rectForSegmentAtIndex(i);
        const bool selected = int(i) == shown;
        context.setFillColor(selected ? tint : Color::whiteColor());
        context.fillRect(r);
        context.setStrokeColor(Color::withWhite(0.55));
        context.setLineWidth(1);
        // The half-point inset keeps the 1-point stroke inside the segment's rect.
        context.strokeRect({ r.x() + 0.5, r.y() + 0.5, r.width() - 1, r.height() - 1 });
        Color ink = selected ? Color::whiteColor() : Color::withWhite(0.3);
        // A segment is dimmed when it or the whole control is disabled.
        if (!segment.enabled || !isEnabled())
            ink = ink.withAlphaComponent(0.4);
        // An image wins over a title, and only one of the two is drawn.
        if (!segment.image.isEmpty()) {
            const Size size = segment.image.size();
            context.drawImageInRect(segment.image, { r.x() + std::floor((r.width() - size.width) / 2), r.y() + std::floor((r.height() - size.height) / 2), size.width, size.height },
                BlendMode::Normal, ink.alpha);
        } else if (segment.title) {
            // The title is tail-truncated to the rect's width minus 4, then centred with floor so
            // it lands on whole points.
            const Size size = sizeWithFontForWidth(*segment.title, font, r.width() - 4, LineBreakMode::TailTruncation);
            context.setFillColor(ink);
            drawAtPointForWidth(context, *segment.title, { r.x() + std::floor((r.width() - size.width) / 2), r.y() + std::floor((r.height() - size.height) / 2) },
                r.width() - 4, font, LineBreakMode::TailTruncation);
        }
    }
}

}
