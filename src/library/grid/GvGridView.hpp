#pragma once

// src/library/grid: the grid view the clip library shows its clips in.

#include "platform/core/Exception.hpp"
#include "platform/core/IndexSet.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/ui/InterfaceOrientation.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/Touch.hpp"
#include "src/library/grid/GvGridViewData.hpp"
#include "src/library/grid/GvGridViewDataSource.hpp"
#include "src/library/grid/GvGridViewDelegate.hpp"
#include "src/library/grid/GvGridViewUpdateItem.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

class GvGridViewCell;
class GvGridViewUpdateInfo;

// The argument of a deferred selection by touch.
struct UserSelectItemIndexParams {
    std::uint32_t indexNum { plat::kNotFound };
    std::uint32_t numFingers { 1 };
};

// A scrolling view of equal-sized items in rows and columns. It asks its
// data source for the item count and a cell per item, keeps cells only for
// the items in sight, recycles the others through a reuse queue keyed by
// reuse identifier, and centres each cell in its grid rectangle. Items are
// selected and highlighted by touch or in code; batches of inserts,
// deletes, moves and reloads animate. Main thread only.
class GvGridView : public plat::ScrollView {
public:
    enum ScrollPosition : int {
        ScrollPositionNone = 0,
        ScrollPositionTop = 1,
        ScrollPositionMiddle = 2,
        ScrollPositionBottom = 3,
    };

    static constexpr const char* kSelectionDidChangeNotification = "GvGridViewSelectionDidChangeNotification";
    static constexpr double kUpdateAnimationDuration = 0.3;

    explicit GvGridView(const plat::Rect& frame = {});
    ~GvGridView() override;
    std::string className() const override { return "GvGridView"; }

    // Any object: one that is not a grid delegate (or data source) raises
    // NSInvalidArgumentException and the previous one stays. Not owned.
    template<typename Object>
    void setDelegate(const std::shared_ptr<Object>& object)
    {
        adoptDelegate(castTo<GvGridViewDelegate>(object), object != nullptr);
    }
    template<typename Object>
    void setDataSource(const std::shared_ptr<Object>& object)
    {
        adoptDataSource(castTo<GvGridViewDataSource>(object), object != nullptr);
    }
    // The scroll view's delegate when it is a grid delegate, else null.
    std::shared_ptr<GvGridViewDelegate> delegate() const;
    std::shared_ptr<GvGridViewDataSource> dataSource() const { return m_dataSource.lock(); }

    std::int32_t layoutDirection() const { return m_gridData->layoutDirection(); }
    void setLayoutDirection(std::int32_t direction) { m_gridData->setLayoutDirection(direction); }
    std::uint32_t numberOfItems() const { return m_gridData->numberOfItems(); }
    std::uint32_t numberOfColumns();
    // Rows holding items: a partly filled last row counts.
    std::uint32_t numberOfRows();
    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool allows) { m_allowsSelection = allows; }
    bool multipleSelection() const { return m_multipleSelection; }
    void setMultipleSelection(bool multiple) { m_multipleSelection = multiple; }
    bool requiresSelection() const { return m_requiresSelection; }
    void setRequiresSelection(bool required) { m_requiresSelection = required; }
    bool backgroundViewExtendsUp() const { return m_backgroundViewExtendsUp; }
    void setBackgroundViewExtendsUp(bool extends) { m_backgroundViewExtendsUp = extends; }
    bool backgroundViewExtendsDown() const { return m_backgroundViewExtendsDown; }
    void setBackgroundViewExtendsDown(bool extends) { m_backgroundViewExtendsDown = extends; }
    bool resizesCellWidthToFit() const { return m_resizesCellWidths; }
    void setResizesCellWidthToFit(bool resizes);
    bool clipsContentWidthToBounds() const { return layoutDirection() == GvGridViewData::Vertical; }
    void setClipsContentWidthToBounds(bool clips);
    bool usesPagedHorizontalScrolling() const { return m_usesPagedHorizontalScrolling; }
    void setUsesPagedHorizontalScrolling(bool paged);
    unsigned separatorStyle() const { return m_separatorStyle; }
    void setSeparatorStyle(unsigned style);
    const plat::Color& separatorColor() const { return m_separatorColor; }
    void setSeparatorColor(const plat::Color& color);
    float leftContentInset() const { return m_gridData->leftPadding(); }
    void setLeftContentInset(float inset) { m_gridData->setLeftPadding(inset); }
    float rightContentInset() const { return m_gridData->rightPadding(); }
    void setRightContentInset(float inset) { m_gridData->setRightPadding(inset); }
    plat::Size gridCellSize() const { return m_gridData->cellSize(); }
    bool contentSizeGrowsToFillBounds() const { return m_contentSizeFillsBounds; }
    void setContentSizeGrowsToFillBounds(bool grows) { m_contentSizeFillsBounds = grows; }
    bool isAnimatingUpdates() const { return m_animationCount > 0; }
    bool isEditing() const { return m_editing; }
    void setEditing(bool editing) { setEditing(editing, false); }
    void setEditing(bool editing, bool animated);
    const std::vector<GvGridViewAnimatorItem>& animatingCells() const { return m_animatingCells; }
    void setAnimatingCells(std::vector<GvGridViewAnimatorItem> items);
    const plat::IndexSet& animatingIndices() const { return m_animatingIndices; }
    const GvGridViewData& gridData() const { return *m_gridData; }

    // Geometry and cells.
    plat::Rect gridViewVisibleBounds() const { return { contentOffset(), bounds().size }; }
    plat::Rect rectForItemAtIndex(std::uint32_t index);
    std::shared_ptr<GvGridViewCell> cellForItemAtIndex(std::uint32_t index) const;
    std::uint32_t indexForItemAtPoint(plat::Point point) const { return m_gridData->itemIndexForPoint(point); }
    std::shared_ptr<GvGridViewCell> cellForItemAtPoint(plat::Point point) const { return cellForItemAtIndex(indexForItemAtPoint(point)); }
    std::uint32_t indexForCell(const GvGridViewCell& cell) const;
    std::vector<std::shared_ptr<GvGridViewCell>> visibleCells() const { return m_visibleCells; }
    // The items that have cells; the visible list holds their cells in
    // this order. One run in a vertical grid, a run per row sideways.
    const plat::IndexSet& visibleCellIndices() const { return m_visibleIndices; }
    bool isRectVisible(const plat::Rect& rect) const { return GvRectsIntersect(rect, bounds()); }
    // An idle cell of that identifier, prepared for reuse; null when none.
    std::shared_ptr<GvGridViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
    void enqueueReusableCells(const std::vector<std::shared_ptr<GvGridViewCell>>& cells);
    std::size_t reusableCellCount(const std::string& identifier) const;

    // Asks the data source anew. The items it answers are new items: none
    // of them is selected, or a tap on the one that was would deselect it.
    void reloadData();
    void layoutSubviews() override;
    void updateVisibleGridCellsNow();
    void layoutAllCells();
    void layoutCellsInVisibleCellRange(plat::Range range);
    void sortVisibleCellList();
    plat::Rect fixCellFrame(const plat::Rect& frame, const plat::Rect& gridRect);
    std::shared_ptr<GvGridViewCell> createPreparedCellForIndex(std::uint32_t index) { return createPreparedCellForIndex(index, *m_gridData); }
    std::shared_ptr<GvGridViewCell> createPreparedCellForIndex(std::uint32_t index, const GvGridViewData& data);
    void doAddVisibleCell(const std::shared_ptr<GvGridViewCell>& cell);
    void delegateWillDisplayCell(GvGridViewCell& cell, std::uint32_t index);
    // The item's place in the visible list; kNotFound when it has no cell.
    std::uint32_t visibleCellListIndexForItemIndex(std::uint32_t index) const
    {
        return m_visibleIndices.contains(index) ? m_visibleIndices.countBelow(index) : plat::kNotFound;
    }
    void insertVisibleCell(const std::shared_ptr<GvGridViewCell>& cell, std::size_t position);
    void deleteVisibleCell(const std::shared_ptr<GvGridViewCell>& cell, std::size_t position, const std::shared_ptr<GvGridViewCell>& newCell);
    void ensureCellInVisibleList(const std::shared_ptr<GvGridViewCell>& cell);

    // Scrolling and size.
    void scrollToItemAtIndex(std::uint32_t index, int scrollPosition, bool animated);
    void setContentOffset(plat::Point offset) { ScrollView::setContentOffset(offset); }
    void setContentOffset(plat::Point offset, bool animated);
    void setContentSize(plat::Size size);
    void setFrame(const plat::Rect& frame) override;
    void setBounds(const plat::Rect& bounds) override;
    void handleGridViewBoundsChanged(const plat::Rect& oldBounds, const plat::Rect& newBounds);
    void updateContentRectWithOldMaxLocation(plat::Point oldMaxLocation, plat::Size gridSize);
    void updateGridViewBoundsForNewGridData(const GvGridViewData& data);

    // Header, footer and background.
    const std::shared_ptr<plat::View>& gridHeaderView() const { return m_headerView; }
    void setGridHeaderView(std::shared_ptr<plat::View> view);
    const std::shared_ptr<plat::View>& gridFooterView() const { return m_footerView; }
    void setGridFooterView(std::shared_ptr<plat::View> view);
    const std::shared_ptr<plat::View>& backgroundView() const { return m_backgroundView; }
    void setBackgroundView(std::shared_ptr<plat::View> view);

    // Rotation, from the grid's controller.
    void viewWillRotateToInterfaceOrientation(plat::InterfaceOrientation) { }
    void viewDidRotate();

    // Selection.
    std::uint32_t indexOfSelectedItem() const { return m_selectedIndices.firstIndex(); }
    plat::IndexSet indicesOfSelectedItems() const { return m_selectedIndices; }
    const plat::IndexSet& highlightedIndices() const { return m_highlightedIndices; }
    void selectItemAtIndex(std::uint32_t index, bool animated, int scrollPosition);
    void deselectItemAtIndex(std::uint32_t index, bool animated);
    // plat::kNotFound clears every highlight.
    void highlightItemAtIndex(std::uint32_t index, bool animated, int scrollPosition);
    void unhighlightItemAtIndex(std::uint32_t index, bool animated);
    std::uint32_t pendingSelectionIndex() const { return m_pendingSelectionIndex; }

    void touchesBegan(const plat::TouchSet& touches, const plat::Event* event) override;
    void touchesMoved(const plat::TouchSet& touches, const plat::Event* event) override;
    void touchesEnded(const plat::TouchSet& touches, const plat::Event* event) override;
    void touchesCancelled(const plat::TouchSet& touches, const plat::Event* event) override;

    // Batch updates.
    void beginUpdates();
    void endUpdates();
    void insertItemsAtIndices(const plat::IndexSet& indices, std::int32_t animation);
    void deleteItemsAtIndices(const plat::IndexSet& indices, std::int32_t animation);
    void reloadItemsAtIndices(const plat::IndexSet& indices, std::int32_t animation);
    void moveItemAtIndex(std::uint32_t index, std::uint32_t newIndex, std::int32_t animation);
    std::size_t openUpdateCount() const { return m_updateInfoStack.size(); }
    int reloadingSuspendedCount() const { return m_reloadingSuspendedCount; }

protected:
    void contentOffsetChanged() override;

private:
    friend class GvGridViewUpdateInfo;

    template<typename Protocol, typename Object>
    static std::shared_ptr<Protocol> castTo(const std::shared_ptr<Object>& object)
    {
        if constexpr (std::is_convertible_v<Object*, Protocol*>)
            return object;
        else if constexpr (std::is_polymorphic_v<Object>)
            return std::dynamic_pointer_cast<Protocol>(object);
        else
            return nullptr;
    }
    void adoptDelegate(std::shared_ptr<GvGridViewDelegate> delegate, bool given);
    void adoptDataSource(std::shared_ptr<GvGridViewDataSource> dataSource, bool given);

    void sharedGridViewInit();
    void recomputeColumns() { m_numColumns = m_gridData->numberOfItemsPerRow(); }
    void insertCellAtBack(const std::shared_ptr<plat::View>& view);
    void scheduleLayoutPass();
    void removeVisibleCellsToReuseQueue();
    bool isAnimatingIndex(std::uint32_t index) const { return m_animatingIndices.contains(index); }

    // Selection internals.
    void selectItem(std::uint32_t index, bool animated, int scrollPosition, bool notifyDelegate, std::uint32_t fingers);
    void deselectItem(std::uint32_t index, bool animated, bool notifyDelegate);
    void postSelectionDidChange();
    std::shared_ptr<plat::View> basicHitTest(plat::Point point, const plat::Event* event);
    bool canSelectItemContainingHitView(const plat::View* view) const;
    void gridViewDeferredTouchesBegan();
    void userSelectItemAtIndex(const UserSelectItemIndexParams& params);
    bool gestureRecognizerIsHandlingTouches(const plat::TouchSet& touches) const;

    // Batch internals.
    void updateItemsAtIndices(const plat::IndexSet& indices, std::int32_t action, std::int32_t animation);
    bool hasOpenBatch() const { return std::size_t(m_animationCount) < m_updateInfoStack.size(); }
    void setupUpdateAnimations();
    void endUpdateAnimations();
    void fixCellsFromAnimation();

    std::weak_ptr<GvGridViewDataSource> m_dataSource;
    std::unique_ptr<GvGridViewData> m_gridData;
    std::vector<std::shared_ptr<GvGridViewUpdateInfo>> m_updateInfoStack;
    int m_animationCount { 0 };
    plat::IndexSet m_visibleIndices;
    std::vector<std::shared_ptr<GvGridViewCell>> m_visibleCells;
    std::map<std::string, std::vector<std::shared_ptr<GvGridViewCell>>> m_reusableGridCells;
    std::vector<GvGridViewAnimatorItem> m_animatingCells;
    plat::IndexSet m_animatingIndices;
    plat::IndexSet m_highlightedIndices;
    std::weak_ptr<plat::View> m_touchedContentView;
    std::shared_ptr<plat::View> m_backgroundView;
    plat::Color m_separatorColor;
    int m_reloadingSuspendedCount { 0 };
    int m_updateCount { 0 };
    std::uint32_t m_pendingSelectionIndex { plat::kNotFound };
    plat::IndexSet m_selectedIndices;
    std::shared_ptr<plat::View> m_headerView;
    std::shared_ptr<plat::View> m_footerView;

    bool m_resizesCellWidths { false };
    std::uint32_t m_numColumns { 0 };
    unsigned m_separatorStyle { 1 };
    bool m_allowsSelection { true };
    bool m_multipleSelection { false };
    bool m_backgroundViewExtendsUp { false };
    bool m_backgroundViewExtendsDown { false };
    bool m_usesPagedHorizontalScrolling { false };
    bool m_ignoreTouchSelect { false };
    bool m_allCellsNeedLayout { false };
    bool m_requiresSelection { false };
    bool m_contentSizeFillsBounds { true };
    bool m_editing { false };
    bool m_layoutPassScheduled { false };
};
