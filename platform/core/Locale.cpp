/*
 * Derives the user's locale identifier and preferred language list from the process environment.
 * Both strip any codeset and modifier, treat "C", "POSIX" and empty values as naming nothing, and
 * fall back to a fixed English default. Language tags differ from identifiers only in using
 * hyphens where identifiers use underscores.
 */
#include "platform/core/Locale.hpp"

#include <cstdlib>
#include <string_view>

namespace plat {

namespace {

// "en_GB.UTF-8@euro" -> "en_GB"; "C" and "POSIX" name no locale.
std::string localeName(std::string_view name)
{
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX")
        return {};
    return std::string(name);
}

// "en_GB" -> "en-GB".
std::string languageTag(std::string_view name)
{
    std::string tag = localeName(name);
    for (char& c : tag) {
        if (c == '_')
            c = '-';
    }
    return tag;
}

}

std::string Locale::currentLocaleIdentifier()
{
    // The first variable that is set and non-empty decides. One naming "C" or "POSIX" ends the
    // search, so LC_ALL=C with LANG=de_DE still gives "en_US".
    for (const char* variable : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        const char* value = std::getenv(variable);
        if (!value || !*value)
            continue;
        std::string identifier = localeName(value);
        if (identifier.empty())
            break;
        return identifier;
    }
    return "en_US";
}

std::vector<std::string> Locale::preferredLanguages()
{
    std::vector<std::string> languages;
    if (const char* list = std::getenv("LANGUAGE")) {
        std::string_view rest = list;
        while (!rest.empty()) {
            // Each colon-separated entry is converted alone and dropped if it names nothing:
            // "de_DE:fr::C" gives "de-DE", "fr".
            std::size_t colon = rest.find(':');
            if (auto tag = languageTag(rest.substr(0, colon)); !tag.empty())
                languages.push_back(tag);
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    if (languages.empty()) {
        if (const char* lang = std::getenv("LANG")) {
            if (auto tag = languageTag(lang); !tag.empty())
                languages.push_back(tag);
        }
    }
    if (languages.empty())
        languages.push_back("en");
    return languages;
}

}
