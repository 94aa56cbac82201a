/*
 * Records one batch of insert, delete, move and reload changes against two copies of the grid's
 * layout data. cleanupUpdateItems must run after the changes are recorded: it sorts them, corrects
 * their indices, sets the new item count and builds the old-to-new and new-to-old index tables.
 * animateCellUpdatesUsingVisibleContentRect then uses those tables inside an animation block. It
 * moves surviving cells, creates cells that come into view, and snapshots cells that leave or are
 * replaced, returning the animator items the grid should track. The snapshots stay in
 * m_animatingCells so they outlive the animation.
 */
#include "src/library/grid/GvGridViewUpdateInfo.hpp"

#include "platform/ui/Compositor.hpp"
#include "platform/ui/ImageContext.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/ViewAnimation.hpp"
#include "src/library/grid/GvGridView.hpp"
#include "src/library/grid/GvGridViewCell.hpp"

#include <algorithm>
#include <map>

using plat::IndexSet;
using plat::kNotFound;
using plat::Point;
using plat::Rect;
using plat::View;
using plat::ViewAnimation;

namespace {

// How far a slide of `animation` moves a view of `size`: one width right or
// left, one height up or down; nothing for the fades.
Point slideOffset(std::int32_t animation, plat::Size size)
{
    // Example: Top on a 100 by 40 view gives (0, -40). Fade, None and Middle give no movement.
    switch (animation) {
    case GvGridViewItemAnimationRight: return { size.width, 0 };
    case GvGridViewItemAnimationLeft: return { -size.width, 0 };
    case GvGridViewItemAnimationTop: return { 0, -size.height };
    case GvGridViewItemAnimationBottom: return { 0, size.height };
    default: return {};
    }
}

// A sign of -1 moves the point the opposite way, as the reload snapshot does.
Point moved(Point point, Point by, double sign = 1)
{
    return { point.x + by.x * sign, point.y + by.y * sign };
}

void sortDescending(std::vector<GvGridViewUpdateItem>& items)
{
    // Largest first by the items' own ordering. The stable sort keeps equal items in the order
    // they were recorded.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return b < a; });
}

}

// Both copies start as the old data; only the new copy is changed, by
// updateNewGridDataAndCreateMappingTables.
GvGridViewUpdateInfo::GvGridViewUpdateInfo(const GvGridViewData& oldGridData, GvGridView* gridView)
    : m_oldGridData(oldGridData.copy())
    , m_newGridData(oldGridData.copy())
    , m_gridView(gridView)
{
}

std::vector<GvGridViewUpdateItem>* GvGridViewUpdateInfo::updateItemArrayForAction(std::int32_t action)
{
    switch (action) {
    case GvGridViewUpdateActionInsert: return &m_insertItems;
    case GvGridViewUpdateActionDelete: return &m_deleteItems;
    case GvGridViewUpdateActionMove: return &m_moveItems;
    case GvGridViewUpdateActionReload: return &m_reloadItems;
    default: return nullptr;
    }
}

void GvGridViewUpdateInfo::updateItemsAtIndices(const IndexSet& indices, std::int32_t action, std::int32_t animation)
{
    auto* items = updateItemArrayForAction(action);
    if (!items)
        return;
    // Adds one item per index in the set's order. Repeated calls for the same index are not
    // merged.
    indices.forEach([&](std::uint32_t index) { items->emplace_back(index, action, animation); });
}

// Moves need a target, so they are built here rather than through updateItemsAtIndices.
void GvGridViewUpdateInfo::moveItemAtIndex(std::uint32_t index, std::uint32_t newIndex, std::int32_t animation)
{
    GvGridViewUpdateItem item(index, GvGridViewUpdateActionMove, animation);
    item.setNewIndex(newIndex);
    m_moveItems.push_back(item);
}

std::size_t GvGridViewUpdateInfo::numberOfUpdates() const
{
    return m_insertItems.size() + m_deleteItems.size() + m_moveItems.size() + m_reloadItems.size();
}

std::int64_t GvGridViewUpdateInfo::numberOfItemsAfterUpdates() const
{
    // The new data still holds the old count until the tables are built, which is why this is only
    // right beforehand.
    return std::int64_t(m_newGridData->numberOfItems()) + std::int64_t(m_insertItems.size()) - std::int64_t(m_deleteItems.size());
}

void GvGridViewUpdateInfo::cleanupUpdateItems()
{
    sortDescending(m_insertItems);
    sortDescending(m_deleteItems);
    sortDescending(m_moveItems);
    sortDescending(m_reloadItems);

    // Emptied first so that a second cleanup rebuilds the sets rather than adding to them.
    m_deletedIndices.removeAll();
    m_oldMovedIndices.removeAll();
    m_newMovedIndices.removeAll();
    m_insertedIndices.removeAll();
    m_reloadedIndices.removeAll();
    for (const auto& item : m_deleteItems)
        m_deletedIndices.add(item.originalIndex());
    for (const auto& item : m_moveItems) {
        m_oldMovedIndices.add(item.originalIndex());
        m_newMovedIndices.add(item.newIndex());
    }
    for (auto& item : m_insertItems) {
        m_insertedIndices.add(item.originalIndex());
        // Insert positions are indices in the new list. Example: with deletions at 1 and 3, an
        // insert at 5 gets offset -2.
        item.setOffset(-std::int32_t(m_deletedIndices.countBelow(item.originalIndex())));
    }
    for (auto& item : m_reloadItems) {
        m_reloadedIndices.add(item.originalIndex());
        item.setOffset(-std::int32_t(m_deletedIndices.countBelow(item.originalIndex())));
    }
    for (auto& item : m_reloadItems)
        item.setOffset(item.offset() + std::int32_t(m_insertedIndices.countBelow(item.index())));
    updateNewGridDataAndCreateMappingTables();
}

void GvGridViewUpdateInfo::updateNewGridDataAndCreateMappingTables()
{
    const std::uint32_t oldCount = m_oldGridData->numberOfItems();
    // Changes that name items outside the grid take no part in the maps.
    IndexSet deleted = m_deletedIndices;
    // Removes deletions from oldCount up to kNotFound, skipped when the range would be empty.
    if (oldCount < plat::kNotFound)
        deleted.removeRange({ oldCount, plat::kNotFound - oldCount + 1 });
    const std::int64_t after = std::int64_t(oldCount) - deleted.count() + m_insertedIndices.count();
    // More deletions than items give zero items, never a wrapped count.
    const std::uint32_t newCount = std::uint32_t(std::max<std::int64_t>(after, 0));
    IndexSet inserted = m_insertedIndices;
    // Drops insert positions at or past the new count. Example: with 5 old items, one deletion and
    // two inserts, the count is 6 and an insert at 9 is dropped.
    inserted.removeRange({ newCount, plat::kNotFound - std::min(newCount, plat::kNotFound) + 1 });
    m_newGridData->setNumberOfItems(newCount);

    // The new list's slots: inserted items and move targets are placed; the
    // other surviving old items fill the remaining slots in their old order.
    // Several moves thus still give permutations, and one move gives the
    // classic shift of the items between its two places.
    std::vector<std::uint32_t> newToOld(newCount, kNotFound);
    std::vector<bool> reserved(newCount, false);
    inserted.forEach([&](std::uint32_t position) { reserved.at(position) = true; });
    IndexSet movedFrom;
    // The items are sorted largest first, so this walks them smallest first. Of moves sharing a
    // source or a target, the first one reached wins and the rest are skipped.
    for (auto it = m_moveItems.rbegin(); it != m_moveItems.rend(); ++it) {
        const std::uint32_t from = it->originalIndex();
        const std::uint32_t to = it->newIndex();
        // Skips moves from outside the old list, from a deleted item, or from an item already
        // moved. Also skips moves to outside the new list or to a slot already taken.
        if (from >= oldCount || deleted.contains(from) || movedFrom.contains(from) || to >= newCount || reserved.at(to))
            continue;
        reserved.at(to) = true;
        newToOld.at(to) = from;
        movedFrom.add(from);
    }
    std::uint32_t slot = 0;
    // Example: 5 items and a move from 1 to 3 reserve slot 3 for item 1. Then 0 fills slot 0, 2
    // fills 1, 3 fills 2 and 4 fills 4, so items 2 and 3 each shift down one.
    for (std::uint32_t old = 0; old < oldCount; ++old) {
        if (deleted.contains(old) || movedFrom.contains(old))
            continue;
        while (slot < newCount && reserved.at(slot))
            ++slot;
        // When the slots run out, the old items left over get no new index.
        if (slot >= newCount)
            break;
        newToOld.at(slot++) = old;
    }
    // Deleted and unplaced old items stay kNotFound.
    std::vector<std::uint32_t> oldToNew(oldCount, kNotFound);
    for (std::uint32_t position = 0; position < newCount; ++position)
        if (newToOld.at(position) != kNotFound)
            oldToNew.at(newToOld.at(position)) = position;

    // An empty old-to-new table makes newIndexForOldIndex return indices unchanged.
    m_oldToNewIndexMap = oldCount ? std::move(oldToNew) : std::vector<std::uint32_t> {};
    m_newToOldIndexMap = newCount ? std::move(newToOld) : std::vector<std::uint32_t> {};
}

std::uint32_t GvGridViewUpdateInfo::newIndexForOldIndex(std::uint32_t index) const
{
    // Without a table the index is taken as unchanged. An index past the table's end has no new
    // place.
    if (m_oldToNewIndexMap.empty())
        return index;
    if (index >= m_oldToNewIndexMap.size())
        return kNotFound;
    return m_oldToNewIndexMap[index];
}

std::shared_ptr<plat::ImageView> GvGridViewUpdateInfo::imageViewForView(View& view)
{
    // Renders the view's layer into an image the size of its bounds.
    plat::ImageContext context(view.bounds().size, false, 0);
    plat::Compositor::renderInContext(*view.layer(), context.context());
    return std::make_shared<plat::ImageView>(context.makeImage());
}

std::shared_ptr<plat::ImageView> GvGridViewUpdateInfo::addSnapshotOf(View& view)
{
    auto snapshot = imageViewForView(view);
    // The snapshot takes the view's frame before the view leaves the grid, so it sits exactly
    // where the view was.
    snapshot->setFrame(view.frame());
    m_animatingCells.push_back(snapshot);
    m_gridView->insertCellAtBack(snapshot);
    view.removeFromSuperview();
    return snapshot;
}

// Without animation the view is removed and null is returned, which tells the caller to drop its
// item. Otherwise a snapshot replaces the view at once, with animations off. Its fade and slide
// are then set outside that scope, so they animate in the surrounding block.
std::shared_ptr<View> GvGridViewUpdateInfo::animateDeletionForCell(const std::shared_ptr<View>& cell, std::int32_t animation)
{
    if (animation == GvGridViewItemAnimationNone) {
        cell->removeFromSuperview();
        return nullptr;
    }
    std::shared_ptr<plat::ImageView> snapshot;
    {
        plat::AnimationsDisabledScope off;
        snapshot = addSnapshotOf(*cell);
    }
    snapshot->setAlpha(0);
    snapshot->setCenter(moved(snapshot->center(), slideOffset(animation, snapshot->bounds().size)));
    return snapshot;
}

// The cell joins the grid instantly. It is then placed one slide away and made transparent with
// animations off, and moving it home animates it in. For Fade the offset is zero, so the cell only
// fades in.
void GvGridViewUpdateInfo::animateInsertionForCell(const std::shared_ptr<GvGridViewCell>& cell, std::int32_t animation)
{
    {
        plat::AnimationsDisabledScope off;
        if (cell->superview() != m_gridView)
            m_gridView->insertCellAtBack(cell);
    }
    if (animation == GvGridViewItemAnimationNone)
        return;
    const Point home = cell->center();
    {
        plat::AnimationsDisabledScope off;
        cell->setAlpha(0);
        cell->setCenter(moved(home, slideOffset(animation, cell->bounds().size)));
    }
    cell->setCenter(home);
    cell->setAlpha(1);
}

// With no distinct original view there is nothing to animate. Example: Right on a cell 100 wide
// starts the new cell 100 to the right and moves it into place, while the old snapshot fades and
// slides 100 to the left.
void GvGridViewUpdateInfo::animateReloadForCell(const std::shared_ptr<GvGridViewCell>& cell, const std::shared_ptr<View>& originalCell, std::int32_t animation)
{
    if (animation == GvGridViewItemAnimationNone) {
        if (originalCell && originalCell != cell)
            originalCell->removeFromSuperview();
        return;
    }
    if (!originalCell || originalCell == cell)
        return;
    const Rect place = originalCell->frame();
    const Point slide = slideOffset(animation, place.size);
    std::shared_ptr<plat::ImageView> snapshot;
    {
        plat::AnimationsDisabledScope off;
        snapshot = addSnapshotOf(*originalCell);
        cell->setAlpha(0);
        cell->setFrame({ moved(place.origin, slide), place.size });
    }
    snapshot->setAlpha(0);
    snapshot->setCenter(moved(snapshot->center(), slide, -1));
    cell->setAlpha(1);
    cell->setFrame(place);
}

std::vector<GvGridViewAnimatorItem> GvGridViewUpdateInfo::animateCellUpdatesUsingVisibleContentRect(const Rect& visible)
{
    GvGridView& grid = *m_gridView;
    // Starts from the items of an update that is still running, so its cells are reused and not
    // duplicated.
    std::vector<GvGridViewAnimatorItem> items = grid.animatingCells();

    Rect rect = visible;
    const plat::Size newSize = m_newGridData->sizeForEntireGrid();
    // When the grid shrinks past the visible edge, the content size is cut and the rect is widened
    // back by the overflow. This lets cells that slide into view be found. Example: visible x 300
    // with width 400 against a new width of 600 gives an overflow of 100 and a rect at x 200 with
    // width 500.
    if (m_newGridData->layoutDirection() != GvGridViewData::Vertical && visible.maxX() > newSize.width) {
        const double overflow = visible.maxX() - newSize.width;
        grid.setContentSize({ newSize.width, visible.height() });
        rect.origin.x = std::max(0.0, visible.x() - overflow);
        rect.size.width += overflow;
    } else if (m_newGridData->layoutDirection() == GvGridViewData::Vertical && visible.maxY() > newSize.height) {
        const double overflow = visible.maxY() - newSize.height;
        grid.setContentSize({ visible.width(), newSize.height });
        rect.origin.y = std::max(0.0, visible.y() - overflow);
        rect.size.height += overflow;
    } else {
        grid.updateGridViewBoundsForNewGridData(*m_newGridData);
    }
    // Old items are found in the rect as it was; new items are found in the widened rect.
    const IndexSet oldVisible = m_oldGridData->indicesOfCellsInRect(visible);
    const IndexSet newVisible = m_newGridData->indicesOfCellsInRect(rect);

    // The views showing each item now: a running update's cells first, then
    // the visible cells.
    std::map<std::uint32_t, std::size_t> itemForIndex;
    // Only items that hold a grid cell with an index are looked up by index. The first item for an
    // index wins.
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].index != kNotFound && std::dynamic_pointer_cast<GvGridViewCell>(items[i].animatingView))
            itemForIndex.emplace(items[i].index, i);
    // A running update's view comes first. After that comes a visible cell showing the index and
    // still in this grid.
    auto currentView = [&](std::uint32_t index) -> std::shared_ptr<View> {
        if (auto found = itemForIndex.find(index); found != itemForIndex.end())
            return items[found->second].animatingView;
        for (const auto& cell : grid.m_visibleCells)
            if (cell->displayIndex() == index && cell->superview() == &grid)
                return cell;
        return nullptr;
    };
    // Replaces the item tracked for the old index, or else appends a new one.
    auto setItem = [&](std::uint32_t oldIndex, std::shared_ptr<View> view, std::uint32_t index) {
        if (auto found = itemForIndex.find(oldIndex); found != itemForIndex.end()) {
            items[found->second] = { std::move(view), index };
            return;
        }
        items.push_back({ std::move(view), index });
    };

    // Moving: every item in sight before or after goes to its new place.
    IndexSet moving = oldVisible;
    newVisible.forEach([&](std::uint32_t index) {
        const std::uint32_t old = index < m_newToOldIndexMap.size() ? m_newToOldIndexMap[index] : kNotFound;
        if (old != kNotFound)
            moving.add(old);
    });
    std::map<std::uint32_t, std::shared_ptr<View>> viewBefore;
    // All views are found before any display index changes, because the loop below rewrites the
    // indices that currentView searches by.
    moving.forEach([&](std::uint32_t old) { viewBefore[old] = currentView(old); });
    for (const auto& item : m_deleteItems)
        if (oldVisible.contains(item.originalIndex()))
            viewBefore.try_emplace(item.originalIndex(), currentView(item.originalIndex()));
    for (const auto& item : m_reloadItems)
        viewBefore.try_emplace(item.originalIndex(), currentView(item.originalIndex()));

    moving.forEach([&](std::uint32_t old) {
        const std::uint32_t index = newIndexForOldIndex(old);
        // Deleted items are left to the deletion loop.
        if (index == kNotFound)
            return;
        std::shared_ptr<View> view = viewBefore[old];
        auto cell = std::dynamic_pointer_cast<GvGridViewCell>(view);
        if (cell)
            cell->setDisplayIndex(index);
        // An item that comes into view gets a new cell at its old place with animations off. The
        // frame set below then animates it to its new place.
        if (!view) {
            plat::AnimationsDisabledScope off;
            cell = grid.createPreparedCellForIndex(index, *m_newGridData);
            if (!cell)
                return;
            cell->setFrame(grid.fixCellFrame(cell->frame(), m_oldGridData->cellRectAtIndex(old)));
            view = cell;
        }
        setItem(old, view, index);
        // Set inside the animation block, so the view moves to its new place.
        view->setFrame(grid.fixCellFrame(view->frame(), m_newGridData->cellRectAtIndex(index)));
        if (cell)
            grid.delegateWillDisplayCell(*cell, index);
    });

    for (const auto& item : m_deleteItems) {
        const std::uint32_t old = item.originalIndex();
        if (!oldVisible.contains(old))
            continue;
        auto view = viewBefore[old];
        if (!view)
            continue;
        auto left = animateDeletionForCell(view, item.animation());
        // A tracked deletion without animation gets a null view here and is removed at the end.
        if (auto found = itemForIndex.find(old); found != itemForIndex.end())
            items[found->second] = { left, kNotFound };
        else if (left)
            items.push_back({ left, kNotFound });
    }

    for (const auto& item : m_insertItems) {
        // Insert positions are already indices in the new list.
        const std::uint32_t index = item.originalIndex();
        if (!newVisible.contains(index))
            continue;
        auto cell = grid.createPreparedCellForIndex(index, *m_newGridData);
        if (!cell)
            continue;
        animateInsertionForCell(cell, item.animation());
        grid.delegateWillDisplayCell(*cell, index);
        items.push_back({ cell, index });
    }

    for (const auto& item : m_reloadItems) {
        // Reloads use the corrected index; the view they replace is looked up by the original
        // index.
        const std::uint32_t index = item.index();
        if (!newVisible.contains(index))
            continue;
        auto original = viewBefore[item.originalIndex()];
        auto cell = grid.createPreparedCellForIndex(index, *m_newGridData);
        if (!cell)
            continue;
        grid.delegateWillDisplayCell(*cell, index);
        animateReloadForCell(cell, original, item.animation());
        // The item that held the old view, or else the item at the same index, takes the new cell,
        // so the grid tracks the cell that stays.
        auto existing = std::find_if(items.begin(), items.end(), [&](const GvGridViewAnimatorItem& animator) {
            return original && animator.animatingView == original;
        });
        if (existing == items.end())
            existing = std::find_if(items.begin(), items.end(), [&](const GvGridViewAnimatorItem& animator) { return animator.index == index; });
        if (existing != items.end())
            existing->animatingView = cell;
        else
            items.push_back({ cell, index });
    }

    // Items set to empty views (a deletion without animation) go.
    std::erase_if(items, [](const GvGridViewAnimatorItem& item) { return !item.animatingView; });
    return items;
}
