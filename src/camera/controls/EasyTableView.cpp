/*
 * Builds a scrolling list on one inner table view that the strip creates, finds again by tag, and
 * serves as both delegate and data source. Each cell's content view holds a tagged container,
 * turned a quarter turn back when horizontal, and that container holds the owner's tagged cell
 * view. Walking those tags, the strip can find the owner's view in any cell. The table's callbacks
 * become EasyTableViewDelegate calls, with fixed fallbacks when the owner gives no answer, and
 * offsets are swapped between the table's axes and the strip's. The selection is kept in
 * m_selectedIndexPath rather than in the table.
 */
#include "src/camera/controls/EasyTableView.hpp"

#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/TableViewCell.hpp"

#include <cmath>

using plat::IndexPath;
using plat::Point;
using plat::Rect;
using plat::View;

std::shared_ptr<EasyTableView> EasyTableView::createWithNumberOfColumns(const Rect& frame, unsigned count, float width)
{
    // Built with make_shared and configured afterwards, because createTableWithOrientation calls
    // shared_from_this, which cannot work inside the constructor.
    auto strip = std::make_shared<EasyTableView>(frame, count, width);
    strip->createTableWithOrientation(Orientation::Horizontal);
    return strip;
}

std::shared_ptr<EasyTableView> EasyTableView::createWithNumberOfRows(const Rect& frame, unsigned count, float height)
{
    auto list = std::make_shared<EasyTableView>(frame, count, height);
    list->createTableWithOrientation(Orientation::Vertical);
    return list;
}

// The orientation stays Vertical until createTableWithOrientation runs; both forms store the cell
// extent in the same field.
EasyTableView::EasyTableView(const Rect& frame, unsigned count, float cellWidthOrHeight)
    : View(frame)
    , m_cellWidthOrHeight(cellWidthOrHeight)
    , m_numItems(count)
{
}

EasyTableView::~EasyTableView() = default;

void EasyTableView::createTableWithOrientation(Orientation orientation)
{
    m_orientation = orientation;
    const double width = bounds().width();
    const double height = bounds().height();
    Rect tableFrame { 0, 0, width, height };
    if (orientation == Orientation::Horizontal) {
        // The strip's size with its sides exchanged, centred on the strip.
        tableFrame = { std::trunc((width - height) * 0.5), std::trunc((height - width) * 0.5), height, width };
    }
    auto table = std::make_shared<plat::TableView>(tableFrame, plat::TableView::Style::Plain);
    table->setTag(kTableTag);
    auto self = std::static_pointer_cast<EasyTableView>(shared_from_this());
    // Both links are weak, so the table does not keep the strip alive.
    table->setDelegate(std::weak_ptr<plat::TableViewDelegate>(self));
    table->setDataSource(std::weak_ptr<plat::TableViewDataSource>(self));
    table->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    if (orientation == Orientation::Horizontal)
        table->setTransform(plat::AffineTransform::makeRotation(-kQuarterTurn));
    table->setShowsVerticalScrollIndicator(false);
    table->setShowsHorizontalScrollIndicator(false);
    addSubview(table);
}

std::shared_ptr<plat::TableView> EasyTableView::tableView()
{
    // Null until createTableWithOrientation has added the tagged table.
    return std::dynamic_pointer_cast<plat::TableView>(viewWithTag(kTableTag));
}

std::shared_ptr<View> EasyTableView::cellViewOf(const std::shared_ptr<plat::TableViewCell>& cell) const
{
    return cell ? cell->viewWithTag(kCellViewTag) : nullptr;
}

std::vector<std::shared_ptr<View>> EasyTableView::visibleViews()
{
    std::vector<std::shared_ptr<View>> views;
    if (auto table = tableView()) {
        for (auto& cell : table->visibleCells())
            views.push_back(cellViewOf(cell));
    }
    return views;
}

Point EasyTableView::contentOffset()
{
    auto table = tableView();
    if (!table)
        return {};
    Point offset = table->contentOffset();
    if (m_orientation == Orientation::Horizontal)
        return { offset.y, offset.x };
    return offset;
}

void EasyTableView::setContentOffset(Point offset)
{
    setContentOffset(offset, false);
}

void EasyTableView::setContentOffset(Point offset, bool animated)
{
    if (m_orientation == Orientation::Horizontal)
        offset = { offset.y, offset.x };
    if (auto table = tableView())
        table->setContentOffset(offset, animated);
}

void EasyTableView::setSelectedIndexPath(const IndexPath& indexPath)
{
    if (m_selectedIndexPath == indexPath)
        return;
    // The old path is kept so that the delegate can be given both cells, and the delegate is told
    // only after the new path is stored.
    std::optional<IndexPath> old = m_selectedIndexPath;
    m_selectedIndexPath = indexPath;
    auto table = tableView();
    std::shared_ptr<plat::TableViewCell> deselectedCell = table && old ? table->cellForRowAtIndexPath(*old) : nullptr;
    std::shared_ptr<plat::TableViewCell> selectedCell = table ? table->cellForRowAtIndexPath(indexPath) : nullptr;
    if (auto delegate = m_delegate.lock())
        delegate->selectedView(*this, cellViewOf(selectedCell), indexPath, cellViewOf(deselectedCell));
}

void EasyTableView::selectCellAtIndexPath(const IndexPath& indexPath, bool animated)
{
    setSelectedIndexPath(indexPath);
    if (auto table = tableView())
        table->setContentOffset({ 0, double(float(indexPath.row) * m_cellWidthOrHeight) }, animated);
}

std::shared_ptr<View> EasyTableView::viewAtIndexPath(const IndexPath& indexPath)
{
    auto table = tableView();
    return table ? cellViewOf(table->cellForRowAtIndexPath(indexPath)) : nullptr;
}

IndexPath EasyTableView::indexPathForView(const View* view)
{
    if (auto table = tableView()) {
        // Only rows on screen are searched, one at a time, comparing each cell's owner view by
        // address.
        for (const IndexPath& indexPath : table->indexPathsForVisibleRows()) {
            if (view && cellViewOf(table->cellForRowAtIndexPath(indexPath)).get() == view)
                return indexPath;
        }
    }
    return IndexPath::forRow(0, 0);
}

Point EasyTableView::offsetForView(const View* view)
{
    if (!view)
        return {};
    return convertPointFromView(view->frame().origin, view);
}

int EasyTableView::numberOfSectionsInTableView(plat::TableView&)
{
    auto delegate = m_delegate.lock();
    std::optional<int> sections = delegate ? delegate->numberOfSectionsInEasyTableView(*this) : std::nullopt;
    // One section when the delegate is gone or gives no count.
    return sections.value_or(1);
}

int EasyTableView::numberOfRowsInSection(plat::TableView& table, int section)
{
    auto delegate = m_delegate.lock();
    std::optional<unsigned> cells = delegate ? delegate->numberOfCellsInSection(*this, section) : std::nullopt;
    if (!cells)
        return int(m_numItems);
    // An owner that counts its own cells may have just changed them.
    table.beginUpdates();
    table.endUpdates();
    return int(*cells);
}

void EasyTableView::setCellBounds(plat::TableViewCell& cell)
{
    // The cell spans the strip's thickness and is one cell extent long: for a 320 by 80 horizontal
    // strip with extent 100, that is 80 by 100 in the turned table.
    const double across = m_orientation == Orientation::Horizontal ? bounds().height() : bounds().width();
    cell.setBounds({ 0, 0, across, double(m_cellWidthOrHeight) });
}

void EasyTableView::prepareRotatedView(View& container)
{
    auto delegate = m_delegate.lock();
    std::shared_ptr<View> view = delegate ? delegate->viewForRect(*this, container.bounds()) : nullptr;
    // A plain view of the container's size is used when the owner gives none.
    if (!view)
        view = std::make_shared<View>(container.bounds());
    view->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    // This tag is how cellViewOf and setDataForRotatedView find the owner's view again.
    view->setTag(kCellViewTag);
    container.addSubview(view);
}

void EasyTableView::setDataForRotatedView(View& container, const IndexPath& indexPath)
{
    auto view = container.viewWithTag(kCellViewTag);
    if (auto delegate = m_delegate.lock())
        delegate->setDataForView(*this, view, indexPath);
}

std::shared_ptr<plat::TableViewCell> EasyTableView::cellForRowAtIndexPath(plat::TableView& table, const IndexPath& indexPath)
{
    auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) {
        // Setup runs only for a new cell; a reused cell already holds its container and owner
        // view.
        cell = std::make_shared<plat::TableViewCell>(plat::TableViewCell::Style::Default, kCellIdentifier);
        setCellBounds(*cell);
        cell->contentView()->setFrame(cell->bounds());
        cell->setSelectionStyle(plat::TableViewCell::SelectionStyle::None);

        const Rect cellBounds = cell->bounds();
        const bool horizontal = m_orientation == Orientation::Horizontal;
        // The container takes the cell's size with its sides swapped. In the example above it is
        // 100 by 80, and once turned a quarter turn back it shows upright over the 80 by 100 cell.
        auto container = std::make_shared<View>(horizontal ? Rect { 0, 0, cellBounds.height(), cellBounds.width() } : Rect { 0, 0, cellBounds.width(), cellBounds.height() });
        container->setTag(kRotatedContainerTag);
        container->setCenter(cell->contentView()->center());
        container->setBackgroundColor(m_cellBackgroundColor);
        if (horizontal) {
            container->setAutoresizingMask(FlexibleHeight);
            container->setTransform(plat::AffineTransform::makeRotation(kQuarterTurn));
        } else {
            container->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        }
        container->setClipsToBounds(true);
        prepareRotatedView(*container);
        cell->contentView()->addSubview(container);
    }
    // Repeated for reused cells so that they follow the strip's current size.
    setCellBounds(*cell);
    if (auto container = cell->contentView()->viewWithTag(kRotatedContainerTag))
        setDataForRotatedView(*container, indexPath);
    return cell;
}

std::optional<double> EasyTableView::heightForRowAtIndexPath(plat::TableView&, const IndexPath& indexPath)
{
    auto delegate = m_delegate.lock();
    std::optional<float> extent = delegate ? delegate->heightOrWidthForCellAtIndexPath(*this, indexPath) : std::nullopt;
    return double(extent.value_or(m_cellWidthOrHeight));
}

double EasyTableView::extentOfSectionView(const std::shared_ptr<View>& view) const
{
    if (!view)
        return 0;
    // Measured along the scrolling direction, which in the turned table is the view's width.
    return m_orientation == Orientation::Horizontal ? view->frame().width() : view->frame().height();
}

std::optional<double> EasyTableView::heightForHeaderInSection(plat::TableView&, int section)
{
    auto delegate = m_delegate.lock();
    // Returns 0 rather than no answer when there is no view, so a missing header takes no space.
    // The delegate's header method is also called from viewForHeaderInSection, so it should return
    // a view of the same size both times.
    return extentOfSectionView(delegate ? delegate->viewForHeaderInSection(*this, section) : nullptr);
}

std::optional<double> EasyTableView::heightForFooterInSection(plat::TableView&, int section)
{
    auto delegate = m_delegate.lock();
    return extentOfSectionView(delegate ? delegate->viewForFooterInSection(*this, section) : nullptr);
}

std::shared_ptr<View> EasyTableView::viewToHoldSectionView(const std::shared_ptr<View>& sectionView)
{
    // Gives an empty view when the delegate has no section view, whereas the callers return null
    // when there is no delegate at all.
    if (!sectionView)
        return std::make_shared<View>();
    const bool horizontal = m_orientation == Orientation::Horizontal;
    if (horizontal)
        sectionView->setFrame({ 0, 0, sectionView->frame().width(), frame().height() });
    auto holder = std::make_shared<View>(sectionView->frame());
    if (horizontal) {
        holder->setTransform(plat::AffineTransform::makeRotation(kQuarterTurn));
        sectionView->setAutoresizingMask(FlexibleTopMargin);
    } else {
        sectionView->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    }
    holder->addSubview(sectionView);
    return holder;
}

std::shared_ptr<View> EasyTableView::viewForHeaderInSection(plat::TableView&, int section)
{
    auto delegate = m_delegate.lock();
    if (!delegate)
        return nullptr;
    return viewToHoldSectionView(delegate->viewForHeaderInSection(*this, section));
}

std::shared_ptr<View> EasyTableView::viewForFooterInSection(plat::TableView&, int section)
{
    auto delegate = m_delegate.lock();
    if (!delegate)
        return nullptr;
    return viewToHoldSectionView(delegate->viewForFooterInSection(*this, section));
}

std::optional<IndexPath> EasyTableView::willSelectRowAtIndexPath(plat::TableView&, const IndexPath& indexPath)
{
    if (m_selectedIndexPath == indexPath)
        return std::nullopt;
    return indexPath;
}

void EasyTableView::didSelectRowAtIndexPath(plat::TableView& table, const IndexPath& indexPath)
{
    // The table's own highlight is dropped at once; the selection is kept only in
    // m_selectedIndexPath.
    table.deselectRowAtIndexPath(indexPath, false);
    setSelectedIndexPath(indexPath);
}

void EasyTableView::scrollViewDidScroll(plat::ScrollView&)
{
    if (auto delegate = m_delegate.lock())
        delegate->scrolledToOffset(*this, contentOffset());
}
