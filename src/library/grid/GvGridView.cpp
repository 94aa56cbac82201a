/*
 * Shows a data source's items as cells in a scrolling grid and keeps cells loaded only for items
 * whose rects meet the visible bounds; other cells go into per-identifier reuse queues. m_gridData
 * does the geometry: each cell rect, which indices a rect touches, and the size of the whole grid.
 * Setters, reloads, scrolling and bounds changes call scheduleLayoutPass, which posts one deferred
 * layoutIfNeeded. layoutSubviews then runs updateVisibleGridCellsNow, which compares the old
 * visible indices with the new ones, moves cells in and out, and places every cell.
 * m_reloadingSuspendedCount holds reloads and refreshes back while it is above zero, and views
 * owned by a running update animation are left where they are.
 */
#include "src/library/grid/GvGridView.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/ViewAnimation.hpp"
#include "src/library/grid/GvGridViewCell.hpp"
#include "src/library/grid/GvGridViewUpdateInfo.hpp"

#include <algorithm>
#include <cmath>

using plat::IndexSet;
using plat::kNotFound;
using plat::Point;
using plat::Range;
using plat::Rect;
using plat::Size;
using plat::View;
using plat::ViewAnimation;

namespace {

// The desired cell size given to the grid data until the data source answers
// portraitGridCellSizeForGridView.
constexpr float kDefaultCellWidth = 96;
constexpr float kDefaultCellHeight = 128;
// How far, in points, the background view reaches past the grid when it extends up or down.
constexpr double kBackgroundOverhang = 500;

// Holds reloads and refreshes back, with view animations off, for a scope;
// both are put back however the scope ends.
class RefreshScope {
public:
    // The count is held by reference, so it must outlive the scope. While it is raised,
    // reloadData, layoutSubviews and updateVisibleGridCellsNow skip their work, so a nested call
    // returns at once.
    explicit RefreshScope(int& suspendedCount)
        : m_suspendedCount(suspendedCount)
    {
        ++m_suspendedCount;
    }
    ~RefreshScope() { --m_suspendedCount; }
    // A copy would lower the count a second time when it was destroyed.
    RefreshScope(const RefreshScope&) = delete;
    RefreshScope& operator=(const RefreshScope&) = delete;

private:
    int& m_suspendedCount;
    // Its own destructor turns view animations back on when the scope ends.
    plat::AnimationsDisabledScope m_animationsOff;
};

}

GvGridView::GvGridView(const Rect& frame)
    : ScrollView(frame)
{
    sharedGridViewInit();
}

GvGridView::~GvGridView()
{
    // Cancels any delayed calls still queued against this object. The layout pass posted by
    // scheduleLayoutPass holds only a weak pointer, so it does nothing once the view is gone.
    plat::RunLoop::current().cancelPreviousPerformRequests(this);
}

void GvGridView::sharedGridViewInit()
{
    // Created before the calls below that need it. setFrame and setBounds test m_gridData for
    // null, so a bounds change made during base construction skips the grid update.
    m_gridData = std::make_unique<GvGridViewData>(this);
    m_gridData->setDesiredCellSize({ kDefaultCellWidth, kDefaultCellHeight });
    setClipsToBounds(true);
    m_separatorColor = plat::Color::withWhite(0.85, 1.0);
    // kNotFound marks that no selection is pending.
    m_pendingSelectionIndex = kNotFound;
    // Comes after the desired size is set, so the column count follows it.
    recomputeColumns();
    m_separatorStyle = 1;
    m_allowsSelection = true;
    m_multipleSelection = false;
    m_resizesCellWidths = false;
    m_usesPagedHorizontalScrolling = false;
    m_contentSizeFillsBounds = true;
}

// `given` tells a null that stands for a value of the wrong kind from a deliberate clear; only the
// first case throws. The delegate is stored through ScrollView as a weak pointer, so the grid does
// not keep it alive.
void GvGridView::adoptDelegate(std::shared_ptr<GvGridViewDelegate> delegate, bool given)
{
    if (given && !delegate)
        throw plat::Exception(plat::Exception::kInvalidArgument, "Argument to -setDelegate must conform to the GvGridViewDelegate protocol");
    ScrollView::setDelegate(std::weak_ptr<plat::ScrollViewDelegate>(delegate));
}

// Throws under the same rule as adoptDelegate: only when a value was given but is null.
void GvGridView::adoptDataSource(std::shared_ptr<GvGridViewDataSource> dataSource, bool given)
{
    if (given && !dataSource)
        throw plat::Exception(plat::Exception::kInvalidArgument, "Argument to -setDataSource must conform to the GvGridViewDataSource protocol");
    m_dataSource = dataSource;
}

std::shared_ptr<GvGridViewDelegate> GvGridView::delegate() const
{
    // Answers null when the stored delegate has gone or is not a GvGridViewDelegate.
    return std::dynamic_pointer_cast<GvGridViewDelegate>(ScrollView::delegate());
}

std::uint32_t GvGridView::numberOfColumns()
{
    // A column count of zero is stored back as one, so numberOfRows never divides by zero.
    if (m_numColumns == 0)
        m_numColumns = 1;
    return m_numColumns;
}

std::uint32_t GvGridView::numberOfRows()
{
    const std::uint32_t columns = numberOfColumns();
    const std::uint32_t items = numberOfItems();
    // Rounds up: 10 items in 3 columns gives 3 + 1 = 4 rows, and 9 items gives 3.
    return items / columns + (items % columns ? 1 : 0);
}

void GvGridView::setResizesCellWidthToFit(bool resizes)
{
    // Returns early when nothing changes, so no layout pass is scheduled.
    if (resizes == m_resizesCellWidths)
        return;
    m_resizesCellWidths = resizes;
    scheduleLayoutPass();
}

void GvGridView::setClipsContentWidthToBounds(bool clips)
{
    // Clipping to the bounds means vertical layout; otherwise the grid lays out horizontally.
    setLayoutDirection(clips ? GvGridViewData::Vertical : GvGridViewData::Horizontal);
}

void GvGridView::setUsesPagedHorizontalScrolling(bool paged)
{
    if (paged == m_usesPagedHorizontalScrolling)
        return;
    m_usesPagedHorizontalScrolling = paged;
    scheduleLayoutPass();
}

void GvGridView::setSeparatorStyle(unsigned style)
{
    // Only the low three bits are kept, so style 9 is stored as 1. The equality test uses the
    // masked value.
    style &= 7;
    if (style == m_separatorStyle)
        return;
    m_separatorStyle = style;
    // Visible cells change at once. Cells created later take the style in
    // createPreparedCellForIndex.
    for (const auto& cell : m_visibleCells)
        cell->setSeparatorStyle(style);
    scheduleLayoutPass();
}

void GvGridView::setSeparatorColor(const plat::Color& color)
{
    // A colour does not move any frames, so no layout pass follows.
    if (color == m_separatorColor)
        return;
    m_separatorColor = color;
    for (const auto& cell : m_visibleCells)
        cell->setSeparatorColor(color);
}

void GvGridView::setEditing(bool editing, bool animated)
{
    // There is no equality test, so each call reaches every visible cell. New cells take the flag
    // in createPreparedCellForIndex.
    m_editing = editing;
    for (const auto& cell : m_visibleCells)
        cell->setEditing(editing, animated);
}

void GvGridView::setAnimatingCells(std::vector<GvGridViewAnimatorItem> items)
{
    m_animatingCells = std::move(items);
    // The index set is rebuilt from scratch. Items whose index is kNotFound stay in
    // m_animatingCells but are left out of the set.
    m_animatingIndices.removeAll();
    for (const auto& item : m_animatingCells)
        if (item.index != kNotFound)
            m_animatingIndices.add(item.index);
}

Rect GvGridView::rectForItemAtIndex(std::uint32_t index)
{
    // A loaded cell's real frame wins. Otherwise fixCellFrame gets an empty frame, so with
    // m_resizesCellWidths off the result has zero size at the grid rect's centre: a rect of
    // 0,0,96,128 gives 48,64,0,0.
    if (auto cell = cellForItemAtIndex(index))
        return cell->frame();
    return fixCellFrame({}, m_gridData->cellRectAtIndex(index));
}

std::shared_ptr<GvGridViewCell> GvGridView::cellForItemAtIndex(std::uint32_t index) const
{
    const std::uint32_t position = visibleCellListIndexForItemIndex(index);
    // Any position past the list's end, such as one for an item with no loaded cell, answers null.
    if (position >= m_visibleCells.size())
        return nullptr;
    return m_visibleCells[position];
}

std::uint32_t GvGridView::indexForCell(const GvGridViewCell& cell) const
{
    // Finds the cell by identity, then maps its list position through m_visibleIndices. This
    // relies on the list being in ascending index order, which layoutAllCells restores by sorting.
    for (std::size_t i = 0; i < m_visibleCells.size(); ++i)
        if (m_visibleCells[i].get() == &cell)
            return m_visibleIndices.indexAtPosition(std::uint32_t(i));
    return kNotFound;
}

std::shared_ptr<GvGridViewCell> GvGridView::dequeueReusableCellWithIdentifier(const std::string& identifier)
{
    auto found = m_reusableGridCells.find(identifier);
    if (found == m_reusableGridCells.end() || found->second.empty())
        return nullptr;
    // The last cell queued is the first handed back, and it is prepared for reuse before it
    // leaves.
    auto cell = std::move(found->second.back());
    found->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

void GvGridView::enqueueReusableCells(const std::vector<std::shared_ptr<GvGridViewCell>>& cells)
{
    for (const auto& cell : cells) {
        // A cell without an identifier can never be asked for again.
        if (!cell || !cell->reuseIdentifier())
            continue;
        // Creates an empty queue the first time an identifier is seen.
        auto& idle = m_reusableGridCells[*cell->reuseIdentifier()];
        if (idle.empty())
            idle.reserve(32);
        // Without this check, a cell queued twice could be handed out to two items.
        if (std::find(idle.begin(), idle.end(), cell) != idle.end()) {
            plat::logWarning("Warning: tried to add duplicate gridview cell");
            continue;
        }
        idle.push_back(cell);
    }
}

std::size_t GvGridView::reusableCellCount(const std::string& identifier) const
{
    auto found = m_reusableGridCells.find(identifier);
    return found == m_reusableGridCells.end() ? 0 : found->second.size();
}

void GvGridView::removeVisibleCellsToReuseQueue()
{
    // Cells leave the view tree before they are queued, so insertCellAtBack can put a dequeued
    // cell back.
    for (const auto& cell : m_visibleCells)
        cell->removeFromSuperview();
    enqueueReusableCells(m_visibleCells);
    m_visibleCells.clear();
}

void GvGridView::reloadData()
{
    // A reload asked for while the count is raised is dropped; nothing records it to run later.
    if (m_reloadingSuspendedCount != 0)
        return;
    auto source = dataSource();
    if (source) {
        // The cell size and column count change only when the data source answers with a size.
        if (auto size = source->portraitGridCellSizeForGridView(*this)) {
            m_gridData->setDesiredCellSize(*size);
            recomputeColumns();
        }
    }
    // With no data source the count is zero, which empties the grid.
    const std::uint32_t count = source ? source->numberOfItemsInGridView(*this) : 0;
    m_gridData->setNumberOfItems(count);
    // An index kept from before may now name another item, and a tap on
    // a selected item deselects it: that tap would seem lost.
    m_selectedIndices.removeAll();
    setContentSize(m_gridData->sizeForEntireGrid());
    // With no old indices, the next update treats every item in view as newly added and asks the
    // data source for each one.
    m_visibleIndices.removeAll();
    removeVisibleCellsToReuseQueue();
    scheduleLayoutPass();
    // Setting the flag after scheduling still works, because the posted pass runs on a later turn.
    m_allCellsNeedLayout = true;
}

void GvGridView::scheduleLayoutPass()
{
    // Layout is marked as needed on every call, but only one callback is posted at a time. The
    // flag is cleared inside the callback before layoutIfNeeded, so a change made during that
    // layout can post another.
    setNeedsLayout();
    if (m_layoutPassScheduled)
        return;
    m_layoutPassScheduled = true;
    std::weak_ptr<View> weakSelf = weak_from_this();
    // The platform lays out at its next turn, after the changes of this one.
    plat::RunLoop::current().post([weakSelf] {
        if (auto self = weakSelf.lock()) {
            // The static_cast holds because weakSelf was taken from this GvGridView.
            static_cast<GvGridView&>(*self).m_layoutPassScheduled = false;
            self->layoutIfNeeded();
        }
    });
}

void GvGridView::contentOffsetChanged()
{
    // Cells follow a scroll at the next turn rather than at once.
    scheduleLayoutPass();
}

void GvGridView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    // Cells are not refreshed while the count is raised or while the visible grid bounds are
    // empty.
    if (m_reloadingSuspendedCount == 0 && !gridViewVisibleBounds().isEmpty())
        updateVisibleGridCellsNow();
    // Runs a second full placement when a reload or bounds change asked for one. It is skipped
    // when no indices are visible.
    if (m_allCellsNeedLayout) {
        m_allCellsNeedLayout = false;
        if (!m_visibleIndices.isEmpty())
            layoutAllCells();
    }
    const Rect visible = bounds();
    const Size content = contentSize();
    if (m_backgroundView) {
        const float cellHeight = float(m_gridData->cellSize().height);
        const std::uint32_t items = numberOfItems();
        const std::uint32_t perRow = m_gridData->numberOfItemsPerRow();
        float height = cellHeight;
        // Gives one row more than the full rows, even when rows divide evenly: 10 items at 3 per
        // row with 128-point cells gives 128 × 4 = 512, and so does 9 items.
        if (items && perRow)
            height = cellHeight * float(items / perRow + 1);
        const float wanted = float(content.height) - m_gridData->topPadding() - m_gridData->bottomPadding();
        // The height then grows in whole cells until it covers the content between the paddings:
        // 512 becomes 1024 for a 1000-point grid. The positive test stops a zero cell height from
        // looping forever.
        if (cellHeight > 0)
            while (height < wanted)
                height += cellHeight;
        // Starts at the top padding, raised by the overhang when the background extends up. The
        // overhang is not added to the height.
        const double y = m_gridData->topPadding() - (m_backgroundViewExtendsUp ? kBackgroundOverhang : 0);
        m_backgroundView->setFrame({ 0, y, visible.width(), height });
    }
    if (m_headerView)
        m_headerView->setFrame({ 0, 0, visible.width(), m_headerView->bounds().height() });
    if (m_footerView) {
        const double height = m_footerView->bounds().height();
        // The footer is pinned to the content's bottom and brought to the front, so cells inserted
        // at the back never cover it.
        m_footerView->setFrame({ 0, content.height - height, visible.width(), height });
        bringSubviewToFront(m_footerView.get());
    }
}

void GvGridView::updateVisibleGridCellsNow()
{
    // The count is raised for this whole pass, so a call made from a delegate or data source
    // callback during it returns here.
    if (m_reloadingSuspendedCount > 0)
        return;
    RefreshScope scope(m_reloadingSuspendedCount);

    const IndexSet newIndices = m_gridData->indicesOfCellsInRect(gridViewVisibleBounds());
    // The sets count as unchanged only if the cell count matches and no old index has left. A
    // missing cell therefore forces the comparison below.
    const bool unchanged = newIndices.count() == m_visibleCells.size()
        && m_visibleIndices.indexesOutside(newIndices).isEmpty();
    if (!unchanged) {
        const IndexSet current = m_visibleIndices;
        const IndexSet removed = current.indexesOutside(newIndices);
        IndexSet added = newIndices.indexesOutside(current);

        // The leaving cells are collected before any erase, because erasing shifts the list
        // positions the lookup depends on.
        std::vector<std::shared_ptr<GvGridViewCell>> leaving;
        removed.forEach([&](std::uint32_t index) {
            const std::uint32_t position = visibleCellListIndexForItemIndex(index);
            if (position < m_visibleCells.size())
                leaving.push_back(m_visibleCells[position]);
        });
        for (const auto& cell : leaving) {
            std::erase(m_visibleCells, cell);
            const bool animating = std::any_of(m_animatingCells.begin(), m_animatingCells.end(),
                [&](const GvGridViewAnimatorItem& item) { return item.animatingView == cell; });
            // A cell that a running animation owns is dropped from the list but left in the view
            // and not queued.
            if (animating)
                continue;
            cell->removeFromSuperview();
            enqueueReusableCells({ cell });
        }

        for (const auto& item : m_animatingCells) {
            // An item the animation already shows reuses that view instead of a new one. It is
            // taken out of `added` either way.
            if (item.index == kNotFound || !newIndices.contains(item.index) || !added.contains(item.index))
                continue;
            // A running update already has a view for this item; a view that
            // is not a cell stays as it is until the animation ends.
            if (auto cell = std::dynamic_pointer_cast<GvGridViewCell>(item.animatingView))
                if (std::find(m_visibleCells.begin(), m_visibleCells.end(), cell) == m_visibleCells.end())
                    doAddVisibleCell(cell);
            added.remove(item.index);
        }
        // Each remaining new index gets a cell from the data source, and the delegate is told
        // before the cell is displayed. A null cell is skipped.
        added.forEach([&](std::uint32_t index) {
            if (auto cell = createPreparedCellForIndex(index)) {
                doAddVisibleCell(cell);
                delegateWillDisplayCell(*cell, index);
            }
        });

        // This repair runs when there are more cells than indices. It keeps the first cell for
        // each index in view or being animated and drops the others. It walks a copy because it
        // erases while iterating.
        if (m_visibleCells.size() > newIndices.count()) {
            IndexSet seen;
            const auto cells = m_visibleCells;
            for (const auto& cell : cells) {
                const std::uint32_t index = cell->displayIndex();
                if (!newIndices.contains(index) && !isAnimatingIndex(index)) {
                    plat::logf("Cell for index %lu is still in visible list, removing...", static_cast<unsigned long>(index));
                } else if (seen.contains(index)) {
                    plat::logf("Multiple cells with index %lu found-- removing duplicate...", static_cast<unsigned long>(index));
                } else {
                    seen.add(index);
                    continue;
                }
                // Dropped cells leave the view but do not go to the reuse queue.
                cell->removeFromSuperview();
                std::erase(m_visibleCells, cell);
            }
        }
        // When there are fewer cells than indices, new cells are made for the indices that no cell
        // shows.
        if (m_visibleCells.size() < newIndices.count()) {
            plat::log("Visible cell list is missing some items!");
            IndexSet missing = newIndices;
            for (const auto& cell : m_visibleCells)
                missing.remove(cell->displayIndex());
            plat::logf("Got %lu missing indices", static_cast<unsigned long>(missing.count()));
            missing.forEach([&](std::uint32_t index) {
                if (auto cell = createPreparedCellForIndex(index)) {
                    doAddVisibleCell(cell);
                    delegateWillDisplayCell(*cell, index);
                }
            });
        }
    }
    // Stored after the comparison, so the next call compares against this set.
    m_visibleIndices = newIndices;
    layoutAllCells();
}

void GvGridView::layoutAllCells()
{
    sortVisibleCellList();
    // The length is the index count, so the list must hold at least that many cells or the next
    // call throws.
    layoutCellsInVisibleCellRange({ 0, m_visibleIndices.count() });
}

void GvGridView::layoutCellsInVisibleCellRange(Range range)
{
    // The sum is widened to 64 bits, so a large location plus length cannot wrap around and pass
    // the check.
    if (std::uint64_t(range.location) + range.length > m_visibleCells.size())
        throw plat::Exception(plat::Exception::kInternalInconsistency,
            "Invalid parameter not satisfying: range.location + range.length <= [_visibleCells count]");
    for (std::uint32_t position = range.location; position < range.end(); ++position) {
        const auto cell = m_visibleCells[position];
        const std::uint32_t index = cell->displayIndex();
        // Animated items keep the frame their animation gives them.
        if (isAnimatingIndex(index))
            continue;
        cell->setFrame(fixCellFrame(cell->frame(), m_gridData->cellRectAtIndex(index)));
        // Only a change is passed on: a layout pass comes before every
        // composited frame here, and must not put out a touch's highlight.
        const bool selected = m_selectedIndices.contains(index);
        if (cell->isSelected() != selected)
            cell->setSelected(selected, false);
        else if (!selected && cell->isHighlighted() != m_highlightedIndices.contains(index))
            cell->setHighlighted(m_highlightedIndices.contains(index), false);
    }
}

void GvGridView::sortVisibleCellList()
{
    // The sort is stable, so cells that share a display index keep their order.
    std::stable_sort(m_visibleCells.begin(), m_visibleCells.end(),
        [](const auto& a, const auto& b) { return a->displayIndex() < b->displayIndex(); });
}

Rect GvGridView::fixCellFrame(const Rect& frame, const Rect& gridRect)
{
    Rect placed = gridRect;
    // A cell keeps its own size, capped at the grid rect, and is centred in it. An 80×100 cell in
    // 0,0,96,128 lands at 8,14; a width of 81 gives floor(7.5) = 7.
    if (!m_resizesCellWidths) {
        const float width = std::min(float(frame.width()), float(gridRect.width()));
        const float height = std::min(float(frame.height()), float(gridRect.height()));
        // Centred on whole points, whatever origin the cell came with.
        const float x = float(gridRect.x()) + std::floor((float(gridRect.width()) - width) * 0.5f);
        const float y = float(gridRect.y()) + std::floor((float(gridRect.height()) - height) * 0.5f);
        placed = { x, y, width, height };
    }
    // The delegate may replace the result. It sees both the placed rect and the raw grid rect.
    if (auto gridDelegate = delegate())
        if (auto adjusted = gridDelegate->adjustCellFrame(*this, placed, gridRect))
            placed = *adjusted;
    return placed;
}

// The cell is placed from `data`, not from m_gridData.
std::shared_ptr<GvGridViewCell> GvGridView::createPreparedCellForIndex(std::uint32_t index, const GvGridViewData& data)
{
    auto source = dataSource();
    if (!source)
        return nullptr;
    // Animations are off while the cell is built and set up, so it appears in place without
    // animating from an old frame.
    plat::AnimationsDisabledScope animationsOff;
    auto cell = source->cellForItemAtIndex(*this, index);
    if (cell) {
        cell->setSeparatorStyle(m_separatorStyle);
        cell->setEditing(m_editing);
        cell->setDisplayIndex(index);
        cell->setFrame(fixCellFrame(cell->frame(), data.cellRectAtIndex(index)));
        insertCellAtBack(cell);
    }
    return cell;
}

void GvGridView::insertCellAtBack(const std::shared_ptr<View>& view)
{
    // The cell goes just above the background view when the background is ours, otherwise at the
    // very back. Either way header, footer and other subviews stay in front.
    if (m_backgroundView && m_backgroundView->superview() == this)
        insertSubviewAboveSubview(view, m_backgroundView.get());
    else
        insertSubviewAtIndex(view, 0);
}

void GvGridView::doAddVisibleCell(const std::shared_ptr<GvGridViewCell>& cell)
{
    // Appends with no duplicate test; callers check first. The list is left unsorted until
    // layoutAllCells.
    m_visibleCells.push_back(cell);
    if (!cell->superview()) {
        plat::log("Visible cell not in gridview - adding");
        insertCellAtBack(cell);
    }
}

void GvGridView::delegateWillDisplayCell(GvGridViewCell& cell, std::uint32_t index)
{
    if (cell.separatorStyle() == GvGridViewCell::SeparatorStyleSingleLine) {
        const std::uint32_t columns = numberOfColumns();
        // With 3 columns, index 5 gives 5 % 3 + 1 = 3, which is the last column, so only the
        // bottom edge is set. Index 4 gives 2, so both edges are set.
        const bool lastColumn = index % columns + 1 == columns;
        cell.setSeparatorEdge(lastColumn ? GvGridViewCell::SeparatorEdgeBottom : GvGridViewCell::SeparatorEdgeBoth);
    }
    if (auto gridDelegate = delegate())
        gridDelegate->willDisplayCell(*this, cell, index);
}

void GvGridView::insertVisibleCell(const std::shared_ptr<GvGridViewCell>& cell, std::size_t position)
{
    // A position at or past the end is ignored rather than appended.
    if (position < m_visibleCells.size())
        m_visibleCells.insert(m_visibleCells.begin() + std::ptrdiff_t(position), cell);
}

void GvGridView::deleteVisibleCell(const std::shared_ptr<GvGridViewCell>&, std::size_t position, const std::shared_ptr<GvGridViewCell>& newCell)
{
    if (position >= m_visibleCells.size())
        return;
    // The cell is removed by position only; its first argument is not read. `newCell` is appended
    // at the end, not at `position`.
    m_visibleCells.erase(m_visibleCells.begin() + std::ptrdiff_t(position));
    if (newCell)
        doAddVisibleCell(newCell);
}

void GvGridView::ensureCellInVisibleList(const std::shared_ptr<GvGridViewCell>& cell)
{
    if (std::find(m_visibleCells.begin(), m_visibleCells.end(), cell) == m_visibleCells.end())
        doAddVisibleCell(cell);
    // Sorts by cell origin, unlike sortVisibleCellList, which sorts by display index.
    std::stable_sort(m_visibleCells.begin(), m_visibleCells.end(),
        [](const auto& a, const auto& b) { return a->compareOriginAgainstCell(*b) < 0; });
}

void GvGridView::scrollToItemAtIndex(std::uint32_t index, int scrollPosition, bool animated)
{
    const Rect item = m_gridData->cellRectAtIndex(index);
    Rect target = bounds();
    switch (scrollPosition) {
    case ScrollPositionTop:
        target.origin.y = item.y();
        break;
    case ScrollPositionMiddle: {
        // For bounds 480 high and an item at y 1000 that is 128 high, Middle gives 1000 −
        // ceil(176) = 824. Middle and Bottom never go below 0; Top is not clamped.
        const double y = item.y() - std::ceil((target.height() - item.height()) * 0.5);
        target.origin.y = y > 0 ? y : 0;
        break;
    }
    case ScrollPositionBottom: {
        // For the same item, Bottom gives floor(1000 − 352) = 648.
        const double y = std::floor(item.y() - (target.height() - item.height()));
        target.origin.y = y > 0 ? y : 0;
        break;
    }
    default:
        // Any other position passes the item's own rect to scrollRectToVisible.
        target = item;
        break;
    }
    scrollRectToVisible(target, animated);
    // An unanimated scroll refreshes cells at once. Animated scrolls rely on later layout passes.
    if (!animated)
        updateVisibleGridCellsNow();
}

void GvGridView::setContentOffset(Point offset, bool animated)
{
    ScrollView::setContentOffset(offset, animated);
    if (!animated)
        updateVisibleGridCellsNow();
}

void GvGridView::setContentSize(Size size)
{
    const Rect visible = bounds();
    double height = size.height;
    // With the flag set, short content is stretched to at least the view's height.
    if (m_contentSizeFillsBounds && height < visible.height())
        height = visible.height();
    if (m_footerView) {
        const auto& application = plat::Application::sharedApplication();
        const double statusBar = application.isStatusBarHidden() ? 0 : plat::Screen::kStatusBarHeight;
        const double extra = statusBar - 20;
        const double footer = m_footerView->bounds().height();
        // The footer rule uses the status bar height less 20. With the bar hidden that is −20, so
        // for a 480-point view and a 44-point footer the threshold is 548, and a height of 500
        // becomes 504.
        if (height < extra + visible.height() + 2 * footer)
            height = extra + visible.height() + footer;
    }
    // One point more than the view, so the content can always be dragged.
    height = float(std::max(height, frame().height() + 1));
    const double oldWidth = contentSize().width;
    ScrollView::setContentSize({ size.width, height });
    // The grid data is told only when the width changes, and it receives the adjusted height.
    if (oldWidth != size.width)
        m_gridData->gridViewDidChangeBoundsSize({ size.width, height });
    const Rect now = bounds();
    // When the bounds now reach past the content, the offset moves up by the overhang, but never
    // below 0. Bounds at y 600 and 480 high against 1000 points of content give y 520.
    if (now.maxY() > height) {
        const double y = std::max(0.0, now.y() - (now.maxY() - height));
        ScrollView::setContentOffset({ now.x(), y });
    }
}

void GvGridView::setFrame(const Rect& frame)
{
    const Rect old = bounds();
    ScrollView::setFrame(frame);
    // A frame change triggers a grid update only when the width changes; setBounds reacts to any
    // size change.
    if (m_gridData && bounds().width() != old.width())
        handleGridViewBoundsChanged(old, bounds());
}

void GvGridView::setBounds(const Rect& newBounds)
{
    const Rect old = bounds();
    ScrollView::setBounds(newBounds);
    if (m_gridData && bounds().size != old.size)
        handleGridViewBoundsChanged(old, bounds());
}

void GvGridView::handleGridViewBoundsChanged(const Rect& oldBounds, const Rect& newBounds)
{
    const Size oldSize = m_gridData->sizeForEntireGrid();
    // Records whether the bounds' bottom sat exactly at the grid's end before the change.
    const bool wasAtEnd = oldSize.height != 0 && oldBounds.maxY() == oldSize.height;
    m_gridData->gridViewDidChangeBoundsSize(newBounds.size);
    recomputeColumns();
    const Size newSize = m_gridData->sizeForEntireGrid();
    // The content size and offset are adjusted for the new grid before the end-following step
    // below.
    updateContentRectWithOldMaxLocation({ oldBounds.maxX(), oldBounds.maxY() }, newSize);
    // Content that was scrolled to the end, not at the origin, and has grown is shifted by the
    // growth when its bottom is not already in view. Growing from 2000 to 2300 moves the offset
    // down by 300.
    if (wasAtEnd && !(oldBounds.origin == Point {}) && newSize.height > oldSize.height) {
        if (bounds().maxY() < newSize.height) {
            const Point offset = contentOffset();
            ScrollView::setContentOffset({ offset.x, offset.y + (newSize.height - oldSize.height) });
        }
    }
    // Cells are refreshed now, and a full placement follows on the next pass.
    updateVisibleGridCellsNow();
    m_allCellsNeedLayout = true;
    scheduleLayoutPass();
}

void GvGridView::updateContentRectWithOldMaxLocation(Point oldMaxLocation, Size gridSize)
{
    // An unchanged size leaves the offset alone.
    if (contentSize() == gridSize)
        return;
    setContentSize(gridSize);
    Point offset = contentOffset();
    const Rect visible = bounds();
    const Size content = contentSize();
    // The test uses the grid's height, not the padded content height. A grid now shorter than the
    // offset plus the view height scrolls to its last screen; a view that was showing the last row
    // stays at the end along the layout direction.
    if (gridSize.height < offset.y + visible.height()) {
        offset.y = std::max(0.0, content.height - visible.height());
    } else if (!(offset == Point {}) && m_gridData->pointIsInLastRow(oldMaxLocation)) {
        if (layoutDirection() == GvGridViewData::Vertical)
            offset.y = std::max(0.0, content.height - visible.height());
        else
            offset.x = std::max(0.0, content.width - visible.width());
    }
    ScrollView::setContentOffset(offset);
}

void GvGridView::updateGridViewBoundsForNewGridData(const GvGridViewData& data)
{
    const Rect visible = bounds();
    // The bounds' current bottom-right corner serves as the old maximum location.
    updateContentRectWithOldMaxLocation({ visible.maxX(), visible.maxY() }, data.sizeForEntireGrid());
}

void GvGridView::setGridHeaderView(std::shared_ptr<View> view)
{
    if (view == m_headerView)
        return;
    if (m_headerView)
        m_headerView->removeFromSuperview();
    m_headerView = std::move(view);
    if (m_headerView)
        addSubview(m_headerView);
    // The header's height is read at this call and becomes the grid's top padding.
    m_gridData->setTopPadding(m_headerView ? float(m_headerView->frame().height()) : 0);
    scheduleLayoutPass();
}

void GvGridView::setGridFooterView(std::shared_ptr<View> view)
{
    if (view == m_footerView)
        return;
    if (m_footerView)
        m_footerView->removeFromSuperview();
    m_footerView = std::move(view);
    if (m_footerView)
        addSubview(m_footerView);
    // The footer's height is read at this call and becomes the grid's bottom padding.
    m_gridData->setBottomPadding(m_footerView ? float(m_footerView->frame().height()) : 0);
    scheduleLayoutPass();
}

void GvGridView::setBackgroundView(std::shared_ptr<View> view)
{
    if (view == m_backgroundView)
        return;
    if (m_backgroundView)
        m_backgroundView->removeFromSuperview();
    m_backgroundView = std::move(view);
    if (!m_backgroundView)
        return;
    m_backgroundView->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    const Rect visible = bounds();
    const double up = m_backgroundViewExtendsUp ? kBackgroundOverhang : 0;
    const double down = m_backgroundViewExtendsDown ? kBackgroundOverhang : 0;
    // The background covers the bounds plus any overhangs. It goes to index 0, so cells, which
    // insertCellAtBack puts above it, stay in front. layoutSubviews later resets its frame to fit
    // the rows.
    m_backgroundView->setFrame({ 0, -up, visible.width(), visible.height() + up + down });
    insertSubviewAtIndex(m_backgroundView, 0);
}

void GvGridView::viewDidRotate()
{
    // Lowers a hold on m_reloadingSuspendedCount and refreshes the cells when the count reaches
    // zero. At zero or below it does nothing, so an extra call cannot push the count negative.
    if (m_reloadingSuspendedCount <= 0)
        return;
    if (--m_reloadingSuspendedCount == 0)
        updateVisibleGridCellsNow();
}
