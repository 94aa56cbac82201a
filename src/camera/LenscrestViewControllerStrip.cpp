// The camera screen's look strip: its sections, cells and headers, and
// applying the look a cell stands for.
#include "src/camera/LenscrestViewController.hpp"

#include "platform/core/IndexSet.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/ViewAnimation.hpp"
#include "src/camera/CameraPictures.hpp"
#include "src/camera/LenscrestViewControllerInternal.hpp"
#include "src/camera/LookCatalogue.hpp"
#include "src/camera/controls/EasyTableView.hpp"
#include "src/camera/controls/SectionHeaderView.hpp"
#include "src/widgets/WkImageViewCategory.hpp"

#include <array>
#include <cstdlib>
#include <limits>

using namespace LenscrestViewControllerInternal;

namespace {

// The strip's sections: title, header picture, row names (which only
// count the cells) and the look index of the first cell.
struct StripSection {
    const char* title;
    const char* headerPicture;
    std::vector<std::string> rows;
    // The look index of the section's first cell is the running total of the earlier sections'
    // rows: 0, 6, 12, 13 and 18. The five sections hold 23 cells in all.
    int firstLookIndex;
};

// Built once, on first call.
const std::vector<StripSection>& stripSections()
{
    static const std::vector<StripSection> sections {
        { "Stock Filters", "stockFilters", { "Normal", "Portland", "Paris", "Manhattan", "So Cal", "Detroit" }, 0 },
        { "Sunset Pack", "sunsetPack", { "Fiji", "Kauai", "Key West", "Maui", "Oahu", "Trinidad" }, 6 },
        { "Tilt Shift", "tiltPack", { "Tilt Shift" }, 12 },
        { "Pro Pack", "proFilters", { "ND Grad", "Double ND Grad", "Edge Detection", "Pixellate", "Black Mist" }, 13 },
        { "Film Studio", "filmStudio", { "War Time", "Rom-Com", "Sci-Fi", "Western", "Waking Life" }, 18 },
    };
    return sections;
}

// A cell's caption and thumbnail by look index.
constexpr auto kStripCaptions = std::to_array<const char*>({ "Normal", "Portland", "Paris", "Manhattan", "So Cal",
    "Detroit", "Fiji", "Kauai", "Key West", "Maui", "Oahu", "Trinidad", "Tilt Shift", "ND Grad", "Double ND Grad",
    "Edge Detection", "Pixellate", "Pro Myst", "War Time", "Rom-Com", "Sci-Fi", "Western", "Waking Life" });
// Same order as the captions, one name per look index, each loaded through
// CameraPictures::pictureNamed.
constexpr auto kStripThumbnails = std::to_array<const char*>({ "Normal", "Portland", "Paris", "Manhattan", "SoCal",
    "Detroit", "Fiji", "Kauai", "KeyWest", "Maui", "Oahu", "Trinidad", "TiltShift", "NDGrad", "DoubleNDGrad",
    "EdgeDetection", "Pixellate", "ProMyst", "WarTime", "RomCom", "SciFi", "Western", "WakingLife" });
// Ties both tables to the look catalogue's count at compile time.
static_assert(kStripCaptions.size() == LookCatalogue::kLookCount, "one caption per look");
static_assert(kStripThumbnails.size() == LookCatalogue::kLookCount, "one thumbnail per look");

const plat::Rect kStripHiddenFrame { 0, 320, 480, 84 };
// A cell's label hangs 4 points below its 84-point cell; the shown strip
// stands high enough that the label ends where the bottom bar begins.
const plat::Rect kStripShownFrame { 0, 178, 480, 84 };
// 7 columns of 68 points take 476 of the 480-point width.
constexpr unsigned kStripColumns = 7;
constexpr float kStripCellWidth = 68;
constexpr double kStripSlideDuration = 0.5;

// Subviews of a strip cell, by tag.
constexpr int kThumbnailTag = 101;
constexpr int kCellLabelTag = 100;
constexpr int kBorderTag = 10;

}

// Must run before the strip asks for data. Every section starts closed with no header, and
// kNotFound marks that no section is open.
void LenscrestViewController::setupFilterLabelArrays()
{
    m_filters.assign(kStripCaptions.begin(), kStripCaptions.end());
    m_thumbnailPreviews.clear();
    for (const char* name : kStripThumbnails)
        m_thumbnailPreviews.push_back(CameraPictures::pictureNamed(name));
    m_sectionArray.clear();
    for (const auto& section : stripSections())
        m_sectionArray.push_back(Section { section.title, section.rows, false, nullptr });
    m_openSectionIndex = int(plat::kNotFound);
}

// The strip starts at its hidden frame. The bottom bar is brought to the front so the strip passes
// behind it.
void LenscrestViewController::setupHorizontalView()
{
    if (m_horizontalView)
        m_horizontalView->removeFromSuperview();
    m_horizontalView = EasyTableView::createWithNumberOfColumns(kStripHiddenFrame, kStripColumns, kStripCellWidth);
    m_horizontalView->setDelegate(std::shared_ptr<EasyTableViewDelegate>(shared_from_this(), this));
    auto table = m_horizontalView->tableView();
    table->setBackgroundColor(plat::Color::clearColor());
    table->setAllowsSelection(true);
    table->setSeparatorStyle(plat::TableViewCell::SeparatorStyle::None);
    m_horizontalView->setCellBackgroundColor(plat::Color::withWhite(0, 0.5));
    m_horizontalView->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleTopMargin);
    view()->addSubview(m_horizontalView);
    view()->bringSubviewToFront(m_bottom.get());
}

// Maps a strip cell to a look index. For example, section 3 row 2 gives 13 + 2 = 15, Edge
// Detection. A section out of range gives 0; the row is not checked here, which setDataForView
// covers.
int LenscrestViewController::lookIndexForIndexPath(const plat::IndexPath& indexPath)
{
    const auto& sections = stripSections();
    if (indexPath.section < 0 || indexPath.section >= int(sections.size()))
        return 0;
    return sections[std::size_t(indexPath.section)].firstLookIndex + indexPath.row;
}

std::optional<int> LenscrestViewController::numberOfSectionsInEasyTableView(EasyTableView&)
{
    return int(m_sectionArray.size());
}

// Only an open section reports its rows, so a closed section shows just its header.
std::optional<unsigned> LenscrestViewController::numberOfCellsInSection(EasyTableView&, int section)
{
    if (section < 0 || section >= int(m_sectionArray.size()))
        return 0u;
    const Section& shown = m_sectionArray[std::size_t(section)];
    return shown.open ? unsigned(shown.sectionRows.size()) : 0u;
}

// The thumbnail is a 56-point square inset 6 points. The label runs from 68 to 88, which is 4
// below the 84-point cell. The border has the thumbnail's frame and is added last, so it draws
// over the thumbnail.
std::shared_ptr<plat::View> LenscrestViewController::viewForRect(EasyTableView&, const plat::Rect& rect)
{
    auto cell = std::make_shared<plat::View>(rect);

    auto thumbnail = std::make_shared<plat::ImageView>(plat::Rect { 6, 6, 56, 56 });
    thumbnail->setContentMode(plat::View::ContentMode::ScaleAspectFill);
    thumbnail->setTag(kThumbnailTag);
    cell->addSubview(thumbnail);

    auto label = std::make_shared<plat::Label>(plat::Rect { 6, 68, 56, 20 });
    label->setTextAlignment(plat::TextAlignment::Center);
    label->setTextColor(plat::Color::whiteColor());
    label->setBackgroundColor(plat::Color::clearColor());
    label->setFont(plat::Font::withName("Helvetica Neue", 10).value_or(plat::Font::systemFont(10)));
    label->setTag(kCellLabelTag);
    cell->addSubview(label);

    auto border = std::make_shared<plat::ImageView>(plat::Rect { 6, 6, 56, 56 });
    border->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
    border->setTag(kBorderTag);
    cell->addSubview(border);
    return cell;
}

// Fills a cell from the look tables. The border shows as selected when the cell's path is the
// strip's selected path.
void LenscrestViewController::setDataForView(EasyTableView& strip, const std::shared_ptr<plat::View>& view,
    const plat::IndexPath& indexPath)
{
    if (!view)
        return;
    const int look = lookIndexForIndexPath(indexPath);
    if (look < 0 || look >= int(m_filters.size()))
        return;
    if (auto label = std::dynamic_pointer_cast<plat::Label>(view->viewWithTag(kCellLabelTag)))
        label->setText(m_filters[std::size_t(look)]);
    if (auto thumbnail = std::dynamic_pointer_cast<plat::ImageView>(view->viewWithTag(kThumbnailTag)))
        thumbnail->setImage(m_thumbnailPreviews[std::size_t(look)]);
    borderIsSelected(strip.selectedIndexPath() == indexPath, view);
}

void LenscrestViewController::selectedView(EasyTableView&, const std::shared_ptr<plat::View>& selected,
    const plat::IndexPath& indexPath, const std::shared_ptr<plat::View>& deselected)
{
    applyFilter(lookIndexForIndexPath(indexPath), selected, deselected);
}

// Each section's header is made on first request and kept in its Section, so later calls return
// the same view.
std::shared_ptr<plat::View> LenscrestViewController::viewForHeaderInSection(EasyTableView&, int section)
{
    if (section < 0 || section >= int(m_sectionArray.size()))
        return nullptr;
    Section& shown = m_sectionArray[std::size_t(section)];
    if (!shown.sectionHeaderView) {
        shown.sectionHeaderView = SectionHeaderView::create({ 0, 1, 50, 84 }, std::nullopt, section,
            std::shared_ptr<SectionHeaderViewDelegate>(shared_from_this(), this));
        shown.sectionHeaderView->addSubview(WkCategory::imageViewWithImageNamed(stripSections()[std::size_t(section)].headerPicture));
    }
    return shown.sectionHeaderView;
}

// Opens a section and closes the one open before it, in one batch of row updates. The open flags
// change before the batch, so the counts the table reads match the inserts and deletes.
void LenscrestViewController::sectionOpened(SectionHeaderView&, int opened)
{
    if (opened < 0 || opened >= int(m_sectionArray.size()))
        return;
    Section& opening = m_sectionArray[std::size_t(opened)];
    opening.open = true;
    std::vector<plat::IndexPath> toInsert;
    for (int row = 0; row < int(opening.sectionRows.size()); ++row)
        toInsert.push_back(plat::IndexPath::forRow(row, opened));

    std::vector<plat::IndexPath> toDelete;
    const int previous = m_openSectionIndex;
    const bool anotherWasOpen = previous != int(plat::kNotFound) && previous >= 0 && previous < int(m_sectionArray.size());
    if (anotherWasOpen) {
        Section& closing = m_sectionArray[std::size_t(previous)];
        closing.open = false;
        if (closing.sectionHeaderView)
            closing.sectionHeaderView->toggleOpenWithUserAction(false);
        for (int row = 0; row < int(closing.sectionRows.size()); ++row)
            toDelete.push_back(plat::IndexPath::forRow(row, previous));
    }

    // The rows slide in from the side the closing section does not take.
    using Animation = plat::TableView::RowAnimation;
    Animation insertAnimation = Animation::Top;
    Animation deleteAnimation = Animation::Bottom;
    // Opening a section to the right of the closing one brings rows in from the bottom and sends
    // the old ones out at the top. Any other case does the reverse.
    if (anotherWasOpen && opened > previous) {
        insertAnimation = Animation::Bottom;
        deleteAnimation = Animation::Top;
    }
    auto table = m_horizontalView->tableView();
    table->beginUpdates();
    table->insertRowsAtIndexPaths(toInsert, insertAnimation);
    if (!toDelete.empty())
        table->deleteRowsAtIndexPaths(toDelete, deleteAnimation);
    table->endUpdates();
    m_openSectionIndex = opened;
}

void LenscrestViewController::sectionClosed(SectionHeaderView&, int closed)
{
    if (closed < 0 || closed >= int(m_sectionArray.size()))
        return;
    m_sectionArray[std::size_t(closed)].open = false;
    auto table = m_horizontalView->tableView();
    // Deletes as many rows as the table currently shows, not the section's row count.
    const int shownRows = table->numberOfRowsInSection(closed);
    if (shownRows > 0) {
        std::vector<plat::IndexPath> toDelete;
        for (int row = 0; row < shownRows; ++row)
            toDelete.push_back(plat::IndexPath::forRow(row, closed));
        table->deleteRowsAtIndexPaths(toDelete, plat::TableView::RowAnimation::Top);
    }
    m_openSectionIndex = int(plat::kNotFound);
}

void LenscrestViewController::borderIsSelected(bool selected, const std::shared_ptr<plat::View>& view)
{
    if (!view)
        return;
    if (auto border = std::dynamic_pointer_cast<plat::ImageView>(view->viewWithTag(kBorderTag)))
        border->setImage(CameraPictures::pictureNamed(selected ? "selected_border.png" : "image_border.png"));
}

// The stored look index is what showAdjustments reads as "currentFilter".
void LenscrestViewController::applyFilter(int index, const std::shared_ptr<plat::View>& view,
    const std::shared_ptr<plat::View>& deselectedView)
{
    borderIsSelected(true, view);
    borderIsSelected(false, deselectedView);
    standardDefaults().setInteger("currentFilter", index);
    // The look builder lets touches in again when the new chain stands.
    this->view()->setUserInteractionEnabled(false);
    setupFilter();
    plat::logf("selected new filter: %i", index);
}

// Does nothing while recording. m_settings true means the strip is hidden, so this call shows it
// and stops touches on the record button. Hiding it restores the stored look title as the button's
// title and makes the record button touchable again.
void LenscrestViewController::showSettings()
{
    if (m_isRecording)
        return;
    if (m_settings) {
        m_currentFilterButton->setTitle(std::string("CLOSE FILTER PICKER"), plat::Control::Normal);
        plat::ViewAnimation::animate(kStripSlideDuration, 0, plat::ViewAnimation::CurveEaseIn,
            [this] { m_horizontalView->setFrame(kStripShownFrame); });
        m_rec->setUserInteractionEnabled(false);
        m_settings = false;
    } else {
        m_currentFilterButton->setTitle(standardDefaults().stringForKey("currentFilterTitle"), plat::Control::Normal);
        plat::ViewAnimation::animate(kStripSlideDuration, 0, plat::ViewAnimation::CurveEaseIn,
            [this] { m_horizontalView->setFrame(kStripHiddenFrame); });
        changeFocus();
        m_rec->setUserInteractionEnabled(true);
        m_settings = true;
    }
}
