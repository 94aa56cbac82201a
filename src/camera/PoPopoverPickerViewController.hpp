#pragma once

#include "platform/ui/TableViewController.hpp"

#include <string>

// What the four picker popovers share: one section of 44-point rows in
// white 15-point "Helvetica Neue" on a clear table, no mark on the current
// value; a choice only writes a settings key (unsynchronised), and the
// camera screen, which observes the key, does the rest.
class PoPopoverPickerViewController : public plat::TableViewController {
public:
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr double kRowHeight = 44.0;

    void viewDidLoad() override;
    int numberOfSectionsInTableView(plat::TableView&) override { return 1; }
    int numberOfRowsInSection(plat::TableView&, int section) override;
    std::shared_ptr<plat::TableViewCell> cellForRowAtIndexPath(plat::TableView& tableView, const plat::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(plat::TableView&, const plat::IndexPath& indexPath) override;

protected:
    PoPopoverPickerViewController(plat::TableView::Style style, plat::Size contentSize, bool scrolls);

    virtual int rowCount() const = 0;
    virtual std::string rowLabel(int row) const = 0;
    virtual void chooseRow(int row) = 0;

private:
    bool m_scrolls;
};
