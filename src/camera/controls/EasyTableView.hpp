#pragma once

#include "platform/ui/TableView.hpp"
#include "platform/ui/View.hpp"
#include "src/camera/controls/EasyTableViewDelegate.hpp"

#include <memory>
#include <optional>

namespace plat {
class ImageView;
class Label;
}

// A list of cells, vertical as a table is, or horizontal: a strip that
// scrolls sideways. The horizontal form is an ordinary table turned a
// quarter turn anticlockwise whose cell contents are turned a quarter turn
// back, so the owner writes upright cell views and never sees the turn.
class EasyTableView final : public plat::View, public plat::TableViewDelegate, public plat::TableViewDataSource {
public:
    enum class Orientation {
        Vertical = 0,
        Horizontal = 1
    };

    // The fixed structure of every cell, found by tag.
    static constexpr int kTableTag = 800;
    static constexpr int kRotatedContainerTag = 801;
    static constexpr int kCellViewTag = 802;
    static constexpr float kQuarterTurn = 1.5707964f;
    static constexpr const char* kCellIdentifier = "EasyTableViewCell";

    // A horizontal strip of cells `width` wide.
    static std::shared_ptr<EasyTableView> createWithNumberOfColumns(const plat::Rect& frame, unsigned count, float width);
    // A vertical list of cells `height` high.
    static std::shared_ptr<EasyTableView> createWithNumberOfRows(const plat::Rect& frame, unsigned count, float height);

    EasyTableView(const plat::Rect& frame, unsigned count, float cellWidthOrHeight);
    ~EasyTableView() override;

    std::shared_ptr<plat::TableView> tableView();
    // The owner's view of each visible cell.
    std::vector<std::shared_ptr<plat::View>> visibleViews();

    Orientation orientation() const { return m_orientation; }
    unsigned numberOfCells() const { return m_numItems; }
    void setNumberOfCells(unsigned count) { m_numItems = count; }
    std::shared_ptr<EasyTableViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<EasyTableViewDelegate> delegate) { m_delegate = std::move(delegate); }
    const std::optional<plat::Color>& cellBackgroundColor() const { return m_cellBackgroundColor; }
    void setCellBackgroundColor(std::optional<plat::Color> color) { m_cellBackgroundColor = std::move(color); }
    // For the owner's use; the strip never reads them.
    const std::shared_ptr<plat::Label>& label() const { return m_label; }
    void setLabel(std::shared_ptr<plat::Label> label) { m_label = std::move(label); }
    const std::shared_ptr<plat::ImageView>& imageView() const { return m_imageView; }
    void setImageView(std::shared_ptr<plat::ImageView> imageView) { m_imageView = std::move(imageView); }

    // In the strip's own axes: x runs along a horizontal strip.
    plat::Point contentOffset();
    void setContentOffset(plat::Point offset);
    void setContentOffset(plat::Point offset, bool animated);

    const std::optional<plat::IndexPath>& selectedIndexPath() const { return m_selectedIndexPath; }
    // Tells the delegate, unless the path is already the selection.
    void setSelectedIndexPath(const plat::IndexPath& indexPath);
    // Selects, then scrolls the row to the start; the offset counts rows
    // only, whatever the section.
    void selectCellAtIndexPath(const plat::IndexPath& indexPath, bool animated);
    // Null when that cell is not on screen.
    std::shared_ptr<plat::View> viewAtIndexPath(const plat::IndexPath& indexPath);
    // Row 0 of section 0 for a view no visible cell holds.
    plat::IndexPath indexPathForView(const plat::View* view);
    plat::Point offsetForView(const plat::View* view);

    // The inner table's data source and delegate.
    int numberOfSectionsInTableView(plat::TableView&) override;
    int numberOfRowsInSection(plat::TableView&, int section) override;
    std::shared_ptr<plat::TableViewCell> cellForRowAtIndexPath(plat::TableView&, const plat::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(plat::TableView&, const plat::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(plat::TableView&, int section) override;
    std::optional<double> heightForFooterInSection(plat::TableView&, int section) override;
    std::shared_ptr<plat::View> viewForHeaderInSection(plat::TableView&, int section) override;
    std::shared_ptr<plat::View> viewForFooterInSection(plat::TableView&, int section) override;
    std::optional<plat::IndexPath> willSelectRowAtIndexPath(plat::TableView&, const plat::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(plat::TableView&, const plat::IndexPath& indexPath) override;
    void scrollViewDidScroll(plat::ScrollView&) override;

private:
    void createTableWithOrientation(Orientation orientation);
    void setCellBounds(plat::TableViewCell& cell);
    void prepareRotatedView(plat::View& container);
    void setDataForRotatedView(plat::View& container, const plat::IndexPath& indexPath);
    // The extent of a header or footer view along the scrolling direction.
    double extentOfSectionView(const std::shared_ptr<plat::View>& view) const;
    std::shared_ptr<plat::View> viewToHoldSectionView(const std::shared_ptr<plat::View>& sectionView);
    std::shared_ptr<plat::View> cellViewOf(const std::shared_ptr<plat::TableViewCell>& cell) const;

    float m_cellWidthOrHeight;
    unsigned m_numItems;
    std::weak_ptr<EasyTableViewDelegate> m_delegate;
    std::optional<plat::Color> m_cellBackgroundColor;
    std::optional<plat::IndexPath> m_selectedIndexPath;
    Orientation m_orientation { Orientation::Vertical };
    std::shared_ptr<plat::Label> m_label;
    std::shared_ptr<plat::ImageView> m_imageView;
};
