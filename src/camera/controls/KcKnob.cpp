/*
 * Turns a round knob's value into a rotation and back. createWithDelegate builds the shared knob
 * and attaches double- and triple-tap recognisers that hold it only weakly. A drag is anchored in
 * touchesBegan at the finger's angle and the rotation of the present value; each touchesMoved adds
 * the angle travelled to that rotation and maps it back to a value, re-anchoring when the result
 * jumps. A double tap schedules its preset on the main run loop after a delay, and a triple tap
 * cancels that request and sets its own preset at once. drawRect draws the background ring, the
 * value arc and the label from fraction().
 */
#include "src/camera/controls/KcKnob.hpp"

#include "platform/core/RunLoop.hpp"
#include "platform/graphics/GraphicsContext.hpp"
#include "platform/graphics/StringDrawing.hpp"
#include "platform/ui/TapGestureRecognizer.hpp"
#include "platform/ui/Touch.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The key for the delayed double-tap request; tripleTap must cancel with this same key, this
// object and the same argument for the cancel to match.
constexpr const char* kSetValueFromGesture = "setValueFromGesture:";

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180;
}

}

KcKnob::KcKnob(ConstructionKey, std::weak_ptr<KcControlDelegate> delegate)
    : KcControl(std::move(delegate))
{
}

std::shared_ptr<KcKnob> KcKnob::createWithDelegate(std::weak_ptr<KcControlDelegate> delegate)
{
    auto knob = std::make_shared<KcKnob>(ConstructionKey(), std::move(delegate));
    std::weak_ptr<KcKnob> weakKnob = knob;
    // The recogniser captures a weak pointer, so it holds no owning reference to the knob, and the
    // handler does nothing once the knob is gone.
    auto doubleTapRecognizer = std::make_shared<plat::TapGestureRecognizer>([weakKnob](plat::GestureRecognizer&) {
        if (auto knob = weakKnob.lock())
            knob->doubleTap();
    });
    doubleTapRecognizer->setNumberOfTapsRequired(2);
    knob->addGestureRecognizer(doubleTapRecognizer);
    // Both recognisers stay attached, so a triple tap also completes a double tap first; tripleTap
    // undoes that.
    auto tripleTapRecognizer = std::make_shared<plat::TapGestureRecognizer>([weakKnob](plat::GestureRecognizer&) {
        if (auto knob = weakKnob.lock())
            knob->tripleTap();
    });
    tripleTapRecognizer->setNumberOfTapsRequired(3);
    knob->addGestureRecognizer(tripleTapRecognizer);
    return knob;
}

void KcKnob::setFrame(const plat::Rect& frame)
{
    plat::Rect square = frame;
    // The side is the larger dimension and the origin stays: 80 × 60 becomes 80 × 80, growing
    // down.
    if (square.width() != square.height()) {
        const double side = std::max(square.width(), square.height());
        square.size = { side, side };
    }
    KcControl::setFrame(square);
}

void KcKnob::setBiDirectional(bool biDirectional)
{
    m_biDirectional = biDirectional;
    setNeedsDisplay();
}

void KcKnob::setArcStartAngle(float degrees)
{
    m_arcStartAngle = degrees;
    setNeedsDisplay();
}

void KcKnob::setCutoutSize(float degrees)
{
    m_cutoutSize = degrees;
    setNeedsDisplay();
}

void KcKnob::setValueArcWidth(float width)
{
    m_valueArcWidth = width;
    setNeedsDisplay();
}

double KcKnob::sweep() const
{
    // With the default 60-degree cutout this is 300/360 of 2π, about 5.236 radians.
    return (360.0 - double(m_cutoutSize)) / 360.0 * 2 * std::numbers::pi;
}

plat::AffineTransform KcKnob::initialTransform() const
{
    const double s = sweep();
    // Minimum maps to −s/2, maximum to +s/2. With s ≈ 5.236, fraction 0.25 gives 1.309 − 2.618 =
    // −1.309 radians.
    return plat::AffineTransform::makeRotation(fraction() * s - s / 2);
}

float KcKnob::newValueFromTransform(const plat::AffineTransform& transform) const
{
    // atan2(b, a) recovers a rotation matrix's angle, in (−π, π].
    const double theta = std::atan2(transform.b, transform.a);
    const double s = sweep();
    // The inverse of initialTransform: theta 0 gives fraction 0.5, the middle of the range; angles
    // past ±s/2 give values outside it, which setValue clamps.
    return float(double(min()) + ((theta + s / 2) / s) * double(max() - min()));
}

void KcKnob::setValueFromGesture(double value)
{
    setValue(float(value));
}

float KcKnob::angleOfTouch(const plat::Touch& touch) const
{
    const plat::Point location = touch.locationInView(this);
    const plat::Point middle { frame().width() * 0.5, frame().height() * 0.5 };
    // The y difference is flipped so angles grow anticlockwise on screen.
    return float(std::atan2(middle.y - location.y, location.x - middle.x));
}

void KcKnob::anchorDrag(float angle)
{
    // Both halves of the anchor are set together; later moves measure from this pair.
    m_initialAngle = angle;
    m_initialTransform = initialTransform();
}

void KcKnob::touchesBegan(const plat::TouchSet& touches, const plat::Event*)
{
    if (touches.empty())
        return;
    anchorDrag(angleOfTouch(*touches.front()));
}

void KcKnob::touchesMoved(const plat::TouchSet& touches, const plat::Event*)
{
    if (touches.empty())
        return;
    const float angle = angleOfTouch(*touches.front());
    // Clockwise finger motion raises the value.
    const plat::AffineTransform candidateTransform = m_initialTransform.rotated(double(m_initialAngle - angle));
    const float candidate = newValueFromTransform(candidateTransform);
    // A candidate more than a tenth of the range away counts as a jump: with range 0 to 1, moving
    // from 0.95 to 0.02 in one step is refused. Crossing the ±π seam of atan2 causes such jumps.
    if (std::fabs(value() - candidate) < double(max() - min()) / 10) {
        setValue(candidate);
        return;
    }
    // A jump: the finger crossed the gap or went round the far side. The
    // value stays, and the drag starts again from here.
    anchorDrag(angle);
}

void KcKnob::doubleTap()
{
    if (!allowsGestures())
        return;
    // The preset is captured now, so the pending request carries the value at tap time.
    const double preset = m_doubleTapValue;
    // The delayed block holds the knob weakly and does nothing if it is freed within
    // kDoubleTapDelay; the cast holds because this object is a KcKnob.
    std::weak_ptr<plat::View> weakSelf = weak_from_this();
    plat::RunLoop::main().performAfterDelay(kDoubleTapDelay, this, kSetValueFromGesture, plat::Value(preset), [weakSelf, preset] {
        if (auto self = std::static_pointer_cast<KcKnob>(weakSelf.lock()))
            self->setValueFromGesture(preset);
    });
}

void KcKnob::tripleTap()
{
    if (!allowsGestures())
        return;
    // A triple tap is seen as a double tap first; its delayed value must
    // not arrive after this one.
    plat::RunLoop::main().cancelPreviousPerformRequests(this, kSetValueFromGesture, plat::Value(double(m_doubleTapValue)));
    setValue(m_tripleTapValue);
}

void KcKnob::drawRect(plat::GraphicsContext& context, const plat::Rect&)
{
    const plat::Rect area = bounds();
    const plat::Point middle { area.width() * 0.5, area.height() * 0.5 };
    // Half the line width is taken off so the stroke stays inside the bounds: width 100 and arc
    // width 15 give radius 42.5, the stroke spanning 35 to 50 from the centre.
    const double radius = area.width() * 0.5 - double(m_valueArcWidth) * 0.5;
    // With the defaults, start is 120 and end 420 degrees: 300 degrees of ring with the gap
    // centred at 90.
    const double start = double(m_arcStartAngle) + double(m_cutoutSize) * 0.5;
    const double end = double(m_arcStartAngle) + 360 - double(m_cutoutSize) * 0.5;
    const plat::Color& tint = color();

    context.saveGState();
    context.setLineWidth(m_valueArcWidth);
    // An alpha of 0.02 or less skips the background ring.
    if (backgroundColorAlpha() > 0.02f) {
        context.beginPath();
        context.addArc(middle, radius, radians(start), radians(end), false);
        context.setStrokeColor(tint.withAlphaComponent(backgroundColorAlpha()));
        context.strokePath();
    }

    // Fraction 0.5 with the defaults gives 270 degrees, straight up on the y-down screen.
    const double valueEnd = start + fraction() * (360 - double(m_cutoutSize));
    context.beginPath();
    if (m_biDirectional) {
        const bool belowMiddle = value() <= min() + (max() - min()) * 0.5f;
        // The arc starts opposite the gap (270 by default) and belowMiddle reverses the drawing
        // direction, so it runs from the top towards whichever side the value lies on.
        context.addArc(middle, radius, radians(double(m_arcStartAngle) + 180), radians(valueEnd), belowMiddle);
    } else {
        context.addArc(middle, radius, radians(start), radians(valueEnd), false);
    }
    context.setStrokeColor(tint);
    context.strokePath();

    if (displaysValue()) {
        const std::string text = labelText(m_biDirectional);
        const plat::Size size = plat::sizeWithFontForWidth(text, labelFont(), area.width(), plat::LineBreakMode::TailTruncation);
        // floor puts the centred label, shifted by labelOffset, on whole points.
        const double x = std::floor((area.width() - size.width) * 0.5 + labelOffset().x);
        const double y = std::floor((area.height() - size.height) * 0.5 + labelOffset().y);
        context.setFillColor(labelDrawingColor());
        plat::drawInRect(context, text, { x, y, size.width, size.height }, labelFont(), plat::LineBreakMode::TailTruncation);
    }
    // Restoring the saved state keeps line width and colours from leaking into later drawing.
    context.restoreGState();
}
