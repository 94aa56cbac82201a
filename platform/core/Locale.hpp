#pragma once

#include <string>

namespace plat {

// The user's locale as the platform names it ("en_GB"): from LC_ALL,
// LC_MESSAGES or LANG, without codeset or modifier; "en_US" when none says.
class Locale {
public:
    static std::string currentLocaleIdentifier();
};

}
