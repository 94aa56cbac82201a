#pragma once

#include "platform/core/IndexSet.hpp"
#include "platform/graphics/Rect.hpp"

#include <cstdint>
#include <memory>

namespace plat {
class View;
}

// The grid view's geometry: cell size, paddings, item count and the size of
// the grid's bounds give items per row, item rectangles, the item under a
// point, the items meeting a rectangle and the size of the whole content.
// Lengths are single-precision points, counts and indices unsigned 32-bit
// (plat::kNotFound for "no item"), as the grid's arithmetic expects.
class GvGridViewData {
public:
    enum LayoutDirection : std::int32_t {
        Vertical = 0,
        Horizontal = 1,
    };

    // `gridView` is the owning grid (not owned here); its bounds give the
    // starting bounds size and the least content height.
    explicit GvGridViewData(const plat::View* gridView);
    // A copy takes the grid's bounds as they are now, not the ones last
    // reported to the original.
    std::unique_ptr<GvGridViewData> copy() const;

    const plat::View* gridView() const { return m_gridView; }

    void gridViewDidChangeBoundsSize(plat::Size size);
    plat::Size boundsSize() const { return { m_boundsWidth, m_boundsHeight }; }

    std::int32_t layoutDirection() const { return m_layoutDirection; }
    void setLayoutDirection(std::int32_t direction);

    plat::Size desiredCellSize() const { return { m_desiredWidth, m_desiredHeight }; }
    void setDesiredCellSize(plat::Size size);
    // The size layout uses: in the vertical direction the desired size
    // widened to share the width evenly.
    plat::Size cellSize() const { return { m_actualWidth, m_actualHeight }; }

    float topPadding() const { return m_topPadding; }
    void setTopPadding(float padding) { m_topPadding = padding; }
    float bottomPadding() const { return m_bottomPadding; }
    void setBottomPadding(float padding) { m_bottomPadding = padding; }
    float leftPadding() const { return m_leftPadding; }
    void setLeftPadding(float padding) { m_leftPadding = padding; }
    float rightPadding() const { return m_rightPadding; }
    void setRightPadding(float padding) { m_rightPadding = padding; }
    std::uint32_t numberOfItems() const { return m_numberOfItems; }
    void setNumberOfItems(std::uint32_t count) { m_numberOfItems = count; }
    std::uint32_t reorderedIndex() const { return m_reorderedIndex; }
    void setReorderedIndex(std::uint32_t index) { m_reorderedIndex = index; }

    std::uint32_t numberOfItemsPerRow() const;
    plat::Size sizeForEntireGrid() const;
    plat::Rect rectForEntireGrid() const;
    plat::Rect cellRectAtIndex(std::uint32_t index) const;
    // kNotFound for a point past the last item or right of the last column.
    std::uint32_t itemIndexForPoint(plat::Point point) const;
    plat::Rect cellRectForPoint(plat::Point point) const { return cellRectAtIndex(itemIndexForPoint(point)); }
    bool pointIsInLastRow(plat::Point point) const;
    // The items whose rectangles meet `rect`.
    plat::IndexSet indicesOfCellsInRect(const plat::Rect& rect) const;

private:
    void fixDesiredCellSizeForWidth(float width);

    const plat::View* m_gridView;
    float m_boundsWidth { 0 };
    float m_boundsHeight { 0 };
    std::int32_t m_layoutDirection { Vertical };
    float m_desiredWidth { 0 };
    float m_desiredHeight { 0 };
    float m_actualWidth { 0 };
    float m_actualHeight { 0 };
    float m_topPadding { 0 };
    float m_bottomPadding { 0 };
    float m_leftPadding { 0 };
    float m_rightPadding { 0 };
    std::uint32_t m_numberOfItems { 0 };
    std::uint32_t m_reorderedIndex { 0 };
};

// Whether two rectangles share some area (rectangles that only touch do not).
bool GvRectsIntersect(const plat::Rect& a, const plat::Rect& b);
