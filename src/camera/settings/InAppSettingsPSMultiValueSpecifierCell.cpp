/*
 * A multiple-choice row: a selectable disclosure row whose detail is the localised title paired
 * with the stored value.
 */
#include "src/camera/settings/InAppSettingsPSMultiValueSpecifierCell.hpp"

#include <algorithm>

void InAppSettingsPSMultiValueSpecifierCell::setupCell()
{
    InAppSettingsTableCell::setupCell();
    setDisclosure(true);
    setCanSelectCell(true);
}

void InAppSettingsPSMultiValueSpecifierCell::setUIValues()
{
    setTitle();
    std::optional<std::string> detail;
    const plat::Array* titles = setting().valueForKey("Titles").arrayIf();
    const plat::Array* values = setting().valueForKey("Values").arrayIf();
    if (titles && values) {
        // Picks the title at the stored value's index in Values. For example, Values [a, b],
        // Titles [A, B] and value b give detail B. No match, a missing list or a too-short Titles
        // leaves the detail empty.
        auto found = std::find(values->begin(), values->end(), setting().getValue());
        auto index = static_cast<std::size_t>(found - values->begin());
        if (found != values->end() && index < titles->size())
            detail = localizedSettingsText((*titles)[index].stringValue().value_or(""), setting().stringsTable());
    }
    setDetail(detail);
}
