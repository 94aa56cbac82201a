/*
 * Bundle finds a resources folder, reads Info.plist from it once in the constructor, and answers
 * lookups for the identifier, resource files and localized strings. main() chooses the folder from
 * two environment variables, then an installed layout beside the executable, then the
 * LENSCREST_BUILT_FROM_RESOURCES path, and keeps that one instance for the process. Strings tables
 * are read on first use under a mutex and cached by path, failed reads included, so each file is
 * read at most once per bundle.
 */
#include "platform/core/Bundle.hpp"

#include "platform/core/Files.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/PropertyList.hpp"
#include "platform/core/StringsTable.hpp"

#include <cstdlib>
#include <unistd.h>

namespace plat {

namespace fs = std::filesystem;

namespace {

// The executable's path is resolved through /proc/self/exe. Any error gives an empty path, which
// skips the installed-layout check.
fs::path executableDirectory()
{
    std::error_code error;
    fs::path executable = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : executable.parent_path();
}

fs::path locateMainResources()
{
    // A variable that is set but empty falls through to the next choice.
    if (const char* resources = std::getenv("LENSCREST_RESOURCES"); resources && *resources)
        return resources;
    if (const char* source = std::getenv("LENSCREST_SOURCE_DIR"); source && *source)
        return fs::path(source) / "resources";
    std::error_code error;
    if (fs::path executable = executableDirectory(); !executable.empty()) {
        // The executable's folder's parent is used: a program at /opt/x/bin/app gives
        // /opt/x/share/lenscrest/resources.
        fs::path installed = executable.parent_path() / "share/lenscrest/resources";
        if (fs::is_directory(installed, error))
            return installed;
    }
    return LENSCREST_BUILT_FROM_RESOURCES;
}

}

Bundle& Bundle::main()
{
    // A function-local static is initialized once even with concurrent callers. The heap object is
    // never deleted, so the main bundle is never destroyed.
    static Bundle* mainBundle = new Bundle(locateMainResources());
    return *mainBundle;
}

Bundle::Bundle(fs::path resourcePath)
    : m_resourcePath(std::move(resourcePath))
{
    fs::path infoFile = m_resourcePath / "Info.plist";
    std::error_code ignored;
    // A missing Info.plist is silent, while an unreadable or non-dictionary one is logged. Either
    // way m_info stays empty.
    if (!fs::exists(infoFile, ignored))
        return;
    Error error;
    auto info = PropertyList::readFile(infoFile, &error);
    if (!info || !info->isDictionary()) {
        plat::logWarningf("cannot read %s: %s %s", infoFile.c_str(), error.localizedDescription().c_str(),
            error.userInfo.get("NSDebugDescription").stringValue().value_or("").c_str());
        return;
    }
    m_info = info->asDictionary();
}

std::optional<std::string> Bundle::bundleIdentifier() const
{
    // An empty identifier is treated the same as none.
    if (auto* identifier = m_info.get("CFBundleIdentifier").stringIf(); identifier && !identifier->empty())
        return *identifier;
    return std::nullopt;
}

std::optional<fs::path> Bundle::pathForResource(std::string_view name, std::string_view type, std::string_view directory) const
{
    if (name.empty())
        return std::nullopt;
    std::string fileName(name);
    // The type may be given with or without its dot: ("icon", "png") and ("icon", ".png") both
    // give icon.png.
    if (!type.empty()) {
        if (type.front() != '.')
            fileName += '.';
        fileName += type;
    }
    fs::path path = m_resourcePath / directory / fileName;
    std::error_code error;
    if (!fs::exists(path, error))
        return std::nullopt;
    return path;
}

std::string Bundle::preferredLanguage()
{
    // The first set, non-empty variable decides. "pt_BR.UTF-8" gives "pt", while "C" or "POSIX"
    // stops the search at once with "en" instead of trying later variables.
    for (const char* variable : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        const char* locale = std::getenv(variable);
        if (!locale || !*locale)
            continue;
        std::string language(locale);
        language = language.substr(0, language.find_first_of("_.@"));
        if (language.empty() || language == "C" || language == "POSIX")
            break;
        return language;
    }
    return "en";
}

std::string Bundle::localizedString(std::string_view key, std::string_view value, std::string_view table) const
{
    std::string fileName = std::string(table.empty() ? "Localizable" : table) + ".strings";
    const fs::path candidates[] = { m_resourcePath / (preferredLanguage() + ".lproj") / fileName, m_resourcePath / fileName };
    // The lock is held while files are read, so two threads cannot both read and insert the same
    // table.
    std::lock_guard lock(m_stringsMutex);
    for (const auto& path : candidates) {
        auto cached = m_stringsTables.find(path);
        if (cached == m_stringsTables.end()) {
            std::optional<StringsTable::Entries> entries;
            std::error_code ignored;
            if (fs::is_regular_file(path, ignored)) {
                if (auto bytes = readFile(path))
                    entries = StringsTable::parse(*bytes);
                if (!entries)
                    plat::logWarningf("cannot read the strings table %s", path.c_str());
            }
            // A table that is missing or unparsable is stored as nullopt, so it is not tried
            // again.
            cached = m_stringsTables.emplace(path, std::move(entries)).first;
        }
        if (!cached->second)
            continue;
        if (auto found = cached->second->find(key); found != cached->second->end())
            return found->second;
    }
    // When neither table has the key, `value` is returned, or the key itself when `value` is
    // empty.
    return std::string(value.empty() ? key : value);
}

}
