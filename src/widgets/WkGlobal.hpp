#pragma once

#include <filesystem>
#include <string_view>

// Where the kit's resources live.
class WkGlobal {
public:
    // The main bundle's resource folder with `path` appended.
    static std::filesystem::path fullBundlePath(std::string_view path);
};
