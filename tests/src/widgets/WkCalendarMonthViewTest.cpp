/*
 * Tests the month calendar, which wraps a month grid under a header of arrows, month title and
 * weekday labels. An Owner acts as both delegate and data source, records each call, and can veto
 * month changes. The fixture pins the locale to en_US, the zone to Paris and now to 15 September
 * 2021, restoring all three afterwards. View height is the grid's rows × 44 + 1 plus the 44-point
 * header. The tile box starts at y 44, so taps on the grid add 44 to grid coordinates.
 */
#include "src/widgets/WkCalendarMonthView.hpp"

#include "platform/ui/Button.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/Window.hpp"
#include "src/widgets/WkDateCategory.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>
#include <unicode/locid.h>

namespace {

using plat::Date;
using plat::TimeZone;

Date gmt(int year, int month, int day)
{
    return *WkCategory::dateFromDateInformation({ day, month, year, 0, 0, 0, 0 }, TimeZone::gmt());
}

Date paris(int year, int month, int day, int hour = 0)
{
    return *WkCategory::dateFromDateInformation({ day, month, year, 0, 0, hour, 0 }, TimeZone::named("Europe/Paris"));
}

// Marks always come back as a single true entry, so only the first cell of each grid is marked.
// allowChange is the answer to every should-change question.
class Owner : public WkCalendarMonthViewDelegate, public WkCalendarMonthViewDataSource {
public:
    void calendarMonthViewDidSelectDate(WkCalendarMonthView&, Date date) override { selected.push_back(date); }
    bool calendarMonthViewMonthShouldChange(WkCalendarMonthView&, Date date, bool) override
    {
        asked.push_back(date);
        return allowChange;
    }
    void calendarMonthViewMonthDidChange(WkCalendarMonthView&, Date date, bool animated) override
    {
        changed.push_back({ date, animated });
    }
    std::vector<bool> calendarMonthViewMarksFromDate(WkCalendarMonthView&, Date from, Date to) override
    {
        ranges.push_back({ from, to });
        return { true };
    }

    bool allowChange { true };
    std::vector<Date> asked;
    std::vector<Date> selected;
    std::vector<std::pair<Date, bool>> changed;
    std::vector<std::pair<Date, Date>> ranges;
};

// "Now" is 15 September 2021 in Paris; September has five rows from Sunday,
// October six.
class WkCalendarMonthViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UErrorCode status = U_ZERO_ERROR;
        previousLocale = icu::Locale::getDefault();
        icu::Locale::setDefault(icu::Locale("en_US"), status);
        TimeZone::setDefaultTimeZone(TimeZone::named("Europe/Paris"));
        Date::setNowProvider([] { return paris(2021, 9, 15, 12); });
        view = WkCalendarMonthView::create();
        view->setDelegate(owner);
        view->setDataSource(owner);
        window->addSubview(view);
    }
    void TearDown() override
    {
        TimeZone::setDefaultTimeZone(nullptr);
        Date::setNowProvider({});
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(previousLocale, status);
    }

    // During a slide the tile box holds both the outgoing and the incoming grid, so this count is
    // 2 until the slide ends.
    std::size_t gridsInBox() const
    {
        std::size_t grids = 0;
        for (const auto& subview : view->tileBox()->subviews())
            grids += subview->className() == "WkCalendarMonthTiles";
        return grids;
    }

    icu::Locale previousLocale;
    lctest::VirtualClock clock;
    std::shared_ptr<plat::Window> window = std::make_shared<plat::Window>(plat::Rect { 0, 0, 320, 480 });
    std::shared_ptr<Owner> owner = std::make_shared<Owner>();
    std::shared_ptr<WkCalendarMonthView> view;
    plat::TouchInjector fingers { *window };
};

// With a Monday start, Sunday moves to the end, and the seventh label sits at 6 × 46 = 276. The
// September grid from Sunday runs from 29 August to 2 October: the 1st is a Wednesday, so 3
// leading days plus 30 make 33 cells, filled to 35.
TEST_F(WkCalendarMonthViewTest, WeekdayLabelsForBothWeekStarts)
{
    auto names = [](const WkCalendarMonthView& calendar) {
        std::vector<std::string> texts;
        for (const auto& label : calendar.weekdayLabels())
            texts.push_back(label->text().value_or(""));
        return texts;
    };
    EXPECT_EQ(names(*view), (std::vector<std::string> { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" }));
    EXPECT_EQ(names(*WkCalendarMonthView::create(false)),
        (std::vector<std::string> { "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun" }));
    EXPECT_EQ(view->weekdayLabels()[6]->frame(), (plat::Rect { 276, 29, 46, 15 }));
    EXPECT_EQ(view->monthYear()->text(), "September 2021");
    EXPECT_EQ(view->frame().height(), 5 * 44 + 1 + 44);
    // The data source is first asked on reload.
    EXPECT_TRUE(owner->ranges.empty());
    view->reload();
    EXPECT_EQ(owner->ranges, (std::vector<std::pair<Date, Date>> { { gmt(2021, 8, 29), gmt(2021, 10, 2) } }));
}

// The tap at (290, 19) is on the right arrow and (10, 19) on the left. The month and height change
// at once, but the slide keeps both grids and disables interaction, so the taps at 0.2 s are
// ignored. By 0.6 s the old grid is gone, the new one sits at y 1, and one animated change is
// reported.
TEST_F(WkCalendarMonthViewTest, ArrowSlidesToTheNextMonthIgnoringTouchesMeanwhile)
{
    fingers.tap({ 290, 19 });
    EXPECT_EQ(view->monthDate(), gmt(2021, 10, 1));
    EXPECT_EQ(view->monthYear()->text(), "October 2021");
    EXPECT_EQ(view->frame().height(), 6 * 44 + 1 + 44);
    EXPECT_EQ(gridsInBox(), 2u);
    EXPECT_FALSE(view->isUserInteractionEnabled());

    fingers.wait(0.2);
    fingers.tap({ 290, 19 });
    fingers.tap({ 10, 19 });
    EXPECT_EQ(view->monthDate(), gmt(2021, 10, 1));

    fingers.wait(0.4);
    EXPECT_EQ(gridsInBox(), 1u);
    EXPECT_EQ(view->oldTile(), nullptr);
    EXPECT_EQ(view->currentTile()->frame().y(), 1);
    EXPECT_EQ(owner->changed, (std::vector<std::pair<Date, bool>> { { gmt(2021, 10, 1), true } }));

    fingers.tap({ 10, 19 });
    fingers.wait(0.6);
    fingers.tap({ 10, 19 });
    fingers.wait(0.6);
    EXPECT_EQ(view->monthDate(), gmt(2021, 8, 1));
    EXPECT_EQ(view->monthYear()->text(), "August 2021");
    EXPECT_EQ(gridsInBox(), 1u);
}

// With changes vetoed, three actions each ask once and change nothing: the arrow, a release on 2
// October at grid row 4, column 6, and selectDate in December.
TEST_F(WkCalendarMonthViewTest, VetoBlocksArrowsNeighbourReleasesAndOtherMonths)
{
    owner->allowChange = false;
    fingers.tap({ 290, 19 });
    // 2 October sits in the last cell of September's last row.
    fingers.tap({ 6 * 46 + 10, 44 + 1 + 4 * 44 + 20 });
    view->selectDate(gmt(2021, 12, 25));
    EXPECT_EQ(view->monthDate(), gmt(2021, 9, 1));
    EXPECT_EQ(owner->asked.size(), 3u);
    EXPECT_TRUE(owner->changed.empty());
    EXPECT_EQ(gridsInBox(), 1u);

    // Within the shown month nothing is asked.
    view->selectDate(gmt(2021, 9, 20));
    EXPECT_EQ(view->dateSelected(), gmt(2021, 9, 20));
    EXPECT_EQ(owner->asked.size(), 3u);
}

// A release on a neighbour day moves the calendar to October. It reports 2 October, not the 1st,
// both as the selection and as the date of the month change.
TEST_F(WkCalendarMonthViewTest, ReleaseOnANeighbourDayGoesThereAndSelectsIt)
{
    fingers.tap({ 6 * 46 + 10, 44 + 1 + 4 * 44 + 20 });
    EXPECT_EQ(view->monthDate(), gmt(2021, 10, 1));
    EXPECT_EQ(owner->selected, (std::vector<Date> { gmt(2021, 10, 2) }));
    EXPECT_EQ(owner->changed, (std::vector<std::pair<Date, bool>> { { gmt(2021, 10, 2), true } }));
    EXPECT_EQ(view->dateSelected(), gmt(2021, 10, 2));
    fingers.wait(0.6);
    EXPECT_EQ(gridsInBox(), 1u);
}

// A date outside the shown month swaps the grid without animation. One grid remains, the height is
// already six rows, and the change is reported as not animated. The data source is asked once, for
// the new grid.
TEST_F(WkCalendarMonthViewTest, SelectDateInAnotherMonthSwapsTheGridAtOnce)
{
    view->selectDate(gmt(2021, 10, 25));
    EXPECT_EQ(view->monthDate(), gmt(2021, 10, 1));
    EXPECT_EQ(gridsInBox(), 1u);
    EXPECT_EQ(view->frame().height(), 6 * 44 + 1 + 44);
    EXPECT_EQ(view->tileBox()->frame(), (plat::Rect { 0, 44, 320, 6 * 44 + 1 }));
    EXPECT_EQ(view->dateSelected(), gmt(2021, 10, 25));
    EXPECT_EQ(owner->changed, (std::vector<std::pair<Date, bool>> { { gmt(2021, 10, 25), false } }));
    EXPECT_EQ(owner->ranges.size(), 1u);
}

// With the owner released, the arrow and selectDate still move the month.
TEST_F(WkCalendarMonthViewTest, OwnerGoneLeavesTheCalendarWorking)
{
    owner.reset();
    fingers.tap({ 290, 19 });
    fingers.wait(0.6);
    view->selectDate(gmt(2022, 2, 3));
    EXPECT_EQ(view->monthDate(), gmt(2022, 2, 1));
}

}
