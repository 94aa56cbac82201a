/*
 * Lays out a one-day agenda. WkTimelineView draws 25 hour labels 50 points apart from y 5, each
 * with a solid line and, between rows, a dashed half-hour line. The day view puts a title bar with
 * the date and two arrows over a scroll view holding that grid. reloadDay clears the previous
 * event boxes and asks the delegate for the day's events. layoutEvents then turns each start and
 * end time into a frame on the grid, putting boxes that start within half an hour of each other
 * into side-by-side columns. Taps on boxes and double taps go back to the delegate through one
 * shared tap-delegate handle.
 */
#include "src/widgets/WkCalendarDayTimelineView.hpp"

#include "platform/core/DateFormatter.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/GraphicsContext.hpp"
#include "platform/graphics/StringDrawing.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/ScrollView.hpp"
#include "src/widgets/WkDateCategory.hpp"
#include "src/widgets/WkGlobal.hpp"
#include "src/widgets/WkImageCategory.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace {

const plat::Color kCalendarInk = plat::Color::withRed(59 / 255.0, 73 / 255.0, 88 / 255.0, 1);

plat::Rect integral(const plat::Rect& rect)
{
    const double x = std::floor(rect.x());
    const double y = std::floor(rect.y());
    return { x, y, std::ceil(rect.maxX()) - x, std::ceil(rect.maxY()) - y };
}

// A missing file yields an empty image rather than failing.
plat::Image bundleImage(const char* path)
{
    return plat::Image::fromFile(WkGlobal::fullBundlePath(path)).value_or(plat::Image {});
}

// Minutes snapped to the nearest 5, as the grid shows them.
int roundedMinute(int minute)
{
    // Halves round away from zero. A minute of 37 gives 7.4 and so 35, while 58 gives 11.6 and so
    // 60, a full hour of offset.
    return static_cast<int>(std::round(static_cast<float>(minute) / 5.0f) * 5.0f);
}

float roundFloat(double value)
{
    return std::round(static_cast<float>(value));
}

double minuteOffset(int minute)
{
    // Converts minutes to points at 50 per hour: 30 gives 25, and 35 gives 29.17, rounded to 29.
    return roundFloat(static_cast<float>(minute) / 60.0f * 50.0f);
}

}

// ---- Hour grid

const std::vector<std::string>& WkTimelineView::times()
{
    if (!m_times) {
        if (m_is24hClock) {
            m_times.emplace();
            // Builds 25 labels, with hour 24 written as 00:00 again to close the grid at the next
            // midnight.
            for (int hour = 0; hour <= 24; ++hour) {
                char text[8];
                std::snprintf(text, sizeof text, "%02d:00", hour % 24);
                m_times->push_back(text);
            }
        } else {
            // Index 12 is "Noon" and index 24 the closing midnight, matching periods() entry for
            // entry.
            m_times = std::vector<std::string> { "12", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "Noon",
                "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12" };
        }
    }
    return *m_times;
}

const std::vector<std::string>& WkTimelineView::periods()
{
    if (!m_periods) {
        m_periods.emplace();
        if (!m_is24hClock) {
            // Twelve AM labels, an empty one for Noon, eleven PM labels, then AM for the closing
            // midnight: 25 in all.
            m_periods->assign(12, "AM");
            m_periods->push_back("");
            m_periods->insert(m_periods->end(), 11, "PM");
            m_periods->push_back("AM");
        }
    }
    return *m_periods;
}

void WkTimelineView::drawRect(plat::GraphicsContext& context, const plat::Rect&)
{
    const auto& labels = times();
    // Both lists are cached. If periods was built on the 24-hour clock (empty) and the clock is
    // then switched, the sizes differ and nothing is drawn, rather than indexing past the periods.
    if (!m_is24hClock && labels.size() != periods().size())
        return;
    const plat::Font hourFont = plat::Font::boldSystemFont(14);
    const plat::Font periodFont = plat::Font::systemFont(14);
    const double width = bounds().width();

    for (std::size_t i = 0; i < labels.size(); ++i) {
        // Each row sits 50 points lower, starting 5 points down. Its line runs 9 points below the
        // label top, through the middle of the 18-point label.
        const double y = kHourHeight * static_cast<double>(i) + 5;
        // 24-hour labels and Noon take the full 46 points. Other 12-hour numbers take 20, so the
        // AM or PM label can follow them at x 23.
        const double labelWidth = (m_is24hClock || labels[i] == "Noon") ? 46 : 20;
        context.setFillColor(m_hourColor.value_or(plat::Color::blackColor()));
        plat::drawInRect(context, labels[i], integral({ 3, y, labelWidth, 18 }), hourFont,
            plat::LineBreakMode::WordWrap, plat::TextAlignment::Right);
        // Noon carries no period label.
        if (!m_is24hClock && i != 12) {
            context.setFillColor(m_hourColor.value_or(plat::Color::grayColor()));
            plat::drawInRect(context, m_periods->at(i), { 23, y, 26, 18 }, periodFont, plat::LineBreakMode::WordWrap,
                plat::TextAlignment::Right);
        }

        context.saveGState();
        context.setStrokeColor(plat::Color::lightGrayColor());
        context.setLineWidth(0.5);
        context.translateCTM(-0.5, -0.5);
        context.beginPath();
        context.moveToPoint({ 59, y + 9 });
        context.addLineToPoint({ width, y + 9 });
        context.strokePath();
        // The half-hour dashes (2 on, 1 off) lie 25 points below the hour line. The last label,
        // the closing midnight, has none below it.
        if (i + 1 != labels.size()) {
            const double dashes[] = { 2, 1 };
            cairo_set_dash(context.cairo(), dashes, 2, 0);
            context.beginPath();
            context.moveToPoint({ 59, y + 9 + 25 });
            context.addLineToPoint({ width, y + 9 + 25 });
            context.strokePath();
            // The dash pattern is cleared so the next hour's line is stroked solid.
            cairo_set_dash(context.cairo(), nullptr, 0, 0);
        }
        context.restoreGState();
    }
}

// ---- Day view

std::shared_ptr<WkCalendarDayTimelineView> WkCalendarDayTimelineView::create(const plat::Rect& frame)
{
    auto view = std::make_shared<WkCalendarDayTimelineView>(frame);
    // The grid's tap delegate needs shared_from_this, which only works once a shared_ptr owns the
    // view. The wiring therefore happens here, after construction, and a view built by the
    // constructor alone gets no grid taps.
    view->timelineView()->setDelegate(view->asTapDelegate());
    return view;
}

WkCalendarDayTimelineView::WkCalendarDayTimelineView(const plat::Rect& frame)
    : View(frame)
{
    // The order of addSubview sets stacking: the bar image at the back, then the title and arrows,
    // with the scroll view added last. The shadow image is not added.
    addSubview(topBackground());
    addSubview(monthYear());
    addSubview(leftArrow());
    addSubview(rightArrow());
    addSubview(scrollView());
    scrollView()->addSubview(timelineView());
}

WkCalendarDayTimelineView::~WkCalendarDayTimelineView() = default;

std::weak_ptr<TapDetectingViewDelegate> WkCalendarDayTimelineView::asTapDelegate()
{
    auto self = shared_from_this();
    // Uses the aliasing constructor. The handle shares the view's ownership but points at its
    // delegate base, so the weak copies held by the grid and boxes expire with the view.
    return std::shared_ptr<TapDetectingViewDelegate>(self, static_cast<TapDetectingViewDelegate*>(this));
}

const std::shared_ptr<plat::ScrollView>& WkCalendarDayTimelineView::scrollView()
{
    if (!m_scrollView) {
        const plat::Rect box = bounds();
        // Sized from the bounds on the first call, which the constructor makes. It starts below
        // the 45-point bar and scrolls the 1270-point grid.
        m_scrollView = std::make_shared<plat::ScrollView>(
            plat::Rect { 0, kTitleBarHeight, box.width(), box.height() - kTitleBarHeight });
        m_scrollView->setContentSize({ box.width(), WkTimelineView::kHeight });
        m_scrollView->setScrollEnabled(true);
        m_scrollView->setBackgroundColor(plat::Color::whiteColor());
        m_scrollView->setAlwaysBounceVertical(true);
    }
    return m_scrollView;
}

const std::shared_ptr<WkTimelineView>& WkCalendarDayTimelineView::timelineView()
{
    if (!m_timelineView) {
        const plat::Rect box = bounds();
        m_timelineView = std::make_shared<WkTimelineView>(
            plat::Rect { box.x(), box.y(), box.width(), WkTimelineView::kHeight });
        m_timelineView->setBackgroundColor(plat::Color::whiteColor());
    }
    return m_timelineView;
}

const std::shared_ptr<plat::ImageView>& WkCalendarDayTimelineView::topBackground()
{
    if (!m_topBackground)
        m_topBackground = std::make_shared<plat::ImageView>(bundleImage("Widgetry.bundle/Images/calendar/Month Grid Top Bar.png"));
    return m_topBackground;
}

const std::shared_ptr<plat::ImageView>& WkCalendarDayTimelineView::shadow()
{
    if (!m_shadow)
        m_shadow = std::make_shared<plat::ImageView>(bundleImage("Widgetry.bundle/Images/calendar/Month Calendar Shadow.png"));
    return m_shadow;
}

const std::shared_ptr<plat::Label>& WkCalendarDayTimelineView::monthYear()
{
    if (!m_monthYear) {
        // The label is fixed at 320 wide, with the arrows at x 0 and x 275 over its ends.
        m_monthYear = std::make_shared<plat::Label>(plat::Rect { 0, 3, 320, 38 });
        m_monthYear->setTextAlignment(plat::TextAlignment::Center);
        m_monthYear->setBackgroundColor(plat::Color::clearColor());
        m_monthYear->setFont(plat::Font::boldSystemFont(19));
        m_monthYear->setTextColor(kCalendarInk);
    }
    return m_monthYear;
}

const std::shared_ptr<plat::Button>& WkCalendarDayTimelineView::leftArrow()
{
    if (!m_leftArrow) {
        m_leftArrow = std::make_shared<plat::Button>(plat::Rect { 0, 3, 48, 38 });
        m_leftArrow->setTag(0);
        m_leftArrow->setImage(WkCategory::imageNamedTK("Widgetry.bundle/Images/calendar/Month Calendar Left Arrow"),
            plat::Control::Normal);
        // The buttons call back through this view and step the shown day by one.
        m_leftArrow->addTarget(
            [this](plat::Control&, const plat::Event*) { previousDay(); }, plat::Control::TouchUpInside);
    }
    return m_leftArrow;
}

const std::shared_ptr<plat::Button>& WkCalendarDayTimelineView::rightArrow()
{
    if (!m_rightArrow) {
        m_rightArrow = std::make_shared<plat::Button>(plat::Rect { 275, 3, 48, 38 });
        m_rightArrow->setTag(1);
        m_rightArrow->setImage(WkCategory::imageNamedTK("Widgetry.bundle/Images/calendar/Month Calendar Right Arrow"),
            plat::Control::Normal);
        m_rightArrow->addTarget([this](plat::Control&, const plat::Event*) { nextDay(); }, plat::Control::TouchUpInside);
    }
    return m_rightArrow;
}

void WkCalendarDayTimelineView::setCurrentDay(std::optional<plat::Date> day)
{
    m_currentDay = day;
    reloadDay();
}

void WkCalendarDayTimelineView::setTimelineColor(std::optional<plat::Color> color)
{
    m_timelineColor = color;
    timelineView()->setBackgroundColor(color);
}

void WkCalendarDayTimelineView::setIs24hClock(bool is24h)
{
    m_is24hClock = is24h;
    timelineView()->setIs24hClock(is24h);
}

void WkCalendarDayTimelineView::nextDay()
{
    // With no day set yet, this steps from now. setCurrentDay then reloads.
    setCurrentDay(WkCategory::dateByAddingDays(m_currentDay.value_or(plat::Date::now()), 1));
}

void WkCalendarDayTimelineView::previousDay()
{
    setCurrentDay(WkCategory::dateByAddingDays(m_currentDay.value_or(plat::Date::now()), -1));
}

void WkCalendarDayTimelineView::didMoveToWindow()
{
    // Reloads when attached to a window, so the delegate's events are fetched once the view is
    // shown. Detaching does nothing.
    if (window())
        reloadDay();
}

void WkCalendarDayTimelineView::reloadDay()
{
    if (!m_currentDay)
        m_currentDay = plat::Date::now();

    // The previous day's event boxes go; the hour grid stays.
    const auto subviews = scrollView()->subviews();
    // The subviews are iterated from a copy because removeFromSuperview changes the list. Only the
    // grid, matched by className, stays.
    for (const auto& subview : subviews)
        if (subview->className() != "WkTimelineView")
            subview->removeFromSuperview();

    plat::DateFormatter formatter;
    // The format gives the weekday name, two spaces, then the day, month number and year.
    formatter.setDateFormat("EEEE  dd MM yyyy");
    monthYear()->setText(formatter.stringFromDate(*m_currentDay));

    // With no live delegate, the old boxes are already gone and m_events is neither refreshed nor
    // laid out, so the day shows an empty grid.
    if (auto owner = m_delegate.lock()) {
        m_events = owner->calendarDayTimelineViewEventsForDate(*this, *m_currentDay);
        layoutEvents();
    }
}

void WkCalendarDayTimelineView::layoutEvents()
{
    // State carried from one event to the next, in m_events order: the previous box's top and
    // bottom, the column within the current cluster, the indent level, and the boxes already in
    // the cluster.
    double prevTop = 0;
    double prevBottom = 0;
    int column = 0;
    int indentLevel = 0;
    double indent = 0;
    bool firstOfDay = true;
    std::vector<std::shared_ptr<WkCalendarDayEventView>> group;
    const auto tapDelegate = asTapDelegate();

    for (const auto& event : m_events) {
        // Skips null entries, events without a start and those starting on another day, so an
        // event begun the day before is not shown.
        if (!event || !event->startDate() || !WkCategory::isSameDay(*event->startDate(), *m_currentDay))
            continue;
        const plat::Date start = *event->startDate();
        // An event without an end ends where it starts.
        const plat::Date end = event->endDate().value_or(start);

        const WkDateInformation startInfo = WkCategory::dateInformation(start);
        const int startMinute = roundedMinute(startInfo.minute);
        // The 14 is the 5-point grid offset plus the 9 points down to the hour line. A start of
        // 9:35 gives 450 plus 14, which is 464, plus 29 for 35 minutes: a top of 493.
        const double top = roundFloat(startInfo.hour * 50.0 + 5 + 9) + minuteOffset(startMinute);

        double endY;
        int endMinute;
        if (WkCategory::isSameDay(start, end)) {
            const WkDateInformation endInfo = WkCategory::dateInformation(end);
            endY = roundFloat(endInfo.hour * 50.0 + 14);
            endMinute = roundedMinute(endInfo.minute);
        } else {
            // Runs past midnight: the box stops at 23:55.
            endY = roundFloat(1150.0 + 14);
            endMinute = 55;
        }
        // A box past midnight ends at 1164 plus 46 for 55 minutes, which is 1210. Any height under
        // 25 is raised to kMinimumEventHeight when the frame is set.
        const double bottom = endY + minuteOffset(endMinute);
        const double height = bottom - top;

        if (firstOfDay) {
            firstOfDay = false;
        } else if (top - prevTop <= 25) {
            ++column;
        } else {
            group.clear();
            column = 0;
            // Otherwise a new cluster begins at column 0. If it starts before the previous box
            // ended, it is indented 3 points per level; if not, the indent resets.
            if (top < prevBottom) {
                ++indentLevel;
                indent = 3.0 * indentLevel;
            } else {
                indentLevel = 0;
                indent = 0;
            }
        }

        // The columns share the width left after 71 points. On a 320-wide view, one box gets 249
        // and two get 124.5 each, the second at x 61 plus 124.5 plus the indent.
        const double columnWidth = (bounds().width() - kFreeWidth) / (column + 1);
        event->setFrame(integral({ indent + kEventLeft + column * columnWidth, top, columnWidth,
            std::max(height, kMinimumEventHeight) }));
        event->setDelegate(tapDelegate);
        event->setNeedsDisplay();
        scrollView()->addSubview(event);

        // Earlier boxes of the cluster are narrowed to the new column width and moved to their
        // column. They keep their top and height and take the current indent.
        for (std::size_t j = group.size(); j-- > 0;) {
            const plat::Rect frame = group[j]->frame();
            group[j]->setFrame(integral({ indent + kEventLeft + static_cast<double>(j) * columnWidth, frame.y(),
                columnWidth, frame.height() }));
        }
        group.push_back(event);
        // Only the latest box's bottom is kept, so the next overlap test compares with it alone,
        // not with the cluster's lowest box.
        prevTop = top;
        prevBottom = bottom;
    }
}

std::optional<plat::Date> WkCalendarDayTimelineView::getTimeFromOffset(double y) const
{
    // Inverts the grid spacing. A y of 390 gives 7.7 hours and so 7:30, while 380 gives exactly
    // 7.5, which is not above half, and so 7:00.
    const double hours = (y - 5) / WkTimelineView::kHourHeight;
    int wholeHours = static_cast<int>(hours);
    int minutes = hours - wholeHours > 0.5 ? 30 : 0;
    // Taps above midnight or below the last half hour stay on the day.
    if (hours < 0) {
        wholeHours = 0;
        minutes = 0;
    } else if (wholeHours > 23) {
        wholeHours = 23;
        minutes = 30;
    }
    plat::DateFormatter formatter;
    formatter.setDateFormat("HH:mm");
    char text[16];
    // The time is formatted to text and parsed back, then joined to the shown day's date, or to
    // today's if none is set. A failed parse yields nothing.
    std::snprintf(text, sizeof text, "%02i:%02i", wholeHours, minutes);
    const auto time = formatter.dateFromString(text);
    if (!time)
        return std::nullopt;
    return WkCategory::dateWithDatePartAndTimePart(m_currentDay.value_or(plat::Date::now()), *time);
}

void WkCalendarDayTimelineView::tapDetectingViewGotSingleTapAtPoint(TapDetectingView& view, plat::Point)
{
    // Single taps on the grid itself are ignored. Taps on event boxes reach the delegate.
    if (&view == m_timelineView.get())
        return;
    if (auto owner = m_delegate.lock())
        if (auto* eventView = dynamic_cast<WkCalendarDayEventView*>(&view))
            owner->calendarDayTimelineViewEventViewWasSelected(*this, *eventView);
}

void WkCalendarDayTimelineView::tapDetectingViewGotDoubleTapAtPoint(TapDetectingView& view, plat::Point point)
{
    // A double tap on an event box is converted into the scroll view's coordinates, where the
    // boxes are laid out on the grid's scale. Points from the grid are used as they come.
    if (&view != m_timelineView.get())
        point = view.convertPointToView(point, scrollView().get());
    if (auto owner = m_delegate.lock())
        if (auto date = getTimeFromOffset(point.y))
            owner->calendarDayTimelineViewEventDateWasSelected(*this, *date);
}
