/*
 * Loads a page's plist and turns it into table sections. load gives the raw dictionaries and the
 * strings table, and the reader constructor wraps them as specifiers, drops invalid ones and
 * splits the rest at each group entry.
 */
#include "src/camera/settings/InAppSettingsReader.hpp"

#include "platform/core/PropertyList.hpp"
#include "src/camera/settings/InAppSettings.hpp"

InAppSettingsPage InAppSettingsPage::load(const std::string& name)
{
    InAppSettingsPage page;
    auto folder = InAppSettings::settingsBundlePath();
    if (!folder || name.empty())
        return page;
    auto contents = plat::PropertyList::readFile(*folder / (name + ".plist"));
    const plat::Dictionary* root = contents ? contents->dictionaryIf() : nullptr;
    if (!root)
        return page;
    if (const std::string* table = root->get("StringsTable").stringIf())
        page.stringsTable = *table;
    if (const plat::Array* entries = root->get("PreferenceSpecifiers").arrayIf()) {
        for (const plat::Value& entry : *entries) {
            if (const plat::Dictionary* dictionary = entry.dictionaryIf())
                page.specifiers.push_back(*dictionary);
        }
    }
    return page;
}

InAppSettingsReader::InAppSettingsReader(std::string file)
    : m_file(std::move(file))
{
    InAppSettingsPage page = InAppSettingsPage::load(m_file);
    for (auto& dictionary : page.specifiers) {
        InAppSettingsSpecifier specifier(std::move(dictionary), page.stringsTable);
        if (!specifier.isValid())
            continue;
        // A group opens a new, initially empty section under its title. For example, [toggle,
        // group "A", slider] gives headers ["", "A"] and sections [[toggle], [slider]].
        if (specifier.isType(InAppSettingsSpecifier::kGroup)) {
            m_headers.push_back(specifier.localizedTitle());
            m_settings.emplace_back();
            continue;
        }
        // Entries before any group go into one section with an empty header.
        if (m_settings.empty()) {
            m_headers.emplace_back();
            m_settings.emplace_back();
        }
        m_settings.back().push_back(std::move(specifier));
    }
}
