#pragma once

#include "platform/core/Date.hpp"
#include "platform/ui/Touch.hpp"
#include "platform/ui/View.hpp"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace plat {
class ImageView;
class Label;
}

// One month as a grid of seven columns of 46 × 44 day tiles: greyed days of
// the neighbouring months fill the first and last rows, today's tile is
// highlighted and marked days carry a dot. A finger moves a selection tile
// over the grid and the action is told which day was picked.
class WkCalendarMonthTiles : public plat::View {
public:
    static constexpr double kTileWidth = 46;
    static constexpr double kTileHeight = 44;
    // [day] for a day of this month; [day, portion] when a day of the
    // previous (0) or next (2) month is released.
    using Action = std::function<void(const std::vector<int>& selection)>;

    // The first and the last date a grid of the date's month shows.
    static std::pair<plat::Date, plat::Date> rangeOfDatesInMonthGrid(plat::Date date, bool startOnSunday);

    // `month` is a first-of-month date in GMT; `marks` holds one flag per
    // cell from the first, or nothing.
    WkCalendarMonthTiles(plat::Date month, std::vector<bool> marks, bool startOnSunday);

    std::string className() const override { return "WkCalendarMonthTiles"; }

    // The action should not keep its screen alive.
    void setAction(Action action) { m_action = std::move(action); }

    plat::Rect rectForCellAtIndex(int index) const;
    void selectDay(int day);
    // Midnight GMT of the selected day of this month; nothing when no day
    // of this month is selected.
    std::optional<plat::Date> dateSelected() const;
    // `lifted` is true when the finger leaves the screen.
    void reactToTouch(plat::Point point, bool lifted);

    void drawRect(plat::GraphicsContext& context, const plat::Rect& rect) override;
    void touchesBegan(const plat::TouchSet& touches, const plat::Event* event) override;
    void touchesMoved(const plat::TouchSet& touches, const plat::Event* event) override;
    void touchesEnded(const plat::TouchSet& touches, const plat::Event* event) override;

    const std::shared_ptr<plat::Label>& currentDay();
    const std::shared_ptr<plat::Label>& dot();
    const std::shared_ptr<plat::ImageView>& selectedImageView();

    plat::Date monthDate() const { return m_monthDate; }
    void setMonthDate(plat::Date date) { m_monthDate = date; }

    int firstOfPrev() const { return m_firstOfPrev; }
    int lastOfPrev() const { return m_lastOfPrev; }
    int today() const { return m_today; }
    int selectedDay() const { return m_selectedDay; }
    int selectedPortion() const { return m_selectedPortion; }
    int firstWeekday() const { return m_firstWeekday; }
    int daysInMonth() const { return m_daysInMonth; }
    int leadingTiles() const;
    int rows() const;

private:
    bool markAt(int cell) const;
    void showSelection(int day, int cell, plat::Point origin);
    void useSelectionImage(const char* path, double shadowY, bool special);

    Action m_action;
    int m_firstOfPrev { -1 };
    int m_lastOfPrev { 0 };
    std::vector<bool> m_marks;
    int m_today { -5 };
    bool m_markWasOnToday { false };
    int m_selectedDay { 0 };
    int m_selectedPortion { 0 };
    int m_firstWeekday { 1 };
    int m_daysInMonth { 0 };
    std::shared_ptr<plat::Label> m_dot;
    std::shared_ptr<plat::Label> m_currentDay;
    std::shared_ptr<plat::ImageView> m_selectedImageView;
    bool m_startOnSunday { true };
    plat::Date m_monthDate;
};
