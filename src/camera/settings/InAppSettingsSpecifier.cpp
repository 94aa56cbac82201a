/*
 * Reads a specifier's fields from its dictionary, translates its titles, reads and writes its
 * value in user defaults, and decides whether it has the fields its type needs. Values fall back
 * to DefaultValue when nothing is stored, and each write posts the settings notification with the
 * key.
 */
#include "src/camera/settings/InAppSettingsSpecifier.hpp"

#include "platform/core/NotificationCenter.hpp"
#include "platform/core/UserDefaults.hpp"
#include "src/camera/settings/InAppSettings.hpp"

namespace {

std::string textOf(const plat::Value& value)
{
    const std::string* text = value.stringIf();
    return text ? *text : std::string();
}

const plat::Array* nonEmptyArray(const plat::Value& value)
{
    const plat::Array* array = value.arrayIf();
    return array && !array->empty() ? array : nullptr;
}

}

std::string localizedSettingsText(const std::string& text, const std::optional<std::string>& stringsTable)
{
    // Empty text is returned without a lookup. Otherwise the text is both key and fallback, and a
    // missing table is passed as an empty name.
    if (text.empty())
        return text;
    return InAppSettings::settingsBundle().localizedString(text, text, stringsTable.value_or(""));
}

InAppSettingsSpecifier::InAppSettingsSpecifier(plat::Dictionary dictionary, std::optional<std::string> stringsTable)
    : m_settingDictionary(std::move(dictionary))
    , m_stringsTable(std::move(stringsTable))
{
}

std::string InAppSettingsSpecifier::getKey() const { return textOf(valueForKey("Key")); }
std::string InAppSettingsSpecifier::getType() const { return textOf(valueForKey("Type")); }

std::string InAppSettingsSpecifier::localizedTitle() const
{
    const plat::Value& inAppTitle = valueForKey("InAppTitle");
    // InAppTitle is used whenever it is present, even if it is not text, in which case the title
    // is empty.
    std::string title = textOf(inAppTitle.isNull() ? valueForKey("Title") : inAppTitle);
    return localizedSettingsText(title, m_stringsTable);
}

std::string InAppSettingsSpecifier::cellName() const
{
    // For example, "PSSliderSpecifier" gives "InAppSettingsPSSliderSpecifierCell", and a missing
    // type gives "InAppSettingsCell".
    return "InAppSettings" + getType() + "Cell";
}

plat::Value InAppSettingsSpecifier::getValue() const
{
    plat::Value stored = plat::UserDefaults::standardUserDefaults().objectForKey(getKey());
    // Null when there is neither a stored value nor a DefaultValue.
    return stored.isNull() ? valueForKey("DefaultValue") : stored;
}

void InAppSettingsSpecifier::setValue(const plat::Value& value) const
{
    std::string key = getKey();
    plat::UserDefaults::standardUserDefaults().setObject(key, value);
    // Posted after the write, so observers read the new value.
    plat::NotificationCenter::defaultCenter().postValue(InAppSettings::kNotification, plat::Value(key));
}

bool InAppSettingsSpecifier::isValid() const
{
    if (!m_settingDictionary.contains("Type"))
        return false;
    if (isType(kGroup))
        return true;
    if (isType(kMultiValue)) {
        const plat::Array* titles = nonEmptyArray(valueForKey("Titles"));
        const plat::Array* values = nonEmptyArray(valueForKey("Values"));
        // Titles and Values must be non-empty and of equal length; 3 titles with 2 values is
        // invalid.
        return hasKey() && hasDefaultValue() && !textOf(valueForKey("Title")).empty() && titles && values
            && titles->size() == values->size();
    }
    if (isType(kSlider))
        return hasKey() && hasDefaultValue() && m_settingDictionary.contains("MinimumValue") && m_settingDictionary.contains("MaximumValue");
    if (isType(kToggleSwitch))
        return hasKey() && hasDefaultValue() && hasTitle();
    if (isType(kTitleValue))
        return hasKey() && hasDefaultValue();
    if (isType(kTextField))
        return hasKey() && hasTitle();
    if (isType(kChildPane))
        return hasTitle() && m_settingDictionary.contains("File");
    // Any other type, including an empty one, is invalid, so the readers skip it.
    return false;
}
