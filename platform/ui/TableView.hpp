#pragma once

#include "platform/ui/IndexPath.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/TableViewCell.hpp"
#include "platform/ui/TableViewDataSource.hpp"
#include "platform/ui/TableViewDelegate.hpp"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace plat {

// Rows in sections, scrolling vertically. Only the rows in view have cells;
// a cell that scrolls away waits in the reuse queue of its identifier
// until the data source dequeues it for another row.
class TableView : public ScrollView {
public:
    enum class Style {
        Plain = 0,
        Grouped = 1
    };
    enum class RowAnimation {
        Fade,
        Right,
        Left,
        Top,
        Bottom,
        None,
        Middle
    };
    enum class ScrollPosition {
        None,
        Top,
        Middle,
        Bottom
    };
    struct Update {
        enum class Kind {
            InsertRows,
            DeleteRows,
            ReloadRows,
            InsertSections,
            DeleteSections,
            ReloadSections
        };
        Kind kind;
        std::vector<IndexPath> rows;
        std::vector<int> sections;
        RowAnimation animation;
        bool operator==(const Update&) const = default;
    };
    static constexpr double kDefaultRowHeight = 44;
    static constexpr double kGroupedMargin = 10;

    TableView(const Rect& frame, Style style);
    std::string className() const override { return "UITableView"; }
    Style style() const { return m_style; }

    std::shared_ptr<TableViewDataSource> dataSource() const { return m_dataSource.lock(); }
    void setDataSource(std::weak_ptr<TableViewDataSource> dataSource);
    std::shared_ptr<TableViewDelegate> delegate() const { return m_delegate.lock(); }
    // Also the scroll view's delegate.
    void setDelegate(std::weak_ptr<TableViewDelegate> delegate);

    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double height);
    double sectionHeaderHeight() const { return m_sectionHeaderHeight; }
    void setSectionHeaderHeight(double height);
    double sectionFooterHeight() const { return m_sectionFooterHeight; }
    void setSectionFooterHeight(double height);
    TableViewCell::SeparatorStyle separatorStyle() const { return m_separatorStyle; }
    void setSeparatorStyle(TableViewCell::SeparatorStyle style);
    const Color& separatorColor() const { return m_separatorColor; }
    void setSeparatorColor(const Color& color);
    const std::shared_ptr<View>& tableHeaderView() const { return m_tableHeaderView; }
    void setTableHeaderView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& tableFooterView() const { return m_tableFooterView; }
    void setTableFooterView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& backgroundView() const { return m_backgroundView; }
    void setBackgroundView(std::shared_ptr<View> view);
    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool allows) { m_allowsSelection = allows; }
    bool isEditing() const { return m_editing; }
    void setEditing(bool editing, bool animated = false);

    // Asks the data source again for everything; visible cells go to the
    // reuse queues first, and the selection is cleared.
    void reloadData();
    void reloadSections(const std::set<int>& sections, RowAnimation animation);
    // Changes between begin and end apply together: deletions name rows as
    // they were, insertions as they will be, and the data source's counts
    // must agree with them afterwards.
    void beginUpdates();
    void endUpdates();
    void insertRowsAtIndexPaths(std::vector<IndexPath> rows, RowAnimation animation);
    void deleteRowsAtIndexPaths(std::vector<IndexPath> rows, RowAnimation animation);
    void reloadRowsAtIndexPaths(std::vector<IndexPath> rows, RowAnimation animation);
    void insertSections(const std::set<int>& sections, RowAnimation animation);
    void deleteSections(const std::set<int>& sections, RowAnimation animation);
    // The changes of the last batch applied, in the order they were asked.
    const std::vector<Update>& lastUpdates() const { return m_lastUpdates; }

    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);

    int numberOfSections();
    int numberOfRowsInSection(int section);
    Rect rectForSection(int section);
    Rect rectForHeaderInSection(int section);
    Rect rectForFooterInSection(int section);
    Rect rectForRowAtIndexPath(const IndexPath& indexPath);
    // The cell showing the row; null for a row out of view.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath& indexPath);
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell);
    // `point` in the table's coordinates (content coordinates).
    std::optional<IndexPath> indexPathForRowAtPoint(Point point);
    std::vector<IndexPath> indexPathsForRowsInRect(const Rect& rect);
    std::vector<std::shared_ptr<TableViewCell>> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleRows();
    std::shared_ptr<View> headerViewForSection(int section);

    // Selecting from code tells the delegate nothing.
    void selectRowAtIndexPath(std::optional<IndexPath> indexPath, bool animated, ScrollPosition position);
    void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated);
    std::optional<IndexPath> indexPathForSelectedRow() const { return m_selected; }
    void scrollToRowAtIndexPath(const IndexPath& indexPath, ScrollPosition position, bool animated);

    void layoutSubviews() override;
    // A table that does not scroll still selects the row a tap lands on.
    void touchesBegan(const std::vector<std::shared_ptr<Touch>>& touches, const Event* event) override;
    void touchesMoved(const std::vector<std::shared_ptr<Touch>>& touches, const Event* event) override;
    void touchesEnded(const std::vector<std::shared_ptr<Touch>>& touches, const Event* event) override;
    void touchesCancelled(const std::vector<std::shared_ptr<Touch>>& touches, const Event* event) override;

protected:
    void contentOffsetChanged() override;
    void tapped(Point point) override;

private:
    struct SectionLayout {
        double top { 0 };
        double headerHeight { 0 };
        std::vector<double> rowTops;
        std::vector<double> rowHeights;
        double footerTop { 0 };
        double footerHeight { 0 };
        std::optional<std::string> headerTitle;
        std::optional<std::string> footerTitle;
        std::shared_ptr<View> headerView;
        std::shared_ptr<View> footerView;
    };

    void loadIfNeeded();
    // reloadData without touching the selection, for the table's own
    // layout (a new width, a new delegate).
    void reload();
    void computeLayout();
    void layoutCells();
    void placeCell(TableViewCell& cell, const IndexPath& indexPath);
    void enqueue(const std::shared_ptr<TableViewCell>& cell);
    void placeSupplementaryViews();
    void recordUpdate(Update update);
    void applyUpdates(std::vector<Update> updates);
    double rowsWidth() const;
    double rowsLeft() const;

    Style m_style;
    std::weak_ptr<TableViewDataSource> m_dataSource;
    std::weak_ptr<TableViewDelegate> m_delegate;
    double m_rowHeight { kDefaultRowHeight };
    double m_sectionHeaderHeight;
    double m_sectionFooterHeight;
    TableViewCell::SeparatorStyle m_separatorStyle { TableViewCell::SeparatorStyle::SingleLine };
    Color m_separatorColor { Color::withWhite(0.88) };
    std::shared_ptr<View> m_tableHeaderView;
    std::shared_ptr<View> m_tableFooterView;
    std::shared_ptr<View> m_backgroundView;
    bool m_allowsSelection { true };
    // A tap under way on a table that does not scroll.
    bool m_trackingTapWithoutScrolling { false };
    Point m_tapStart;
    static constexpr double kTapMovementAllowed = 10;
    bool m_editing { false };

    bool m_needsReload { true };
    double m_laidOutWidth { -1 };
    std::vector<SectionLayout> m_sections;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> m_visibleCells;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> m_reuseQueues;
    std::optional<IndexPath> m_selected;
    int m_updateDepth { 0 };
    // Set while the table asks its data source for the layout; an empty
    // batch closed then (a data source that refreshes itself while it is
    // being counted) has nothing to apply.
    bool m_askingDataSource { false };
    std::vector<Update> m_pendingUpdates;
    std::vector<Update> m_lastUpdates;
};

}
