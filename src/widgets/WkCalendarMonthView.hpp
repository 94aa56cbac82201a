#pragma once

#include "platform/core/Date.hpp"
#include "platform/ui/View.hpp"
#include "src/widgets/WkCalendarMonthTiles.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace plat {
class Button;
class ImageView;
class Label;
class ScrollView;
}

class WkCalendarMonthView;

// Every method is optional.
class WkCalendarMonthViewDelegate {
public:
    virtual ~WkCalendarMonthViewDelegate() = default;
    virtual void calendarMonthViewDidSelectDate(WkCalendarMonthView&, plat::Date) { }
    // False stops the change.
    virtual bool calendarMonthViewMonthShouldChange(WkCalendarMonthView&, plat::Date, bool animated) { return true; }
    virtual void calendarMonthViewMonthWillChange(WkCalendarMonthView&, plat::Date, bool animated) { }
    virtual void calendarMonthViewMonthDidChange(WkCalendarMonthView&, plat::Date, bool animated) { }
};

class WkCalendarMonthViewDataSource {
public:
    virtual ~WkCalendarMonthViewDataSource() = default;
    // One flag per day from `from` to `to` inclusive (the grid's cells), or
    // nothing for no marks.
    virtual std::vector<bool> calendarMonthViewMarksFromDate(WkCalendarMonthView&, plat::Date from, plat::Date to) = 0;
};

// A 320-point-wide month calendar: the month and year between two arrows,
// the weekday names, and one month grid in a clipping box. A month change
// fades the new grid in over 0.1 s and slides it into place over 0.4 s
// while the view's height follows the new number of rows; touches are
// ignored meanwhile.
class WkCalendarMonthView : public plat::View {
public:
    static constexpr double kFadeDuration = 0.1;
    static constexpr double kSlideDuration = 0.4;

    // Views live in shared_ptrs; create() wires the grid's action.
    static std::shared_ptr<WkCalendarMonthView> create(bool sundayAsFirst = true);
    explicit WkCalendarMonthView(bool sundayAsFirst);

    std::string className() const override { return "WkCalendarMonthView"; }

    // Neither is owned.
    std::shared_ptr<WkCalendarMonthViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<WkCalendarMonthViewDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<WkCalendarMonthViewDataSource> dataSource() const { return m_dataSource.lock(); }
    void setDataSource(std::weak_ptr<WkCalendarMonthViewDataSource> source) { m_dataSource = std::move(source); }

    std::optional<plat::Date> dateSelected() const;
    plat::Date monthDate() const;
    void selectDate(plat::Date date);
    // Asks the data source again for the shown month.
    void reload();

    // Button actions: tag 1 is the next month, anything else the previous.
    void changeMonth(const plat::Button& button);
    plat::Date dateForMonthChange(const plat::Button& button) const;

    const std::shared_ptr<WkCalendarMonthTiles>& currentTile() const { return m_currentTile; }
    // The grid sliding out, during a change.
    const std::shared_ptr<WkCalendarMonthTiles>& oldTile() const { return m_oldTile; }
    const std::shared_ptr<plat::ImageView>& topBackground();
    const std::shared_ptr<plat::Label>& monthYear();
    const std::shared_ptr<plat::Button>& leftArrow();
    const std::shared_ptr<plat::Button>& rightArrow();
    const std::shared_ptr<plat::ScrollView>& tileBox();
    const std::shared_ptr<plat::ImageView>& shadow();
    const std::vector<std::shared_ptr<plat::Label>>& weekdayLabels() const { return m_weekdayLabels; }

private:
    std::shared_ptr<WkCalendarMonthTiles> makeTile(plat::Date month);
    void changeMonthAnimation(bool next);
    void animationEnded();
    void tile(const std::vector<int>& selection);
    void setTitle(plat::Date date);
    void placeShadow();
    bool monthShouldChange(plat::Date date);

    std::shared_ptr<WkCalendarMonthTiles> m_currentTile;
    std::shared_ptr<WkCalendarMonthTiles> m_oldTile;
    std::shared_ptr<plat::Button> m_leftArrow;
    std::shared_ptr<plat::Button> m_rightArrow;
    std::shared_ptr<plat::ImageView> m_topBackground;
    std::shared_ptr<plat::ImageView> m_shadow;
    std::shared_ptr<plat::Label> m_monthYear;
    std::shared_ptr<plat::ScrollView> m_tileBox;
    std::vector<std::shared_ptr<plat::Label>> m_weekdayLabels;
    bool m_sunday { true };
    std::weak_ptr<WkCalendarMonthViewDelegate> m_delegate;
    std::weak_ptr<WkCalendarMonthViewDataSource> m_dataSource;
};
