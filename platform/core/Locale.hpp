#pragma once

#include <string>
#include <vector>

namespace plat {

struct Locale {
    // The user's languages, most preferred first, from LANGUAGE (a
    // colon-separated list) or else LANG, as language tags ("en-GB"); "en"
    // when neither names one. Never empty.
    static std::vector<std::string> preferredLanguages();
};

}
