#pragma once

#include "platform/core/Value.hpp"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// A folder of resources with an Info property list. The main bundle is the
// application's resources/ folder: $LENSCREST_RESOURCES when set, else
// $LENSCREST_SOURCE_DIR/resources, else the installed share/lenscrest/resources
// beside the executable, else the source tree the program was built from.
class Bundle {
public:
    static Bundle& main();
    explicit Bundle(std::filesystem::path resourcePath);

    const std::filesystem::path& resourcePath() const { return m_resourcePath; }

    // Info.plist, read once; empty when missing or unreadable (logged).
    const Dictionary& infoDictionary() const { return m_info; }
    const Value& objectForInfoDictionaryKey(std::string_view key) const { return m_info.get(key); }
    std::optional<std::string> bundleIdentifier() const;

    // The file or folder "name.type" (just "name" when `type` is empty),
    // optionally inside `directory`; nullopt when there is none.
    std::optional<std::filesystem::path> pathForResource(std::string_view name, std::string_view type,
        std::string_view directory = {}) const;

    // The text for `key` in the strings table `table` ("Localizable" when
    // empty): the language folder ("<language>.lproj") first, then the
    // bundle's own folder. When neither has it, `value`, or `key` itself when
    // `value` is empty. A table that cannot be read counts as absent.
    std::string localizedString(std::string_view key, std::string_view value, std::string_view table = {}) const;
    // The language folder's name part ("en"), from the locale settings.
    static std::string preferredLanguage();

private:
    std::filesystem::path m_resourcePath;
    Dictionary m_info;
    // Tables already read, by file; nullopt for one that could not be.
    mutable std::map<std::filesystem::path, std::optional<std::map<std::string, std::string, std::less<>>>> m_stringsTables;
    mutable std::mutex m_stringsMutex;
};

}
