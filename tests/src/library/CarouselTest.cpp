// The carousel: which views load around the current item, where each
// layout puts them, and how scrolls, flicks, bounces, taps and pans move it.

#include "src/library/carousel/Carousel.hpp"

#include "platform/core/IndexSet.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Compositor.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/Slider.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/Window.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numeric>

namespace {

// The item width the data source reports for every item, so scroll offsets below are multiples of
// it: item 5 sits at 5 × 70 = 350.
constexpr float kWidth = 70;

// A test double that is both data source and delegate. Its public fields decide what the carousel
// is told, and an optional left empty gives no answer. Its counters and the selected list record
// the delegate callbacks for the tests to check.
class Rows : public CarouselDataSource, public CarouselDelegate {
public:
    int items { 23 };
    std::optional<int> placeholders;
    std::optional<int> visible;
    std::optional<bool> wraps;
    // Called on every freshly built item view, so a test can colour it or add controls to it.
    std::function<void(plat::View&, int)> decorate;
    // Values keyed by option number; an option not found here is answered with nullopt.
    std::map<int, float> transformOptions;

    int scrollEnds { 0 };
    int decelerationEnds { 0 };
    int draggingBegins { 0 };
    std::vector<int> selected;

    int numberOfItemsInCarousel(Carousel&) override { return items; }
    // Builds a new 65-point square each time and ignores the view offered for reuse, so items are
    // told apart only by their tag, which equals the index.
    std::optional<std::shared_ptr<plat::View>> carouselViewForItemAtIndex(Carousel&, int index, std::shared_ptr<plat::View>) override
    {
        auto view = std::make_shared<plat::View>(plat::Rect { 0, 0, 65, 65 });
        view->setTag(index);
        if (decorate)
            decorate(*view, index);
        return view;
    }
    std::optional<int> numberOfPlaceholdersInCarousel(Carousel&) override { return placeholders; }
    // Placeholders take the offered view when one is given and are tagged 1000 plus their
    // placeholder index, so placeholder 0 reads 1000 and can never be mistaken for an item.
    std::optional<std::shared_ptr<plat::View>> carouselPlaceholderViewAtIndex(Carousel&, int index, std::shared_ptr<plat::View> view) override
    {
        if (!view)
            view = std::make_shared<plat::View>(plat::Rect { 0, 0, 65, 65 });
        view->setTag(1000 + index);
        return view;
    }
    std::optional<int> numberOfVisibleItemsInCarousel(Carousel&) override { return visible; }
    std::optional<float> carouselItemWidth(Carousel&) override { return kWidth; }
    std::optional<bool> carouselShouldWrap(Carousel&) override { return wraps; }
    std::optional<float> carouselValueForTransformOption(Carousel&, int option, float) override
    {
        auto found = transformOptions.find(option);
        // Returns the stored value if the option has one, and nullopt otherwise.
        return found == transformOptions.end() ? std::nullopt : std::optional(found->second);
    }
    void carouselDidEndScrollingAnimation(Carousel&) override { ++scrollEnds; }
    void carouselDidEndDecelerating(Carousel&) override { ++decelerationEnds; }
    void carouselWillBeginDragging(Carousel&) override { ++draggingBegins; }
    void carouselDidSelectItemAtIndex(Carousel&, int index) override { selected.push_back(index); }
};

class CarouselTest : public ::testing::Test {
protected:
    // A carousel on screen, its first layout's scroll animation over.
    std::shared_ptr<Carousel> make(int type, bool vertical)
    {
        window = std::make_shared<plat::Window>(plat::Screen::mainScreen().bounds());
        window->makeKeyAndVisible();
        // The carousel is 130 by 320 points inside a full-screen key window, so it is on screen
        // for layout and touches.
        carousel = Carousel::create({ 0, 0, 130, 320 });
        carousel->setDataSource(rows);
        carousel->setDelegate(rows);
        carousel->setType(type);
        carousel->setVertical(vertical);
        window->addSubview(carousel);
        // Half a second lets the first layout's scroll animation finish. The end count it leaves
        // behind is then reset, so each test counts only its own scroll ends.
        run(0.5);
        rows->scrollEnds = 0;
        return carousel;
    }

    // Moves the virtual clock on and runs one pass of the main run loop, so work due in that span
    // is handled.
    void run(double seconds)
    {
        clock.advance(seconds);
        plat::RunLoop::main().runOnce();
    }

    // Indexes of the item and placeholder views loaded at the moment; the tests compare them as a
    // sorted list.
    std::vector<int> loaded() const { return carousel->indexesForVisibleItems(); }

    lctest::VirtualClock clock;
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    std::shared_ptr<plat::Window> window;
    std::shared_ptr<Carousel> carousel;
};

TEST_F(CarouselTest, LoadsTheVisibleItemsAroundTheCurrentOneWrappingRoundTheEnds)
{
    rows->visible = 19;
    make(Carousel::Wheel, true);
    EXPECT_TRUE(carousel->shouldWrap());
    std::vector<int> expected;
    for (int index = 0; index <= 9; ++index)
        expected.push_back(index);
    for (int index = 14; index <= 22; ++index)
        expected.push_back(index);
    // With 23 wrapping items, 19 visible and item 0 current, the loaded set is 0 to 9 ahead and 14
    // to 22 wrapped round behind, which is 10 + 9 = 19 views.
    EXPECT_EQ(loaded(), expected);
    // Each item is measured the shorter way round: item 13 is 13 steps forward but only 23 − 13 =
    // 10 back, so −10; item 9 is 9 forward against 14 back, so 9.
    EXPECT_FLOAT_EQ(carousel->offsetForItemAtIndex(13), -10);
    EXPECT_FLOAT_EQ(carousel->offsetForItemAtIndex(9), 9);

    // Moving on recycles the views that leave through the pool.
    carousel->scrollToItemAtIndex(5, false);
    // Around item 5 the window runs from 5 − 9 = −4 (items 19 to 22) up to 5 + 9 = 14. That makes
    // 14 and 19 loaded and 15 not, and the sorted list still starts at 0.
    EXPECT_EQ(loaded().size(), 19u);
    EXPECT_EQ(loaded().front(), 0);
    EXPECT_TRUE(carousel->itemViewAtIndex(14));
    EXPECT_FALSE(carousel->itemViewAtIndex(15));
    EXPECT_TRUE(carousel->itemViewAtIndex(19));
    EXPECT_EQ(carousel->itemViewAtIndex(5)->tag(), 5);
}

TEST_F(CarouselTest, WithoutWrappingThePlaceholdersLoadBeforeAndAfterTheItems)
{
    rows->items = 5;
    rows->placeholders = 2;
    make(Carousel::Linear, false);
    EXPECT_FALSE(carousel->shouldWrap());
    // Five items, two placeholders and no wrapping: one placeholder loads before item 0 as index
    // −1, and the other after item 4 as index 5.
    EXPECT_EQ(loaded(), (std::vector<int> { -1, 0, 1, 2, 3, 4, 5 }));
    // The placeholder before the items is placeholder 0 (tag 1000), and the one after them is
    // placeholder 1 (tag 1001).
    EXPECT_EQ(carousel->itemViewAtIndex(-1)->tag(), 1000);
    EXPECT_EQ(carousel->itemViewAtIndex(5)->tag(), 1001);

    // A single item with no placeholders sits at offset 0 wherever the row is.
    rows->items = 1;
    rows->placeholders = 0;
    carousel->reloadData();
    carousel->setScrollOffset(30);
    EXPECT_FLOAT_EQ(carousel->offsetForItemAtIndex(0), 0);
}

TEST_F(CarouselTest, LayoutsPlaceItemsAlongTheirRows)
{
    rows->visible = 19;
    make(Carousel::Linear, true);
    plat::View item;
    // In the vertical linear layout, item 2 sits 2 × 70 = 140 down y with no x or z shift. Its m34
    // term holds −0.002, the same value the tap test passes as perspective.
    auto linear = carousel->transformForItemView(item, 2);
    EXPECT_DOUBLE_EQ(linear.m41, 0);
    EXPECT_DOUBLE_EQ(linear.m42, 140);
    EXPECT_DOUBLE_EQ(linear.m43, 0);
    EXPECT_DOUBLE_EQ(linear.m34, -0.002f);

    // Type 42 matches no layout, and the test expects the identity transform for it.
    carousel->setType(42);
    EXPECT_TRUE(carousel->transformForItemView(item, 2).isIdentity());

    // The wheel: items on a circle of 19 × 70 points round a centre to the
    // left, one 19th of a turn apart, each a little nearer than the last.
    carousel->setType(Carousel::Wheel);
    // A circumference of 19 × 70 = 1330 points gives a radius of 1330 / 2π ≈ 211.7 and a step of
    // 2π / 19 ≈ 0.331 rad between items.
    const double radius = 70.0 * 19 / (2 * M_PI);
    const double angle = 2 * M_PI / 19;
    auto wheel = carousel->transformForItemView(item, 1);
    // For item 1 this gives x ≈ 211.7 × (0.946 − 1) ≈ −11.5 and y ≈ 211.7 × 0.325 ≈ 68.7, with z
    // 0.01.
    EXPECT_NEAR(wheel.m41, radius * std::cos(angle) - radius, 1e-3);
    EXPECT_NEAR(wheel.m42, radius * std::sin(angle), 1e-3);
    EXPECT_NEAR(wheel.m43, 0.01, 1e-3);
}

TEST_F(CarouselTest, ContainersAreReaddedFromFarthestToNearest)
{
    rows->visible = 19;
    make(Carousel::Wheel, true);
    carousel->scrollToItemAtIndex(4, false);
    // Reorders the item containers inside the content view by depth.
    carousel->depthSortViews();
    const auto& containers = carousel->contentView()->subviews();
    ASSERT_EQ(containers.size(), 19u);
    for (std::size_t i = 1; i < containers.size(); ++i) {
        const auto& back = containers[i - 1]->layer()->transform();
        const auto& front = containers[i]->layer()->transform();
        // The sum of each transform's third column and its z translation stands for depth. It must
        // never fall from one container to the next, so later subviews, drawn above earlier ones,
        // are the nearer ones.
        EXPECT_LE(back.m13 + back.m23 + back.m33 + back.m43, front.m13 + front.m23 + front.m33 + front.m43) << i;
    }
    // After scrolling to item 4, the last and frontmost container holds item 13, nine steps ahead
    // at the far end of the 19 loaded items.
    EXPECT_EQ(containers.back()->subviews().back()->tag(), 4 + 9);
}

TEST_F(CarouselTest, AnAnimatedScrollEndsOnceAfterFourTenthsOfASecond)
{
    make(Carousel::Wheel, true);
    carousel->scrollToItemAtIndex(0, true);
    // At 0.39 s the scroll has not ended yet.
    run(0.39);
    EXPECT_EQ(rows->scrollEnds, 0);
    // Frames come every 1/60 s: the end is on the first one past 0.4 s.
    run(0.03);
    EXPECT_EQ(rows->scrollEnds, 1);
    EXPECT_FALSE(carousel->isScrolling());

    // A second scroll started half-way replaces the first; one end only.
    carousel->scrollToItemAtIndex(3, true);
    // The scroll to 3 runs for 0.2 s before the scroll to 5 takes its place.
    run(0.2);
    carousel->scrollToItemAtIndex(5, true);
    run(0.25);
    // 0.25 s into the replacing scroll, only the earlier end has been counted.
    EXPECT_EQ(rows->scrollEnds, 1);
    run(0.2);
    // A further 0.2 s takes the replacing scroll past 0.4 s, and it ends exactly once.
    EXPECT_EQ(rows->scrollEnds, 2);
    EXPECT_EQ(carousel->currentItemIndex(), 5);
    // Item 5 rests at 5 × 70 = 350 points.
    EXPECT_FLOAT_EQ(carousel->scrollOffset(), 5 * kWidth);
}

TEST_F(CarouselTest, FromTheLastItemTheFirstIsOneStepForward)
{
    make(Carousel::Wheel, true);
    carousel->scrollToItemAtIndex(22, false);
    // With 23 items wrapping, 22 to 0 is one step forward and 0 to 22 one step back, not 22 steps.
    EXPECT_EQ(carousel->minScrollDistanceFromIndex(22, 0), 1);
    EXPECT_EQ(carousel->minScrollDistanceFromIndex(0, 22), -1);
    carousel->scrollToItemAtIndex(0, true);
    run(0.2);
    // Halfway through, the offset is above 22 × 70 = 1540 rather than heading down toward 0, so
    // the scroll runs forward through the wrap.
    EXPECT_GT(carousel->scrollOffset(), 22 * kWidth);
    run(0.25);
    EXPECT_EQ(carousel->currentItemIndex(), 0);
    // Whatever raw offset the scroll ends on, clamping it gives item 0's position.
    EXPECT_FLOAT_EQ(carousel->clampedOffset(carousel->scrollOffset()), 0);
}

TEST_F(CarouselTest, ASlowPanSnapsToTheNearestItem)
{
    make(Carousel::Wheel, true);
    carousel->panned(Carousel::PanPhase::Began, 0, 0);
    carousel->panned(Carousel::PanPhase::Changed, -20, -50);
    // The offset moves opposite the translation in the first argument, so −20 gives 20.
    EXPECT_FLOAT_EQ(carousel->scrollOffset(), 20);
    // At a speed of 50 the release does not decelerate. It snaps back with a plain scroll to item
    // 0, since 20 points is under half of 70.
    carousel->panned(Carousel::PanPhase::Ended, -20, -50);
    EXPECT_TRUE(carousel->isScrolling());
    EXPECT_FALSE(carousel->isDecelerating());
    run(0.39);
    EXPECT_EQ(rows->scrollEnds, 0);
    run(0.03);
    EXPECT_EQ(rows->scrollEnds, 1);
    EXPECT_FLOAT_EQ(carousel->scrollOffset(), 0);

    // Within a hundredth of an item the snap takes a hundredth of a second.
    carousel->panned(Carousel::PanPhase::Began, 0, 0);
    // Half a point is about 0.007 of a 70-point item.
    carousel->panned(Carousel::PanPhase::Changed, -0.5f, -10);
    carousel->panned(Carousel::PanPhase::Ended, -0.5f, -10);
    run(0.02);
    EXPECT_EQ(rows->scrollEnds, 2);
    EXPECT_FLOAT_EQ(carousel->scrollOffset(), 0);
}

TEST_F(CarouselTest, AFlickDeceleratesToAnItemBoundaryThenSnaps)
{
    rows->items = 10;
    make(Carousel::Linear, true);
    carousel->panned(Carousel::PanPhase::Began, 0, 0);
    carousel->panned(Carousel::PanPhase::Changed, 0, -600);
    // With no translation, the start velocity comes from the second argument with its sign
    // flipped: −600 gives 600.
    EXPECT_FLOAT_EQ(carousel->startVelocity(), 600);
    // At this speed the coast is expected to cover 200 points.
    EXPECT_FLOAT_EQ(carousel->decelerationDistance(), 200);
    carousel->panned(Carousel::PanPhase::Ended, 0, -600);
    EXPECT_TRUE(carousel->isDecelerating());
    run(0.35);
    EXPECT_GT(carousel->scrollOffset(), 0);
    EXPECT_LT(carousel->scrollOffset(), 210);
    // 0.35 + 0.34 = 0.69 s is still coasting, and by 0.71 s the deceleration has ended.
    run(0.34);
    EXPECT_EQ(rows->decelerationEnds, 0);
    run(0.02);
    EXPECT_EQ(rows->decelerationEnds, 1);
    // The coast stops on 210 = 3 × 70, the item boundary next past the 200-point estimate.
    EXPECT_NEAR(carousel->scrollOffset(), 210, 1e-3);
    run(0.02);
    // A separate snap scroll follows and ends 0.02 s later, on item 3.
    EXPECT_EQ(rows->scrollEnds, 1);
    EXPECT_EQ(carousel->currentItemIndex(), 3);

    // With a rate that barely coasts, a fast release steps one item on.
    carousel->setDecelerationRate(0.5f);
    carousel->panned(Carousel::PanPhase::Began, 0, 0);
    carousel->panned(Carousel::PanPhase::Changed, -20, -200);
    // At rate 0.5 a release at 200 is judged not worth coasting, but it still triggers a scroll.
    EXPECT_FALSE(carousel->shouldDecelerate());
    EXPECT_TRUE(carousel->shouldScroll());
    carousel->panned(Carousel::PanPhase::Ended, -20, -200);
    run(0.5);
    // The scroll takes the carousel from item 3 to item 4, one step in the drag's direction.
    EXPECT_EQ(carousel->currentItemIndex(), 4);
}

TEST_F(CarouselTest, DraggingPastAnEndWeakensAndStopsOneBounceDistanceOut)
{
    rows->items = 5;
    make(Carousel::Linear, true);
    carousel->panned(Carousel::PanPhase::Began, 0, 0);
    float previous = carousel->scrollOffset();
    float previousStep = 1e9f;
    for (int move = 1; move <= 30; ++move) {
        // Each move drags 20 points further back past item 0. The offset gained per move must
        // never grow, so the pull weakens as it goes on.
        carousel->panned(Carousel::PanPhase::Changed, 20.0f * move, 100);
        const float step = previous - carousel->scrollOffset();
        EXPECT_LE(step, previousStep) << move;
        previousStep = step;
        previous = carousel->scrollOffset();
    }
    // After 600 points of drag the offset rests within one point of −70, one item width out.
    EXPECT_GE(carousel->scrollOffset(), -kWidth);
    EXPECT_LT(carousel->scrollOffset(), -kWidth + 1);
    carousel->panned(Carousel::PanPhase::Ended, 600, 0);
    run(0.5);
    // After the release the offset returns to item 0's position within half a second.
    EXPECT_FLOAT_EQ(carousel->scrollOffset(), 0);
}

TEST_F(CarouselTest, APanAcrossTheRowDoesNotBeginAndTapsSelect)
{
    rows->visible = 19;
    make(Carousel::Wheel, true);
    plat::TouchInjector fingers(*window);
    // This drag mostly crosses a vertical carousel (80 points across, 10 along), so no dragging
    // begins.
    fingers.drag({ 30, 160 }, { 110, 150 }, 8, 0.3);
    EXPECT_EQ(rows->draggingBegins, 0);
    run(0.5);
    // A drag 120 points straight up along the row does begin one and moves the current item away
    // from 0.
    fingers.drag({ 65, 220 }, { 65, 100 }, 8, 0.3);
    EXPECT_EQ(rows->draggingBegins, 1);
    run(1.5);
    EXPECT_NE(carousel->currentItemIndex(), 0);

    // A tap on another item centres it and selects it.
    rows->selected.clear();
    carousel->scrollToItemAtIndex(0, false);
    const auto next = carousel->itemViewAtIndex(1);
    // The middle of item 1's 65-point view, converted into window coordinates for the tap.
    const auto point = next->convertPointToView(plat::Point { 32, 32 }, window.get());
    fingers.tap(point);
    // The tap reports item 1 as selected at once, and the scroll to centre it is done within half
    // a second.
    EXPECT_EQ(rows->selected, std::vector<int> { 1 });
    run(0.5);
    EXPECT_EQ(carousel->currentItemIndex(), 1);
}

// A tap takes the item drawn under the finger: the cover's projected
// trapezoid, the front one where two overlap, nothing in a gap or where an
// item has swung behind the eye and is not drawn at all.
TEST_F(CarouselTest, TapsTakeTheItemDrawnUnderTheFinger)
{
    // Each index gets its own colour, so a snapshot pixel shows which item is drawn at a point.
    auto colourOf = [](int index) {
        return plat::Color::withRed((40 + index * 25) / 255.0, (200 - index * 20) / 255.0, (60 + index * 15) / 255.0);
    };
    rows->items = 9;
    rows->decorate = [&](plat::View& view, int index) { view.setBackgroundColor(colourOf(index)); };
    // Side covers turned 54°, wide enough to touch near either edge.
    rows->transformOptions[Carousel::OptionTilt] = 0.6f;

    struct Placed {
        std::shared_ptr<plat::Window> window;
        std::shared_ptr<Carousel> carousel;
    };
    // For each case, builds a fresh white 480 × 320 window and carousel with the given perspective
    // and spacing. It lets the first layout settle, centres item 4 and depth-sorts the containers
    // before any pixel is read.
    auto place = [&](int type, float perspective, float spacing) {
        rows->transformOptions[Carousel::OptionSpacing] = spacing;
        Placed placed { std::make_shared<plat::Window>(plat::Rect { 0, 0, 480, 320 }), Carousel::create({ 0, 0, 480, 320 }) };
        placed.window->setBackgroundColor(plat::Color::whiteColor());
        placed.window->makeKeyAndVisible();
        placed.carousel->setPerspective(perspective);
        placed.carousel->setDataSource(rows);
        placed.carousel->setDelegate(rows);
        placed.carousel->setType(type);
        placed.window->addSubview(placed.carousel);
        run(0.5);
        placed.carousel->scrollToItemAtIndex(4, false);
        placed.carousel->depthSortViews();
        return placed;
    };
    // A point given in an item's own coordinates, where it lands on screen.
    auto onItem = [](const Carousel& carousel, int index, plat::Point point) {
        // A null target view converts to window coordinates.
        return carousel.itemViewAtIndex(index)->convertPointToView(point, nullptr);
    };
    // The near edge of a turned cover is the taller one on screen.
    auto nearEdgeIsLeft = [&](const Carousel& carousel, int index) {
        // The on-screen distance between an edge's bottom and top corners.
        auto height = [&](double x) { return onItem(carousel, index, { x, 65 }).y - onItem(carousel, index, { x, 0 }).y; };
        return height(0) > height(65);
    };

    struct Case {
        const char* name;
        int type;
        float perspective;
        float spacing;
        std::function<plat::Point(const Carousel&)> point;
        std::optional<int> selected;
    } cases[] = {
        { "centre cover", Carousel::CoverFlow, -0.002f, 0.25f, [&](const Carousel& c) { return onItem(c, 4, { 32, 32 }); },
            4 },
        // Spread out, the covers leave gaps between them.
        { "side cover, near edge", Carousel::CoverFlow, -0.002f, 0.6f,
            [&](const Carousel& c) { return onItem(c, 3, { nearEdgeIsLeft(c, 3) ? 6.0 : 59.0, 32 }); }, 3 },
        { "side cover, far edge", Carousel::CoverFlow, -0.002f, 0.6f,
            [&](const Carousel& c) { return onItem(c, 3, { nearEdgeIsLeft(c, 3) ? 59.0 : 6.0, 32 }); }, 3 },
        { "in the gap between the centre and a side cover", Carousel::CoverFlow, -0.002f, 0.6f,
            [&](const Carousel& c) {
                // The midpoint between the centre cover's right edge and the nearer edge of cover
                // 5, taken at the centre cover's left-edge height.
                const double centreEdge = onItem(c, 4, { 65, 32 }).x;
                const double sideStart = std::min(onItem(c, 5, { 0, 32 }).x, onItem(c, 5, { 65, 32 }).x);
                return plat::Point { (centreEdge + sideStart) / 2, onItem(c, 4, { 0, 32 }).y };
            },
            std::nullopt },
        { "above the short edge, inside the cover's frame", Carousel::CoverFlow, -0.002f, 0.6f,
            [&](const Carousel& c) {
                // 3 points in from the far edge along the top, then 2 points up: inside the
                // cover's frame but above its shorter edge on screen.
                const auto farTop = onItem(c, 5, { nearEdgeIsLeft(c, 5) ? 62.0 : 3.0, 0 });
                return plat::Point { farTop.x, farTop.y - 2 };
            },
            std::nullopt },
        // Close together, each cover's far edge lies under its neighbour.
        { "a side cover's far edge under the centre cover", Carousel::CoverFlow, -0.002f, 0.25f,
            [&](const Carousel& c) { return onItem(c, 3, { nearEdgeIsLeft(c, 3) ? 59.0 : 6.0, 32 }); }, 4 },
        { "a side cover's far edge under the next one in", Carousel::CoverFlow, -0.002f, 0.25f,
            [&](const Carousel& c) { return onItem(c, 6, { nearEdgeIsLeft(c, 6) ? 59.0 : 6.0, 32 }); }, 5 },
        // Up close, the inverted cylinder swings its far items past the eye.
        { "where an item has swung behind the eye", Carousel::InvertedCylinder, -0.006f, 0.25f,
            [](const Carousel&) { return plat::Point { 12, 300 }; }, std::nullopt },
        { "on the inverted cylinder's centre item", Carousel::InvertedCylinder, -0.006f, 0.25f,
            [&](const Carousel& c) { return onItem(c, 4, { 32, 32 }); }, 4 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto placed = place(c.type, c.perspective, c.spacing);
        const plat::Point point = c.point(*placed.carousel);
        // Each case's point must lie on the window before any pixel or tap is checked.
        ASSERT_TRUE(point.x >= 0 && point.x < 480 && point.y >= 0 && point.y < 320) << point.x << "," << point.y;

        // What is drawn there is what the tap must take.
        const auto image = plat::Compositor::snapshot(*placed.window, 1);
        const auto pixel = image.pixelAt(int(point.x), int(point.y));
        const auto drawn = c.selected ? colourOf(*c.selected) : plat::Color::whiteColor();
        EXPECT_NEAR(pixel.red, drawn.red * 255, 2) << point.x << "," << point.y;
        EXPECT_NEAR(pixel.green, drawn.green * 255, 2);
        EXPECT_NEAR(pixel.blue, drawn.blue * 255, 2);

        rows->selected.clear();
        plat::TouchInjector(*placed.window).tap(point);
        // The tap must select exactly the item drawn at that point, or nothing at all.
        EXPECT_EQ(rows->selected, c.selected ? std::vector<int> { *c.selected } : std::vector<int> {});
        // Takes this case's carousel out of its window before the next case places its own.
        placed.carousel->removeFromSuperview();
    }
}

TEST_F(CarouselTest, ControlsInsideItemsKeepTheirTouches)
{
    rows->visible = 19;
    std::vector<std::shared_ptr<plat::Button>> buttons;
    int buttonTaps = 0;
    // Every item gets a 65 × 30 button across its top and a slider below it. The lambdas capture
    // buttons and buttonTaps by reference.
    rows->decorate = [&](plat::View& view, int) {
        auto button = std::make_shared<plat::Button>(plat::Rect { 0, 0, 65, 30 });
        button->addTarget([&](plat::Control&, const plat::Event*) { ++buttonTaps; }, plat::Control::TouchUpInside);
        view.addSubview(button);
        auto slider = std::make_shared<plat::Slider>(plat::Rect { 0, 35, 65, 30 });
        view.addSubview(slider);
        buttons.push_back(button);
    };
    make(Carousel::Wheel, true);
    plat::TouchInjector fingers(*window);
    auto item = carousel->currentItemView();
    // A tap on the button fires the button once and selects no item.
    fingers.tap(item->convertPointToView(plat::Point { 32, 15 }, window.get()));
    EXPECT_TRUE(rows->selected.empty());
    EXPECT_EQ(buttonTaps, 1);

    // A pan that starts on the slider is the slider's.
    const auto onSlider = item->convertPointToView(plat::Point { 32, 50 }, window.get());
    // A 100-point drag along the row that starts on the slider begins no carousel drag.
    fingers.drag(onSlider, { onSlider.x, onSlider.y - 100 }, 8, 0.3);
    EXPECT_EQ(rows->draggingBegins, 0);
}

TEST_F(CarouselTest, TheFrameDriverFallsBackToATimerAndStopsWhenIdle)
{
    make(Carousel::Wheel, true);
    EXPECT_FALSE(carousel->isAnimating());
    carousel->scrollToItemAtIndex(1, true);
    // By default an animated scroll is driven by the display link.
    EXPECT_TRUE(carousel->isDrivenByDisplayLink());
    run(0.45);
    EXPECT_EQ(rows->scrollEnds, 1);
    run(0.05);
    // Soon after the scroll ends, the driver stops.
    EXPECT_FALSE(carousel->isAnimating());
    carousel->setUseDisplayLink(false);
    carousel->scrollToItemAtIndex(2, true);
    // With the display link turned off, a scroll still animates, this time driven by a timer.
    EXPECT_TRUE(carousel->isAnimating());
    EXPECT_FALSE(carousel->isDrivenByDisplayLink());
    run(0.45);
    EXPECT_EQ(rows->scrollEnds, 2);
    carousel->scrollToItemAtIndex(5, true);
    // Removing the carousel from its window in the middle of a scroll stops the driver.
    carousel->removeFromSuperview();
    EXPECT_FALSE(carousel->isAnimating());
}

TEST_F(CarouselTest, RemovingAnItemUpdatesTheCountsAnimatedOrNot)
{
    rows->items = 6;
    rows->wraps = false;
    make(Carousel::Linear, false);
    // Without wrapping, all six items count as visible.
    EXPECT_EQ(carousel->numberOfVisibleItems(), 6);
    carousel->removeItemAtIndex(2, false);
    EXPECT_EQ(carousel->numberOfItems(), 5);
    EXPECT_EQ(carousel->numberOfVisibleItems(), 5);
    // The animated removal updates both counts at once, before its animation has run.
    carousel->removeItemAtIndex(2, true);
    EXPECT_EQ(carousel->numberOfItems(), 4);
    EXPECT_EQ(carousel->numberOfVisibleItems(), 4);
    run(0.5);
    // Once the animation settles, four item containers remain in the content view.
    EXPECT_EQ(carousel->contentView()->subviews().size(), 4u);
}

}

namespace {

// Answers only the older view forms, and gives no view for odd items.
class OlderRows : public CarouselDataSource {
public:
    // Always four items; odd indexes return an empty pointer, and even ones a 50 × 40 view tagged
    // index + 1.
    int numberOfItemsInCarousel(Carousel&) override { return 4; }
    std::optional<std::shared_ptr<plat::View>> carouselLegacyViewForItemAtIndex(Carousel&, int index) override
    {
        if (index % 2)
            return std::shared_ptr<plat::View>();
        auto view = std::make_shared<plat::View>(plat::Rect { 0, 0, 50, 40 });
        view->setTag(index + 1);
        return view;
    }
};

}

TEST(CarouselOlderFormsTest, OlderDataSourceFormsStillAnswerWithALogLine)
{
    lctest::VirtualClock clock;
    plat::LogCapture log;
    auto rows = std::make_shared<OlderRows>();
    auto carousel = Carousel::create({ 0, 0, 320, 100 });
    carousel->setDataSource(rows);
    // Setting this data source logs the deprecation line at once.
    EXPECT_TRUE(log.contains("DataSource method carousel:viewForItemAtIndex: is deprecated, use "
                             "carousel:viewForItemAtIndex:reusingView: instead."));
    EXPECT_EQ(carousel->indexesForVisibleItems(), (std::vector<int> { 0, 1, 2, 3 }));
    // The width comes from a loaded view; a missing view is a plain empty one.
    EXPECT_FLOAT_EQ(carousel->itemWidth(), 50);
    EXPECT_EQ(carousel->itemViewAtIndex(2)->tag(), 3);
    ASSERT_TRUE(carousel->itemViewAtIndex(1));
    // Item 1's empty answer is replaced with a view that exists and carries tag 0.
    EXPECT_EQ(carousel->itemViewAtIndex(1)->tag(), 0);
}
