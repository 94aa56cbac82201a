// Batch updates of the grid view: inserts, deletes, moves and reloads
// collected between beginUpdates and endUpdates and shown as one animation.

#include "src/library/grid/GvGridView.hpp"

#include "platform/core/Log.hpp"
#include "platform/ui/ViewAnimation.hpp"
#include "src/library/grid/GvGridViewCell.hpp"
#include "src/library/grid/GvGridViewUpdateInfo.hpp"

#include <algorithm>

using plat::IndexSet;
using plat::kNotFound;
using plat::View;

// Calls nest. Only the outermost begin opens a batch, and every change made until the matching end
// goes into it.
void GvGridView::beginUpdates()
{
    if (++m_updateCount == 1)
        setupUpdateAnimations();
}

void GvGridView::endUpdates()
{
    // An endUpdates with no open begin is ignored, so the count never drops below zero.
    if (m_updateCount <= 0)
        return;
    // Only the outermost end checks and animates the batch; inner ends just count down.
    if (--m_updateCount == 0)
        endUpdateAnimations();
}

void GvGridView::insertItemsAtIndices(const IndexSet& indices, std::int32_t animation)
{
    updateItemsAtIndices(indices, GvGridViewUpdateActionInsert, animation);
}

void GvGridView::deleteItemsAtIndices(const IndexSet& indices, std::int32_t animation)
{
    updateItemsAtIndices(indices, GvGridViewUpdateActionDelete, animation);
}

void GvGridView::reloadItemsAtIndices(const IndexSet& indices, std::int32_t animation)
{
    updateItemsAtIndices(indices, GvGridViewUpdateActionReload, animation);
}

void GvGridView::updateItemsAtIndices(const IndexSet& indices, std::int32_t action, std::int32_t animation)
{
    // Inside an open batch the change is only recorded in the innermost batch and shows when that
    // batch closes. Otherwise a batch of this one change is opened and closed at once, so it
    // animates right away.
    if (hasOpenBatch()) {
        m_updateInfoStack.back()->updateItemsAtIndices(indices, action, animation);
        return;
    }
    setupUpdateAnimations();
    m_updateInfoStack.back()->updateItemsAtIndices(indices, action, animation);
    endUpdateAnimations();
}

void GvGridView::moveItemAtIndex(std::uint32_t index, std::uint32_t newIndex, std::int32_t animation)
{
    // Moves take the same route as the other changes: recorded in the open batch, or animated
    // alone at once.
    if (hasOpenBatch()) {
        m_updateInfoStack.back()->moveItemAtIndex(index, newIndex, animation);
        return;
    }
    setupUpdateAnimations();
    m_updateInfoStack.back()->moveItemAtIndex(index, newIndex, animation);
    endUpdateAnimations();
}

void GvGridView::setupUpdateAnimations()
{
    // Each batch suspends reloading by one. Every way out of endUpdateAnimations gives that one
    // back, either at once or inside the animation block.
    ++m_reloadingSuspendedCount;
    // The batch is built on the current grid data and this grid, and the newest batch sits at the
    // back of the stack.
    m_updateInfoStack.push_back(std::make_shared<GvGridViewUpdateInfo>(*m_gridData, this));
}

void GvGridView::endUpdateAnimations()
{
    if (m_updateInfoStack.empty())
        throw plat::Exception(plat::Exception::kInternalInconsistency, "_updateInfoStack should not be empty at this point");
    auto info = m_updateInfoStack.back();
    // A batch with no changes is dropped without animation or delegate call.
    if (info->numberOfUpdates() == 0) {
        m_updateInfoStack.pop_back();
        --m_reloadingSuspendedCount;
        return;
    }
    auto source = dataSource();
    // With no data source the grid expects zero items.
    const std::uint32_t actual = source ? source->numberOfItemsInGridView(*this) : 0;
    const std::int64_t expected = info->numberOfItemsAfterUpdates();
    // Example: starting with 10 items, 3 inserted and 2 deleted gives 11 expected. If the data
    // source reports 12, the batch is popped, suspension is released and the exception is thrown.
    if (expected != std::int64_t(actual)) {
        // The batch is dropped whole: the grid keeps its old layout.
        m_updateInfoStack.pop_back();
        --m_reloadingSuspendedCount;
        const std::string reason = plat::format(
            "Invalid number of items in GvGridView: Started with %u, added %u, deleted %u. Expected %lld items after changes, but got %u",
            info->oldGridViewData().numberOfItems(), unsigned(info->sortedInsertItems().size()),
            unsigned(info->sortedDeleteItems().size()), static_cast<long long>(expected), actual);
        throw plat::Exception(plat::Exception::kInternalInconsistency, reason);
    }
    // Only a batch that passed the count check is cleaned up and animated. The animation count
    // rises here and falls in the completion.
    info->cleanupUpdateItems();
    ++m_animationCount;

    // The completion keeps only a weak reference to the grid but a strong one to the batch. If the
    // grid is gone by then, the completion does nothing.
    std::weak_ptr<View> weakSelf = weak_from_this();
    plat::ViewAnimation::animate(
        kUpdateAnimationDuration, 0, 0,
        [&] {
            // Animating cells are set up from the visible bounds first; only then does the batch's
            // new grid data become the grid's data.
            setAnimatingCells(info->animateCellUpdatesUsingVisibleContentRect(gridViewVisibleBounds()));
            m_gridData = info->newGridViewData().copy();
            IndexSet selected;
            // The selection is carried over by mapping each old index to its new one. Items that
            // map to kNotFound drop out of the selection.
            m_selectedIndices.forEach([&](std::uint32_t index) {
                const std::uint32_t now = info->newIndexForOldIndex(index);
                if (now != kNotFound)
                    selected.add(now);
            });
            m_selectedIndices = selected;
            --m_reloadingSuspendedCount;
        },
        [weakSelf, info](bool) {
            auto self = std::static_pointer_cast<GvGridView>(weakSelf.lock());
            if (!self)
                return;
            // The snapshots of reloaded items belong to no item: they go too.
            for (const auto& view : info->animatingViews())
                view->removeFromSuperview();
            self->fixCellsFromAnimation();
            // The batch is removed by identity rather than popped, since later batches may have
            // been pushed above it meanwhile.
            std::erase(self->m_updateInfoStack, info);
            --self->m_animationCount;
            if (auto gridDelegate = self->delegate())
                gridDelegate->gridViewDidEndUpdateAnimation(*self);
        });
}

void GvGridView::fixCellsFromAnimation()
{
    auto gridDelegate = delegate();
    for (const auto& cell : m_visibleCells) {
        // Cells hidden for the animation are shown again, and the delegate is told about each one
        // before it becomes visible.
        if (!cell->isHiddenForAnimation())
            continue;
        cell->setHiddenForAnimation(false);
        if (gridDelegate)
            delegateWillDisplayCell(*cell, cell->displayIndex());
        cell->setHidden(false);
    }

    // Kept cells are animating cells that still stand for an item and whose centre now lies on a
    // visible item. They are ordered by origin and become the visible cells.
    const IndexSet newVisible = m_gridData->indicesOfCellsInRect(gridViewVisibleBounds());
    std::vector<std::shared_ptr<GvGridViewCell>> kept;
    if (!newVisible.isEmpty()) {
        m_visibleIndices = newVisible;
        for (const auto& item : m_animatingCells) {
            auto cell = std::dynamic_pointer_cast<GvGridViewCell>(item.animatingView);
            if (!cell || item.index == kNotFound)
                continue;
            const std::uint32_t index = m_gridData->itemIndexForPoint(cell->center());
            if (index != kNotFound && newVisible.contains(index))
                kept.push_back(cell);
        }
        std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a->compareOriginAgainstCell(*b) < 0; });
    } else {
        m_visibleIndices.removeAll();
    }
    auto isKept = [&](const View* view) {
        return std::any_of(kept.begin(), kept.end(), [&](const auto& cell) { return cell.get() == view; });
    };
    // Every other view, animating or formerly visible, is taken off the grid.
    for (const auto& item : m_animatingCells)
        if (!isKept(item.animatingView.get()))
            item.animatingView->removeFromSuperview();
    std::vector<std::shared_ptr<GvGridViewCell>> leaving;
    for (const auto& cell : m_visibleCells)
        if (!isKept(cell.get()))
            leaving.push_back(cell);
    for (const auto& cell : leaving)
        cell->removeFromSuperview();
    // Departing cells go to the reuse queue only when nothing is visible.
    if (newVisible.isEmpty())
        enqueueReusableCells(leaving);
    m_visibleCells = kept;
    setAnimatingCells({});
    // A final sweep removes any other cell subview still on the grid that was not kept.
    const auto subviews = this->subviews();
    for (const auto& subview : subviews)
        if (dynamic_cast<GvGridViewCell*>(subview.get()) && !isKept(subview.get()))
            subview->removeFromSuperview();
    updateGridViewBoundsForNewGridData(*m_gridData);
}
