#pragma once

#include "platform/core/Value.hpp"

#include <optional>
#include <string>
#include <string_view>

// One entry of a settings page: its dictionary as the page gives it and the
// strings table its titles are translated in.
class InAppSettingsSpecifier {
public:
    static constexpr const char* kGroup = "PSGroupSpecifier";
    static constexpr const char* kToggleSwitch = "PSToggleSwitchSpecifier";
    static constexpr const char* kSlider = "PSSliderSpecifier";
    static constexpr const char* kTitleValue = "PSTitleValueSpecifier";
    static constexpr const char* kTextField = "PSTextFieldSpecifier";
    static constexpr const char* kMultiValue = "PSMultiValueSpecifier";
    static constexpr const char* kChildPane = "PSChildPaneSpecifier";

    InAppSettingsSpecifier() = default;
    InAppSettingsSpecifier(plat::Dictionary dictionary, std::optional<std::string> stringsTable);

    const std::optional<std::string>& stringsTable() const { return m_stringsTable; }
    void setStringsTable(std::optional<std::string> table) { m_stringsTable = std::move(table); }

    // The dictionary's entry (null when absent).
    const plat::Value& valueForKey(std::string_view key) const { return m_settingDictionary.get(key); }
    // Text entries; empty when absent or not text.
    std::string getKey() const;
    std::string getType() const;
    bool isType(std::string_view type) const { return getType() == type; }

    bool hasTitle() const { return m_settingDictionary.contains("Title"); }
    bool hasKey() const { return !getKey().empty(); }
    bool hasDefaultValue() const { return m_settingDictionary.contains("DefaultValue"); }

    // "InAppTitle", else "Title", translated in the strings table of the
    // settings folder.
    std::string localizedTitle() const;
    // The cell class that shows this type ("InAppSettingsPSSliderSpecifierCell").
    std::string cellName() const;

    // The stored value, else "DefaultValue".
    plat::Value getValue() const;
    // Stores the value and posts "SettingsNotification" with the key.
    void setValue(const plat::Value& value) const;

    bool isValid() const;

private:
    plat::Dictionary m_settingDictionary;
    std::optional<std::string> m_stringsTable;
};

// A title from a page translated in the page's table.
std::string localizedSettingsText(const std::string& text, const std::optional<std::string>& stringsTable);
