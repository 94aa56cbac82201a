/*
 * Builds the text pieces of a user-agent string. A filter keeps only token-safe characters and
 * turns spaces into underscores. The system name and release come from uname. An application
 * identifier and version come from a bundle. The last two are worked out once per process and
 * reused.
 */
#include "src/google/fetcher/FtUserAgentParts.hpp"

#include "platform/core/CharacterSet.hpp"
#include "platform/core/Utf16.hpp"

#include <cerrno>
#include <mutex>
#include <sys/utsname.h>

std::optional<std::string> FtTokenSafeString(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    // Built on first use and shared by all later calls.
    static const plat::CharacterSet removed = plat::CharacterSet::whitespaceAndNewlines().united(
        plat::CharacterSet::fromString("()<>@,;:\\\"/[]?={}"));
    std::string safe;
    std::size_t offset = 0;
    while (offset < text->size()) {
        std::size_t start = offset;
        char32_t codePoint = plat::nextCodePoint(*text, offset);
        // Tests space before the removed set, which also holds it, so "My App (beta)" becomes
        // "My_App_beta".
        if (codePoint == U' ')
            safe += '_';
        else if (!removed.contains(codePoint))
            safe.append(*text, start, offset - start);
    }
    return safe;
}

std::string FtDeviceSystemVersionString()
{
    static const std::string text = [] {
        utsname system {};
        if (uname(&system) != 0)
            return std::string("unknown/unknown");
        return FtTokenSafeString(std::string(system.sysname)).value_or("") + "/"
            + FtTokenSafeString(std::string(system.release)).value_or("");
    }();
    return text;
}

std::string FtAppIdentifierString(const plat::Bundle* bundle)
{
    static std::once_flag once;
    static std::string text;
    // Runs once, so any bundle passed on a later call is ignored.
    std::call_once(once, [bundle] {
        const plat::Bundle& source = bundle ? *bundle : plat::Bundle::main();
        std::string identifier = FtTokenSafeString(source.bundleIdentifier()).value_or("");
        // Falls back to the process's short name when the bundle has no usable identifier.
        if (identifier.empty())
            identifier = "proc_" + FtTokenSafeString(std::string(program_invocation_short_name)).value_or("");
        auto version = source.objectForInfoDictionaryKey("CFBundleShortVersionString").stringValue();
        if (!version || version->empty())
            version = source.objectForInfoDictionaryKey("CFBundleVersion").stringValue();
        std::string safeVersion = FtTokenSafeString(version).value_or("");
        text = safeVersion.empty() ? identifier : identifier + "/" + safeVersion;
    });
    return text;
}
