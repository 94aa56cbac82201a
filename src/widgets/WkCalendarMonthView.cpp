/*
 * Builds and runs the month calendar: a title between two arrow buttons, seven weekday labels, and
 * a clipping box that holds the current month grid. The month changes in three ways: the arrows,
 * releasing a greyed day of a neighbouring month, or selectDate. The first two slide a fresh grid
 * in and keep the outgoing one in m_oldTile until the animation stops; selectDate swaps grids at
 * once. Each change first asks the delegate, which can refuse it, and then reports will and did.
 * Grids built by makeTile get their marks from the data source for the grid's whole date range and
 * report picks through an action that holds only a weak reference to the view.
 */
#include "src/widgets/WkCalendarMonthView.hpp"

#include "platform/core/DateFormatter.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/ViewAnimation.hpp"
#include "src/widgets/WkCalendarDateCategory.hpp"
#include "src/widgets/WkDateCategory.hpp"
#include "src/widgets/WkGlobal.hpp"
#include "src/widgets/WkImageCategory.hpp"

namespace {

// Shared by the title and the weekday labels.
const plat::Color kCalendarInk = plat::Color::withRed(59 / 255.0, 73 / 255.0, 88 / 255.0, 1);
// The top of the grid box equals the bottom of the weekday labels, which sit at y 29 with a height
// of 15 (29 + 15 = 44). The title and arrows, 38 high, sit above both.
constexpr double kBoxTop = 44;

plat::Image bundleImage(const char* path)
{
    // If the file fails to load, an empty image is used, so the view still builds, just without
    // that picture.
    return plat::Image::fromFile(WkGlobal::fullBundlePath(path)).value_or(plat::Image {});
}

// The month's first in GMT read back as the same fields in the device zone,
// as the title and the delegate see it.
plat::Date deviceDateOf(plat::Date month)
{
    // If either conversion fails, the GMT date itself is used.
    return WkCategory::dateFromDateInformation(WkCategory::dateInformationWithTimeZone(month, plat::TimeZone::gmt()))
        .value_or(month);
}

// Moves a view vertically and keeps its x position and size unchanged.
void setOriginY(plat::View& view, double y)
{
    plat::Rect frame = view.frame();
    frame.origin.y = y;
    view.setFrame(frame);
}

}

std::shared_ptr<WkCalendarMonthView> WkCalendarMonthView::create(bool sundayAsFirst)
{
    // The constructor cannot use weak_from_this because no shared_ptr owns the object yet. For
    // that reason the first grid's action is wired here, once `view` owns it.
    auto view = std::make_shared<WkCalendarMonthView>(sundayAsFirst);
    std::weak_ptr<WkCalendarMonthView> weakView = view;
    // The action holds only a weak pointer. The view owns the grid and the grid owns the action,
    // so a strong capture would make a cycle. A pick that arrives after the view is gone does
    // nothing.
    view->m_currentTile->setAction([weakView](const std::vector<int>& selection) {
        if (auto self = weakView.lock())
            self->tile(selection);
    });
    return view;
}

WkCalendarMonthView::WkCalendarMonthView(bool sundayAsFirst)
    : View(plat::Rect {})
    , m_sunday(sundayAsFirst)
{
    // The first grid has no marks because no data source can be set yet; the month view's reload
    // later replaces it with a grid that asks the data source.
    setBackgroundColor(plat::Color::grayColor());
    // The data source is first asked on reload, once the owner is ready.
    m_currentTile = std::make_shared<WkCalendarMonthTiles>(
        WkCalendarCategory::firstOfMonth(plat::Date::now()), std::vector<bool> {}, m_sunday);

    // tileBox() is first called here, after the grid exists, so its lazy creation already uses the
    // grid's height. The view's height is then the box height plus 44.
    tileBox()->setFrame({ 0, kBoxTop, 320, m_currentTile->frame().height() });
    tileBox()->addSubview(m_currentTile);
    setFrame({ 0, 0, tileBox()->bounds().width(), tileBox()->bounds().height() + tileBox()->frame().y() });

    // The order of insertion sets the stacking order: the bar image lies at the back and the
    // shadow on top of the arrows and grid.
    addSubview(topBackground());
    addSubview(tileBox());
    setTitle(plat::Date::now());
    addSubview(monthYear());
    addSubview(leftArrow());
    addSubview(rightArrow());
    addSubview(shadow());
    // Must follow setFrame, because the shadow's position is read from the view's height.
    placeShadow();

    plat::DateFormatter formatter;
    formatter.setDateFormat("eee");
    // The formatter and the reference Sunday both use GMT, so the weekday names do not shift with
    // the device zone.
    formatter.setTimeZone(plat::TimeZone::gmt());
    // 5 to 11 December 2010 run from a Sunday to a Saturday.
    const plat::Date sunday = *WkCategory::dateFromDateInformation({ 5, 12, 2010, 0, 0, 0, 0 }, plat::TimeZone::gmt());
    for (int i = 0; i < 7; ++i) {
        // For a Monday start, column 0 takes offset 1 (Monday) and column 6 takes (6 + 1) % 7 = 0
        // (Sunday).
        const int dayOffset = m_sunday ? i : (i + 1) % 7;
        // Each label is as wide as a grid tile, so column i lines up with the grid's column i.
        auto label = std::make_shared<plat::Label>(plat::Rect { 46.0 * i, 29, 46, 15 });
        label->setText(formatter.stringFromDate(sunday.addingTimeInterval(dayOffset * 86400.0)));
        label->setTextAlignment(plat::TextAlignment::Center);
        label->setShadowColor(plat::Color::whiteColor());
        label->setShadowOffset({ 0, 1 });
        label->setFont(plat::Font::systemFont(11));
        label->setBackgroundColor(plat::Color::clearColor());
        label->setTextColor(kCalendarInk);
        addSubview(label);
        m_weekdayLabels.push_back(label);
    }
}

const std::shared_ptr<plat::ImageView>& WkCalendarMonthView::topBackground()
{
    // Created on first access. Later calls return the same view.
    if (!m_topBackground)
        m_topBackground = std::make_shared<plat::ImageView>(bundleImage("Widgetry.bundle/Images/calendar/Month Grid Top Bar.png"));
    return m_topBackground;
}

const std::shared_ptr<plat::ImageView>& WkCalendarMonthView::shadow()
{
    if (!m_shadow)
        m_shadow = std::make_shared<plat::ImageView>(bundleImage("Widgetry.bundle/Images/calendar/Month Calendar Shadow.png"));
    return m_shadow;
}

const std::shared_ptr<plat::ScrollView>& WkCalendarMonthView::tileBox()
{
    if (!m_tileBox) {
        // The height falls back to 0 when no grid exists yet; the constructor sets the frame again
        // anyway.
        m_tileBox = std::make_shared<plat::ScrollView>(
            plat::Rect { 0, kBoxTop, 320, m_currentTile ? m_currentTile->frame().height() : 0 });
        // Clipping hides the parts of the two grids that slide outside the box during a month
        // change.
        m_tileBox->setClipsToBounds(true);
    }
    return m_tileBox;
}

const std::shared_ptr<plat::Label>& WkCalendarMonthView::monthYear()
{
    if (!m_monthYear) {
        m_monthYear = std::make_shared<plat::Label>(plat::Rect { 0, 0, tileBox()->frame().width(), 38 });
        m_monthYear->setTextAlignment(plat::TextAlignment::Center);
        m_monthYear->setBackgroundColor(plat::Color::clearColor());
        m_monthYear->setFont(plat::Font::boldSystemFont(22));
        m_monthYear->setTextColor(kCalendarInk);
    }
    return m_monthYear;
}

const std::shared_ptr<plat::Button>& WkCalendarMonthView::leftArrow()
{
    if (!m_leftArrow) {
        m_leftArrow = std::make_shared<plat::Button>(plat::Rect { 0, 0, 48, 38 });
        // The tag, not the button itself, chooses the direction in dateForMonthChange and
        // changeMonth.
        m_leftArrow->setTag(0);
        m_leftArrow->addTarget(
            [this](plat::Control& sender, const plat::Event*) { changeMonth(static_cast<plat::Button&>(sender)); },
            plat::Control::TouchUpInside);
        m_leftArrow->setImage(WkCategory::imageNamedTK("Widgetry.bundle/Images/calendar/Month Calendar Left Arrow"),
            plat::Control::Normal);
    }
    return m_leftArrow;
}

const std::shared_ptr<plat::Button>& WkCalendarMonthView::rightArrow()
{
    if (!m_rightArrow) {
        // Placed at x 275 so that its 48-point width reaches the right edge of the 320-point title
        // row.
        m_rightArrow = std::make_shared<plat::Button>(plat::Rect { 275, 0, 48, 38 });
        m_rightArrow->setTag(1);
        m_rightArrow->addTarget(
            [this](plat::Control& sender, const plat::Event*) { changeMonth(static_cast<plat::Button&>(sender)); },
            plat::Control::TouchUpInside);
        m_rightArrow->setImage(WkCategory::imageNamedTK("Widgetry.bundle/Images/calendar/Month Calendar Right Arrow"),
            plat::Control::Normal);
    }
    return m_rightArrow;
}

void WkCalendarMonthView::setTitle(plat::Date date)
{
    monthYear()->setText(WkCategory::monthString(date) + " " + WkCategory::yearString(date));
}

void WkCalendarMonthView::placeShadow()
{
    // Puts the shadow's bottom edge 21 points below the view's bottom. For example, a view 308
    // high with a shadow 30 high gives y = 308 - 30 + 21 = 299. It must be called after every
    // change of height.
    setOriginY(*shadow(), frame().height() - shadow()->frame().height() + 21);
}

std::optional<plat::Date> WkCalendarMonthView::dateSelected() const
{
    return m_currentTile->dateSelected();
}

plat::Date WkCalendarMonthView::monthDate() const
{
    return m_currentTile->monthDate();
}

std::shared_ptr<WkCalendarMonthTiles> WkCalendarMonthView::makeTile(plat::Date month)
{
    const auto range = WkCalendarMonthTiles::rangeOfDatesInMonthGrid(month, m_sunday);
    std::vector<bool> marks;
    // With no data source, the vector stays empty and the grid has no marks.
    if (auto source = m_dataSource.lock())
        marks = source->calendarMonthViewMarksFromDate(*this, range.first, range.second);
    auto tile = std::make_shared<WkCalendarMonthTiles>(month, std::move(marks), m_sunday);
    std::weak_ptr<View> weakSelf = weak_from_this();
    tile->setAction([weakSelf](const std::vector<int>& selection) {
        if (auto self = std::static_pointer_cast<WkCalendarMonthView>(weakSelf.lock()))
            self->tile(selection);
    });
    return tile;
}

void WkCalendarMonthView::reload()
{
    // The new grid is added before the old one is removed, so the box always holds a grid. The
    // month, start day and therefore the row count stay the same, so the box is not resized.
    auto fresh = makeTile(m_currentTile->monthDate());
    tileBox()->addSubview(fresh);
    m_currentTile->removeFromSuperview();
    m_currentTile = fresh;
}

plat::Date WkCalendarMonthView::dateForMonthChange(const plat::Button& button) const
{
    // The month is computed from the grid's GMT first-of-month and then converted for the
    // delegate.
    const plat::Date month = button.tag() == 1 ? WkCalendarCategory::nextMonth(m_currentTile->monthDate())
                                               : WkCalendarCategory::previousMonth(m_currentTile->monthDate());
    return deviceDateOf(month);
}

bool WkCalendarMonthView::monthShouldChange(plat::Date date)
{
    auto owner = m_delegate.lock();
    // With no delegate the change always goes ahead. A refusal returns before WillChange is sent.
    if (owner && !owner->calendarMonthViewMonthShouldChange(*this, date, true))
        return false;
    if (owner)
        owner->calendarMonthViewMonthWillChange(*this, date, true);
    return true;
}

void WkCalendarMonthView::changeMonth(const plat::Button& button)
{
    // One change at a time: the view takes no touches while sliding.
    if (m_oldTile)
        return;
    const plat::Date date = dateForMonthChange(button);
    if (!monthShouldChange(date))
        return;
    changeMonthAnimation(button.tag() == 1);
    if (auto owner = m_delegate.lock())
        owner->calendarMonthViewMonthDidChange(*this, m_currentTile->monthDate(), true);
}

void WkCalendarMonthView::changeMonthAnimation(bool next)
{
    const plat::Date month = next ? WkCalendarCategory::nextMonth(m_currentTile->monthDate())
                                  : WkCalendarCategory::previousMonth(m_currentTile->monthDate());
    const plat::Date titleDate = deviceDateOf(month);
    auto fresh = makeTile(month);
    const auto range = WkCalendarMonthTiles::rangeOfDatesInMonthGrid(month, m_sunday);

    // Grids share the row of days both show.
    double overlap;
    if (next)
        overlap = month == range.first ? 0 : WkCalendarMonthTiles::kTileHeight;
    else
        overlap = m_currentTile->monthDate() > range.second ? 0 : WkCalendarMonthTiles::kTileHeight;

    const double currentHeight = m_currentTile->bounds().height();
    const double freshHeight = fresh->bounds().height();
    // Going forward, the fresh grid starts directly below the current one with the shared row
    // stacked. For example, a height of 264 and an overlap of 44 place it at 220. Going back, it
    // starts above the current grid.
    setOriginY(*fresh, next ? currentHeight - overlap : overlap - freshHeight + 2);
    // The first animation only fades the fresh grid in. The slide block below starts after that
    // fade finishes.
    fresh->setAlpha(0);
    tileBox()->addSubview(fresh);

    plat::ViewAnimation::animate(kFadeDuration, [&] { fresh->setAlpha(1); });
    // Re-enabled only in animationEnded, so the arrows and grid cannot start a second change
    // mid-slide.
    setUserInteractionEnabled(false);

    std::weak_ptr<View> weakSelf = weak_from_this();
    plat::ViewAnimation::beginAnimations("changeMonth");
    plat::ViewAnimation::setAnimationDelay(kFadeDuration);
    plat::ViewAnimation::setAnimationDuration(kSlideDuration);
    // The weak pointer lets the callback do nothing if the view is gone before the animation
    // stops.
    plat::ViewAnimation::setAnimationDidStop([weakSelf](const std::string&, bool, const void*) {
        if (auto self = std::static_pointer_cast<WkCalendarMonthView>(weakSelf.lock()))
            self->animationEnded();
    });
    // Going forward, the old grid slides up and out while the fresh one moves to the top. Going
    // back, the old grid slides down beneath it. The box and view heights follow the fresh grid's
    // row count.
    if (next)
        setOriginY(*m_currentTile, overlap - currentHeight + 2);
    setOriginY(*fresh, 1);
    tileBox()->setHeight(freshHeight);
    setHeight(tileBox()->frame().height() + tileBox()->frame().y());
    if (!next)
        setOriginY(*m_currentTile, freshHeight - overlap);
    // Inside the block, so the shadow moves with the new height.
    placeShadow();
    plat::ViewAnimation::commitAnimations();

    // Swapped after commit; from here on m_currentTile is the fresh grid, which the callers read.
    m_oldTile = m_currentTile;
    m_currentTile = fresh;
    setTitle(titleDate);
}

void WkCalendarMonthView::animationEnded()
{
    setUserInteractionEnabled(true);
    if (m_oldTile) {
        // Releases the grid that slid out, which also lets the next month change proceed.
        m_oldTile->removeFromSuperview();
        m_oldTile.reset();
    }
}

void WkCalendarMonthView::tile(const std::vector<int>& selection)
{
    // Only one entry means a day of this month; two entries give the day and then the portion.
    if (selection.empty())
        return;
    if (selection.size() > 1) {
        // A day of a neighbouring month was released: go there and pick it.
        const bool next = selection.back() > 1;
        if (m_oldTile)
            return;
        // The arrow button is passed only for its tag, so that the date matches what that arrow
        // would produce.
        const plat::Date date = dateForMonthChange(next ? *rightArrow() : *leftArrow());
        if (!monthShouldChange(date))
            return;
        changeMonthAnimation(next);
        const int day = selection.front();
        // After changeMonthAnimation the current grid is the new month. Its GMT first with the day
        // replaced gives midnight GMT of the released day. If that fails, the device-zone month
        // date is used.
        WkDateInformation information
            = WkCategory::dateInformationWithTimeZone(m_currentTile->monthDate(), plat::TimeZone::gmt());
        information.day = day;
        const plat::Date selected
            = WkCategory::dateFromDateInformation(information, plat::TimeZone::named("GMT")).value_or(date);
        m_currentTile->selectDay(day);
        if (auto owner = m_delegate.lock()) {
            owner->calendarMonthViewDidSelectDate(*this, selected);
            // Unlike changeMonth, DidChange here gets the selected day rather than the month's
            // first.
            owner->calendarMonthViewMonthDidChange(*this, selected, true);
        }
        return;
    }
    // A plain pick is reported only if the grid has a selected day in its own month.
    if (auto owner = m_delegate.lock())
        if (auto date = dateSelected())
            owner->calendarMonthViewDidSelectDate(*this, *date);
}

void WkCalendarMonthView::selectDate(plat::Date date)
{
    const WkDateInformation information = WkCategory::dateInformationWithTimeZone(date, plat::TimeZone::named("GMT"));
    const plat::Date month = WkCalendarCategory::firstOfMonth(date);
    // Same month: only the selection moves, and the delegate hears nothing.
    if (month == m_currentTile->monthDate()) {
        m_currentTile->selectDay(information.day);
        return;
    }
    auto owner = m_delegate.lock();
    // WillChange gets the GMT first of the month, while DidChange below gets the date that was
    // passed in.
    if (owner && !owner->calendarMonthViewMonthShouldChange(*this, month, true))
        return;
    if (owner)
        owner->calendarMonthViewMonthWillChange(*this, month, true);

    // No animation: the old grid is dropped at once, and the box and view take the new grid's
    // height, keeping the view's origin and width.
    auto fresh = makeTile(month);
    m_currentTile->removeFromSuperview();
    m_currentTile = fresh;
    tileBox()->addSubview(fresh);
    tileBox()->setFrame({ 0, kBoxTop, fresh->frame().width(), fresh->frame().height() });
    const plat::Rect own = frame();
    setFrame({ own.x(), own.y(), bounds().width(), tileBox()->frame().height() + tileBox()->frame().y() });
    placeShadow();
    setTitle(date);
    // The day is read in GMT, matching the grid's GMT months.
    m_currentTile->selectDay(information.day);
    if (owner)
        owner->calendarMonthViewMonthDidChange(*this, date, false);
}
