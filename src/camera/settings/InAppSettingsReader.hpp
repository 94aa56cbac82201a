#pragma once

#include "platform/core/Value.hpp"
#include "src/camera/settings/InAppSettingsSpecifier.hpp"

#include <optional>
#include <string>
#include <vector>

// One settings page as it is loaded from the settings folder.
struct InAppSettingsPage {
    std::vector<plat::Dictionary> specifiers;
    std::optional<std::string> stringsTable;

    // "<name>.plist" of the settings folder; empty when the folder, the file
    // or its "PreferenceSpecifiers" array is missing or malformed. Entries
    // that are no dictionary are left out.
    static InAppSettingsPage load(const std::string& name);
};

// A page read into groups of usable specifiers, each group with its header.
class InAppSettingsReader {
public:
    explicit InAppSettingsReader(std::string file);

    const std::string& file() const { return m_file; }
    const std::vector<std::string>& headers() const { return m_headers; }
    const std::vector<std::vector<InAppSettingsSpecifier>>& settings() const { return m_settings; }

private:
    std::string m_file;
    std::vector<std::string> m_headers;
    std::vector<std::vector<InAppSettingsSpecifier>> m_settings;
};
