#pragma once

#include "platform/ui/TableView.hpp"
#include "platform/ui/TableViewDataSource.hpp"
#include "platform/ui/TableViewDelegate.hpp"
#include "platform/ui/ViewController.hpp"
#include "src/widgets/WkCalendarDayTimelineView.hpp"
#include "src/widgets/WkCalendarMonthView.hpp"

// Ready-made screens around the kit's calendars, meant to be subclassed.

// A month calendar whose delegate and data source is the screen; no marks
// until a subclass answers them.
class WkCalendarMonthViewController : public plat::ViewController,
                                      public WkCalendarMonthViewDelegate,
                                      public WkCalendarMonthViewDataSource {
public:
    explicit WkCalendarMonthViewController(bool sundayFirst = true);
    ~WkCalendarMonthViewController() override;

    std::string className() const override { return "WkCalendarMonthViewController"; }

    bool shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation) override { return false; }
    void loadView() override;
    void viewDidUnload() override;

    std::vector<bool> calendarMonthViewMarksFromDate(WkCalendarMonthView&, plat::Date, plat::Date) override { return {}; }

    const std::shared_ptr<WkCalendarMonthView>& monthView() const { return m_monthView; }
    void setMonthView(std::shared_ptr<WkCalendarMonthView> view) { m_monthView = std::move(view); }

protected:
    // This screen as one of its own roles, without owning it; empty when
    // the screen is not held by a shared_ptr.
    template<typename Role>
    std::weak_ptr<Role> selfAs()
    {
        if (auto self = weak_from_this().lock())
            return std::shared_ptr<Role>(self, dynamic_cast<Role*>(this));
        return {};
    }

private:
    std::shared_ptr<WkCalendarMonthView> m_monthView;
    bool m_sundayFirst;
};

// The month calendar over a table that follows the calendar's height.
class WkCalendarMonthTableViewController : public WkCalendarMonthViewController,
                                           public plat::TableViewDelegate,
                                           public plat::TableViewDataSource {
public:
    using WkCalendarMonthViewController::WkCalendarMonthViewController;

    std::string className() const override { return "WkCalendarMonthTableViewController"; }

    void loadView() override;
    void viewDidUnload() override;

    int numberOfSectionsInTableView(plat::TableView&) override { return 0; }
    int numberOfRowsInSection(plat::TableView&, int) override { return 0; }
    std::shared_ptr<plat::TableViewCell> cellForRowAtIndexPath(plat::TableView& tableView, const plat::IndexPath&) override;

    void calendarMonthViewDidSelectDate(WkCalendarMonthView&, plat::Date) override { }
    void calendarMonthViewMonthDidChange(WkCalendarMonthView&, plat::Date, bool animated) override;
    // Moves the table under the calendar, with the calendar's slide when
    // animated.
    void updateTableOffset(bool animated);

    const std::shared_ptr<plat::TableView>& tableView() const { return m_tableView; }
    void setTableView(std::shared_ptr<plat::TableView> view) { m_tableView = std::move(view); }

private:
    std::shared_ptr<plat::TableView> m_tableView;
};

// A day timeline whose delegate is the screen, with two placeholder events
// until a subclass supplies its own.
class WkCalendarDayViewController : public plat::ViewController, public WkCalendarDayTimelineViewDelegate {
public:
    std::string className() const override { return "WkCalendarDayViewController"; }

    void viewDidLoad() override;
    void viewDidUnload() override;

    std::vector<std::shared_ptr<WkCalendarDayEventView>> calendarDayTimelineViewEventsForDate(
        WkCalendarDayTimelineView&, plat::Date date) override;
    void calendarDayTimelineViewEventViewWasSelected(WkCalendarDayTimelineView&, WkCalendarDayEventView&) override;

    // Made on first use with the screen's bounds.
    const std::shared_ptr<WkCalendarDayTimelineView>& calendarDayTimelineView();
    void setCalendarDayTimelineView(std::shared_ptr<WkCalendarDayTimelineView> view)
    {
        m_calendarDayTimelineView = std::move(view);
    }

private:
    std::shared_ptr<WkCalendarDayTimelineView> m_calendarDayTimelineView;
};
