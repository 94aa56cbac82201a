/*
 * Builds a table from a multiple-choice setting, with one row per entry in Values. Each row is
 * titled from Titles at the same index and localised with the setting's strings table. The check
 * follows equality with the stored value, and each tap writes through the specifier, then redraws
 * the table.
 */
#include "src/camera/settings/InAppSettingsPSMultiValueSpecifierTable.hpp"

#include "platform/ui/Label.hpp"
#include "src/camera/settings/InAppSettingsTableCell.hpp"

// Uses the grouped style. The specifier is held by value, and every read and write goes through
// it.
InAppSettingsPSMultiValueSpecifierTable::InAppSettingsPSMultiValueSpecifierTable(InAppSettingsSpecifier setting)
    : plat::TableViewController(plat::TableView::Style::Grouped)
    , m_setting(std::move(setting))
{
}

void InAppSettingsPSMultiValueSpecifierTable::viewDidLoad()
{
    plat::TableViewController::viewDidLoad();
    setTitle(m_setting.localizedTitle());
}

bool InAppSettingsPSMultiValueSpecifierTable::shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation orientation)
{
    // Allows landscape orientations only.
    return plat::isLandscape(orientation);
}

const plat::Array& InAppSettingsPSMultiValueSpecifierTable::values() const
{
    // Empty fallback for when Values is missing or not an array. The table then has no rows, and
    // no row index passes the range checks.
    static const plat::Array none;
    const plat::Array* values = m_setting.valueForKey("Values").arrayIf();
    return values ? *values : none;
}

int InAppSettingsPSMultiValueSpecifierTable::numberOfRowsInSection(plat::TableView&, int)
{
    return static_cast<int>(values().size());
}

std::shared_ptr<plat::TableViewCell> InAppSettingsPSMultiValueSpecifierTable::cellForRowAtIndexPath(plat::TableView& tableView, const plat::IndexPath& indexPath)
{
    // Reused cells keep their old accessory and colour, so both are set below on every call.
    auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell)
        cell = std::make_shared<plat::TableViewCell>(plat::TableViewCell::Style::Default, std::string(kCellIdentifier));
    auto row = static_cast<std::size_t>(indexPath.row);
    const plat::Array* titles = m_setting.valueForKey("Titles").arrayIf();
    // The title is empty when Titles is missing, too short or holds a non-string at this row.
    std::string title = titles && row < titles->size() ? (*titles)[row].stringValue().value_or("") : std::string();
    cell->textLabel()->setText(localizedSettingsText(title, m_setting.stringsTable()));
    bool checked = row < values().size() && values()[row] == getValue();
    cell->setAccessoryType(checked ? plat::TableViewCell::AccessoryType::Checkmark : plat::TableViewCell::AccessoryType::None);
    cell->textLabel()->setTextColor(checked ? InAppSettingsTableCell::valueColor() : plat::Color::blackColor());
    return cell;
}

void InAppSettingsPSMultiValueSpecifierTable::didSelectRowAtIndexPath(plat::TableView& tableView, const plat::IndexPath& indexPath)
{
    auto row = static_cast<std::size_t>(indexPath.row);
    // An out-of-range row stores nothing but is still reloaded and deselected.
    if (row < values().size())
        setValue(values()[row]);
    // Reloading redraws every row, so the old checkmark goes and the new one shows.
    tableView.reloadData();
    tableView.deselectRowAtIndexPath(indexPath, true);
}
