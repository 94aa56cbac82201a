/*
 * Drives the coverflow strip through its data source and delegate: placing and recycling covers as
 * the content offset moves, the turned side transforms, reporting which cover comes to the front,
 * double taps, relayout on a frame change, degenerate inputs and a rendered screenshot. One Covers
 * object serves as both data source and delegate and records what the strip asks and reports.
 * Strip and window are 320 × 480; the expected numbers assume 70 points between covers and
 * 224-point covers, so content width is the strip width plus 70 for each cover after the first.
 * Animations run on the virtual clock.
 */
#include "src/widgets/WkCoverflowView.hpp"

#include "platform/ui/Compositor.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/Window.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

// A 32 × 32 opaque RGBA picture of one colour, so screenshots can tell covers apart.
plat::Image solidImage(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    plat::Data pixels;
    for (int i = 0; i < 32 * 32; ++i)
        pixels.insert(pixels.end(), { red, green, blue, 255 });
    return plat::Image(32, 32, plat::PixelLayout::RGBA, std::move(pixels));
}

class Covers : public WkCoverflowViewDataSource, public WkCoverflowViewDelegate {
public:
    // Returns no cover for indexes in missing; otherwise reuses a dequeued cover when there is
    // one, noting whether it came back with its transform reset, and gives odd indexes red and
    // even ones green.
    std::shared_ptr<WkCoverflowCoverView> coverflowViewCoverAtIndex(WkCoverflowView& strip, int index) override
    {
        if (missing.count(index))
            return nullptr;
        auto cover = strip.dequeueReusableCoverView();
        if (cover) {
            ++reused;
            reusedWithIdentity = reusedWithIdentity && cover->layer()->transform().isIdentity();
        } else {
            cover = std::make_shared<WkCoverflowCoverView>(plat::Rect { 0, 0, 224, 224 });
        }
        cover->setBaseline(224);
        cover->setImage(index % 2 ? solidImage(220, 40, 40) : solidImage(40, 200, 60));
        return cover;
    }
    void coverflowViewCoverAtIndexWasBroughtToFront(WkCoverflowView&, int index) override { fronts.push_back(index); }
    void coverflowViewCoverAtIndexWasDoubleTapped(WkCoverflowView&, int index) override { doubleTaps.push_back(index); }

    std::set<int> missing;
    int reused { 0 };
    bool reusedWithIdentity { true };
    std::vector<int> fronts;
    std::vector<int> doubleTaps;
};

class WkCoverflowViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        strip->setDataSource(covers);
        strip->setCoverflowDelegate(covers);
        window->addSubview(strip);
    }

    // Collects every index whose cover exists, checking along the way that each sits directly in
    // the strip.
    std::set<int> placedIndexes() const
    {
        std::set<int> placed;
        for (int i = 0; i < strip->numberOfCovers(); ++i)
            if (auto cover = strip->coverAtIndex(i)) {
                EXPECT_EQ(cover->superview(), strip.get()) << i;
                placed.insert(i);
            }
        return placed;
    }
    // Expands the deck range into indexes: location 3 with length 4 gives 3 to 6.
    std::set<int> deckIndexes() const
    {
        std::set<int> indexes;
        for (int i = 0; i < strip->deck().length; ++i)
            indexes.insert(strip->deck().location + i);
        return indexes;
    }
    // Counts cover views among the strip's subviews by class name, so covers left attached after
    // leaving the deck would show up.
    std::size_t coverSubviews() const
    {
        std::size_t count = 0;
        for (const auto& view : strip->subviews())
            count += view->className() == "WkCoverflowCoverView";
        return count;
    }

    lctest::VirtualClock clock;
    std::shared_ptr<plat::Window> window = std::make_shared<plat::Window>(plat::Rect { 0, 0, 320, 480 });
    std::shared_ptr<WkCoverflowView> strip = WkCoverflowView::create({ 0, 0, 320, 480 });
    std::shared_ptr<Covers> covers = std::make_shared<Covers>();
};

TEST_F(WkCoverflowViewTest, SetupPlacesTheFirstCovers)
{
    strip->setNumberOfCovers(10);
    // 320 + 9 × 70 = 950.
    EXPECT_EQ(strip->contentSize().width, 950);
    EXPECT_EQ(strip->coverBuffer(), 4);
    // At offset 0 a buffer of 4 places covers 0 to 3, and cover 0 is reported once as brought to
    // the front.
    EXPECT_EQ(placedIndexes(), (std::set<int> { 0, 1, 2, 3 }));
    EXPECT_EQ(strip->currentIndex(), 0);
    EXPECT_EQ(covers->fronts, (std::vector<int> { 0 }));
    // A sixteenth of the cover above centre.
    EXPECT_EQ(strip->coverAtIndex(2)->center(), (plat::Point { 2 * 70 + 160, 240 - 14 }));
    // A negative m34 in the sublayer transform gives the covers their perspective.
    EXPECT_EQ(strip->layer()->sublayerTransform().m34, static_cast<float>(-0.001));
}

TEST_F(WkCoverflowViewTest, PlacedCoversFollowTheDeckOverASweep)
{
    strip->setNumberOfCovers(30);
    std::vector<double> offsets;
    // Forward in steps of 23 and back in steps of 37, so offsets land between cover positions as
    // well as on them.
    for (double x = 0; x <= 29 * 70; x += 23)
        offsets.push_back(x);
    for (double x = 29 * 70; x >= 0; x -= 37)
        offsets.push_back(x);
    // A jump back against the direction of the last scroll.
    offsets.push_back(1500);
    offsets.push_back(100);
    for (double x : offsets) {
        strip->setContentOffset({ x, 0 });
        // At every offset the placed covers, the cover subviews and the placed views all match the
        // deck, and the current index is the offset over 70, rounded.
        EXPECT_EQ(placedIndexes(), deckIndexes()) << x;
        EXPECT_EQ(coverSubviews(), deckIndexes().size()) << x;
        EXPECT_EQ(strip->placedViews().size(), deckIndexes().size()) << x;
        EXPECT_EQ(strip->currentIndex(), std::lround(x / 70)) << x;
    }
    // Over the sweep more than ten covers came from the reuse queue, each with an identity
    // transform.
    EXPECT_GT(covers->reused, 10);
    EXPECT_TRUE(covers->reusedWithIdentity);
}

TEST_F(WkCoverflowViewTest, SideTransformsAreRotateThenTranslate)
{
    strip->setNumberOfCovers(10);
    strip->setCurrentIndex(3);
    const double angle = 1.4;
    // Taken through float, as the expected shift: 224 / 2.4 ≈ 93.33.
    const double shift = static_cast<float>(224 / 2.4);
    const double c = std::cos(angle), s = std::sin(angle);
    auto expectNear = [](const plat::Transform3D& actual, const std::array<double, 16>& expected) {
        const std::array<double, 16> got { actual.m11, actual.m12, actual.m13, actual.m14, actual.m21, actual.m22,
            actual.m23, actual.m24, actual.m31, actual.m32, actual.m33, actual.m34, actual.m41, actual.m42, actual.m43,
            actual.m44 };
        for (std::size_t i = 0; i < 16; ++i)
            EXPECT_NEAR(got[i], expected[i], 1e-5) << i;
    };
    // Row-major with translation in the last row: a turn about the vertical axis by 1.4 radians,
    // then a move 93.33 sideways and 300 back; left and right differ only in the signs of the sine
    // and the shift.
    expectNear(strip->leftTransform(), { c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, -shift, 0, -300, 1 });
    expectNear(strip->rightTransform(), { c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, shift, 0, -300, 1 });

    // With index 3 in front, covers to its left take the left transform, those to its right the
    // right one, and the front cover none.
    EXPECT_EQ(strip->coverAtIndex(1)->layer()->transform(), strip->leftTransform());
    EXPECT_TRUE(strip->coverAtIndex(3)->layer()->transform().isIdentity());
    EXPECT_EQ(strip->coverAtIndex(5)->layer()->transform(), strip->rightTransform());
}

TEST_F(WkCoverflowViewTest, CurrentIndexChangesWithAndWithoutAnimation)
{
    strip->setNumberOfCovers(10);
    covers->fronts.clear();
    strip->setCurrentIndex(5);
    EXPECT_EQ(covers->fronts, (std::vector<int> { 5 }));
    // 5 × 70 = 350.
    EXPECT_EQ(strip->contentOffset().x, 350);
    // Setting the same index again reports nothing.
    strip->setCurrentIndex(5);
    EXPECT_EQ(covers->fronts.size(), 1u);

    // An animated move reports the new front only when the animation ends, after the clock
    // advances.
    strip->bringCoverAtIndexToFront(7, true);
    EXPECT_EQ(covers->fronts.size(), 1u);
    clock.advance(1);
    EXPECT_EQ(strip->currentIndex(), 7);
    EXPECT_EQ(covers->fronts, (std::vector<int> { 5, 7 }));

    // A turn overtaken by the next one is not reported.
    covers->fronts.clear();
    // Two offsets in a row before the clock moves; only the last, 9, is reported, and its cover
    // ends up topmost.
    strip->setContentOffset({ 8 * 70, 0 });
    strip->setContentOffset({ 9 * 70, 0 });
    clock.advance(1);
    EXPECT_EQ(covers->fronts, (std::vector<int> { 9 }));
    EXPECT_EQ(strip->subviews().back(), strip->coverAtIndex(9));
}

TEST_F(WkCoverflowViewTest, DoubleTapOnFrontReportsAndOnSideScrolls)
{
    strip->setNumberOfCovers(10);
    // The front cover is centred at 226 and 224 tall, so it spans y 114 to 338 and 200 lies on it.
    const plat::Point front { 160, 200 };
    plat::TouchInjector fingers(*window);
    fingers.tap(front, 2);
    EXPECT_EQ(covers->doubleTaps, (std::vector<int> { 0 }));

    // The cover to the right of the front one, turned away.
    const auto side = strip->coverAtIndex(1);
    // A point inside the side cover's bounds, in window coordinates; the assert makes sure the
    // turned cover really receives it.
    const plat::Point onSide = side->convertPointToView({ 112, 100 }, nullptr);
    ASSERT_EQ(window->hitTest(onSide, nullptr), side);
    // Waiting a second keeps the next tap from joining the earlier double tap and lets any scroll
    // finish.
    fingers.wait(1);
    fingers.tap(onSide);
    fingers.wait(1);
    EXPECT_EQ(strip->contentOffset().x, 70);
    EXPECT_EQ(strip->currentIndex(), 1);

    // The first tap of a double tap on a side cover already scrolls; the
    // second lands on whatever cover is there then, never reporting.
    const plat::Point nextSide = strip->coverAtIndex(2)->convertPointToView({ 112, 100 }, nullptr);
    fingers.tap(nextSide, 2);
    fingers.wait(1);
    // Still only the one report from the front cover.
    EXPECT_EQ(covers->doubleTaps.size(), 1u);
    EXPECT_GE(strip->currentIndex(), 2);
    // Wherever it stops, the offset lands exactly on that cover's position.
    EXPECT_EQ(strip->contentOffset().x, 70 * strip->currentIndex());
}

TEST_F(WkCoverflowViewTest, RelaysOutOnAFrameChange)
{
    strip->setNumberOfCovers(10);
    strip->setCurrentIndex(4);
    strip->setFrame({ 0, 0, 480, 320 });
    // Forces layout so the new frame is applied before checking.
    strip->layoutIfNeeded();
    // At 480 wide the buffer is 6, the content is 480 + 630 = 1110 by 320, and with index 4 in
    // front the deck spans all ten covers.
    EXPECT_EQ(strip->coverBuffer(), 6);
    EXPECT_EQ(strip->contentSize(), (plat::Size { 480 + 9 * 70, 320 }));
    EXPECT_EQ(placedIndexes(), deckIndexes());
    EXPECT_EQ(deckIndexes(), (std::set<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }));
    // Cover 4's offset plus half the new width, still 14 above the vertical middle.
    EXPECT_EQ(strip->coverAtIndex(4)->center(), (plat::Point { 4 * 70 + 240, 160 - 14 }));
    EXPECT_TRUE(strip->coverAtIndex(4)->layer()->transform().isIdentity());
    EXPECT_EQ(strip->coverAtIndex(6)->layer()->transform(), strip->rightTransform());
}

TEST_F(WkCoverflowViewTest, BadInputNeverCrashes)
{
    // A missing cover is an empty slot.
    covers->missing = { 1 };
    strip->setNumberOfCovers(6);
    // Cover 1 is left out while 0, 2 and 3 fill the first four slots.
    EXPECT_EQ(placedIndexes(), (std::set<int> { 0, 2, 3 }));
    strip->setContentOffset({ 70, 0 });
    // Scrolling onto the empty slot still makes it current.
    EXPECT_EQ(strip->currentIndex(), 1);
    EXPECT_EQ(strip->coverAtIndex(1), nullptr);

    // One cover: always index 0.
    strip->setNumberOfCovers(1);
    // Negative and far-past-the-end offsets included.
    for (double x : { -50.0, 0.0, 30.0, 500.0 }) {
        strip->setContentOffset({ x, 0 });
        EXPECT_EQ(strip->currentIndex(), 0) << x;
    }
    strip->setNumberOfCovers(0);
    // With no covers the offset returns to 0, no cover views remain, and a later scroll must not
    // fail.
    EXPECT_EQ(strip->contentOffset(), (plat::Point { 0, 0 }));
    EXPECT_EQ(coverSubviews(), 0u);
    strip->setContentOffset({ 40, 0 });

    // No data source: nothing placed.
    auto bare = WkCoverflowView::create({ 0, 0, 320, 480 });
    bare->setNumberOfCovers(5);
    EXPECT_TRUE(bare->placedViews().empty());

    // A zero-sized strip, then zero spacing; these calls only need to return.
    auto flat = WkCoverflowView::create({ 0, 0, 0, 0 });
    flat->setDataSource(covers);
    flat->setNumberOfCovers(5);
    flat->setContentOffset({ 100, 0 });
    flat->setCoverSpacing(0);
    flat->setContentOffset({ 10, 0 });
}

}

namespace {

// Same fixture in its own namespace; renders the window at scale 1 and reads single pixels.
TEST_F(WkCoverflowViewTest, ScreenshotShowsTurnedSideCoversAndReflections)
{
    strip->setNumberOfCovers(5);
    strip->setCurrentIndex(2);
    const plat::Image shot = plat::Compositor::snapshot(*window, 1);
    auto isBlack = [](plat::Image::Pixel p) { return p.red < 10 && p.green < 10 && p.blue < 10; };
    // The front cover (index 2, green) faces the viewer, centred a little high.
    const auto front = shot.pixelAt(160, 200);
    EXPECT_GT(front.green, 150);
    EXPECT_LT(front.red, 80);
    // Its reflection below is the same colour, darkened.
    const auto reflection = shot.pixelAt(160, 350);
    EXPECT_GT(reflection.green, 5);
    // Darker: at most half the front's green, plus 10.
    EXPECT_LT(reflection.green, front.green / 2 + 10);
    // Side covers show on both sides, and each is taller at its near edge.
    auto colouredRows = [&](int x) {
        int rows = 0;
        for (int y = 0; y < 340; ++y)
            rows += !isBlack(shot.pixelAt(x, y));
        return rows;
    };
    int leftColumns = 0, rightColumns = 0;
    // Columns within 40 points of each edge; more than three coloured ones on a side show a side
    // cover there.
    for (int x = 0; x < 40; ++x) {
        leftColumns += colouredRows(x) > 0;
        rightColumns += colouredRows(319 - x) > 0;
    }
    EXPECT_GT(leftColumns, 3);
    EXPECT_GT(rightColumns, 3);
    // Above the covers, which start at y 114, the background is black.
    EXPECT_TRUE(isBlack(shot.pixelAt(160, 20)));
}

}
