/*
 * View controllers that host the calendar widgets. The month controller creates the month view in
 * loadView, registers itself as its delegate and data source, and detaches both when it unloads or
 * is destroyed. The table variant places a plain table below the calendar and moves its top edge
 * whenever the month changes, because the calendar's height follows the number of rows. The day
 * controller creates a timeline view on first access, supplies two sample events relative to the
 * current time, and logs selections.
 */
#include "src/widgets/WkCalendarViewControllers.hpp"

#include "platform/core/Log.hpp"
#include "platform/ui/NavigationBar.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/TableViewCell.hpp"
#include "platform/ui/ViewAnimation.hpp"

// ---- Month

WkCalendarMonthViewController::WkCalendarMonthViewController(bool sundayFirst)
    : m_sundayFirst(sundayFirst)
{
}

// Detaches itself, so a month view still held elsewhere makes no further calls back into this
// controller.
WkCalendarMonthViewController::~WkCalendarMonthViewController()
{
    if (m_monthView) {
        m_monthView->setDelegate({});
        m_monthView->setDataSource({});
    }
}

void WkCalendarMonthViewController::loadView()
{
    ViewController::loadView();
    m_monthView = WkCalendarMonthView::create(m_sundayFirst);
    // Both must be set before reload, because the grid built at creation has no marks.
    m_monthView->setDelegate(selfAs<WkCalendarMonthViewDelegate>());
    m_monthView->setDataSource(selfAs<WkCalendarMonthViewDataSource>());
    view()->addSubview(m_monthView);
    // Marks are asked for once the calendar is in place.
    m_monthView->reload();
}

void WkCalendarMonthViewController::viewDidUnload()
{
    if (m_monthView) {
        m_monthView->setDelegate({});
        m_monthView->setDataSource({});
    }
    // The next loadView creates a fresh month view.
    m_monthView.reset();
}

// ---- Month with table

void WkCalendarMonthTableViewController::loadView()
{
    WkCalendarMonthViewController::loadView();
    // Read after the base loadView has sized the calendar.
    const double calendarBottom = monthView()->frame().maxY();
    double barHeight = 0;
    if (auto* navigation = navigationController())
        if (navigation->navigationBar())
            barHeight = navigation->navigationBar()->frame().height();
    const double height = view()->frame().height();
    // The table fills the space between the calendar's bottom and the navigation bar. For example,
    // a view 460 high, a bar 44 high and a calendar bottom at 308 give a height of 460 - 44 - 308
    // = 108.
    m_tableView = std::make_shared<plat::TableView>(
        plat::Rect { 0, calendarBottom, 320, height - barHeight - calendarBottom }, plat::TableView::Style::Plain);
    m_tableView->setDelegate(selfAs<plat::TableViewDelegate>());
    m_tableView->setDataSource(selfAs<plat::TableViewDataSource>());
    view()->addSubview(m_tableView);
    // Keeps the table behind the calendar, whose shadow reaches 21 points below the calendar's
    // frame.
    view()->sendSubviewToBack(m_tableView.get());
}

void WkCalendarMonthTableViewController::viewDidUnload()
{
    if (m_tableView) {
        m_tableView->setDelegate({});
        m_tableView->setDataSource({});
    }
    m_tableView.reset();
    // The table is detached first, then the base class releases the month view.
    WkCalendarMonthViewController::viewDidUnload();
}

std::shared_ptr<plat::TableViewCell> WkCalendarMonthTableViewController::cellForRowAtIndexPath(
    plat::TableView& tableView, const plat::IndexPath&)
{
    if (auto cell = tableView.dequeueReusableCellWithIdentifier("Cell"))
        return cell;
    // Every row uses the identifier "Cell". A new cell is made only when none can be reused, and
    // nothing is filled in.
    return std::make_shared<plat::TableViewCell>(plat::TableViewCell::Style::Default, "Cell");
}

void WkCalendarMonthTableViewController::calendarMonthViewMonthDidChange(WkCalendarMonthView&, plat::Date, bool animated)
{
    updateTableOffset(animated);
}

void WkCalendarMonthTableViewController::updateTableOffset(bool animated)
{
    if (!m_tableView || !monthView())
        return;
    auto place = [this] {
        // By the time DidChange arrives, the month view has already set its new height, so maxY is
        // the calendar's final bottom edge.
        const double calendarBottom = monthView()->frame().maxY();
        const plat::Rect frame = m_tableView->frame();
        m_tableView->setFrame({ frame.x(), calendarBottom, frame.width(), view()->frame().height() - calendarBottom });
    };
    if (animated)
        plat::ViewAnimation::animate(WkCalendarMonthView::kSlideDuration, WkCalendarMonthView::kFadeDuration, 0, place);
    else
        place();
}

// ---- Day

void WkCalendarDayViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    view()->addSubview(calendarDayTimelineView());
}

void WkCalendarDayViewController::viewDidUnload()
{
    // Releases the timeline view; the next access recreates it with the current bounds.
    setCalendarDayTimelineView(nullptr);
}

const std::shared_ptr<WkCalendarDayTimelineView>& WkCalendarDayViewController::calendarDayTimelineView()
{
    if (!m_calendarDayTimelineView) {
        m_calendarDayTimelineView = WkCalendarDayTimelineView::create(view()->bounds());
        // The delegate is an aliasing shared_ptr that shares ownership with this controller. If no
        // shared_ptr owns the controller yet, the timeline view gets no delegate.
        if (auto self = weak_from_this().lock())
            m_calendarDayTimelineView->setDelegate(std::shared_ptr<WkCalendarDayTimelineViewDelegate>(
                self, static_cast<WkCalendarDayTimelineViewDelegate*>(this)));
    }
    return m_calendarDayTimelineView;
}

std::vector<std::shared_ptr<WkCalendarDayEventView>> WkCalendarDayViewController::calendarDayTimelineViewEventsForDate(
    WkCalendarDayTimelineView&, plat::Date)
{
    // The date argument is ignored. One event runs from 2 hours to 24 hours after now; the other
    // starts and ends at now and has no location.
    const plat::Date now = plat::Date::now();
    return {
        WkCalendarDayEventView::eventViewWithFrame({}, std::nullopt, now.addingTimeInterval(7200),
            now.addingTimeInterval(86400), "First", "Test Location"),
        WkCalendarDayEventView::eventViewWithFrame(
            {}, std::nullopt, now, now, "Second ultra mega hypra long text to test again with more", std::nullopt),
    };
}

void WkCalendarDayViewController::calendarDayTimelineViewEventViewWasSelected(WkCalendarDayTimelineView&, WkCalendarDayEventView&)
{
    plat::log("CalendarDayTimelineView: EventViewWasSelected");
}
