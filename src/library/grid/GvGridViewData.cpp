/*
 * Computes the grid's layout in single-precision points. In the vertical direction, each change of
 * bounds, direction or desired size recomputes the cell width from the bounds. In the horizontal
 * direction the desired size is used as it is. Every query starts from numberOfItemsPerRow and
 * returns an empty result or kNotFound when that is zero.
 */
#include "src/library/grid/GvGridViewData.hpp"

#include "platform/ui/View.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Float to unsigned as counts need it: negative and NaN give 0, and a value
// past the range (a division by a zero cell size) saturates instead of being
// undefined.
std::uint32_t toUnsigned(float value)
{
    // Written as !(value > 0) so NaN is caught as well. For example, -3.5 gives 0.
    if (!(value > 0))
        return 0;
    // The float literal rounds to 2^32, so every value below it fits in the conversion.
    if (value >= 4294967295.0f)
        return std::numeric_limits<std::uint32_t>::max();
    return std::uint32_t(value);
}

std::uint32_t divideRoundingUp(std::uint32_t count, std::uint32_t divisor)
{
    // Rounding up without adding first cannot overflow. The divisor must not be zero: 10 and 3
    // give 3 + 1 = 4.
    return count / divisor + (count % divisor ? 1 : 0);
}

}

bool GvRectsIntersect(const plat::Rect& a, const plat::Rect& b)
{
    // The comparisons are strict, so a spanning 0 to 10 and b spanning 10 to 20 give max 10 < min
    // 10, which is false.
    return std::max(a.x(), b.x()) < std::min(a.maxX(), b.maxX())
        && std::max(a.y(), b.y()) < std::min(a.maxY(), b.maxY());
}

GvGridViewData::GvGridViewData(const plat::View* gridView)
    : m_gridView(gridView)
{
    // With no grid the bounds stay zero until reported.
    if (gridView) {
        m_boundsWidth = float(gridView->bounds().width());
        m_boundsHeight = float(gridView->bounds().height());
    }
}

std::unique_ptr<GvGridViewData> GvGridViewData::copy() const
{
    // The copy rereads the bounds from the grid instead of copying them.
    auto copy = std::make_unique<GvGridViewData>(m_gridView);
    copy->m_desiredWidth = m_desiredWidth;
    copy->m_desiredHeight = m_desiredHeight;
    copy->m_actualWidth = m_actualWidth;
    copy->m_actualHeight = m_actualHeight;
    copy->m_layoutDirection = m_layoutDirection;
    copy->m_topPadding = m_topPadding;
    copy->m_bottomPadding = m_bottomPadding;
    copy->m_leftPadding = m_leftPadding;
    copy->m_rightPadding = m_rightPadding;
    copy->m_numberOfItems = m_numberOfItems;
    copy->m_reorderedIndex = m_reorderedIndex;
    return copy;
}

void GvGridViewData::gridViewDidChangeBoundsSize(plat::Size size)
{
    m_boundsWidth = float(size.width);
    m_boundsHeight = float(size.height);
    // Only the vertical direction depends on the width. The horizontal direction keeps its size.
    if (m_layoutDirection == Vertical)
        fixDesiredCellSizeForWidth(m_boundsWidth);
}

void GvGridViewData::setLayoutDirection(std::int32_t direction)
{
    // The refit uses the stored bounds width, so direction can be set before or after bounds.
    if (direction != Vertical) {
        m_actualWidth = m_desiredWidth;
        m_actualHeight = m_desiredHeight;
    } else {
        fixDesiredCellSizeForWidth(m_boundsWidth);
    }
    m_layoutDirection = direction;
}

void GvGridViewData::setDesiredCellSize(plat::Size size)
{
    m_desiredWidth = float(size.width);
    m_desiredHeight = float(size.height);
    if (m_layoutDirection != Vertical) {
        m_actualWidth = m_desiredWidth;
        m_actualHeight = m_desiredHeight;
    } else {
        fixDesiredCellSizeForWidth(m_boundsWidth);
    }
}

void GvGridViewData::fixDesiredCellSizeForWidth(float width)
{
    // Cells widen, never narrow, so as many whole desired widths as fit share
    // the width; what the last division leaves stays unused at the right.
    const float available = std::floor(width - m_leftPadding - m_rightPadding);
    // With width 320, paddings 10 and 10, and desired width 70: available is 300, columns is 4 and
    // the cell width is 75. A desired width wider than the available width gives 0 columns and an
    // infinite width, so items per row becomes 0.
    const float columns = std::floor(available / std::floor(m_desiredWidth));
    m_actualWidth = std::floor(available / columns);
    m_actualHeight = m_desiredHeight;
}

std::uint32_t GvGridViewData::numberOfItemsPerRow() const
{
    // The full bounds width is used, paddings included: 320 / 75 gives 4.
    if (m_layoutDirection == Vertical)
        return toUnsigned(std::floor(m_boundsWidth / m_actualWidth));
    // At least one row is visible. For example, 10 items, height 250 and cell height 100 give 2
    // rows, so 5 items go in each row.
    std::uint32_t visibleRows = toUnsigned(std::floor(m_boundsHeight / m_actualHeight));
    if (visibleRows == 0)
        visibleRows = 1;
    return divideRoundingUp(m_numberOfItems, visibleRows);
}

plat::Size GvGridViewData::sizeForEntireGrid() const
{
    const std::uint32_t perRow = numberOfItemsPerRow();
    if (perRow == 0)
        return {};
    const std::uint32_t rows = divideRoundingUp(m_numberOfItems, perRow);
    // The content is never shorter than the grid's bounds, so it fills the view.
    float height = std::ceil(float(rows) * m_actualHeight) + m_topPadding + m_bottomPadding;
    if (m_gridView && height < float(m_gridView->bounds().height()))
        height = float(m_gridView->bounds().height());
    const float width = std::ceil(float(perRow) * m_actualWidth) + m_leftPadding + m_rightPadding;
    return { width, height };
}

plat::Rect GvGridViewData::rectForEntireGrid() const
{
    return { { m_leftPadding, m_topPadding }, sizeForEntireGrid() };
}

plat::Rect GvGridViewData::cellRectAtIndex(std::uint32_t index) const
{
    const std::uint32_t perRow = numberOfItemsPerRow();
    if (perRow == 0)
        return {};
    // With 4 per row, index 6 falls in column 2, row 1.
    const std::uint32_t column = index % perRow;
    const std::uint32_t row = index / perRow;
    const float x = float(column) * m_actualWidth + m_leftPadding;
    const float y = float(row) * m_actualHeight + m_topPadding;
    return { x, y, m_actualWidth, m_actualHeight };
}

std::uint32_t GvGridViewData::itemIndexForPoint(plat::Point point) const
{
    // A point in the left or top padding clamps to 0 and lands on the first column or row. Cell
    // sizes are truncated to whole points.
    const std::uint32_t x = toUnsigned(std::floor(float(point.x) - m_leftPadding));
    const std::uint32_t y = toUnsigned(std::floor(float(point.y) - m_topPadding));
    const std::uint32_t cellWidth = toUnsigned(m_actualWidth);
    const std::uint32_t cellHeight = toUnsigned(m_actualHeight);
    const std::uint32_t perRow = numberOfItemsPerRow();
    if (cellWidth == 0 || cellHeight == 0 || perRow == 0)
        return plat::kNotFound;
    const std::uint32_t column = x / cellWidth;
    // Right of the last column lies no item, not the next row's first.
    if (column >= perRow)
        return plat::kNotFound;
    // 64-bit, so row × perRow cannot wrap before the count check.
    const std::uint64_t index = std::uint64_t(y / cellHeight) * perRow + column;
    if (index >= m_numberOfItems)
        return plat::kNotFound;
    return std::uint32_t(index);
}

bool GvGridViewData::pointIsInLastRow(plat::Point point) const
{
    const plat::Rect whole = rectForEntireGrid();
    if (m_layoutDirection == Vertical)
        return float(point.y) >= float(whole.height()) - m_actualHeight;
    return float(point.x) >= float(whole.width()) - m_actualWidth;
}

plat::IndexSet GvGridViewData::indicesOfCellsInRect(const plat::Rect& rect) const
{
    plat::IndexSet indices;
    const std::uint32_t perRow = numberOfItemsPerRow();
    if (perRow == 0)
        return indices;
    std::uint32_t i = 0;
    while (i < m_numberOfItems) {
        const plat::Rect cell = cellRectAtIndex(i);
        // Items are skipped a row at a time while rows lie above the rectangle. Once a cell is not
        // above it, no later row can be above it either.
        if (cell.maxY() < rect.y()) {
            // The whole row lies above the rectangle.
            if (perRow > m_numberOfItems - i)
                break;
            i += perRow;
            continue;
        }
        if (GvRectsIntersect(cell, rect)) {
            indices.add(i);
            // Later cells start at or right of this cell's right edge, or below its bottom edge,
            // so none can meet the rectangle.
            if (cell.maxY() > rect.maxY() && cell.maxX() > rect.maxX())
                break;
        }
        ++i;
    }
    return indices;
}
