/*
 * Wires a grid view to the controller that shows it. loadView builds an empty grid view, and
 * awakeFromNib uses the grid view that came with the interface; both then make the controller the
 * grid's delegate and data source. viewDidLoad reloads the grid. viewWillAppear can clear the
 * selection, and the two rotation callbacks pass on to the grid.
 */
#include "src/library/grid/GvGridViewController.hpp"

#include "platform/core/Exception.hpp"
#include "src/library/grid/GvGridView.hpp"

void GvGridViewController::loadView()
{
    setView(std::make_shared<GvGridView>(plat::Rect {}));
    sharedGridViewDefaultSetup();
}

void GvGridViewController::awakeFromNib()
{
    sharedGridViewDefaultSetup();
}

void GvGridViewController::sharedGridViewDefaultSetup()
{
    // A view that is not a grid view leaves the controller unwired and changes nothing.
    auto grid = std::dynamic_pointer_cast<GvGridView>(view());
    if (!grid)
        return;
    grid->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
    grid->setAutoresizesSubviews(true);
    // The controller can hand itself to the grid only if a shared_ptr owns it. Otherwise lock()
    // gives null, and the grid keeps its autoresizing setup but gets no delegate or data source.
    auto self = std::dynamic_pointer_cast<GvGridViewController>(weak_from_this().lock());
    if (!self)
        return;
    grid->setDelegate(self);
    grid->setDataSource(self);
}

void GvGridViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    // With the default data source this loads zero items.
    if (auto grid = gridView())
        grid->reloadData();
    m_popoverShowing = false;
}

void GvGridViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    auto grid = gridView();
    // kNotFound from indexOfSelectedItem means nothing is selected, so the walk is skipped.
    if (!m_clearsSelectionOnViewWillAppear || !grid || grid->indexOfSelectedItem() == plat::kNotFound)
        return;
    // Each selected item is deselected without animation.
    grid->indicesOfSelectedItems().forEach([&](std::uint32_t index) { grid->deselectItemAtIndex(index, false); });
}

void GvGridViewController::willRotateToInterfaceOrientation(plat::InterfaceOrientation orientation, double duration)
{
    ViewController::willRotateToInterfaceOrientation(orientation, duration);
    if (auto grid = gridView())
        grid->viewWillRotateToInterfaceOrientation(orientation);
}

void GvGridViewController::didRotateFromInterfaceOrientation(plat::InterfaceOrientation orientation)
{
    ViewController::didRotateFromInterfaceOrientation(orientation);
    if (auto grid = gridView())
        grid->viewDidRotate();
}

std::shared_ptr<GvGridView> GvGridViewController::gridView()
{
    return std::dynamic_pointer_cast<GvGridView>(view());
}

void GvGridViewController::setGridView(std::shared_ptr<plat::View> view)
{
    // A null view passes, and the controller is left with no grid. Any other view must be a grid
    // view; if it is not, the exception names its class and the current view stays.
    if (view && !std::dynamic_pointer_cast<GvGridView>(view))
        throw plat::Exception(plat::Exception::kInvalidArgument,
            "-setGridView: called with non-GvGridView argument '" + view->className() + "'");
    setView(std::move(view));
}
