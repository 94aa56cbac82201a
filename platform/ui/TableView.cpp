/*
 * Lays out a scrolling table of sections and rows. computeLayout asks the data source and delegate
 * for counts, titles and heights, and records absolute y positions per section. layoutCells asks
 * for cells only for rows that meet the bounds and sends the rest to per-identifier reuse queues.
 * Setters raise m_needsReload and request layout; loadIfNeeded rebuilds on that flag or on a width
 * change, and the query methods call it first. Row and section updates are batched between
 * beginUpdates and endUpdates, checked against the data source's new counts, and move surviving
 * cells and the selection to their new index paths.
 */
#include "platform/ui/TableView.hpp"

#include "platform/core/Exception.hpp"
#include "platform/core/Log.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/GraphicsContext.hpp"
#include "platform/graphics/StringDrawing.hpp"
#include "platform/ui/Touch.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace plat {

namespace {

// Plain-style header and footer height, used both for titled plain headers and as the plain
// defaults at construction.
constexpr double kPlainTitledHeaderHeight = 22;
// Grouped header height for a section with a header title; it replaces m_sectionHeaderHeight in
// that case.
constexpr double kGroupedTitledHeaderHeight = 46;
// Space above a grouped footer's title, part of that footer's computed height.
constexpr double kGroupedGap = 10;

// The header or footer a table makes from a section's title.
class SectionTitleView : public View {
public:
    SectionTitleView(std::string title, bool grouped, bool footer)
        : m_title(std::move(title))
        , m_grouped(grouped)
        , m_footer(footer)
    {
        setOpaque(false);
    }

    void drawRect(GraphicsContext& context, const Rect&) override
    {
        Rect area = bounds();
        // Grouped titles are drawn as text only. A header's text sits 8 points above its bottom
        // edge and a footer's 6 points below its top; both have 20-point side insets and are
        // truncated at the tail.
        if (m_grouped) {
            Font font = m_footer ? Font::systemFont(15) : Font::boldSystemFont(17);
            Size size = sizeWithFont(m_title, font);
            context.setFillColor(Color::withRed(0.3, 0.34, 0.42));
            double y = m_footer ? 6 : area.maxY() - size.height - 8;
            drawAtPointForWidth(context, m_title, { 20, y }, area.size.width - 40, font, LineBreakMode::TailTruncation);
            return;
        }
        // Plain titles get a translucent bar across the full width, with white bold text centred
        // vertically and 12-point side insets.
        context.setFillColor(Color::withRed(0.56, 0.62, 0.69, 0.9));
        context.fillRect(area);
        Font font = Font::boldSystemFont(18);
        Size size = sizeWithFont(m_title, font);
        context.setFillColor(Color::whiteColor());
        drawAtPointForWidth(context, m_title, { 12, (area.size.height - size.height) / 2 }, area.size.width - 24, font, LineBreakMode::TailTruncation);
    }

private:
    std::string m_title;
    bool m_grouped;
    bool m_footer;
};

// Raises the flag for a scope, and puts back what it was on the way out,
// exceptions included.
class AskingDataSource {
public:
    // std::exchange raises the flag and keeps the old value, so nested scopes restore correctly:
    // an inner one puts back true, not false.
    explicit AskingDataSource(bool& flag)
        : m_flag(flag)
        , m_was(std::exchange(flag, true))
    {
    }
    ~AskingDataSource() { m_flag = m_was; }
    AskingDataSource(const AskingDataSource&) = delete;
    AskingDataSource& operator=(const AskingDataSource&) = delete;

private:
    bool& m_flag;
    bool m_was;
};

// Where each old index lands after deleting `deleted` (old indices) and
// inserting `inserted` (new indices); -1 for a deleted one.
std::vector<int> mapIndices(int oldCount, const std::set<int>& deleted, const std::set<int>& inserted)
{
    // Deleted indices are skipped and inserted ones are stepped over. For oldCount 4, deleted {1}
    // and inserted {0} this gives [1, -1, 2, 3]. A negative count gives an empty vector.
    std::vector<int> mapping(std::size_t(std::max(0, oldCount)), -1);
    int next = 0;
    for (int old = 0; old < oldCount; ++old) {
        if (deleted.count(old))
            continue;
        while (inserted.count(next))
            ++next;
        mapping[std::size_t(old)] = next++;
    }
    return mapping;
}

}

// Grouped tables start with 10-point header and footer heights and plain ones with 22; the
// background differs by style.
TableView::TableView(const Rect& frame, Style style)
    : ScrollView(frame)
    , m_style(style)
    , m_sectionHeaderHeight(style == Style::Grouped ? 10 : kPlainTitledHeaderHeight)
    , m_sectionFooterHeight(style == Style::Grouped ? 10 : kPlainTitledHeaderHeight)
{
    setAlwaysBounceVertical(true);
    setBackgroundColor(style == Style::Grouped ? Color::withRed(0.77, 0.8, 0.84) : Color::whiteColor());
}

void TableView::setDataSource(std::weak_ptr<TableViewDataSource> dataSource)
{
    m_dataSource = std::move(dataSource);
    m_needsReload = true;
    setNeedsLayout();
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> delegate)
{
    m_delegate = delegate;
    // The same object also serves as the scroll view's delegate. It is locked here, so an already
    // expired delegate leaves the scroll view with an empty pointer.
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(delegate.lock()));
    m_needsReload = true;
    setNeedsLayout();
}

void TableView::setRowHeight(double height)
{
    m_rowHeight = height;
    m_needsReload = true;
    setNeedsLayout();
}

void TableView::setSectionHeaderHeight(double height)
{
    m_sectionHeaderHeight = height;
    m_needsReload = true;
    setNeedsLayout();
}

void TableView::setSectionFooterHeight(double height)
{
    m_sectionFooterHeight = height;
    m_needsReload = true;
    setNeedsLayout();
}

void TableView::setSeparatorStyle(TableViewCell::SeparatorStyle style)
{
    m_separatorStyle = style;
    // Applied at once only to visible cells; cells shown later get it in placeCell.
    for (auto& [indexPath, cell] : m_visibleCells)
        cell->setSeparator(m_separatorStyle, m_separatorColor);
}

void TableView::setSeparatorColor(const Color& color)
{
    m_separatorColor = color;
    // Reapplies the current style so visible cells pick up the new colour.
    setSeparatorStyle(m_separatorStyle);
}

void TableView::setTableHeaderView(std::shared_ptr<View> view)
{
    if (m_tableHeaderView)
        m_tableHeaderView->removeFromSuperview();
    m_tableHeaderView = std::move(view);
    if (m_tableHeaderView)
        addSubview(m_tableHeaderView);
    m_needsReload = true;
    setNeedsLayout();
}

void TableView::setTableFooterView(std::shared_ptr<View> view)
{
    if (m_tableFooterView)
        m_tableFooterView->removeFromSuperview();
    m_tableFooterView = std::move(view);
    if (m_tableFooterView)
        addSubview(m_tableFooterView);
    m_needsReload = true;
    setNeedsLayout();
}

void TableView::setBackgroundView(std::shared_ptr<View> view)
{
    if (m_backgroundView)
        m_backgroundView->removeFromSuperview();
    m_backgroundView = std::move(view);
    // Kept at index 0 under every cell and sized to the bounds. layoutSubviews and
    // contentOffsetChanged keep it matched as the bounds move with scrolling.
    if (m_backgroundView) {
        m_backgroundView->setFrame(bounds());
        insertSubviewAtIndex(m_backgroundView, 0);
    }
}

void TableView::setEditing(bool editing, bool animated)
{
    m_editing = editing;
    for (auto& [indexPath, cell] : m_visibleCells)
        cell->setEditing(editing, animated);
}

double TableView::rowsLeft() const
{
    // Grouped rows are inset by kGroupedMargin on both sides; rowsWidth never goes below zero for
    // very narrow tables.
    return m_style == Style::Grouped ? kGroupedMargin : 0;
}

double TableView::rowsWidth() const
{
    return std::max(0.0, bounds().size.width - 2 * rowsLeft());
}

void TableView::loadIfNeeded()
{
    // The layout stores widths taken from the bounds, so a width change needs a full rebuild just
    // as a pending reload does.
    if (m_needsReload || m_laidOutWidth != bounds().size.width)
        reload();
}

void TableView::reloadData()
{
    // Rows asked for anew are new rows: none of them is selected.
    m_selected.reset();
    reload();
}

void TableView::reload()
{
    // Raised while the data source and delegate are asked, so endUpdates called from inside those
    // callbacks with nothing pending does nothing.
    AskingDataSource asking(m_askingDataSource);
    m_needsReload = false;
    // Every shown cell goes back to the reuse queues before cells are asked for again; enqueue
    // keeps only cells with a reuse identifier.
    for (auto& [indexPath, cell] : m_visibleCells)
        enqueue(cell);
    m_visibleCells.clear();
    computeLayout();
    layoutCells();
}

void TableView::computeLayout()
{
    // Header and footer views of the old layout come off the table, since the delegate or new
    // titles may supply different ones.
    for (auto& section : m_sections) {
        if (section.headerView)
            section.headerView->removeFromSuperview();
        if (section.footerView)
            section.footerView->removeFromSuperview();
    }
    m_sections.clear();
    m_laidOutWidth = bounds().size.width;
    auto dataSource = m_dataSource.lock();
    auto delegate = m_delegate.lock();
    bool grouped = m_style == Style::Grouped;
    // Sections start below the table header view at its current height.
    double y = m_tableHeaderView ? m_tableHeaderView->bounds().size.height : 0;
    // A missing data source, or a negative count, yields no sections.
    int sectionCount = dataSource ? std::max(0, dataSource->numberOfSectionsInTableView(*this)) : 0;
    for (int index = 0; index < sectionCount; ++index) {
        SectionLayout section;
        section.top = y;
        section.headerTitle = dataSource->titleForHeaderInSection(*this, index);
        section.footerTitle = dataSource->titleForFooterInSection(*this, index);
        if (delegate) {
            section.headerView = delegate->viewForHeaderInSection(*this, index);
            section.footerView = delegate->viewForFooterInSection(*this, index);
        }
        // A title gets a generated view only when the delegate gave no view for it.
        if (!section.headerView && section.headerTitle)
            section.headerView = std::make_shared<SectionTitleView>(*section.headerTitle, grouped, false);
        if (!section.footerView && section.footerTitle)
            section.footerView = std::make_shared<SectionTitleView>(*section.footerTitle, grouped, true);

        // A delegate height always wins. Otherwise a grouped header is 46 if titled and
        // m_sectionHeaderHeight if not, even with no view. A plain header without a view takes no
        // space.
        std::optional<double> headerHeight = delegate ? delegate->heightForHeaderInSection(*this, index) : std::nullopt;
        if (!headerHeight) {
            if (grouped)
                headerHeight = section.headerTitle ? kGroupedTitledHeaderHeight : m_sectionHeaderHeight;
            else
                headerHeight = section.headerView ? m_sectionHeaderHeight : 0;
        }
        section.headerHeight = *headerHeight;
        y += section.headerHeight;

        int rows = std::max(0, dataSource->numberOfRowsInSection(*this, index));
        for (int row = 0; row < rows; ++row) {
            std::optional<double> height = delegate ? delegate->heightForRowAtIndexPath(*this, { index, row }) : std::nullopt;
            section.rowTops.push_back(y);
            // Each row uses the delegate's height if given, else m_rowHeight; rowTops stays
            // ascending as long as heights are not negative.
            section.rowHeights.push_back(height ? *height : m_rowHeight);
            y += section.rowHeights.back();
        }
        std::optional<double> footerHeight = delegate ? delegate->heightForFooterInSection(*this, index) : std::nullopt;
        if (!footerHeight) {
            if (grouped)
                footerHeight = section.footerTitle ? kGroupedGap + sizeWithFont(*section.footerTitle, Font::systemFont(15)).height + 6 : m_sectionFooterHeight;
            else
                footerHeight = section.footerView ? m_sectionFooterHeight : 0;
        }
        // footerTop is the bottom of the last row, and each section ends where the next one's top
        // begins.
        section.footerTop = y;
        section.footerHeight = *footerHeight;
        y += section.footerHeight;
        m_sections.push_back(std::move(section));
    }
    if (m_tableFooterView)
        y += m_tableFooterView->bounds().size.height;
    // Content is exactly as wide as the table, so only vertical scrolling has room.
    setContentSize({ bounds().size.width, y });
    placeSupplementaryViews();
}

void TableView::placeSupplementaryViews()
{
    double width = bounds().size.width;
    if (m_tableHeaderView)
        m_tableHeaderView->setFrame({ 0, 0, width, m_tableHeaderView->bounds().size.height });
    for (auto& section : m_sections) {
        if (section.headerView) {
            section.headerView->setFrame({ 0, section.top, width, section.headerHeight });
            addSubview(section.headerView);
        }
        if (section.footerView) {
            section.footerView->setFrame({ 0, section.footerTop, width, section.footerHeight });
            addSubview(section.footerView);
        }
    }
    if (m_tableFooterView) {
        double height = m_tableFooterView->bounds().size.height;
        // The table footer sits at the very bottom of the content height just set.
        m_tableFooterView->setFrame({ 0, contentSize().height - height, width, height });
    }
}

void TableView::enqueue(const std::shared_ptr<TableViewCell>& cell)
{
    cell->removeFromSuperview();
    // A cell without a reuse identifier is only taken off the table and is not kept.
    if (cell->reuseIdentifier())
        m_reuseQueues[*cell->reuseIdentifier()].push_back(cell);
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier)
{
    auto found = m_reuseQueues.find(identifier);
    // An empty result tells the data source to make a new cell.
    if (found == m_reuseQueues.end() || found->second.empty())
        return nullptr;
    // Last in, first out; prepareForReuse runs before the cell is handed back.
    auto cell = found->second.back();
    found->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

void TableView::placeCell(TableViewCell& cell, const IndexPath& indexPath)
{
    // The index path must already be valid in m_sections; nothing is checked here.
    const SectionLayout& section = m_sections[std::size_t(indexPath.section)];
    std::size_t row = std::size_t(indexPath.row);
    cell.setFrame({ rowsLeft(), section.rowTops[row], rowsWidth(), section.rowHeights[row] });
    if (m_style == Style::Grouped) {
        std::size_t count = section.rowTops.size();
        using Position = TableViewCell::GroupPosition;
        // With three rows the cells become Top, Middle, Bottom; a lone row is Single.
        cell.setGroupPosition(count == 1 ? Position::Single : row == 0 ? Position::Top
                : row + 1 == count                                     ? Position::Bottom
                                                                       : Position::Middle);
    }
    cell.setSeparator(m_separatorStyle, m_separatorColor);
    // Its texts may have changed with the row it now shows.
    cell.setNeedsLayout();
}

void TableView::layoutCells()
{
    auto dataSource = m_dataSource.lock();
    // No data source means nothing is wanted, so every shown cell is recycled. reload has already
    // cleared m_needsReload and computeLayout has recorded the width, so the loadIfNeeded inside
    // indexPathsForRowsInRect does not reload again.
    std::vector<IndexPath> wanted = dataSource ? indexPathsForRowsInRect(bounds()) : std::vector<IndexPath> {};
    for (auto it = m_visibleCells.begin(); it != m_visibleCells.end();) {
        // binary_search needs wanted sorted; indexPathsForRowsInRect emits paths section by
        // section, row by row.
        if (!std::binary_search(wanted.begin(), wanted.end(), it->first)) {
            enqueue(it->second);
            it = m_visibleCells.erase(it);
        } else {
            ++it;
        }
    }
    auto delegate = m_delegate.lock();
    for (const IndexPath& indexPath : wanted) {
        auto found = m_visibleCells.find(indexPath);
        if (found != m_visibleCells.end()) {
            // A row that is already shown is only moved; the data source is not asked again.
            placeCell(*found->second, indexPath);
            continue;
        }
        auto cell = dataSource->cellForRowAtIndexPath(*this, indexPath);
        if (!cell)
            throw Exception(Exception::kInternalInconsistency, "UITableView dataSource must return a cell from tableView:cellForRowAtIndexPath:");
        placeCell(*cell, indexPath);
        // New cells take the table's selection and editing state without animation.
        cell->setSelected(m_selected == indexPath, false);
        cell->setEditing(m_editing, false);
        if (delegate)
            delegate->willDisplayCell(*this, *cell, indexPath);
        // Cells stay below the section headers and footers.
        insertSubviewAtIndex(cell, m_backgroundView ? 1 : 0);
        m_visibleCells.emplace(indexPath, cell);
    }
}

void TableView::layoutSubviews()
{
    loadIfNeeded();
    if (m_backgroundView)
        m_backgroundView->setFrame(bounds());
}

void TableView::contentOffsetChanged()
{
    // While a rebuild is pending, layoutSubviews will do this work; scrolling alone only adds and
    // recycles cells and never recomputes heights.
    if (m_needsReload || m_laidOutWidth != bounds().size.width)
        return;
    if (m_backgroundView)
        m_backgroundView->setFrame(bounds());
    layoutCells();
}

int TableView::numberOfSections()
{
    loadIfNeeded();
    return int(m_sections.size());
}

int TableView::numberOfRowsInSection(int section)
{
    loadIfNeeded();
    if (section < 0 || section >= int(m_sections.size()))
        return 0;
    return int(m_sections[std::size_t(section)].rowTops.size());
}

Rect TableView::rectForSection(int section)
{
    loadIfNeeded();
    if (section < 0 || section >= int(m_sections.size()))
        return {};
    const SectionLayout& layout = m_sections[std::size_t(section)];
    // Spans from the header's top to the footer's bottom at the full table width.
    return { 0, layout.top, bounds().size.width, layout.footerTop + layout.footerHeight - layout.top };
}

Rect TableView::rectForHeaderInSection(int section)
{
    loadIfNeeded();
    if (section < 0 || section >= int(m_sections.size()))
        return {};
    const SectionLayout& layout = m_sections[std::size_t(section)];
    return { 0, layout.top, bounds().size.width, layout.headerHeight };
}

Rect TableView::rectForFooterInSection(int section)
{
    loadIfNeeded();
    if (section < 0 || section >= int(m_sections.size()))
        return {};
    const SectionLayout& layout = m_sections[std::size_t(section)];
    return { 0, layout.footerTop, bounds().size.width, layout.footerHeight };
}

Rect TableView::rectForRowAtIndexPath(const IndexPath& indexPath)
{
    // numberOfRowsInSection loads and range-checks the section too, so any invalid path gives an
    // empty rect.
    if (indexPath.row < 0 || indexPath.row >= numberOfRowsInSection(indexPath.section))
        return {};
    const SectionLayout& layout = m_sections[std::size_t(indexPath.section)];
    return { rowsLeft(), layout.rowTops[std::size_t(indexPath.row)], rowsWidth(), layout.rowHeights[std::size_t(indexPath.row)] };
}

std::vector<IndexPath> TableView::indexPathsForRowsInRect(const Rect& rect)
{
    loadIfNeeded();
    std::vector<IndexPath> found;
    for (std::size_t index = 0; index < m_sections.size(); ++index) {
        const SectionLayout& section = m_sections[index];
        // Skips sections whose rows end above the rect or that start at or below its bottom.
        if (section.footerTop < rect.origin.y || section.top >= rect.maxY())
            continue;
        // Rows are in order: find the first that ends below the top edge.
        auto first = std::upper_bound(section.rowTops.begin(), section.rowTops.end(), rect.origin.y);
        // upper_bound finds the first row starting below the top edge, and the one before it may
        // straddle that edge. With rowTops 0, 44, 88 and top 50, it finds index 2 and steps back
        // to row 1 (44 to 88), which overlaps.
        std::size_t row = first == section.rowTops.begin() ? 0 : std::size_t(first - section.rowTops.begin()) - 1;
        for (; row < section.rowTops.size() && section.rowTops[row] < rect.maxY(); ++row) {
            // Keeps only rows whose bottom lies below the rect's top.
            if (section.rowTops[row] + section.rowHeights[row] > rect.origin.y)
                found.push_back({ int(index), int(row) });
        }
    }
    return found;
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point point)
{
    // Rows span the table's width: only the height decides.
    for (const IndexPath& indexPath : indexPathsForRowsInRect({ point.x, point.y, 0, 0.001 })) {
        Rect row = rectForRowAtIndexPath(indexPath);
        if (point.y >= row.origin.y && point.y < row.maxY())
            return indexPath;
    }
    return std::nullopt;
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& indexPath)
{
    // Runs pending layout first, so the answer matches what is on screen; rows that are valid but
    // offscreen still give null.
    layoutIfNeeded();
    auto found = m_visibleCells.find(indexPath);
    return found == m_visibleCells.end() ? nullptr : found->second;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell)
{
    layoutIfNeeded();
    for (auto& [indexPath, shown] : m_visibleCells) {
        if (shown.get() == &cell)
            return indexPath;
    }
    return std::nullopt;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells()
{
    layoutIfNeeded();
    std::vector<std::shared_ptr<TableViewCell>> cells;
    for (auto& [indexPath, cell] : m_visibleCells)
        cells.push_back(cell);
    return cells;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows()
{
    layoutIfNeeded();
    std::vector<IndexPath> rows;
    for (auto& [indexPath, cell] : m_visibleCells)
        rows.push_back(indexPath);
    return rows;
}

std::shared_ptr<View> TableView::headerViewForSection(int section)
{
    loadIfNeeded();
    if (section < 0 || section >= int(m_sections.size()))
        return nullptr;
    return m_sections[std::size_t(section)].headerView;
}

void TableView::selectRowAtIndexPath(std::optional<IndexPath> indexPath, bool animated, ScrollPosition position)
{
    layoutIfNeeded();
    // Only a visible old cell needs updating; offscreen cells get their state from m_selected when
    // layoutCells places them.
    if (m_selected && m_selected != indexPath) {
        if (auto cell = cellForRowAtIndexPath(*m_selected))
            cell->setSelected(false, animated);
    }
    // Stored even when the row is offscreen; passing no path clears the selection.
    m_selected = indexPath;
    if (!indexPath)
        return;
    if (auto cell = cellForRowAtIndexPath(*indexPath))
        cell->setSelected(true, animated);
    if (position != ScrollPosition::None)
        scrollToRowAtIndexPath(*indexPath, position, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& indexPath, bool animated)
{
    // Does nothing unless this row is the selected one.
    if (m_selected != indexPath)
        return;
    m_selected.reset();
    if (auto cell = cellForRowAtIndexPath(indexPath))
        cell->setSelected(false, animated);
}

void TableView::scrollToRowAtIndexPath(const IndexPath& indexPath, ScrollPosition position, bool animated)
{
    Rect row = rectForRowAtIndexPath(indexPath);
    // An invalid path yields an empty rect, so nothing scrolls.
    if (row.size.height <= 0 && row.size.width <= 0)
        return;
    double height = bounds().size.height;
    Point offset = contentOffset();
    switch (position) {
    case ScrollPosition::None:
        scrollRectToVisible(row, animated);
        return;
    case ScrollPosition::Top:
        offset.y = row.origin.y;
        break;
    case ScrollPosition::Middle:
        // A row at y 400, 44 tall, in a 300-point view gives 400 + 22 - 150 = 272.
        offset.y = row.origin.y + row.size.height / 2 - height / 2;
        break;
    case ScrollPosition::Bottom:
        offset.y = row.maxY() - height;
        break;
    }
    // Keeps the offset within scroll limits, so a row near the end cannot be pulled above them.
    offset.y = std::clamp(offset.y, minimumContentOffset().y, maximumContentOffset().y);
    setContentOffset(offset, animated);
}

void TableView::touchesBegan(const std::vector<std::shared_ptr<Touch>>& touches, const Event* event)
{
    // With scrolling enabled, or with no touches, the scroll view handles everything; otherwise
    // the touch is tracked here as a possible row tap.
    if (isScrollEnabled() || touches.empty())
        return ScrollView::touchesBegan(touches, event);
    m_trackingTapWithoutScrolling = true;
    m_tapStart = touches.front()->locationInWindow();
}

void TableView::touchesMoved(const std::vector<std::shared_ptr<Touch>>& touches, const Event* event)
{
    if (!m_trackingTapWithoutScrolling)
        ScrollView::touchesMoved(touches, event);
}

void TableView::touchesEnded(const std::vector<std::shared_ptr<Touch>>& touches, const Event* event)
{
    if (!m_trackingTapWithoutScrolling)
        return ScrollView::touchesEnded(touches, event);
    m_trackingTapWithoutScrolling = false;
    if (touches.empty())
        return;
    // A finger that wandered off its row selects nothing.
    Point end = touches.front()->locationInWindow();
    // Movement is measured in window coordinates against kTapMovementAllowed.
    if (std::hypot(end.x - m_tapStart.x, end.y - m_tapStart.y) > kTapMovementAllowed)
        return;
    tapped(touches.front()->locationInView(this));
}

void TableView::touchesCancelled(const std::vector<std::shared_ptr<Touch>>& touches, const Event* event)
{
    if (!m_trackingTapWithoutScrolling)
        return ScrollView::touchesCancelled(touches, event);
    m_trackingTapWithoutScrolling = false;
}

void TableView::tapped(Point point)
{
    auto indexPath = indexPathForRowAtPoint(point);
    if (!indexPath || !m_allowsSelection)
        return;
    auto delegate = m_delegate.lock();
    auto cell = cellForRowAtIndexPath(*indexPath);
    // A tap within kAccessoryWidth + 10 points of a detail disclosure cell's right edge reports
    // the accessory and selects nothing.
    if (cell && cell->accessoryType() == TableViewCell::AccessoryType::DetailDisclosureButton
        && point.x >= cell->frame().maxX() - TableViewCell::kAccessoryWidth - 10) {
        if (delegate)
            delegate->accessoryButtonTappedForRowWithIndexPath(*this, *indexPath);
        return;
    }
    // The delegate may redirect the selection to another row or veto it by returning no path.
    std::optional<IndexPath> target = delegate ? delegate->willSelectRowAtIndexPath(*this, *indexPath) : indexPath;
    if (!target)
        return;
    if (m_selected && m_selected != target) {
        // didDeselectRowAtIndexPath fires only when the delegate lets the old row go.
        std::optional<IndexPath> leaving = delegate ? delegate->willDeselectRowAtIndexPath(*this, *m_selected) : m_selected;
        if (leaving) {
            IndexPath old = *m_selected;
            deselectRowAtIndexPath(old, false);
            if (delegate)
                delegate->didDeselectRowAtIndexPath(*this, old);
        }
    }
    selectRowAtIndexPath(target, false, ScrollPosition::None);
    if (delegate)
        delegate->didSelectRowAtIndexPath(*this, *target);
}

void TableView::reloadSections(const std::set<int>& sections, RowAnimation animation)
{
    recordUpdate({ Update::Kind::ReloadSections, {}, { sections.begin(), sections.end() }, animation });
}

void TableView::beginUpdates()
{
    // Calls nest; only the outermost endUpdates applies the batch.
    ++m_updateDepth;
}

void TableView::endUpdates()
{
    // An endUpdates without a matching beginUpdates is ignored.
    if (m_updateDepth == 0)
        return;
    if (--m_updateDepth > 0)
        return;
    // Otherwise even an empty batch is applied, which rechecks counts against the data source and
    // lays the table out again.
    if (m_pendingUpdates.empty() && m_askingDataSource)
        return;
    applyUpdates(std::exchange(m_pendingUpdates, {}));
}

void TableView::recordUpdate(Update update)
{
    // Outside a batch, each call is applied on its own at once.
    if (m_updateDepth > 0) {
        m_pendingUpdates.push_back(std::move(update));
        return;
    }
    applyUpdates({ std::move(update) });
}

void TableView::insertRowsAtIndexPaths(std::vector<IndexPath> rows, RowAnimation animation)
{
    recordUpdate({ Update::Kind::InsertRows, std::move(rows), {}, animation });
}

void TableView::deleteRowsAtIndexPaths(std::vector<IndexPath> rows, RowAnimation animation)
{
    recordUpdate({ Update::Kind::DeleteRows, std::move(rows), {}, animation });
}

void TableView::reloadRowsAtIndexPaths(std::vector<IndexPath> rows, RowAnimation animation)
{
    recordUpdate({ Update::Kind::ReloadRows, std::move(rows), {}, animation });
}

void TableView::insertSections(const std::set<int>& sections, RowAnimation animation)
{
    recordUpdate({ Update::Kind::InsertSections, {}, { sections.begin(), sections.end() }, animation });
}

void TableView::deleteSections(const std::set<int>& sections, RowAnimation animation)
{
    recordUpdate({ Update::Kind::DeleteSections, {}, { sections.begin(), sections.end() }, animation });
}

void TableView::applyUpdates(std::vector<Update> updates)
{
    // Brings the layout up to date first; its counts are the before side of every check below.
    loadIfNeeded();
    AskingDataSource asking(m_askingDataSource);
    std::set<int> deletedSections, insertedSections, reloadedSections;
    std::map<int, std::set<int>> deletedRows, insertedRows;
    std::set<IndexPath> reloadedRows;
    // All updates are merged into sets, so duplicates collapse and order inside a batch is
    // irrelevant. Deletions use old indices and insertions use new ones.
    for (const Update& update : updates) {
        switch (update.kind) {
        case Update::Kind::InsertRows:
            for (auto& row : update.rows)
                insertedRows[row.section].insert(row.row);
            break;
        case Update::Kind::DeleteRows:
            for (auto& row : update.rows)
                deletedRows[row.section].insert(row.row);
            break;
        case Update::Kind::ReloadRows:
            reloadedRows.insert(update.rows.begin(), update.rows.end());
            break;
        case Update::Kind::InsertSections:
            insertedSections.insert(update.sections.begin(), update.sections.end());
            break;
        case Update::Kind::DeleteSections:
            deletedSections.insert(update.sections.begin(), update.sections.end());
            break;
        case Update::Kind::ReloadSections:
            reloadedSections.insert(update.sections.begin(), update.sections.end());
            break;
        }
    }

    // The data source must already agree with the changes, as the platform
    // insists.
    auto dataSource = m_dataSource.lock();
    int oldSectionCount = int(m_sections.size());
    int newSectionCount = dataSource ? dataSource->numberOfSectionsInTableView(*this) : 0;
    // Five old sections, one deleted and two inserted, must leave six.
    int expectedSections = oldSectionCount - int(deletedSections.size()) + int(insertedSections.size());
    if (newSectionCount != expectedSections) {
        throw Exception(Exception::kInternalInconsistency,
            format("Invalid update: invalid number of sections.  The number of sections contained in the table view after the update (%d) must be equal to the number of sections contained in the table view before the update (%d), plus or minus the number of sections inserted or deleted (%zu inserted, %zu deleted).",
                newSectionCount, oldSectionCount, insertedSections.size(), deletedSections.size()));
    }
    std::vector<int> sectionMap = mapIndices(oldSectionCount, deletedSections, insertedSections);
    std::map<int, std::vector<int>> rowMaps;
    for (int old = 0; old < oldSectionCount; ++old) {
        int now = sectionMap[std::size_t(old)];
        if (now < 0)
            continue;
        int oldRows = int(m_sections[std::size_t(old)].rowTops.size());
        // The row count is asked at the section's new index.
        int newRows = dataSource->numberOfRowsInSection(*this, now);
        // Reloaded sections skip the row check and get no row map, so all their cells are
        // recycled.
        if (reloadedSections.count(old))
            continue;
        // operator[] gives empty sets for untouched sections. Deletions are keyed by the old
        // section and insertions by the new, matching mapIndices' contract.
        auto& deleted = deletedRows[old];
        auto& inserted = insertedRows[now];
        if (newRows != oldRows - int(deleted.size()) + int(inserted.size())) {
            throw Exception(Exception::kInternalInconsistency,
                format("Invalid update: invalid number of rows in section %d.  The number of rows contained in an existing section after the update (%d) must be equal to the number of rows contained in that section before the update (%d), plus or minus the number of rows inserted or deleted from that section (%zu inserted, %zu deleted).",
                    now, newRows, oldRows, inserted.size(), deleted.size()));
        }
        rowMaps[old] = mapIndices(oldRows, deleted, inserted);
    }

    // Cells of rows that stay keep showing them at their new index paths.
    auto remap = [&](const IndexPath& old) -> std::optional<IndexPath> {
        // A row survives only if it was not reloaded, not in a reloaded or deleted section, and
        // not deleted itself.
        if (reloadedRows.count(old) || reloadedSections.count(old.section))
            return std::nullopt;
        auto found = rowMaps.find(old.section);
        if (found == rowMaps.end() || old.row >= int(found->second.size()) || found->second[std::size_t(old.row)] < 0)
            return std::nullopt;
        return IndexPath { sectionMap[std::size_t(old.section)], found->second[std::size_t(old.row)] };
    };
    std::map<IndexPath, std::shared_ptr<TableViewCell>> kept;
    for (auto& [indexPath, cell] : m_visibleCells) {
        if (auto now = remap(indexPath))
            kept.emplace(*now, cell);
        else
            enqueue(cell);
    }
    m_visibleCells = std::move(kept);
    // The selection follows its row and is cleared if that row went away or was reloaded.
    if (m_selected)
        m_selected = remap(*m_selected);
    m_lastUpdates = std::move(updates);
    computeLayout();
    // Shrinking content can leave the offset past the new limit; it is clamped before layoutCells
    // so cells are asked for the final visible rect.
    if (Point clampedOffset { contentOffset().x, std::clamp(contentOffset().y, minimumContentOffset().y, maximumContentOffset().y) };
        !(clampedOffset == contentOffset()))
        setContentOffset(clampedOffset);
    // Kept cells move to their new rows; the data source is asked only for rows that have no cell.
    layoutCells();
}

}
