/*
 * A horizontal slider whose value is always clamped into the minimum-to-maximum range. The
 * geometry methods build on one another: value images sit at the two ends, the track fills the
 * space between them with a 5-point gap, and the thumb moves along the track in proportion to the
 * value. Drawing and tracking both reuse that geometry. Tracking starts only near the thumb and
 * keeps the finger's offset from the thumb's centre. A continuous slider reports each change as it
 * moves; otherwise it reports once, at the end, if the value differs from the one at touch-down.
 */
#include "platform/ui/Slider.hpp"

#include "platform/graphics/GraphicsContext.hpp"
#include "platform/ui/Touch.hpp"

#include <algorithm>
#include <cmath>

namespace plat {

namespace {

constexpr double imageGap = 5;
constexpr double trackHeight = 9;
// Side of the drawn thumb when no thumb image applies.
constexpr double defaultThumb = 23;

}

Slider::Slider(const Rect& frame)
    : Control(frame)
{
    setOpaque(false);
}

void Slider::setValue(double value, bool)
{
    // The upper bound is never below the lower one, which std::clamp requires; if the maximum is
    // below the minimum, the value is held at the minimum.
    m_value = std::clamp(value, m_minimum, std::max(m_minimum, m_maximum));
    setNeedsDisplay();
}

void Slider::setMinimumValue(double minimum)
{
    m_minimum = minimum;
    // The value is clamped again so it stays in range after a bound changes.
    setValue(m_value);
}

void Slider::setMaximumValue(double maximum)
{
    m_maximum = maximum;
    setValue(m_value);
}

void Slider::setMinimumValueImage(Image image)
{
    m_minimumValueImage = std::move(image);
    setNeedsDisplay();
}

void Slider::setMaximumValueImage(Image image)
{
    m_maximumValueImage = std::move(image);
    setNeedsDisplay();
}

// Tries the exact state, then the Normal image, and otherwise returns an empty image.
Image Slider::lookup(const std::map<unsigned, Image>& images, unsigned state)
{
    if (auto it = images.find(state); it != images.end())
        return it->second;
    if (auto it = images.find(Normal); it != images.end())
        return it->second;
    return {};
}

void Slider::setThumbImage(Image image, unsigned state)
{
    m_thumbImages[state] = std::move(image);
    setNeedsDisplay();
}

Image Slider::thumbImageForState(unsigned state) const
{
    return lookup(m_thumbImages, state);
}

void Slider::setMinimumTrackImage(Image image, unsigned state)
{
    m_minimumTrackImages[state] = std::move(image);
    setNeedsDisplay();
}

Image Slider::minimumTrackImageForState(unsigned state) const
{
    return lookup(m_minimumTrackImages, state);
}

void Slider::setMaximumTrackImage(Image image, unsigned state)
{
    m_maximumTrackImages[state] = std::move(image);
    setNeedsDisplay();
}

Image Slider::maximumTrackImageForState(unsigned state) const
{
    return lookup(m_maximumTrackImages, state);
}

Size Slider::thumbSize() const
{
    const Image thumb = currentThumbImage();
    return thumb.isEmpty() ? Size { defaultThumb, defaultThumb } : thumb.size();
}

Rect Slider::minimumValueImageRectForBounds(const Rect& bounds) const
{
    if (m_minimumValueImage.isEmpty())
        return { bounds.x(), bounds.y(), 0, 0 };
    const Size size = m_minimumValueImage.size();
    return { bounds.x(), bounds.y() + std::floor((bounds.height() - size.height) / 2), size.width, size.height };
}

Rect Slider::maximumValueImageRectForBounds(const Rect& bounds) const
{
    if (m_maximumValueImage.isEmpty())
        return { bounds.maxX(), bounds.y(), 0, 0 };
    const Size size = m_maximumValueImage.size();
    return { bounds.maxX() - size.width, bounds.y() + std::floor((bounds.height() - size.height) / 2), size.width, size.height };
}

Rect Slider::trackRectForBounds(const Rect& bounds) const
{
    double left = bounds.x();
    double right = bounds.maxX();
    if (!m_minimumValueImage.isEmpty())
        left += m_minimumValueImage.size().width + imageGap;
    if (!m_maximumValueImage.isEmpty())
        right -= m_maximumValueImage.size().width + imageGap;
    // The track is 9 tall and vertically centred, and its width never goes negative. With bounds
    // 200 wide and a 20-wide minimum image, the track starts at 25.
    return { left, bounds.y() + std::floor((bounds.height() - trackHeight) / 2), std::max(right - left, 0.0), trackHeight };
}

Rect Slider::thumbRectForBounds(const Rect& bounds, const Rect& trackRect, double value) const
{
    const Size thumb = thumbSize();
    const double range = m_maximum - m_minimum;
    // If the range is zero or negative, the thumb sits at the track's left end.
    const double fraction = range > 0 ? std::clamp((value - m_minimum) / range, 0.0, 1.0) : 0;
    // The thumb travels the track width minus its own width so it stays inside the track. A
    // 200-wide track, a 23-wide thumb and a value at the midpoint give x 88.5, which rounds to 89.
    const double x = trackRect.x() + std::max(trackRect.width() - thumb.width, 0.0) * fraction;
    return { std::round(x), bounds.y() + std::floor((bounds.height() - thumb.height) / 2), thumb.width, thumb.height };
}

bool Slider::beginTracking(const Touch& touch, const Event*)
{
    const Point p = touch.locationInView(this);
    const Rect b = bounds();
    const Rect thumb = thumbRectForBounds(b, trackRectForBounds(b), m_value);
    // A little slack around the thumb, as fingers are wider than thumbs.
    const double slack = 10;
    // A touch on the track away from the thumb starts no tracking, so the value does not jump.
    if (p.x < thumb.x() - slack || p.x > thumb.maxX() + slack || p.y < thumb.y() - slack || p.y > thumb.maxY() + slack)
        return false;
    // Keeps the finger's offset from the thumb's centre so the thumb does not snap under the
    // finger.
    m_grabOffset = thumb.x() + thumb.width() / 2 - p.x;
    m_valueAtTouchDown = m_value;
    return true;
}

bool Slider::continueTracking(const Touch& touch, const Event* event)
{
    const Rect track = trackRectForBounds(bounds());
    const double span = track.width() - thumbSize().width;
    // If the track has no room for the thumb to move, the value is left unchanged.
    if (span <= 0)
        return true;
    const double centre = touch.locationInView(this).x + m_grabOffset;
    // Reverses the mapping in thumbRectForBounds; setValue clamps a finger past either end.
    const double fraction = (centre - track.x() - thumbSize().width / 2) / span;
    const double before = m_value;
    setValue(m_minimum + fraction * (m_maximum - m_minimum));
    if (m_continuous && m_value != before)
        sendActionsForControlEvents(ValueChanged, event);
    return true;
}

void Slider::endTracking(const Touch*, const Event* event)
{
    // A non-continuous slider reports once, only if the value differs from the one at touch-down.
    if (!m_continuous && m_value != m_valueAtTouchDown)
        sendActionsForControlEvents(ValueChanged, event);
}

Size Slider::sizeThatFits(Size size) const
{
    // Keeps the given width and uses the class's default height.
    return { size.width, defaultHeight };
}

void Slider::drawRect(GraphicsContext& context, const Rect&)
{
    const Rect b = bounds();
    if (!m_minimumValueImage.isEmpty())
        context.drawImageInRect(m_minimumValueImage, minimumValueImageRectForBounds(b));
    if (!m_maximumValueImage.isEmpty())
        context.drawImageInRect(m_maximumValueImage, maximumValueImageRectForBounds(b));
    const Rect track = trackRectForBounds(b);
    const Rect thumb = thumbRectForBounds(b, track, m_value);
    // The track is split at the thumb's centre; the part on the minimum side is drawn in the tint,
    // or in grey when the slider is disabled.
    const double split = thumb.x() + thumb.width() / 2;
    const Rect minimumPart { track.x(), track.y(), split - track.x(), track.height() };
    const Rect maximumPart { split, track.y(), track.maxX() - split, track.height() };
    const Image minimumTrack = minimumTrackImageForState(state());
    const Image maximumTrack = maximumTrackImageForState(state());
    if (minimumTrack.isEmpty()) {
        context.setFillColor(isEnabled() ? Color::withRed(0.16, 0.45, 0.93) : Color::grayColor());
        context.fillRect(minimumPart);
    } else {
        context.drawImageInRect(minimumTrack, minimumPart);
    }
    if (maximumTrack.isEmpty()) {
        context.setFillColor(Color::withWhite(0.85));
        context.fillRect(maximumPart);
    } else {
        context.drawImageInRect(maximumTrack, maximumPart);
    }
    const Image thumbImage = currentThumbImage();
    // An image thumb is drawn as it is; otherwise a circle is drawn, darker while highlighted.
    if (!thumbImage.isEmpty()) {
        context.drawImageInRect(thumbImage, thumb);
        return;
    }
    context.setFillColor(isHighlighted() ? Color::withWhite(0.85) : Color::whiteColor());
    context.fillEllipseInRect(thumb);
    context.setStrokeColor(Color::withWhite(0.6));
    context.setLineWidth(1);
    context.strokeEllipseInRect({ thumb.x() + 0.5, thumb.y() + 0.5, thumb.width() - 1, thumb.height() - 1 });
}

}
