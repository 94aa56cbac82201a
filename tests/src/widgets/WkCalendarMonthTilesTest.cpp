/*
 * Tests the month grid of day tiles and the month arithmetic it relies on. Months are given as
 * midnight GMT on the 1st, while the default zone is Paris and now is pinned to 15 August 2021 at
 * noon. A grid built from a month, a list of marks and a week-start flag fills whole weeks with
 * days of the neighbouring months. Columns are 46 points apart and rows 44. The touch tests drive
 * a grid through a window and record each selection sent to its action.
 */
#include "src/widgets/WkCalendarMonthTiles.hpp"

#include "platform/ui/Compositor.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/Window.hpp"
#include "src/widgets/WkCalendarDateCategory.hpp"
#include "src/widgets/WkDateCategory.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace {

using plat::Date;
using plat::TimeZone;

// gmt and paris build the same wall-clock time in two zones, so a comparison shows which zone a
// result was computed in.
Date gmt(int year, int month, int day, int hour = 0)
{
    return *WkCategory::dateFromDateInformation({ day, month, year, 0, 0, hour, 0 }, TimeZone::gmt());
}

Date paris(int year, int month, int day, int hour = 0)
{
    return *WkCategory::dateFromDateInformation({ day, month, year, 0, 0, hour, 0 }, TimeZone::named("Europe/Paris"));
}

// The device is in Paris, which has summer time; "now" is pinned.
class WkCalendarMonthTilesTest : public ::testing::Test {
protected:
    // The default zone and the now provider are global, so TearDown resets both for later tests.
    void SetUp() override
    {
        TimeZone::setDefaultTimeZone(TimeZone::named("Europe/Paris"));
        Date::setNowProvider([] { return paris(2021, 8, 15, 12); });
    }
    void TearDown() override
    {
        TimeZone::setDefaultTimeZone(nullptr);
        Date::setNowProvider({});
    }
};

// Paris is UTC+2 after the change to summer time, so 1 April at 01:00 is 23:00 GMT on 31 March and
// also gives 1 March. Month steps wrap the year and drop the time of day. The last-of-month
// helpers return Paris midnight, for example 29 February in a leap year.
TEST_F(WkCalendarMonthTilesTest, MonthArithmeticStaysOnMidnightGmt)
{
    // Late evening in Paris on 31 March is still 31 March in GMT.
    EXPECT_EQ(WkCalendarCategory::firstOfMonth(paris(2021, 3, 31, 23)), gmt(2021, 3, 1));
    EXPECT_EQ(WkCalendarCategory::firstOfMonth(paris(2021, 4, 1, 1)), gmt(2021, 3, 1));
    EXPECT_EQ(WkCalendarCategory::nextMonth(gmt(2021, 12, 1)), gmt(2022, 1, 1));
    EXPECT_EQ(WkCalendarCategory::previousMonth(gmt(2021, 1, 1)), gmt(2020, 12, 1));
    EXPECT_EQ(WkCalendarCategory::nextMonth(gmt(2021, 3, 1, 15)), gmt(2021, 4, 1));
    EXPECT_EQ(WkCalendarCategory::lastOfMonthDate(paris(2020, 2, 10, 9)), paris(2020, 2, 29));
    EXPECT_EQ(WkCalendarCategory::lastOfCurrentMonth(), paris(2021, 8, 31));
}

// November 2020 starts on a Sunday, so a Monday-start grid leads with 26–31 October. That gives 6
// + 30 = 36 cells, filled to 6 rows of 7 and ending on 6 December. When the 1st falls in the first
// column, firstOfPrev and lastOfPrev are −1 and 0. Frame height is rows × 44 + 1, at y 1.
TEST_F(WkCalendarMonthTilesTest, GridsForMonthsAndWeekStarts)
{
    struct Case {
        const char* name;
        Date month;
        bool sunday;
        int firstOfPrev, lastOfPrev, rows;
        Date rangeStart, rangeEnd;
    };
    const Case cases[] = {
        { "31 days from a Sunday, Sunday start", gmt(2021, 8, 1), true, -1, 0, 5, gmt(2021, 8, 1), gmt(2021, 9, 4) },
        { "30 days from a Sunday, Monday start", gmt(2020, 11, 1), false, 26, 31, 6, gmt(2020, 10, 26),
            gmt(2020, 12, 6) },
        { "from a Monday, Monday start", gmt(2021, 2, 1), false, -1, 0, 4, gmt(2021, 2, 1), gmt(2021, 2, 28) },
        { "four-week February, Sunday start", gmt(2015, 2, 1), true, -1, 0, 4, gmt(2015, 2, 1), gmt(2015, 2, 28) },
        { "December into January, Sunday start", gmt(2021, 12, 1), true, 28, 30, 5, gmt(2021, 11, 28),
            gmt(2022, 1, 1) },
    };
    for (const auto& c : cases) {
        WkCalendarMonthTiles tiles(c.month, {}, c.sunday);
        EXPECT_EQ(tiles.firstOfPrev(), c.firstOfPrev) << c.name;
        EXPECT_EQ(tiles.lastOfPrev(), c.lastOfPrev) << c.name;
        EXPECT_EQ(tiles.frame(), (plat::Rect { 0, 1, 320, c.rows * 44.0 + 1 })) << c.name;
        const auto range = WkCalendarMonthTiles::rangeOfDatesInMonthGrid(c.month, c.sunday);
        EXPECT_EQ(range.first, c.rangeStart) << c.name;
        EXPECT_EQ(range.second, c.rangeEnd) << c.name;
        // One cell per day of the range.
        EXPECT_EQ(WkCategory::daysBetweenDate(range.first, range.second) + 1, c.rows * 7) << c.name;
    }
    // Index 9 is row 1, column 2, so x is 2 × 46 = 92.
    EXPECT_EQ(WkCalendarMonthTiles(gmt(2021, 8, 1), {}, true).rectForCellAtIndex(9), (plat::Rect { 92, 50, 47, 45 }));
}

// today gives the day of the month only for the pinned current month. Other months, including
// August a year earlier, give −5.
TEST_F(WkCalendarMonthTilesTest, TodayOnlyInTheCurrentMonth)
{
    EXPECT_EQ(WkCalendarMonthTiles(gmt(2021, 8, 1), {}, true).today(), 15);
    EXPECT_EQ(WkCalendarMonthTiles(gmt(2021, 9, 1), {}, true).today(), -5);
    EXPECT_EQ(WkCalendarMonthTiles(gmt(2020, 8, 1), {}, true).today(), -5);
}

// Day 1 is cell 6, the last column, so the selected image goes to x 6 × 46 = 276 at y −1. Day 2
// wraps to cell 7, so it goes to row 1 at y 44 − 1 = 43. Only index 6 is marked, so the dot joins
// the selected tile only for day 1.
TEST_F(WkCalendarMonthTilesTest, SelectDayPlacesTheTileAndShowsTheMark)
{
    // November 2020, Monday start: six leading tiles, the 1st in the last column.
    std::vector<bool> marks(42, false);
    marks[6] = true;
    auto tiles = std::make_shared<WkCalendarMonthTiles>(gmt(2020, 11, 1), marks, false);
    tiles->selectDay(1);
    EXPECT_EQ(tiles->selectedImageView()->frame().origin, (plat::Point { 276, -1 }));
    EXPECT_EQ(tiles->currentDay()->text(), "1");
    EXPECT_EQ(tiles->dot()->superview(), tiles->selectedImageView().get());
    EXPECT_EQ(tiles->dateSelected(), gmt(2020, 11, 1));

    tiles->selectDay(2);
    EXPECT_EQ(tiles->selectedImageView()->frame().origin, (plat::Point { 0, 43 }));
    EXPECT_EQ(tiles->dot()->superview(), nullptr);
    EXPECT_EQ(tiles->dateSelected(), gmt(2020, 11, 2));
}

// Only index 0 is marked. Day 31 (cell 30) and the touch at (300, 200), which is row 4, column 6,
// cell 34, lie past the end of the list and show no dot.
TEST_F(WkCalendarMonthTilesTest, ShortMarksCountAsNone)
{
    auto tiles = std::make_shared<WkCalendarMonthTiles>(gmt(2021, 8, 1), std::vector<bool> { true }, true);
    tiles->selectDay(31);
    EXPECT_EQ(tiles->dot()->superview(), nullptr);
    tiles->selectDay(1);
    EXPECT_EQ(tiles->dot()->superview(), tiles->selectedImageView().get());
    tiles->reactToTouch({ 300, 200 }, true);
    EXPECT_EQ(tiles->dot()->superview(), nullptr);
}

// The grid sits at the window origin, so window points equal grid points.
class MonthTilesTouchTest : public WkCalendarMonthTilesTest {
protected:
    void SetUp() override
    {
        WkCalendarMonthTilesTest::SetUp();
        // August 2021 from Sunday: five rows, 1–31 then 1–4 September.
        tiles = std::make_shared<WkCalendarMonthTiles>(gmt(2021, 8, 1), std::vector<bool>(35, false), true);
        tiles->setAction([this](const std::vector<int>& selection) { selections.push_back(selection); });
        window->addSubview(tiles);
    }

    lctest::VirtualClock clock;
    std::shared_ptr<plat::Window> window = std::make_shared<plat::Window>(plat::Rect { 0, 0, 320, 480 });
    std::shared_ptr<WkCalendarMonthTiles> tiles;
    std::vector<std::vector<int>> selections;
    plat::TouchInjector fingers { *window };
};

// Row 0 at y 11, from x 10 to 150, crosses columns 0 to 3. Each day is sent once, although several
// move events land in the same tile.
TEST_F(MonthTilesTouchTest, SlidingAcrossDaysSendsEachDayOnce)
{
    fingers.drag({ 10, 11 }, { 150, 11 }, 20);
    EXPECT_EQ(selections, (std::vector<std::vector<int>> { { 1 }, { 2 }, { 3 }, { 4 } }));
    EXPECT_EQ(tiles->dateSelected(), gmt(2021, 8, 4));
}

// Row 4 at y 201 starts in column 2 (cell 30, the 31st) and ends in column 4 (cell 32, 2
// September). The 1st, passed on the way, is not sent. Releasing on a grey day sends a two-number
// selection and clears dateSelected.
TEST_F(MonthTilesTouchTest, ReleasingOnAGreyDaySendsDayAndPortion)
{
    // From the 31st over the 1st to the 2nd of September.
    fingers.drag({ 100, 201 }, { 200, 201 }, 20);
    EXPECT_EQ(selections, (std::vector<std::vector<int>> { { 31 }, { 2, 2 } }));
    EXPECT_EQ(tiles->selectedPortion(), 2);
    EXPECT_EQ(tiles->dateSelected(), std::nullopt);
}

// Five rows end at y 1 + 5 × 44 = 221, so y 221.5 is just below the grid. It still picks column 0
// of the last row, day 29, whose tile sits at 4 × 44 − 1 = 175.
TEST_F(MonthTilesTouchTest, TheStripUnderTheLastRowSelectsInTheLastRow)
{
    fingers.tap({ 10, 1 + 220.5 });
    EXPECT_EQ(selections, (std::vector<std::vector<int>> { { 29 } }));
    EXPECT_EQ(tiles->selectedImageView()->frame().origin, (plat::Point { 0, 175 }));
}

}

namespace {

// (4, 91) lies inside cell 14 and (50, 91) inside cell 15. September contains no today, so the
// same two corners match there. inkIn counts pixels with red below 150 in a 10 × 8 patch starting
// 26 points below a cell's top.
TEST_F(WkCalendarMonthTilesTest, DrawsTodayOnlyInTheCurrentMonthAndMarks)
{
    // August 2021 from Sunday: the 15th (today) is cell 14, row 2 column 0.
    std::vector<bool> marks(35, false);
    marks[20] = true;
    auto august = std::make_shared<WkCalendarMonthTiles>(gmt(2021, 8, 1), marks, true);
    auto september = std::make_shared<WkCalendarMonthTiles>(gmt(2021, 9, 1), std::vector<bool> {}, true);
    const plat::Image current = plat::Compositor::snapshot(*august, 1);
    const plat::Image other = plat::Compositor::snapshot(*september, 1);
    // A corner of today's tile is the today colour; elsewhere the plain tile.
    const auto todayCorner = current.pixelAt(4, 2 * 44 + 3);
    const auto plainCorner = current.pixelAt(46 + 4, 2 * 44 + 3);
    EXPECT_NE(todayCorner, plainCorner);
    EXPECT_LT(todayCorner.red, plainCorner.red - 40);
    EXPECT_EQ(other.pixelAt(4, 2 * 44 + 3), other.pixelAt(46 + 4, 2 * 44 + 3));
    // The marked 21st (cell 20) carries a dot under its number; the 22nd none.
    auto inkIn = [&](int cell) {
        int ink = 0;
        const int x0 = (cell % 7) * 46, y0 = (cell / 7) * 44 + 6 + 20;
        for (int y = y0; y < y0 + 8; ++y)
            for (int x = x0 + 18; x < x0 + 28; ++x)
                ink += current.pixelAt(x, y).red < 150;
        return ink;
    };
    EXPECT_GT(inkIn(20), 4);
    EXPECT_EQ(inkIn(21), 0);
}

}
