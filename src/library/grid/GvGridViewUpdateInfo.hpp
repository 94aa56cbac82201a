#pragma once

#include "platform/core/IndexSet.hpp"
#include "platform/graphics/Rect.hpp"
#include "src/library/grid/GvGridViewData.hpp"
#include "src/library/grid/GvGridViewUpdateItem.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace plat {
class ImageView;
class View;
}
class GvGridView;
class GvGridViewCell;

// One batch of changes to a grid: the changes themselves, the layouts
// before and after, the maps between old and new item indices, and the
// cell animations that show the change.
class GvGridViewUpdateInfo {
public:
    GvGridViewUpdateInfo(const GvGridViewData& oldGridData, GvGridView* gridView);

    // Null for an action that is none of the four.
    std::vector<GvGridViewUpdateItem>* updateItemArrayForAction(std::int32_t action);
    void updateItemsAtIndices(const plat::IndexSet& indices, std::int32_t action, std::int32_t animation);
    void moveItemAtIndex(std::uint32_t index, std::uint32_t newIndex, std::int32_t animation);
    std::size_t numberOfUpdates() const;
    // Before the tables are built; negative when more items go than there were.
    std::int64_t numberOfItemsAfterUpdates() const;

    std::vector<GvGridViewUpdateItem> sortedInsertItems() const { return m_insertItems; }
    std::vector<GvGridViewUpdateItem> sortedDeleteItems() const { return m_deleteItems; }
    std::vector<GvGridViewUpdateItem> sortedMoveItems() const { return m_moveItems; }
    std::vector<GvGridViewUpdateItem> sortedReloadItems() const { return m_reloadItems; }

    // Orders the changes, corrects their indices and builds the tables.
    void cleanupUpdateItems();
    void updateNewGridDataAndCreateMappingTables();
    // The item's index after the batch; plat::kNotFound for a deleted one.
    std::uint32_t newIndexForOldIndex(std::uint32_t index) const;
    // Empty when the grid before (or after) has no items.
    const std::vector<std::uint32_t>& oldToNewIndexMap() const { return m_oldToNewIndexMap; }
    const std::vector<std::uint32_t>& newToOldIndexMap() const { return m_newToOldIndexMap; }
    const GvGridViewData& oldGridViewData() const { return *m_oldGridData; }
    const GvGridViewData& newGridViewData() const { return *m_newGridData; }

    // Inside the update's animation block.
    std::vector<GvGridViewAnimatorItem> animateCellUpdatesUsingVisibleContentRect(const plat::Rect& rect);
    std::shared_ptr<plat::View> animateDeletionForCell(const std::shared_ptr<plat::View>& cell, std::int32_t animation);
    void animateInsertionForCell(const std::shared_ptr<GvGridViewCell>& cell, std::int32_t animation);
    void animateReloadForCell(const std::shared_ptr<GvGridViewCell>& cell, const std::shared_ptr<plat::View>& originalCell, std::int32_t animation);
    // The snapshots this update made.
    const std::vector<std::shared_ptr<plat::View>>& animatingViews() const { return m_animatingCells; }

private:
    std::shared_ptr<plat::ImageView> imageViewForView(plat::View& view);
    std::shared_ptr<plat::ImageView> addSnapshotOf(plat::View& view);

    std::vector<GvGridViewUpdateItem> m_insertItems;
    std::vector<GvGridViewUpdateItem> m_deleteItems;
    std::vector<GvGridViewUpdateItem> m_moveItems;
    std::vector<GvGridViewUpdateItem> m_reloadItems;
    std::unique_ptr<GvGridViewData> m_oldGridData;
    std::unique_ptr<GvGridViewData> m_newGridData;
    GvGridView* m_gridView;
    std::vector<std::uint32_t> m_oldToNewIndexMap;
    std::vector<std::uint32_t> m_newToOldIndexMap;
    plat::IndexSet m_insertedIndices;
    plat::IndexSet m_reloadedIndices;
    plat::IndexSet m_deletedIndices;
    plat::IndexSet m_oldMovedIndices;
    plat::IndexSet m_newMovedIndices;
    std::vector<std::shared_ptr<plat::View>> m_animatingCells;
};
