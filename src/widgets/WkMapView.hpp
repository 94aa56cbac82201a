#pragma once

#include "platform/ui/MapView.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// A pin of the kit's maps: a title, a coordinate and a pin colour.
class WkMapPlace : public plat::MapAnnotation {
public:
    std::optional<std::string> title() const override { return m_title; }
    void setTitle(std::optional<std::string> title) { m_title = std::move(title); }
    plat::LocationCoordinate2D coordinate() const override { return m_coordinate; }
    void setCoordinate(const plat::LocationCoordinate2D& coordinate) { m_coordinate = coordinate; }
    unsigned color() const { return m_color; }
    void setColor(unsigned color) { m_color = color; }

private:
    std::optional<std::string> m_title;
    plat::LocationCoordinate2D m_coordinate;
    unsigned m_color { 0 };
};

// A view that swallows touches and, when one ends, keeps where it ended
// and calls its action on its target. The target is not owned: once it is
// gone, touches are only swallowed.
class WkOverlayView : public plat::View {
public:
    using Action = std::function<void(plat::View& target)>;

    WkOverlayView(const plat::Rect& frame, std::weak_ptr<plat::View> target, Action action);
    ~WkOverlayView() override;
    std::string className() const override { return "WkOverlayView"; }

    void setTarget(std::weak_ptr<plat::View> target, Action action);
    // Where the last touch ended, in the overlay's coordinates.
    plat::Point point() const { return m_point; }

    void touchesBegan(const std::vector<std::shared_ptr<plat::Touch>>& touches, const plat::Event* event) override;
    void touchesMoved(const std::vector<std::shared_ptr<plat::Touch>>& touches, const plat::Event* event) override;
    void touchesEnded(const std::vector<std::shared_ptr<plat::Touch>>& touches, const plat::Event* event) override;

private:
    std::weak_ptr<plat::View> m_target;
    Action m_action;
    plat::Point m_point;
};

class WkMapViewDelegate {
public:
    virtual ~WkMapViewDelegate() = default;
    // Pin mode: where a touch on the map ended.
    virtual void didPlacePinAtCoordinate(const plat::LocationCoordinate2D&) { }
};

// The platform map with a pin mode: while it is on, a translucent overlay
// covers the map, and the point where a touch ends becomes a coordinate for
// the delegate. The map is treated as linear in both directions.
class WkMapView : public plat::View {
public:
    WkMapView();
    explicit WkMapView(const plat::Rect& frame);
    std::string className() const override { return "WkMapView"; }

    const std::shared_ptr<plat::MapView>& mapView() const { return m_mapView; }
    void setMapView(std::shared_ptr<plat::MapView> mapView) { m_mapView = std::move(mapView); }
    const std::shared_ptr<WkOverlayView>& overlay() const { return m_overlay; }

    bool pinMode() const { return m_pinMode; }
    // On puts the overlay above everything; off takes it away.
    void setPinMode(bool on);

    // Not owned.
    std::shared_ptr<WkMapViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<WkMapViewDelegate> delegate) { m_delegate = std::move(delegate); }

    // Turns the overlay's last touch into a coordinate for the delegate;
    // nothing when the map has no area.
    void didTouch();

private:
    std::shared_ptr<plat::MapView> m_mapView;
    std::shared_ptr<WkOverlayView> m_overlay;
    std::weak_ptr<WkMapViewDelegate> m_delegate;
    bool m_pinMode { false };
};
