/*
 * Declares a screen whose root view is a grid view and which answers that grid as both its
 * delegate and its data source. The defaults answer zero items and no cells, so a subclass
 * overrides the data-source methods. The two flags are the only state besides the view: one for
 * clearing the selection on each appearance, one for an open popover.
 */
#pragma once

#include "platform/ui/ViewController.hpp"
#include "src/library/grid/GvGridViewDataSource.hpp"
#include "src/library/grid/GvGridViewDelegate.hpp"

#include <memory>

class GvGridView;

// A screen whose view is a grid view and which is that grid's delegate and
// data source; subclasses supply the items.
class GvGridViewController : public plat::ViewController, public GvGridViewDelegate, public GvGridViewDataSource {
public:
    GvGridViewController() = default;
    std::string className() const override { return "GvGridViewController"; }

    void loadView() override;
    virtual void awakeFromNib();
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // Every orientation is allowed, and the grid hears of each rotation through the two callbacks
    // below.
    bool shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation) override { return true; }
    void willRotateToInterfaceOrientation(plat::InterfaceOrientation orientation, double duration) override;
    void didRotateFromInterfaceOrientation(plat::InterfaceOrientation orientation) override;

    std::shared_ptr<GvGridView> gridView();
    // Raises NSInvalidArgumentException for a view that is not a grid view.
    void setGridView(std::shared_ptr<plat::View> view);

    bool clearsSelectionOnViewWillAppear() const { return m_clearsSelectionOnViewWillAppear; }
    void setClearsSelectionOnViewWillAppear(bool clears) { m_clearsSelectionOnViewWillAppear = clears; }
    bool isPopoverShowing() const { return m_popoverShowing; }
    // The flag is also cleared in viewDidLoad.
    void popoverControllerDidDismissPopover() { m_popoverShowing = false; }

    // With these defaults the grid shows nothing until a subclass overrides them.
    std::uint32_t numberOfItemsInGridView(GvGridView&) override { return 0; }
    std::shared_ptr<GvGridViewCell> cellForItemAtIndex(GvGridView&, std::uint32_t) override { return nullptr; }

private:
    void sharedGridViewDefaultSetup();

    // False by default, so a selection stays when the screen reappears.
    bool m_clearsSelectionOnViewWillAppear { false };
    bool m_popoverShowing { false };
};
