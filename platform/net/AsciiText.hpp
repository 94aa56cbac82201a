#pragma once

#include <string>
#include <string_view>

namespace plat {

// The ASCII-only rules of HTTP text: header names, schemes, host names and
// parameter tokens compare without case; values are trimmed of spaces and tabs.
std::string asciiLowercase(std::string_view text);
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);
std::string_view trimmedSpaces(std::string_view text);

}
