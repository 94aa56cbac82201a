/*
 * Handles case and spaces byte by byte, with no locale: only A to Z change case.
 */
#include "platform/net/AsciiText.hpp"

#include <algorithm>

namespace plat {

namespace {

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}

std::string asciiLowercase(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), lower);
    return result;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    // Texts of unequal length compare false, because this form of std::equal checks both ends.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trimmedSpaces(std::string_view text)
{
    // Returns a view into the same text, so " \tab " gives "ab" and all blanks give an empty view.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

}
