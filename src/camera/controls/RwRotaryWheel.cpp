/*
 * Builds a rotary wheel control from a turnable container of segment pictures and one clove per
 * section. Dragging rotates the container by the change in the touch's angle since tracking began.
 * On release the rotation is matched against the cloves, the container is animated to the chosen
 * clove's middle, and the delegate is told that section. The current section's segment is drawn at
 * full alpha and the rest dimmed, the current one too while a drag lasts.
 */
#include "src/camera/controls/RwRotaryWheel.hpp"

#include "platform/core/Log.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Touch.hpp"
#include "platform/ui/ViewAnimation.hpp"
#include "src/widgets/WkImageViewCategory.hpp"

#include <cmath>
#include <numbers>

namespace {

constexpr double kDimmedAlpha = 0.6;

plat::Image pictureNamed(const std::string& name)
{
    return WkCategory::imageViewWithImageNamed(name)->image();
}

}

RwRotaryWheel::RwRotaryWheel(const plat::Rect& frame, std::weak_ptr<RwRotaryProtocol> delegate, int sections)
    : Control(frame)
    , m_delegate(std::move(delegate))
    , m_numberOfSections(sections)
{
    // The value starts at 0 before drawWheel, which tells the delegate that starting value.
    m_currentValue = 0;
    drawWheel();
}

void RwRotaryWheel::drawWheel()
{
    const int n = m_numberOfSections;
    // For 6 sections each one spans 2π/6 ≈ 1.047 radians.
    const float angleSize = float(2 * std::numbers::pi / n);

    m_container = std::make_shared<plat::View>(frame());
    const plat::Rect containerFrame = m_container->frame();
    const plat::Rect containerBounds = m_container->bounds();
    // Each segment lies to the left of the point it is pinned to, so
    // section 0 points left from the centre and the rest follow clockwise.
    const plat::Point pin { containerBounds.width() * 0.5 - containerFrame.x(), containerBounds.height() * 0.5 - containerFrame.y() };
    for (int i = 0; i < n; ++i) {
        auto segment = std::make_shared<plat::ImageView>(pictureNamed("segment.png"));
        // Pinning the middle of the right edge makes each segment turn about the pin, section i by
        // i times the section angle.
        segment->layer()->setAnchorPoint({ 1.0, 0.5 });
        segment->layer()->setPosition(pin);
        segment->setTransform(plat::AffineTransform::makeRotation(double(angleSize * float(i))));
        segment->setAlpha(i == 0 ? 1.0 : kDimmedAlpha);
        // The tag is how getCloveByValue finds the segment for a section.
        segment->setTag(i);
        auto icon = std::make_shared<plat::ImageView>(plat::Rect { 12, 15, 40, 40 });
        icon->setImage(pictureNamed(plat::format("icon%i.png", i)));
        segment->addSubview(icon);
        m_container->addSubview(segment);
    }
    m_container->setUserInteractionEnabled(false);
    addSubview(m_container);

    m_cloves.clear();
    m_cloves.reserve(std::size_t(std::max(0, n)));

    auto background = std::make_shared<plat::ImageView>(frame());
    background->setImage(pictureNamed("bg.png"));
    addSubview(background);

    auto cap = std::make_shared<plat::ImageView>(plat::Rect { 0, 0, 58, 58 });
    cap->setImage(pictureNamed("centerButton.png"));
    cap->setCenter({ center().x, center().y + 3 });
    addSubview(cap);

    // An even count needs one clove that wraps across the half turn; an odd count puts a boundary
    // on the half turn instead.
    if (n % 2 == 0)
        buildClovesEven();
    else
        buildClovesOdd();

    if (auto delegate = m_delegate.lock())
        delegate->wheelDidChangeValue(m_currentValue);
}

void RwRotaryWheel::addClove(float minimum, float middle, float maximum, int value)
{
    auto clove = std::make_shared<RwClove>();
    clove->setMinValue(minimum);
    clove->setMidValue(middle);
    clove->setMaxValue(maximum);
    clove->setValue(value);
    plat::log("cl is " + clove->description());
    m_cloves.push_back(std::move(clove));
}

// For 4 sections the cloves come out as value 0 (-0.785, 0, 0.785), 1 (-2.356, -1.571, -0.785), 2
// (2.356, π, -2.356) and 3 (0.785, 1.571, 2.356), the middles stepping down and wrapping to π.
void RwRotaryWheel::buildClovesEven()
{
    const int n = m_numberOfSections;
    const float angleSize = float(2 * std::numbers::pi / n);
    const float half = angleSize * 0.5f;
    float middle = 0;
    for (int i = 0; i < n; ++i) {
        float minimum = middle - half;
        const float maximum = middle + half;
        // The clove that straddles the half turn: its range wraps from
        // +pi round to -pi.
        if (double(maximum - angleSize) < -std::numbers::pi) {
            middle = float(std::numbers::pi);
            minimum = std::fabs(maximum);
        }
        addClove(minimum, middle, maximum, i);
        middle -= angleSize;
    }
}

// For 3 sections the middles are 0, -2.094 and 2.094, giving ranges (-1.047, 1.047), (-π, -1.047)
// and (1.047, π), so none wraps.
void RwRotaryWheel::buildClovesOdd()
{
    const int n = m_numberOfSections;
    const float angleSize = float(2 * std::numbers::pi / n);
    const float half = angleSize * 0.5f;
    const int lastBelow = (n - 1) / 2;
    for (int i = 0; i < n; ++i) {
        const float middle = i <= lastBelow ? -float(i) * angleSize : float(n - i) * angleSize;
        addClove(middle - half, middle, middle + half, i);
    }
}

// Returns the segment view with the tag, the last one if tags repeat, or null with no container or
// no match.
std::shared_ptr<plat::View> RwRotaryWheel::getCloveByValue(int value) const
{
    std::shared_ptr<plat::View> found;
    if (!m_container)
        return found;
    for (const auto& segment : m_container->subviews()) {
        if (segment->tag() == value)
            found = segment;
    }
    return found;
}

double RwRotaryWheel::calculateDistanceFromCenter(plat::Point point) const
{
    const double dx = point.x - bounds().width() * 0.5;
    const double dy = point.y - bounds().height() * 0.5;
    return std::sqrt(dx * dx + dy * dy);
}

bool RwRotaryWheel::isOnRing(plat::Point point) const
{
    const double distance = calculateDistanceFromCenter(point);
    // Both radii count as on the ring.
    return !(distance < kInnerRadius || distance > kOuterRadius);
}

float RwRotaryWheel::angleOfTouch(const plat::Touch& touch) const
{
    // The container's centre is in this control's coordinates, like the touch location, so atan2
    // gives the touch's angle about the wheel in (-π, π].
    const plat::Point location = touch.locationInView(this);
    const plat::Point middle = m_container->center();
    return float(std::atan2(location.y - middle.y, location.x - middle.x));
}

void RwRotaryWheel::setSegmentAlpha(int value, double alpha)
{
    if (auto segment = getCloveByValue(value))
        segment->setAlpha(alpha);
}

bool RwRotaryWheel::beginTracking(const plat::Touch& touch, const plat::Event*)
{
    const plat::Point location = touch.locationInView(this);
    // A touch off the ring is not tracked at all.
    if (!isOnRing(location)) {
        plat::logf("ignoring tap (%f,%f)", location.x, location.y);
        return false;
    }
    m_deltaAngle = angleOfTouch(touch);
    m_startTransform = m_container->transform();
    setSegmentAlpha(m_currentValue, kDimmedAlpha);
    return true;
}

bool RwRotaryWheel::continueTracking(const plat::Touch& touch, const plat::Event*)
{
    const plat::Point location = touch.locationInView(this);
    // A finger across the middle still turns the wheel; it is only noted.
    if (!isOnRing(location))
        plat::logf("drag path too close to the center (%f,%f)", location.x, location.y);
    // A touch that began at 0.5 radians and is now at 0.8 turns the container 0.3 past its start;
    // crossing ±π makes the difference jump by 2π, which is the same rotation.
    const float turn = angleOfTouch(touch) - m_deltaAngle;
    m_container->setTransform(m_startTransform.rotated(double(turn)));
    return true;
}

void RwRotaryWheel::endTracking(const plat::Touch*, const plat::Event*)
{
    const plat::AffineTransform turned = m_container->transform();
    // For a rotation transform, b and a are the sine and cosine, so this gives the turned angle in
    // (-π, π].
    const float radians = std::atan2(float(turned.b), float(turned.a));
    float correction = 0;
    // Every clove is tried: on a shared edge the later one wins; exactly on
    // a boundary none matches and the wheel stays as it is.
    for (const auto& clove : m_cloves) {
        if (clove->minValue() > 0 && clove->maxValue() < 0) {
            // The wrapping clove matches above its minimum or below its maximum; with 4 sections a
            // turn of 3.0 gives a correction of 3.0 − π ≈ −0.142, so the snap lands on π.
            if (clove->maxValue() > radians || clove->minValue() < radians) {
                correction = radians > 0 ? float(double(radians) - std::numbers::pi) : float(double(radians) + std::numbers::pi);
                m_currentValue = clove->value();
            }
        } else if (radians > clove->minValue() && radians < clove->maxValue()) {
            // A turn of 0.5 inside (-0.785, 0.785) gives a correction of 0.5 and snaps back to 0.
            correction = radians - clove->midValue();
            m_currentValue = clove->value();
        }
    }
    const double snap = -double(correction);
    auto container = m_container;
    plat::ViewAnimation::animate(kSnapDuration, [container, turned, snap] { container->setTransform(turned.rotated(snap)); });
    // The delegate hears the value on every release, changed or not, including when no clove
    // matched.
    if (auto delegate = m_delegate.lock())
        delegate->wheelDidChangeValue(m_currentValue);
    setSegmentAlpha(m_currentValue, 1.0);
}
