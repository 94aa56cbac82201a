/*
 * A read-only row whose detail is the stored value, or its matching title when Titles and Values
 * are given. An InAppURL entry makes the row selectable with a disclosure mark.
 */
#include "src/camera/settings/InAppSettingsPSTitleValueSpecifierCell.hpp"

#include <algorithm>

void InAppSettingsPSTitleValueSpecifierCell::setUIValues()
{
    setTitle();
    if (!setting().valueForKey("InAppURL").isNull()) {
        setDisclosure(true);
        setCanSelectCell(true);
    }
    plat::Value value = setting().getValue();
    const plat::Value& titlesEntry = setting().valueForKey("Titles");
    const plat::Value& valuesEntry = setting().valueForKey("Values");
    // With neither list present, the detail is the value's own string form.
    if (titlesEntry.isNull() && valuesEntry.isNull()) {
        setDetail(value.stringValue());
        return;
    }
    const plat::Array* titles = titlesEntry.arrayIf();
    const plat::Array* values = valuesEntry.arrayIf();
    // Only one list, an empty list or lists of different lengths give no detail.
    if (!titles || !values || titles->empty() || values->empty() || titles->size() != values->size()) {
        setDetail(std::nullopt);
        return;
    }
    // With Values [1, 2], Titles [Low, High] and value 2, the detail is High; a value with no
    // match gives none.
    auto found = std::find(values->begin(), values->end(), value);
    setDetail(found == values->end() ? std::nullopt : (*titles)[static_cast<std::size_t>(found - values->begin())].stringValue());
}
