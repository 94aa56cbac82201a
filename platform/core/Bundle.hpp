#pragma once

#include "platform/core/Value.hpp"

#include <filesystem>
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

private:
    std::filesystem::path m_resourcePath;
    Dictionary m_info;
};

}
