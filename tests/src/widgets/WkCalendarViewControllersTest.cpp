/*
 * Exercises the calendar screens: a month screen whose table sits under a calendar that grows and
 * shrinks with the month, a month view that outlives its controller, and a day screen that shows
 * its built-in events on a timeline. The fixture pins the default zone to Paris and "now" to a
 * fixed instant before every test and restores both afterwards, so row counts and event positions
 * do not depend on the machine. Animations run on the virtual clock and finish only when a test
 * advances it.
 */
#include "src/widgets/WkCalendarViewControllers.hpp"

#include "platform/ui/NavigationBar.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/Window.hpp"
#include "src/widgets/WkDateCategory.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace {

using plat::Date;
using plat::TimeZone;

// Builds a Paris wall-clock instant on the hour; the weekday field is left 0 and minutes and
// seconds are 0.
Date paris(int year, int month, int day, int hour = 0)
{
    return *WkCategory::dateFromDateInformation({ day, month, year, 0, 0, hour, 0 }, TimeZone::named("Europe/Paris"));
}

class MarkingController : public WkCalendarMonthTableViewController {
public:
    // Records, each time marks are requested, whether the month view is already a direct subview
    // of this controller's view, then returns three fixed marks.
    std::vector<bool> calendarMonthViewMarksFromDate(WkCalendarMonthView& view, Date, Date) override
    {
        installedWhenAsked.push_back(view.superview() != nullptr && view.superview() == this->view().get());
        return { true, false, true };
    }
    std::vector<bool> installedWhenAsked;
};

// "Now" is 15 September 2021, 10:00 in Paris: September has five rows from
// Sunday, October six.
class WkCalendarViewControllersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TimeZone::setDefaultTimeZone(TimeZone::named("Europe/Paris"));
        Date::setNowProvider([] { return paris(2021, 9, 15, 10); });
    }
    void TearDown() override
    {
        TimeZone::setDefaultTimeZone(nullptr);
        Date::setNowProvider({});
    }

    // Drives timed animations; they complete only when advance is called.
    lctest::VirtualClock clock;
};

TEST_F(WkCalendarViewControllersTest, MonthTableFollowsTheCalendar)
{
    auto screen = std::make_shared<MarkingController>();
    auto navigation = std::make_shared<plat::NavigationController>(screen);
    auto window = std::make_shared<plat::Window>(plat::Rect { 0, 0, 320, 480 });
    // Reading the view loads the screen, so by now the marks have been asked for once.
    const double height = screen->view()->frame().height();
    const double bar = navigation->navigationBar()->frame().height();
    ASSERT_GT(bar, 0);

    EXPECT_EQ(screen->installedWhenAsked, (std::vector<bool> { true }));
    const double calendarBottom = screen->monthView()->frame().maxY();
    // Five week rows of 44 points plus 1 plus 44 more: 265.
    EXPECT_EQ(calendarBottom, 5 * 44 + 1 + 44);
    // The table fills from the calendar's bottom to the bottom of the area left by the navigation
    // bar.
    EXPECT_EQ(screen->tableView()->frame(), (plat::Rect { 0, calendarBottom, 320, height - bar - calendarBottom }));
    // The table lies behind the calendar.
    EXPECT_EQ(screen->view()->subviews().front(), screen->tableView());
    EXPECT_EQ(screen->monthView()->frame().y(), 0);

    screen->monthView()->changeMonth(*screen->monthView()->rightArrow());
    // Moving to October resizes the calendar with an animation; 0.6 seconds of virtual time lets
    // it finish.
    clock.advance(0.6);
    // October needs six rows, so the calendar grows by one 44-point row to 309.
    const double newBottom = 6 * 44 + 1 + 44;
    EXPECT_EQ(screen->monthView()->frame().maxY(), newBottom);
    EXPECT_EQ(screen->tableView()->frame(), (plat::Rect { 0, newBottom, 320, height - newBottom }));
    // The new month asks for its marks again.
    EXPECT_EQ(screen->installedWhenAsked.size(), 2u);

    screen->viewDidUnload();
    EXPECT_EQ(screen->monthView(), nullptr);
    EXPECT_EQ(screen->tableView(), nullptr);
}

TEST_F(WkCalendarViewControllersTest, MonthViewOutlivingItsScreenHasNoOwner)
{
    // Held outside the scope so the view survives its controller; once the controller is gone the
    // delegate and data source must read null and reload must still run.
    std::shared_ptr<WkCalendarMonthView> calendar;
    {
        auto screen = std::make_shared<WkCalendarMonthViewController>(false);
        screen->view();
        calendar = screen->monthView();
        EXPECT_NE(calendar->delegate(), nullptr);
    }
    EXPECT_EQ(calendar->delegate(), nullptr);
    EXPECT_EQ(calendar->dataSource(), nullptr);
    calendar->reload();
}

TEST_F(WkCalendarViewControllersTest, DayScreenShowsThePlaceholderEvents)
{
    auto screen = std::make_shared<WkCalendarDayViewController>();
    auto window = std::make_shared<plat::Window>(plat::Rect { 0, 0, 320, 480 });
    window->addSubview(screen->view());
    auto timeline = screen->calendarDayTimelineView();
    EXPECT_EQ(timeline->superview(), screen->view().get());
    EXPECT_EQ(timeline->delegate().get(), static_cast<WkCalendarDayTimelineViewDelegate*>(screen.get()));

    // Only event views are collected; other subviews of the timeline's scroll view are skipped.
    std::vector<plat::Rect> frames;
    for (const auto& subview : timeline->scrollView()->subviews())
        if (subview->className() == "WkCalendarDayEventView")
            frames.push_back(subview->frame());
    ASSERT_EQ(frames.size(), 2u);
    // "First" from 12:00 runs into the next day, to the 23:55 position.
    EXPECT_EQ(frames[0].y(), 614);
    EXPECT_EQ(frames[0].height(), 1210 - 614);
    // "Second" starts and ends now: the 25-point minimum at 10:00.
    EXPECT_EQ(frames[1].y(), 514);
    EXPECT_EQ(frames[1].height(), 25);

    screen->viewDidUnload();
    // After unloading, the getter no longer hands back the old timeline.
    EXPECT_NE(screen->calendarDayTimelineView(), timeline);
}

}
