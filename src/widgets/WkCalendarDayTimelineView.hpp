#pragma once

#include "platform/core/Date.hpp"
#include "src/widgets/TapDetectingView.hpp"
#include "src/widgets/WkCalendarDayEventView.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plat {
class Button;
class ImageView;
class Label;
class ScrollView;
}

// The hour grid of the day timeline: 25 hour labels 50 points apart with a
// solid line at each hour and a dashed one at each half hour.
class WkTimelineView : public TapDetectingView {
public:
    static constexpr double kHourHeight = 50;
    static constexpr double kHeight = 1270;

    using TapDetectingView::TapDetectingView;
    std::string className() const override { return "WkTimelineView"; }

    // Built on first use and kept: set the clock before the first drawing.
    const std::vector<std::string>& times();
    // Empty on the 24-hour clock.
    const std::vector<std::string>& periods();

    bool is24hClock() const { return m_is24hClock; }
    void setIs24hClock(bool is24h) { m_is24hClock = is24h; }
    const std::optional<plat::Color>& hourColor() const { return m_hourColor; }
    void setHourColor(std::optional<plat::Color> color) { m_hourColor = color; }

    void drawRect(plat::GraphicsContext& context, const plat::Rect& rect) override;

private:
    std::optional<std::vector<std::string>> m_times;
    std::optional<std::vector<std::string>> m_periods;
    bool m_is24hClock { false };
    std::optional<plat::Color> m_hourColor;
};

class WkCalendarDayTimelineView;

class WkCalendarDayTimelineViewDelegate {
public:
    virtual ~WkCalendarDayTimelineViewDelegate() = default;
    virtual std::vector<std::shared_ptr<WkCalendarDayEventView>> calendarDayTimelineViewEventsForDate(
        WkCalendarDayTimelineView& view, plat::Date date)
        = 0;
    virtual void calendarDayTimelineViewEventViewWasSelected(WkCalendarDayTimelineView&, WkCalendarDayEventView&) { }
    virtual void calendarDayTimelineViewEventDateWasSelected(WkCalendarDayTimelineView&, plat::Date) { }
};

// A one-day agenda: a title bar with the day between two arrows over a
// scrolling hour grid on which the delegate's events for the day sit at
// their times, side by side where they start close together.
class WkCalendarDayTimelineView : public plat::View, public TapDetectingViewDelegate {
public:
    static constexpr double kTitleBarHeight = 45;
    static constexpr double kEventLeft = 61;
    static constexpr double kFreeWidth = 71;
    static constexpr double kMinimumEventHeight = 25;

    // Views live in shared_ptrs; create() wires the hour grid's delegate.
    static std::shared_ptr<WkCalendarDayTimelineView> create(const plat::Rect& frame);
    explicit WkCalendarDayTimelineView(const plat::Rect& frame);
    ~WkCalendarDayTimelineView() override;

    std::string className() const override { return "WkCalendarDayTimelineView"; }

    const std::shared_ptr<plat::ScrollView>& scrollView();
    const std::shared_ptr<WkTimelineView>& timelineView();
    const std::shared_ptr<plat::Label>& monthYear();
    const std::shared_ptr<plat::Button>& leftArrow();
    const std::shared_ptr<plat::Button>& rightArrow();
    const std::shared_ptr<plat::ImageView>& topBackground();
    // Not added by the view itself.
    const std::shared_ptr<plat::ImageView>& shadow();

    // Not owned: the owner keeps its screen alive.
    std::shared_ptr<WkCalendarDayTimelineViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<WkCalendarDayTimelineViewDelegate> delegate) { m_delegate = std::move(delegate); }

    const std::vector<std::shared_ptr<WkCalendarDayEventView>>& events() const { return m_events; }
    void setEvents(std::vector<std::shared_ptr<WkCalendarDayEventView>> events) { m_events = std::move(events); }
    const std::optional<plat::Date>& currentDay() const { return m_currentDay; }
    // Every change reloads the day.
    void setCurrentDay(std::optional<plat::Date> day);

    const std::optional<plat::Color>& timelineColor() const { return m_timelineColor; }
    void setTimelineColor(std::optional<plat::Color> color);
    const std::optional<plat::Color>& hourColor() const { return m_hourColor; }
    void setHourColor(std::optional<plat::Color> color) { m_hourColor = std::move(color); }
    bool is24hClock() const { return m_is24hClock; }
    void setIs24hClock(bool is24h);

    void nextDay();
    void previousDay();
    void reloadDay();
    // The shown day at the hour or half hour drawn at that height of the
    // grid, held within 0:00 and 23:30.
    std::optional<plat::Date> getTimeFromOffset(double y) const;

    void didMoveToWindow() override;

    void tapDetectingViewGotSingleTapAtPoint(TapDetectingView& view, plat::Point point) override;
    void tapDetectingViewGotDoubleTapAtPoint(TapDetectingView& view, plat::Point point) override;

private:
    void layoutEvents();
    std::weak_ptr<TapDetectingViewDelegate> asTapDelegate();

    std::shared_ptr<plat::ScrollView> m_scrollView;
    std::shared_ptr<WkTimelineView> m_timelineView;
    std::vector<std::shared_ptr<WkCalendarDayEventView>> m_events;
    std::optional<plat::Date> m_currentDay;
    std::weak_ptr<WkCalendarDayTimelineViewDelegate> m_delegate;
    std::optional<plat::Color> m_timelineColor;
    std::optional<plat::Color> m_hourColor;
    bool m_is24hClock { false };
    std::shared_ptr<plat::Button> m_leftArrow;
    std::shared_ptr<plat::Button> m_rightArrow;
    std::shared_ptr<plat::ImageView> m_topBackground;
    std::shared_ptr<plat::ImageView> m_shadow;
    std::shared_ptr<plat::Label> m_monthYear;
};
