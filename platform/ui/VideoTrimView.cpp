/*
 * Holds a kept range of a movie, clamped on every change to lie within the duration and between
 * the minimum and maximum lengths, and shows it as a strip of frame slots with the parts cut away
 * dimmed. The number of slots comes from the track's size and the duration. The frame images are
 * reset only by setDuration, so a caller sets the duration first and then fills the slots by
 * index. A touch grabs whichever handle lies within kSlack of the finger and drags it, sending
 * ValueChanged only when the range really moves.
 */
#include "platform/ui/VideoTrimView.hpp"

#include "platform/graphics/GraphicsContext.hpp"
#include "platform/ui/Touch.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace plat {

namespace {

const Color kHandleColor = Color::withRed(0.98, 0.78, 0.1);
constexpr double kBorder = 3;
// Fingers are wider than handles.
constexpr double kSlack = 14;

}

VideoTrimView::VideoTrimView(const Rect& frame)
    : Control(frame)
{
    setBackgroundColor(Color::withWhite(0.12));
}

void VideoTrimView::setDuration(double seconds)
{
    // A NaN, infinite or negative duration becomes 0, which leaves no slots and no handles.
    m_duration = std::isfinite(seconds) ? std::max(0.0, seconds) : 0;
    // Every slot is emptied, because the slot count depends on the duration and the size; the
    // frames must be decoded again after this.
    m_frames.assign(numberOfFrames(), Image {});
    // An end of 0 means no range has been set, so the whole movie is kept; otherwise the old range
    // is clamped to the new length.
    setRange(m_start, m_end > 0 ? m_end : m_duration);
}

void VideoTrimView::setMaximumLength(double seconds)
{
    // Non-positive lengths are ignored; setRange applies the new cap to the current range.
    m_maximumLength = seconds > 0 ? seconds : m_maximumLength;
    setRange(m_start, m_end);
}

double VideoTrimView::minimumLength() const
{
    // A movie shorter than kMinimumLength must be kept whole: for a 0.3 s movie the minimum is
    // 0.3, giving 0 to 0.3.
    return std::min(kMinimumLength, m_duration);
}

void VideoTrimView::setRange(double start, double end)
{
    start = std::clamp(start, 0.0, m_duration);
    end = std::clamp(end, start, m_duration);
    if (end - start > m_maximumLength)
        end = start + m_maximumLength;
    // Too short a range grows to the right and then shifts left against the end: with a duration
    // of 10, the range (9.8, 9.9) becomes (9.5, 10).
    if (end - start < minimumLength()) {
        end = std::min(m_duration, start + minimumLength());
        start = end - minimumLength();
    }
    m_start = start;
    m_end = end;
    setNeedsDisplay();
}

Rect VideoTrimView::trackRect() const
{
    const Rect b = bounds();
    // The track is inset by one handle width on each side, since the handles sit outside the kept
    // range.
    return { b.x() + kHandleWidth, b.y() + kBorder, std::max(0.0, b.width() - 2 * kHandleWidth),
        std::max(0.0, b.height() - 2 * kBorder) };
}

std::size_t VideoTrimView::numberOfFrames() const
{
    const Rect track = trackRect();
    if (track.height() <= 0 || track.width() <= 0 || m_duration <= 0)
        return 0;
    // Slots about as wide as a 16:9 frame of the strip's height.
    return std::size_t(std::max(1.0, std::ceil(track.width() / (track.height() * 16 / 9))));
}

Size VideoTrimView::frameSlotSize() const
{
    const Rect track = trackRect();
    const auto count = numberOfFrames();
    // Rounded up so the slots cover the whole track; any overflow of the last slot is clipped in
    // drawRect.
    return count ? Size { std::ceil(track.width() / double(count)), track.height() } : Size {};
}

double VideoTrimView::timeOfFrame(std::size_t index) const
{
    const auto count = numberOfFrames();
    // Each frame is taken at the middle of its slot: with a duration of 20 and 4 slots, at 2.5,
    // 7.5, 12.5 and 17.5 s.
    return count ? m_duration * (double(index) + 0.5) / double(count) : 0;
}

void VideoTrimView::setFrameImage(std::size_t index, Image image)
{
    // A frame decoded for an earlier slot count can arrive late; it is dropped here.
    if (index >= m_frames.size())
        return;
    m_frames[index] = std::move(image);
    setNeedsDisplay();
}

const Image& VideoTrimView::frameImage(std::size_t index) const
{
    // A shared empty image keeps the returned reference valid for any index.
    static const Image none;
    return index < m_frames.size() ? m_frames[index] : none;
}

const Image& VideoTrimView::frameImageNear(double seconds) const
{
    if (m_frames.empty() || m_duration <= 0)
        return frameImage(0);
    // The slot whose span holds `seconds`, truncated: with a duration of 20 and 4 slots, 12 s
    // gives 2.4, which is slot 2. The clamp puts the very end in the last slot.
    auto index = std::size_t(std::clamp(seconds / m_duration * double(m_frames.size()), 0.0, double(m_frames.size() - 1)));
    return m_frames[index];
}

double VideoTrimView::xForTime(double seconds) const
{
    const Rect track = trackRect();
    return m_duration > 0 ? track.x() + track.width() * std::clamp(seconds / m_duration, 0.0, 1.0) : track.x();
}

double VideoTrimView::timeForX(double x) const
{
    const Rect track = trackRect();
    return track.width() > 0 ? std::clamp((x - track.x()) / track.width(), 0.0, 1.0) * m_duration : 0;
}

Rect VideoTrimView::startHandleFrame() const
{
    const Rect b = bounds();
    // The start handle lies left of the start's x, and the end handle right of the end's x, so
    // neither covers a kept frame.
    return { xForTime(m_start) - kHandleWidth, b.y(), kHandleWidth, b.height() };
}

Rect VideoTrimView::endHandleFrame() const
{
    const Rect b = bounds();
    return { xForTime(m_end), b.y(), kHandleWidth, b.height() };
}

bool VideoTrimView::beginTracking(const Touch& touch, const Event*)
{
    // Cleared first, so a touch that grabs nothing moves no handle in continueTracking.
    m_dragged = Handle::None;
    if (m_duration <= 0)
        return false;
    const Point p = touch.locationInView(this);
    const Rect start = startHandleFrame();
    const Rect end = endHandleFrame();
    // This is the horizontal gap to the handle: 0 inside it, and infinite when the finger is more
    // than kSlack above or below it.
    auto distance = [&](const Rect& handle) -> double {
        if (p.y < handle.y() - kSlack || p.y > handle.maxY() + kSlack)
            return std::numeric_limits<double>::infinity();
        if (p.x < handle.x())
            return handle.x() - p.x;
        return p.x > handle.maxX() ? p.x - handle.maxX() : 0.0;
    };
    const double toStart = distance(start);
    const double toEnd = distance(end);
    if (std::min(toStart, toEnd) > kSlack)
        return false;
    // Between two handles that touch, the side of the finger decides.
    if (toStart < toEnd || (toStart == toEnd && p.x < start.maxX())) {
        m_dragged = Handle::Start;
        // The offset from the finger to the edge that marks the time keeps the handle from jumping
        // to the finger when the drag starts.
        m_grabOffset = start.maxX() - p.x;
    } else {
        m_dragged = Handle::End;
        m_grabOffset = end.x() - p.x;
    }
    return true;
}

bool VideoTrimView::continueTracking(const Touch& touch, const Event* event)
{
    const double time = timeForX(touch.locationInView(this).x + m_grabOffset);
    const double start = m_start;
    const double end = m_end;
    // The dragged handle stops where the other one, or the length allowed, holds it.
    if (m_dragged == Handle::Start) {
        // The moving handle stops at a limit and never pushes the other one: with the end at 30, a
        // maximum of 10 and a minimum of 0.5, the start stays within 20 to 29.5.
        double moved = std::clamp(time, std::max(0.0, m_end - m_maximumLength), std::max(0.0, m_end - minimumLength()));
        setRange(moved, m_end);
    } else if (m_dragged == Handle::End) {
        double moved = std::clamp(time, std::min(m_duration, m_start + minimumLength()), std::min(m_duration, m_start + m_maximumLength));
        setRange(m_start, moved);
    }
    // A drag held at a limit changes nothing and sends nothing.
    if (m_start != start || m_end != end)
        sendActionsForControlEvents(ValueChanged, event);
    return true;
}

void VideoTrimView::endTracking(const Touch*, const Event*)
{
    m_dragged = Handle::None;
}

void VideoTrimView::drawRect(GraphicsContext& context, const Rect&)
{
    const Rect track = trackRect();
    const Size slot = frameSlotSize();
    context.saveGState();
    // Clipped so that a last slot widened by rounding does not spill under the handles.
    context.clipToRect(track);
    for (std::size_t index = 0; index < m_frames.size(); ++index) {
        const Rect place { track.x() + slot.width * double(index), track.y(), slot.width, slot.height };
        const Image& image = m_frames[index];
        if (image.isEmpty()) {
            // Slots not yet decoded get alternating shades.
            context.setFillColor(Color::withWhite(index % 2 ? 0.22 : 0.27));
            context.fillRect(place);
            continue;
        }
        // Each frame covers its slot, centred; the overflow is cut off.
        context.saveGState();
        context.clipToRect(place);
        const Size size = image.size();
        // The larger ratio fills the slot: a 160×90 frame in a 75×50 slot scales by 0.556 to
        // 88.9×50, and about 7 points are cut off each side.
        const double scale = std::max(place.width() / size.width, place.height() / size.height);
        const Size drawn = size.scaled(scale);
        context.drawImageInRect(image,
            { place.x() + (place.width() - drawn.width) / 2, place.y() + (place.height() - drawn.height) / 2, drawn.width, drawn.height });
        context.restoreGState();
    }
    // What is cut away is dimmed.
    const double startX = xForTime(m_start);
    const double endX = xForTime(m_end);
    context.setFillColor(Color::withWhite(0, 0.65));
    context.fillRect({ track.x(), track.y(), startX - track.x(), track.height() });
    context.fillRect({ endX, track.y(), track.maxX() - endX, track.height() });
    context.restoreGState();

    if (m_duration <= 0)
        return;
    const Rect b = bounds();
    const Rect start = startHandleFrame();
    const Rect end = endHandleFrame();
    context.setFillColor(kHandleColor);
    // The top and bottom borders run from the start handle's left edge to the end handle's right
    // edge, framing the kept range.
    context.fillRect({ start.x(), b.y(), end.maxX() - start.x(), kBorder });
    context.fillRect({ start.x(), b.maxY() - kBorder, end.maxX() - start.x(), kBorder });
    context.fillRect(start);
    context.fillRect(end);
    // A grip on each handle.
    context.setFillColor(Color::withWhite(0.25));
    for (const Rect& handle : { start, end })
        context.fillRect({ handle.x() + handle.width() / 2 - 1.5, handle.y() + handle.height() / 2 - 9, 3, 18 });
}

}
