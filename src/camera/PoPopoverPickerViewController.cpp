/*
 * Implements the table callbacks that the picker popovers share. The constructor fixes the
 * popover's size and whether it scrolls, and viewDidLoad styles the table. The row and cell
 * callbacks defer to the subclass's rowCount, rowLabel and chooseRow, checking each row first.
 */
#include "src/camera/PoPopoverPickerViewController.hpp"

#include "platform/graphics/Color.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/TableViewCell.hpp"

PoPopoverPickerViewController::PoPopoverPickerViewController(plat::TableView::Style style, plat::Size contentSize, bool scrolls)
    : plat::TableViewController(style)
    , m_scrolls(scrolls)
{
    // Sets the popover size before the view loads, so each subclass's height fits its row count.
    setContentSizeForViewInPopover(contentSize);
}

void PoPopoverPickerViewController::viewDidLoad()
{
    plat::TableViewController::viewDidLoad();
    auto table = tableView();
    table->setRowHeight(kRowHeight);
    table->setScrollEnabled(m_scrolls);
    table->setBackgroundColor(plat::Color::clearColor());
}

int PoPopoverPickerViewController::numberOfRowsInSection(plat::TableView&, int section)
{
    // Only section 0 has rows; any other section reports 0.
    return section == 0 ? rowCount() : 0;
}

std::shared_ptr<plat::TableViewCell> PoPopoverPickerViewController::cellForRowAtIndexPath(plat::TableView& tableView, const plat::IndexPath& indexPath)
{
    // Reuses a cell with the shared identifier, and creates one only when none is free.
    auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell)
        cell = std::make_shared<plat::TableViewCell>(plat::TableViewCell::Style::Default, std::string(kCellIdentifier));
    // The rows show the bubble through them, as the clear table does.
    cell->setBackgroundColor(plat::Color::clearColor());
    const auto& label = cell->textLabel();
    label->setTextColor(plat::Color::whiteColor());
    // Falls back to the 15-point system font when the named font is unavailable.
    label->setFont(plat::Font::withName("Helvetica Neue", 15.0).value_or(plat::Font::systemFont(15.0)));
    // The range check keeps rowLabel's array indexing within the subclass's own table.
    if (indexPath.row >= 0 && indexPath.row < rowCount())
        label->setText(rowLabel(indexPath.row));
    return cell;
}

void PoPopoverPickerViewController::didSelectRowAtIndexPath(plat::TableView&, const plat::IndexPath& indexPath)
{
    // A selection outside the rows does nothing, so chooseRow sees only valid indexes.
    if (indexPath.row >= 0 && indexPath.row < rowCount())
        chooseRow(indexPath.row);
}
