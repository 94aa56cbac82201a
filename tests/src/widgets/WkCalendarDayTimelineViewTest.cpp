/*
 * Checks the day timeline. A delegate supplies event boxes for each day the view shows. The tests
 * read back where the view placed those boxes in its scroll view, which times it gives for heights
 * and taps, and what it draws. The expected frames put midnight at y 14 and give 50 points to each
 * hour, so 09:00 lies at 14 + 9 × 50 = 464. The fixture makes Paris the default time zone and
 * clears it in TearDown, because that setting is global.
 */
#include "src/widgets/WkCalendarDayTimelineView.hpp"

#include "platform/ui/Button.hpp"
#include "platform/ui/Compositor.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/Window.hpp"
#include "src/widgets/WkDateCategory.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace {

using plat::Date;
using plat::Rect;
using plat::TimeZone;

// Builds a date in the default zone. The fields go day, month, year, then minute before hour. The
// optional result is dereferenced, so only valid dates may be passed.
Date local(int year, int month, int day, int hour = 0, int minute = 0)
{
    return *WkCategory::dateFromDateInformation({ day, month, year, 0, minute, hour, 0 });
}

struct EventTimes {
    Date start;
    Date end;
};

// Records every callback. Each request returns a new box for every entry in events, whatever date
// is asked for, so the view itself must drop events that fall outside the shown day.
class DayDelegate : public WkCalendarDayTimelineViewDelegate {
public:
    std::vector<std::shared_ptr<WkCalendarDayEventView>> calendarDayTimelineViewEventsForDate(
        WkCalendarDayTimelineView&, Date date) override
    {
        askedFor.push_back(date);
        std::vector<std::shared_ptr<WkCalendarDayEventView>> views;
        for (const auto& times : events)
            views.push_back(WkCalendarDayEventView::eventViewWithFrame({}, 1, times.start, times.end, "Event", "Room"));
        return views;
    }
    void calendarDayTimelineViewEventViewWasSelected(WkCalendarDayTimelineView&, WkCalendarDayEventView& view) override
    {
        selected.push_back(&view);
    }
    void calendarDayTimelineViewEventDateWasSelected(WkCalendarDayTimelineView&, Date date) override
    {
        datesSelected.push_back(date);
    }

    std::vector<EventTimes> events;
    std::vector<Date> askedFor;
    std::vector<WkCalendarDayEventView*> selected;
    std::vector<Date> datesSelected;
};

// The shown day is 27 March 2021 in Paris, the eve of the change to summer time.
class WkCalendarDayTimelineViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TimeZone::setDefaultTimeZone(TimeZone::named("Europe/Paris"));
        day = local(2021, 3, 27);
        timeline = WkCalendarDayTimelineView::create({ 0, 0, 320, 480 });
        timeline->setDelegate(delegate);
    }
    void TearDown() override { TimeZone::setDefaultTimeZone(nullptr); }

    // Setting the current day is what makes the view query the delegate, so events are stored
    // first. Only event boxes are collected, because the scroll view also holds the hour grid.
    std::vector<Rect> framesFor(std::vector<EventTimes> events)
    {
        delegate->events = std::move(events);
        timeline->setCurrentDay(day);
        std::vector<Rect> frames;
        for (const auto& subview : timeline->scrollView()->subviews())
            if (subview->className() == "WkCalendarDayEventView")
                frames.push_back(subview->frame());
        return frames;
    }

    lctest::VirtualClock clock;
    Date day;
    std::shared_ptr<DayDelegate> delegate = std::make_shared<DayDelegate>();
    std::shared_ptr<WkCalendarDayTimelineView> timeline;
};

TEST_F(WkCalendarDayTimelineViewTest, LaysOutEventsAtTheirTimes)
{
    // Frames follow from the 50-points-per-hour scale. 09:00–10:30 gives y 464 and height 1.5 × 50
    // = 75. Starts move to five-minute steps, so 09:07 lands on 09:05 at 464 + 4.2 ≈ 468, with
    // height 514 − 468 = 46. Two close starts split the row into two boxes 125 wide, and the 10:00
    // event is indented to x 64. Five minutes still gets 25 points, and an event running past
    // midnight stops well short of 4 × 50 = 200.
    struct Case {
        const char* name;
        std::vector<EventTimes> events;
        std::vector<Rect> frames;
    };
    // Width 320 leaves 249 points for a full-width event.
    const Case cases[] = {
        { "an hour and a half", { { local(2021, 3, 27, 9), local(2021, 3, 27, 10, 30) } }, { { 61, 464, 249, 75 } } },
        { "09:07 rounds to 09:05", { { local(2021, 3, 27, 9, 7), local(2021, 3, 27, 10) } }, { { 61, 468, 249, 46 } } },
        { "09:08 rounds to 09:10", { { local(2021, 3, 27, 9, 8), local(2021, 3, 27, 10) } }, { { 61, 472, 249, 42 } } },
        { "two close starts share the row, a third is indented",
            { { local(2021, 3, 27, 9), local(2021, 3, 27, 10) }, { local(2021, 3, 27, 9, 20), local(2021, 3, 27, 10, 30) },
                { local(2021, 3, 27, 10), local(2021, 3, 27, 11) } },
            { { 61, 464, 125, 50 }, { 185, 481, 125, 58 }, { 64, 514, 249, 50 } } },
        { "ends the next day", { { local(2021, 3, 27, 22), local(2021, 3, 28, 2) } }, { { 61, 1114, 249, 96 } } },
        { "five minutes", { { local(2021, 3, 27, 12), local(2021, 3, 27, 12, 5) } }, { { 61, 614, 249, 25 } } },
        { "another day", { { local(2021, 3, 28, 9), local(2021, 3, 28, 10) } }, {} },
        { "midnight first", { { local(2021, 3, 27, 0), local(2021, 3, 27, 1) } }, { { 61, 14, 249, 50 } } },
    };
    // The same timeline is reloaded for every case, so any box left over from an earlier case
    // would show up as an extra frame.
    for (const auto& c : cases)
        EXPECT_EQ(framesFor(c.events), c.frames) << c.name;
}

// Reloading the same day twice must leave one box, not two. The header text follows the shown day.
TEST_F(WkCalendarDayTimelineViewTest, ReloadReplacesTheBoxesAndArrowsChangeTheDay)
{
    framesFor({ { local(2021, 3, 27, 9), local(2021, 3, 27, 10) } });
    EXPECT_EQ(framesFor({ { local(2021, 3, 27, 9), local(2021, 3, 27, 10) } }).size(), 1u);
    EXPECT_EQ(timeline->monthYear()->text(), "Saturday  27 03 2021");

    // askedFor is cleared so only the three arrow presses count: right, right, left gives the
    // 28th, the 29th, then the 28th again.
    delegate->askedFor.clear();
    timeline->rightArrow()->sendActionsForControlEvents(plat::Control::TouchUpInside);
    timeline->rightArrow()->sendActionsForControlEvents(plat::Control::TouchUpInside);
    timeline->leftArrow()->sendActionsForControlEvents(plat::Control::TouchUpInside);
    // Across the change to summer time the day still starts at midnight.
    EXPECT_EQ(delegate->askedFor, (std::vector<Date> { local(2021, 3, 28), local(2021, 3, 29), local(2021, 3, 28) }));
    EXPECT_EQ(timeline->monthYear()->text(), "Sunday  28 03 2021");
    // The event of the 27th is gone; only the hour grid is left.
    EXPECT_EQ(timeline->scrollView()->subviews().size(), 1u);
}

// Heights map through the same scale and are brought to the half hour. For example, 494 is (494 −
// 14) / 50 = 9.6 hours, 09:36, giving 09:30, and 474 is 09:12, giving 09:00. Heights above the
// grid clamp to midnight, and 1270 (25.1 hours) or more clamps to 23:30.
TEST_F(WkCalendarDayTimelineViewTest, TimeAtAHeightIsTheHourOrHalfHourWithinTheDay)
{
    timeline->setCurrentDay(day);
    const std::pair<double, Date> cases[] = {
        { 464 + 30, local(2021, 3, 27, 9, 30) },
        { 464 + 10, local(2021, 3, 27, 9, 0) },
        { 0, local(2021, 3, 27, 0, 0) },
        { -200, local(2021, 3, 27, 0, 0) },
        { 1270, local(2021, 3, 27, 23, 30) },
        { 5000, local(2021, 3, 27, 23, 30) },
    };
    for (const auto& [y, expected] : cases)
        EXPECT_EQ(timeline->getTimeFromOffset(y), expected) << y;
}

// The timeline sits in a window so injected touches go through hit testing. The 01:00–03:00 event
// spans grid y 14 + 50 = 64 to 164.
TEST_F(WkCalendarDayTimelineViewTest, TapsReachTheDelegate)
{
    auto window = std::make_shared<plat::Window>(Rect { 0, 0, 320, 480 });
    delegate->events = { { local(2021, 3, 27, 1), local(2021, 3, 27, 3) } };
    timeline->setCurrentDay(day);
    window->addSubview(timeline);
    plat::TouchInjector fingers(*window);

    // The event box covers y 64–164 of the grid; the scroll view starts 45 points down.
    fingers.tap({ 100, 45 + 100 });
    fingers.wait(1);
    ASSERT_EQ(delegate->selected.size(), 1u);
    EXPECT_EQ(delegate->selected[0]->startDate(), local(2021, 3, 27, 1));

    // Double taps on the box and on the bare grid ask for the time there.
    fingers.tap({ 100, 45 + 100 }, 2);
    fingers.wait(1);
    // Grid y 394 is 7.6 hours, 07:36, reported as 07:30. The double tap on the box at grid y 100
    // is 01:43, reported as 01:30. Because selected stays at one entry, a double tap on a box does
    // not select it.
    fingers.tap({ 30, 45 + 394 }, 2);
    fingers.wait(1);
    EXPECT_EQ(delegate->datesSelected, (std::vector<Date> { local(2021, 3, 27, 1, 30), local(2021, 3, 27, 7, 30) }));
    // A single tap on the grid selects no event.
    fingers.tap({ 30, 45 + 394 });
    fingers.wait(1);
    EXPECT_EQ(delegate->selected.size(), 1u);
}

// The delegate expires as soon as the test drops its pointer, so the timeline holds no strong
// reference. A reload with no delegate leaves only the hour grid.
TEST_F(WkCalendarDayTimelineViewTest, DelegateIsNotOwned)
{
    std::weak_ptr<DayDelegate> weak = delegate;
    delegate.reset();
    EXPECT_TRUE(weak.expired());
    timeline->setCurrentDay(day);
    EXPECT_EQ(timeline->scrollView()->subviews().size(), 1u);
}

// Both tables hold 25 labels, midnight to midnight inclusive. The 12-hour table writes 12 o'clock
// as Noon with an empty period, and the 24-hour table has no periods at all.
TEST(WkTimelineViewTest, HourLabelsForBothClocks)
{
    WkTimelineView twelve;
    const auto& times = twelve.times();
    const auto& periods = twelve.periods();
    ASSERT_EQ(times.size(), 25u);
    ASSERT_EQ(periods.size(), 25u);
    EXPECT_EQ((std::pair { times[0], periods[0] }), (std::pair<std::string, std::string> { "12", "AM" }));
    EXPECT_EQ((std::pair { times[12], periods[12] }), (std::pair<std::string, std::string> { "Noon", "" }));
    EXPECT_EQ((std::pair { times[13], periods[13] }), (std::pair<std::string, std::string> { "1", "PM" }));
    EXPECT_EQ((std::pair { times[24], periods[24] }), (std::pair<std::string, std::string> { "12", "AM" }));

    WkTimelineView day;
    day.setIs24hClock(true);
    ASSERT_EQ(day.times().size(), 25u);
    EXPECT_EQ(day.times()[0], "00:00");
    EXPECT_EQ(day.times()[13], "13:00");
    EXPECT_EQ(day.times()[24], "00:00");
    EXPECT_TRUE(day.periods().empty());
}

// The grid is rendered at scale 1 on white, so anything drawn shows as non-white. ink sums how far
// red falls below 255 across x 100–129, so a dashed line scores under 80 % of the solid hour line
// at row 63.
TEST(WkTimelineViewTest, DrawsLinesRightOfTheLabels)
{
    auto grid = std::make_shared<WkTimelineView>(Rect { 0, 0, 320, WkTimelineView::kHeight });
    grid->setBackgroundColor(plat::Color::whiteColor());
    const plat::Image image = plat::Compositor::snapshot(*grid, 1);
    const plat::Image::Pixel white { 255, 255, 255, 255 };
    // The 01:00 line lies at y 64 (drawn half a point up), the dashed half-hour line at 89.
    EXPECT_NE(image.pixelAt(200, 63), white);
    EXPECT_EQ(image.pixelAt(200, 75), white);
    auto ink = [&](int row) {
        int sum = 0;
        for (int x = 100; x < 130; ++x)
            sum += 255 - image.pixelAt(x, row).red;
        return sum;
    };
    EXPECT_GT(ink(88), 0);
    EXPECT_LT(ink(88), ink(63) * 0.8);
    // Nothing is drawn right of the labels above the first line.
    EXPECT_EQ(image.pixelAt(200, 5), white);
}

// With no colours, times or title, the box starts at alpha 0.8 and derives its bottom colour from
// the top. At full alpha the red falls from about 125 at the top to about 67 at the bottom, with
// no green, so the fill is a vertical gradient.
TEST(WkCalendarDayEventViewTest, FillsWithTheTopColourDarkenedOrFlat)
{
    auto box = WkCalendarDayEventView::eventViewWithFrame({ 0, 0, 100, 80 }, 7, std::nullopt, std::nullopt,
        std::nullopt, std::nullopt);
    EXPECT_EQ(box->alpha(), 0.8);
    EXPECT_FALSE(box->twoFingerTapIsPossible());
    EXPECT_EQ(box->effectiveBalloonColorBottom(), plat::Color::withRed(0.25, -0.25, 0.25, 1));
    box->setAlpha(1);
    plat::Image gradient = plat::Compositor::snapshot(*box, 1);
    const auto top = gradient.pixelAt(50, 2);
    const auto bottom = gradient.pixelAt(50, 77);
    EXPECT_NEAR(top.red, 125, 6);
    EXPECT_NEAR(bottom.red, 67, 6);
    EXPECT_EQ(bottom.green, 0);

    // Once both colours match, the view reports itself flat, fills evenly, and uses the top colour
    // as its background.
    box->setBalloonColorBottom(box->balloonColorTop());
    EXPECT_TRUE(box->isFlat());
    plat::Image flat = plat::Compositor::snapshot(*box, 1);
    EXPECT_EQ(flat.pixelAt(50, 2), flat.pixelAt(50, 77));
    EXPECT_EQ(box->backgroundColor(), plat::Color::purpleColor());
}

// A box 25 points high has room for one title line. While a title is present, adding a location
// changes no pixel.
TEST(WkCalendarDayEventViewTest, ShortBoxShowsOneTitleLineAndNoLocation)
{
    auto make = [](std::optional<std::string> title, std::optional<std::string> location) {
        auto box = WkCalendarDayEventView::eventViewWithFrame({ 0, 0, 120, 25 }, std::nullopt, std::nullopt,
            std::nullopt, std::move(title), std::move(location));
        return plat::Compositor::snapshot(*box, 1).pixels();
    };
    const std::string title = "A title long enough to need several lines in a box this narrow";
    const auto withoutLocation = make(title, std::nullopt);
    EXPECT_EQ(make(title, "Meeting room"), withoutLocation);
    // Without a title the location starts at the top.
    EXPECT_NE(make(std::nullopt, "Meeting room"), make(std::nullopt, std::nullopt));
}

}

namespace {

// Boxes for 01:00 and 01:15 overlap, so each gets half the width, 125 points. Sampling 60 points
// into each column, 40 points below 01:00, must hit balloon colour (red and blue well above
// green). The label column at x 40 must not.
TEST_F(WkCalendarDayTimelineViewTest, ScreenshotShowsOverlappingEventsSideBySide)
{
    framesFor({ { local(2021, 3, 27, 1), local(2021, 3, 27, 3) }, { local(2021, 3, 27, 1, 15), local(2021, 3, 27, 4) } });
    const plat::Image shot = plat::Compositor::snapshot(*timeline, 1);
    // The scroll view starts 45 points down; both boxes start near 01:00 (y 64).
    auto isBalloon = [](plat::Image::Pixel p) { return p.red > p.green + 40 && p.blue > p.green + 40; };
    const int y = 45 + 64 + 40;
    EXPECT_TRUE(isBalloon(shot.pixelAt(61 + 60, y)));
    EXPECT_TRUE(isBalloon(shot.pixelAt(61 + 125 + 60, y)));
    // The hour labels' column stays clear of events.
    EXPECT_FALSE(isBalloon(shot.pixelAt(40, y)));
}

}
