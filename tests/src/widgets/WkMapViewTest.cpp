/*
 * Tests WkMapView's pin mode, in which an overlay on top of the map catches touches and reports
 * their map coordinate to a delegate, and the linear point-coordinate conversion and pin drawing
 * of plat::MapView. The fixture places a 200x100 map at (20, 40) in a window, with region centre
 * (10, 20) and span (2, 4). Touch cases are given in map coordinates and converted to the window
 * before they are injected.
 */
#include "src/widgets/WkMapView.hpp"

#include "platform/ui/Compositor.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/Window.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class RecordingMapDelegate : public WkMapViewDelegate {
public:
    // Records every coordinate reported, in order, so each case can check for exactly one report.
    void didPlacePinAtCoordinate(const plat::LocationCoordinate2D& coordinate) override { placed.push_back(coordinate); }
    std::vector<plat::LocationCoordinate2D> placed;
};

class WkMapViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_shared<plat::Window>(plat::Rect { 0, 0, 320, 480 });
        map = std::make_shared<WkMapView>(plat::Rect { 20, 40, 200, 100 });
        window->addSubview(map);
        map->mapView()->setRegion({ { 10, 20 }, { 2, 4 } });
        // Only the fixture's shared_ptr owns the delegate; the map keeps a non-owning link to it.
        map->setDelegate(delegate);
    }

    // Turns a map-local point into the window coordinates TouchInjector uses; (100, 50) becomes
    // (120, 90).
    plat::Point inWindow(plat::Point point) const { return map->convertPointToView(point, window.get()); }

    std::shared_ptr<plat::Window> window;
    std::shared_ptr<WkMapView> map;
    std::shared_ptr<RecordingMapDelegate> delegate = std::make_shared<RecordingMapDelegate>();
};

TEST_F(WkMapViewTest, TouchesOnTheOverlayBecomeCoordinates)
{
    EXPECT_FALSE(map->pinMode());
    map->setPinMode(true);
    ASSERT_EQ(map->subviews().back(), map->overlay());
    EXPECT_EQ(map->overlay()->backgroundColor(), (plat::Color { 0, 0, 0, 0.2 }));

    struct Case {
        plat::Point touch;
        double latitude, longitude;
    };
    // The north edge is 10 + 2 / 2 = 11 and the west edge is 20 - 4 / 2 = 18. The fraction is x /
    // 200 and y / 100, so (199, 99) gives latitude 11 - 2 * 0.99 = 9.02 and longitude 18 + 4 *
    // 0.995 = 21.98.
    const Case cases[] = {
        { { 100, 50 }, 10, 20 },
        { { 0, 0 }, 11, 18 },
        { { 199, 99 }, 11 - 2 * 0.99, 18 + 4 * 0.995 },
        { { 0, 99 }, 11 - 2 * 0.99, 18 },
    };
    plat::TouchInjector fingers(*window);
    for (const auto& [touch, latitude, longitude] : cases) {
        delegate->placed.clear();
        fingers.tap(inWindow(touch));
        ASSERT_EQ(delegate->placed.size(), 1u) << touch.x << "," << touch.y;
        EXPECT_NEAR(delegate->placed[0].latitude, latitude, 1e-5);
        EXPECT_NEAR(delegate->placed[0].longitude, longitude, 1e-5);
        // The overlay keeps the last touch in its own coordinates, which match the map's.
        EXPECT_EQ(map->overlay()->point(), touch);
    }

    // A drag is swallowed and only its end counts.
    delegate->placed.clear();
    fingers.drag(inWindow({ 10, 10 }), inWindow({ 150, 75 }));
    ASSERT_EQ(delegate->placed.size(), 1u);
    // The drag ends at x 150, so longitude is 18 + 4 * 150 / 200 = 21.
    EXPECT_NEAR(delegate->placed[0].longitude, 18 + 4 * 0.75, 1e-5);
}

TEST_F(WkMapViewTest, PinModeOffLetsTouchesThroughToTheMap)
{
    map->setPinMode(true);
    map->setPinMode(false);
    EXPECT_EQ(map->overlay()->superview(), nullptr);
    // With the overlay removed, a hit lands on the inner map view and no coordinate is reported.
    EXPECT_EQ(window->hitTest(inWindow({ 50, 50 }), nullptr), map->mapView());
    plat::TouchInjector(*window).tap(inWindow({ 50, 50 }));
    EXPECT_TRUE(delegate->placed.empty());
}

TEST_F(WkMapViewTest, DelegateAndTargetAreNotOwned)
{
    std::weak_ptr<WkMapViewDelegate> watch = delegate;
    map->setPinMode(true);
    delegate.reset();
    EXPECT_TRUE(watch.expired());
    // The map's link to its delegate has expired, so this tap has nowhere to report; the test
    // expects it to pass without a crash.
    plat::TouchInjector(*window).tap(inWindow({ 50, 50 }));

    // The overlay outliving its map only swallows touches.
    auto overlay = map->overlay();
    std::weak_ptr<WkMapView> watchMap = map;
    map->removeFromSuperview();
    map.reset();
    EXPECT_TRUE(watchMap.expired());
    window->addSubview(overlay);
    plat::TouchInjector(*window).tap({ 5, 5 });
    // Added straight to the window, the overlay still records the tap at (5, 5) in its own space,
    // though no map is left behind it.
    EXPECT_EQ(overlay->point(), (plat::Point { 5, 5 }));
}

TEST_F(WkMapViewTest, AMapWithoutAreaIgnoresTouches)
{
    auto flat = std::make_shared<WkMapView>(plat::Rect { 0, 0, 0, 0 });
    flat->setDelegate(delegate);
    flat->setPinMode(true);
    // didTouch is called directly on a zero-size map; with no width or height to scale by, nothing
    // is reported.
    flat->didTouch();
    EXPECT_TRUE(delegate->placed.empty());
    auto defaultMap = std::make_shared<WkMapView>();
    EXPECT_EQ(defaultMap->frame(), (plat::Rect { 0, 0, 100, 100 }));
    // Without a frame the map defaults to 100x100, and the inner map view fills it.
    EXPECT_EQ(defaultMap->mapView()->frame(), (plat::Rect { 0, 0, 100, 100 }));
}

TEST(MapViewTest, ConvertsLinearlyBothWays)
{
    auto window = std::make_shared<plat::Window>(plat::Rect { 0, 0, 320, 480 });
    auto map = std::make_shared<plat::MapView>(plat::Rect { 10, 20, 300, 200 });
    window->addSubview(map);
    map->setRegion({ { 48, 2 }, { 10, 30 } });
    // The region's centre maps to the middle of the 300x200 frame; (53, -13) is its north-west
    // corner and (43, 17) its south-east corner, which is (310, 220) after the frame's offset.
    EXPECT_EQ(map->convertCoordinateToPoint({ 48, 2 }, nullptr), (plat::Point { 150, 100 }));
    EXPECT_EQ(map->convertCoordinateToPoint({ 53, -13 }, nullptr), (plat::Point { 0, 0 }));
    EXPECT_EQ(map->convertCoordinateToPoint({ 43, 17 }, window.get()), (plat::Point { 310, 220 }));
    // Window point (85, 70) is local (75, 50), a quarter across and down, so longitude is -13 + 30
    // * 0.25 = -5.5 and latitude is 53 - 10 * 0.25 = 50.5.
    const auto back = map->convertPointToCoordinate({ 85, 70 }, window.get());
    EXPECT_NEAR(back.latitude, 50.5, 1e-9);
    EXPECT_NEAR(back.longitude, -5.5, 1e-9);

    map->setCenterCoordinate({ 0, 0 });
    // Moving the centre keeps the span.
    EXPECT_EQ(map->region().span, (plat::CoordinateSpan { 10, 30 }));

    plat::MapView empty;
    EXPECT_EQ(empty.region(), plat::MapView::kWorld);
    EXPECT_EQ(empty.convertPointToCoordinate({ 5, 5 }, nullptr), (plat::LocationCoordinate2D { 0, 0 }));
    // With no size, both conversions return zeros.
    EXPECT_EQ(empty.convertCoordinateToPoint({ 5, 5 }, nullptr), (plat::Point { 0, 0 }));

    EXPECT_EQ(plat::MapView::graticuleSpacing(360), 90);
    EXPECT_EQ(plat::MapView::graticuleSpacing(30), 10);
    EXPECT_EQ(plat::MapView::graticuleSpacing(4), 1);
    // A span of 0 still gives a positive spacing of 0.0001.
    EXPECT_EQ(plat::MapView::graticuleSpacing(0), 0.0001);
}

TEST(MapViewTest, DrawsPinsWhereCoordinatesConvertOnAGraticule)
{
    auto map = std::make_shared<WkMapView>(plat::Rect { 0, 0, 200, 100 });
    map->mapView()->setRegion({ { 0.5, 0.5 }, { 2, 4 } });
    auto place = std::make_shared<WkMapPlace>();
    place->setTitle("Here");
    place->setCoordinate({ 1, 1 });
    map->mapView()->addAnnotation(place);
    const plat::Point tip = map->mapView()->convertCoordinateToPoint(place->coordinate(), nullptr);
    // With north edge 1.5 and west edge -1.5, x = (1 + 1.5) / 4 * 200 = 125 and y = (1.5 - 1) / 2
    // * 100 = 25.
    ASSERT_EQ(tip, (plat::Point { 125, 25 }));

    plat::Image image = plat::Compositor::snapshot(*map, 1);
    auto red = [](const plat::Image::Pixel& pixel) { return pixel.red > 180 && pixel.green < 80 && pixel.blue < 80; };
    // The head stands above the tip; below it is map.
    EXPECT_TRUE(red(image.pixelAt(125, 25 - 16)));
    EXPECT_FALSE(red(image.pixelAt(125, 25 + 4)));
    // (60, 60) is far from the pin, so no red is expected there.
    EXPECT_FALSE(red(image.pixelAt(60, 60)));
    // Longitude lines every degree: 0° lies at x 75, so a line passes through x 75
    // and none through x 87.
    const auto background = image.pixelAt(87, 60);
    const auto line = image.pixelAt(75, 60);
    EXPECT_NE(line, background);
    EXPECT_LT(line.red, background.red);
    // Latitude line 0° at y 25 + 25 = 75 (north edge 1.5°).
    EXPECT_LT(image.pixelAt(30, 75).red, background.red);

    // removeAnnotation takes the raw pointer of the place added earlier; after removal no head is
    // drawn above the tip.
    map->mapView()->removeAnnotation(place.get());
    EXPECT_TRUE(map->mapView()->annotations().empty());
    plat::Image bare = plat::Compositor::snapshot(*map, 1);
    EXPECT_FALSE(red(bare.pixelAt(125, 25 - 16)));
}

}
