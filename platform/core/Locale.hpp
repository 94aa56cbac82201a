#pragma once

#include <string>
#include <vector>

namespace plat {

// The user's locale and languages, read from the environment as the
// platform would read its settings.
class Locale {
public:
    // The user's locale as the platform names it ("en_GB"): from LC_ALL,
    // LC_MESSAGES or LANG, without codeset or modifier; "en_US" when none says.
    static std::string currentLocaleIdentifier();
    // The user's languages, most preferred first, from LANGUAGE (a
    // colon-separated list) or else LANG, as language tags ("en-GB"); "en"
    // when neither names one. Never empty.
    static std::vector<std::string> preferredLanguages();
};

}
