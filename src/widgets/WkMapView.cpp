/*
 * The overlay records where each touch ends and calls its action on a weakly held target.
 * WkMapView links the two in pin mode and turns the recorded point into a coordinate by
 * interpolating linearly over the visible region. The chain touchesEnded, then action, then
 * didTouch works only while the map view is owned by a shared_ptr, because weak_from_this supplies
 * the target.
 */
#include "src/widgets/WkMapView.hpp"

#include "platform/ui/Touch.hpp"

WkOverlayView::WkOverlayView(const plat::Rect& frame, std::weak_ptr<plat::View> target, Action action)
    : View(frame)
    , m_target(std::move(target))
    , m_action(std::move(action))
{
}

WkOverlayView::~WkOverlayView()
{
    m_target.reset();
    m_action = nullptr;
}

void WkOverlayView::setTarget(std::weak_ptr<plat::View> target, Action action)
{
    m_target = std::move(target);
    m_action = std::move(action);
}

void WkOverlayView::touchesBegan(const std::vector<std::shared_ptr<plat::Touch>>&, const plat::Event*)
{
}

void WkOverlayView::touchesMoved(const std::vector<std::shared_ptr<plat::Touch>>&, const plat::Event*)
{
}

void WkOverlayView::touchesEnded(const std::vector<std::shared_ptr<plat::Touch>>& touches, const plat::Event*)
{
    if (touches.empty())
        return;
    // Only the first touch counts. Its point is stored before the action so that didTouch can read
    // it back through point().
    m_point = touches.front()->locationInView(this);
    if (auto target = m_target.lock(); target && m_action)
        m_action(*target);
}

WkMapView::WkMapView()
    : WkMapView(plat::Rect { 0, 0, 100, 100 })
{
}

WkMapView::WkMapView(const plat::Rect& frame)
    : View(frame)
    , m_mapView(std::make_shared<plat::MapView>(plat::Rect { 0, 0, frame.width(), frame.height() }))
    , m_overlay(std::make_shared<WkOverlayView>(plat::Rect { 0, 0, frame.width(), frame.height() },
          std::weak_ptr<plat::View> {}, nullptr))
{
    addSubview(m_mapView);
    // The tint is set once here, but the overlay is only added when pin mode turns on.
    m_overlay->setBackgroundColor(plat::Color { 0, 0, 0, 0.2 });
}

void WkMapView::setPinMode(bool on)
{
    m_pinMode = on;
    if (on) {
        // The wrapper cannot name itself while it is being made, so the
        // overlay learns its target here.
        m_overlay->setTarget(weak_from_this(), [](plat::View& target) { static_cast<WkMapView&>(target).didTouch(); });
        addSubview(m_overlay);
    } else {
        m_overlay->removeFromSuperview();
    }
}

void WkMapView::didTouch()
{
    if (!m_mapView)
        return;
    const plat::Size size = m_mapView->bounds().size;
    // Written with ! so that NaN sizes also bail out, and the divisions below never divide by
    // zero.
    if (!(size.width > 0) || !(size.height > 0))
        return;
    const plat::Point point = m_overlay->point();
    // This is the fraction across the map: x 50 on a 200-wide map gives 0.25.
    const float fx = float(point.x / size.width);
    const float fy = float(point.y / size.height);
    const plat::LocationCoordinate2D centre = m_mapView->centerCoordinate();
    const plat::CoordinateSpan span = m_mapView->region().span;
    // For example, centre longitude 10 with span 4 gives west 8, and fx 0.25 gives 8 + 4·0.25 = 9.
    // Latitude counts down from north because y grows downwards. Both corners pass through float,
    // so they keep only about seven significant digits.
    const double west = float(centre.longitude - span.longitudeDelta * 0.5);
    const double north = float(centre.latitude + span.latitudeDelta * 0.5);
    const plat::LocationCoordinate2D coordinate { north - span.latitudeDelta * fy, west + span.longitudeDelta * fx };
    if (auto delegate = m_delegate.lock())
        delegate->didPlacePinAtCoordinate(coordinate);
}
