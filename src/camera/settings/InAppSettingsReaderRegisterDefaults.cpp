/*
 * Walks the Root page and every child pane it names, collecting each keyed DefaultValue into one
 * dictionary. The constructor registers that dictionary with user defaults only after the whole
 * walk.
 */
#include "src/camera/settings/InAppSettingsReaderRegisterDefaults.hpp"

#include "platform/core/UserDefaults.hpp"
#include "src/camera/settings/InAppSettingsReader.hpp"

#include <algorithm>

InAppSettingsReaderRegisterDefaults::InAppSettingsReaderRegisterDefaults()
{
    loadFile("Root");
    plat::UserDefaults::standardUserDefaults().registerDefaults(m_values);
}

void InAppSettingsReaderRegisterDefaults::loadFile(const std::string& file)
{
    // The name is recorded before reading, so a pane that opens itself or an ancestor ends the
    // recursion.
    if (std::find(m_files.begin(), m_files.end(), file) != m_files.end())
        return;
    m_files.push_back(file);

    InAppSettingsPage page = InAppSettingsPage::load(file);
    for (auto& dictionary : page.specifiers) {
        InAppSettingsSpecifier specifier(std::move(dictionary), page.stringsTable);
        if (!specifier.isValid())
            continue;
        if (specifier.isType(InAppSettingsSpecifier::kChildPane)) {
            // A child pane whose File is not text is skipped.
            if (const std::string* child = specifier.valueForKey("File").stringIf())
                loadFile(*child);
        } else if (specifier.hasKey() && specifier.hasDefaultValue()) {
            m_values.set(specifier.getKey(), specifier.valueForKey("DefaultValue"));
        }
    }
}
