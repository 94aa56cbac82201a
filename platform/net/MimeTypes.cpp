/*
 * Finds a MIME type for an extension. It looks first in a system table file, read on the first
 * lookup and cached under a mutex, then in a fixed built-in map. setSystemTablePath swaps the file
 * and drops the cache, so the next lookup reads the new one.
 */
#include "platform/net/MimeTypes.hpp"

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace plat {

namespace {

struct SystemTable {
    std::mutex mutex;
    std::filesystem::path path { "/etc/mime.types" };
    std::optional<std::map<std::string, std::string>> types;
};

SystemTable& systemTable()
{
    // The table is allocated and never destroyed, so its mutex stays valid for lookups made during
    // static destruction.
    static auto* table = new SystemTable;
    return *table;
}

std::string lowercased(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

std::map<std::string, std::string> readTable(const std::filesystem::path& path)
{
    std::map<std::string, std::string> types;
    // A missing or unreadable file yields an empty table, and that empty table is cached. Lookups
    // then fall to the built-in map until the path is set again.
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (auto hash = line.find('#'); hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        std::string type, extension;
        // A line counts only when its first word contains '/', as in "image/png png". A line of
        // bare extensions is skipped.
        if (!(words >> type) || type.find('/') == std::string::npos)
            continue;
        // The first line naming an extension is its preferred type.
        while (words >> extension)
            types.emplace(lowercased(extension), type);
    }
    return types;
}

}

std::optional<std::string> MimeTypes::preferredTypeForExtension(std::string_view extension)
{
    // Keys are lowercased before either table is searched, and an empty extension reaches neither
    // table.
    std::string key = lowercased(extension);
    if (key.empty())
        return std::nullopt;
    {
        auto& table = systemTable();
        std::lock_guard lock(table.mutex);
        if (!table.types)
            table.types = readTable(table.path);
        // The system table wins whenever both tables know an extension.
        if (auto found = table.types->find(key); found != table.types->end())
            return found->second;
    }
    static const std::map<std::string, std::string> builtIn {
        { "aac", "audio/aac" },
        { "gif", "image/gif" },
        { "htm", "text/html" },
        { "html", "text/html" },
        { "jpeg", "image/jpeg" },
        { "jpg", "image/jpeg" },
        { "json", "application/json" },
        { "m4a", "audio/mp4" },
        { "m4v", "video/x-m4v" },
        { "mov", "video/quicktime" },
        { "mp4", "video/mp4" },
        { "png", "image/png" },
        { "txt", "text/plain" },
        { "xml", "application/xml" },
        { "zip", "application/zip" },
    };
    if (auto found = builtIn.find(key); found != builtIn.end())
        return found->second;
    return std::nullopt;
}

void MimeTypes::setSystemTablePath(std::optional<std::filesystem::path> path)
{
    auto& table = systemTable();
    std::lock_guard lock(table.mutex);
    table.path = path.value_or("/etc/mime.types");
    table.types.reset();
}

}
