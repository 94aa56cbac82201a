/*
 * Maps a handle's position along one axis to a value and back. createWithDelegate attaches a
 * double-tap recogniser that passes the tap's location to a weakly held slider. setFrame sizes the
 * handle from the length, and rectForHandle places it from fraction(); touchesBegan records where
 * on the handle the finger took hold, and touchesMoved keeps that point under the finger by
 * turning the handle's new leading edge into a value through setValueForHandleAt. drawRect paints
 * track, filled part, handle and label, all from rectForHandle.
 */
#include "src/camera/controls/KcSlider.hpp"

#include "platform/graphics/GraphicsContext.hpp"
#include "platform/graphics/StringDrawing.hpp"
#include "platform/ui/TapGestureRecognizer.hpp"
#include "platform/ui/Touch.hpp"

#include <cmath>

KcSlider::KcSlider(ConstructionKey, std::weak_ptr<KcControlDelegate> delegate)
    : KcControl(std::move(delegate))
{
}

std::shared_ptr<KcSlider> KcSlider::createWithDelegate(std::weak_ptr<KcControlDelegate> delegate)
{
    auto slider = std::make_shared<KcSlider>(ConstructionKey(), std::move(delegate));
    std::weak_ptr<KcSlider> weakSlider = slider;
    auto doubleTapRecognizer = std::make_shared<plat::TapGestureRecognizer>([weakSlider](plat::GestureRecognizer& recognizer) {
        if (auto slider = weakSlider.lock())
            slider->doubleTap(recognizer.locationInView(slider.get()));
    });
    doubleTapRecognizer->setNumberOfTapsRequired(2);
    slider->addGestureRecognizer(doubleTapRecognizer);
    return slider;
}

double KcSlider::length() const
{
    return m_isHorizontalSlider ? bounds().width() : bounds().height();
}

void KcSlider::setFrame(const plat::Rect& frame)
{
    KcControl::setFrame(frame);
    // Length 300 gives a 50-point handle; length 120 gives 20, raised to 35. A size from
    // setHandleSize holds only until the next setFrame.
    m_handleSize = float(std::floor(length() / 6));
    if (m_handleSize < kMinimumHandleSize)
        m_handleSize = float(kMinimumHandleSize);
}

plat::Rect KcSlider::rectForHandle() const
{
    const plat::Rect area = bounds();
    const double frac = fraction();
    if (m_isHorizontalSlider)
        return { frac * (area.width() - m_handleSize), 0, m_handleSize, area.height() };
    // 1 − frac puts the minimum at the bottom: fraction 0 gives y = height − handle.
    return { 0, (area.height() - m_handleSize) * (1 - frac), area.width(), m_handleSize };
}

double KcSlider::coordinateAlong(plat::Point point) const
{
    return m_isHorizontalSlider ? point.x : point.y;
}

void KcSlider::setValueForHandleAt(double position)
{
    const double travel = length() - m_handleSize;
    // No clamping here; setValue clamps. Vertical, height 300, handle 50, position 50: 50/250 =
    // 0.2, flipped to 0.8 of the range.
    double frac = travel > 0 ? position / travel : 0;
    // The flip is skipped for a track with no travel, so that case stays at the minimum.
    if (!m_isHorizontalSlider && travel > 0)
        frac = 1 - frac;
    setValue(float(double(min()) + frac * double(max() - min())));
}

void KcSlider::touchesBegan(const plat::TouchSet& touches, const plat::Event*)
{
    if (touches.empty())
        return;
    const plat::Rect handle = rectForHandle();
    const double leading = m_isHorizontalSlider ? handle.x() : handle.y();
    const double touch = coordinateAlong(touches.front()->locationInView(this));
    // The comparisons are strict, so a touch exactly on a handle edge misses. Handle at 125 and
    // touch at 140 give offset 15.
    m_touchHandleOffset = leading < touch && touch < leading + m_handleSize ? float(touch - leading) : kNoHold;
}

void KcSlider::touchesMoved(const plat::TouchSet& touches, const plat::Event*)
{
    if (touches.empty() || m_touchHandleOffset == kNoHold)
        return;
    // Subtracting the offset keeps the grabbed point under the finger: touch at 200 with offset 15
    // puts the leading edge at 185.
    setValueForHandleAt(coordinateAlong(touches.front()->locationInView(this)) - m_touchHandleOffset);
}

void KcSlider::doubleTap(plat::Point location)
{
    if (!allowsGestures())
        return;
    // Half the handle is subtracted to centre it on the tap: tap at 200 with handle 50 puts the
    // leading edge at 175.
    setValueForHandleAt(coordinateAlong(location) - m_handleSize * 0.5);
}

void KcSlider::drawRect(plat::GraphicsContext& context, const plat::Rect&)
{
    const plat::Rect area = bounds();
    const plat::Rect handle = rectForHandle();
    const plat::Color& tint = color();

    context.beginPath();
    addRoundedRect(context, area, m_cornerRadius);
    // The whole track is filled at half the background alpha.
    context.setFillColor(tint.withAlphaComponent(backgroundColorAlpha() * 0.5));
    context.fillPath();

    context.beginPath();
    if (m_biDirectional) {
        const double trackMiddle = m_isHorizontalSlider ? area.width() * 0.5 : area.height() * 0.5;
        const double handleMiddle = m_isHorizontalSlider ? handle.center().x : handle.center().y;
        // The fill runs from the track's middle to the handle's middle, whichever is first, with
        // square corners: width 300 and handle centre 100 give a fill from 100, 50 long.
        const double from = std::min(trackMiddle, handleMiddle);
        const double extent = std::fabs(handleMiddle - trackMiddle);
        addRoundedRect(context, m_isHorizontalSlider ? plat::Rect { from, 0, extent, area.height() } : plat::Rect { 0, from, area.width(), extent }, 0);
    } else if (m_isHorizontalSlider) {
        // Horizontal fill runs from the start to the handle's far edge.
        addRoundedRect(context, { 0, 0, handle.maxX(), area.height() }, m_cornerRadius);
    } else {
        // Vertical fill runs from the handle's top to the bottom, since the value grows upward.
        addRoundedRect(context, { 0, handle.y(), area.width(), area.height() - handle.y() }, m_cornerRadius);
    }
    context.setFillColor(tint.withAlphaComponent(backgroundColorAlpha()));
    context.fillPath();

    context.beginPath();
    addRoundedRect(context, m_isHorizontalSlider ? plat::Rect { handle.x(), 0, m_handleSize, area.height() } : plat::Rect { 0, handle.y(), area.width(), m_handleSize }, m_cornerRadius);
    context.setFillColor(tint);
    context.fillPath();

    if (displaysValue()) {
        const std::string text = labelText(m_biDirectional);
        // The label is measured against the handle's width, truncated at the tail, and centred on
        // the handle.
        const plat::Size size = plat::sizeWithFontForWidth(text, labelFont(), handle.width(), plat::LineBreakMode::TailTruncation);
        const plat::Rect place { handle.x() + (handle.width() - size.width) * 0.5, handle.y() + (handle.height() - size.height) * 0.5, size.width, size.height };
        context.setFillColor(labelDrawingColor());
        plat::drawInRect(context, text, place, labelFont(), plat::LineBreakMode::TailTruncation);
    }
}
