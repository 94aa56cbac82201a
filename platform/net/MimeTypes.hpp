#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// The preferred MIME type for a file name extension: the system table
// (/etc/mime.types, the first type naming the extension) and, for the
// types this system itself sends, a small built-in table when the system
// has none.
class MimeTypes {
public:
    // Extension without the dot, compared without case; nullopt when known
    // to neither table.
    static std::optional<std::string> preferredTypeForExtension(std::string_view extension);
    // Tests point the system table elsewhere; nullopt restores the default.
    static void setSystemTablePath(std::optional<std::filesystem::path> path);
};

}
