/*
 * Builds each character set as a membership predicate held in a std::function; the factories
 * capture what they test, and inverted and united wrap copies of existing predicates, so a derived
 * set keeps working after the sets it came from are gone.
 */
#include "platform/core/CharacterSet.hpp"

#include "platform/core/Utf16.hpp"

#include <algorithm>
#include <unicode/uchar.h>
#include <vector>

namespace plat {

CharacterSet CharacterSet::whitespace()
{
    // Tab is added by hand because it is a control character, not a space separator; line breaks
    // belong to newlines instead.
    return CharacterSet([](char32_t c) { return c == '\t' || u_charType(UChar32(c)) == U_SPACE_SEPARATOR; });
}

CharacterSet CharacterSet::newlines()
{
    return CharacterSet([](char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; });
}

CharacterSet CharacterSet::whitespaceAndNewlines()
{
    return whitespace().united(newlines());
}

CharacterSet CharacterSet::decimalDigits()
{
    return CharacterSet([](char32_t c) { return u_charType(UChar32(c)) == U_DECIMAL_DIGIT_NUMBER; });
}

CharacterSet CharacterSet::controlCharacters()
{
    return CharacterSet([](char32_t c) {
        auto type = u_charType(UChar32(c));
        return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
    });
}

// nextCodePoint advances offset itself; the sorted list lets contains run a binary search, and a
// repeated character is simply stored twice.
CharacterSet CharacterSet::fromString(std::string_view characters)
{
    std::vector<char32_t> members;
    for (std::size_t offset = 0; offset < characters.size();)
        members.push_back(nextCodePoint(characters, offset));
    std::sort(members.begin(), members.end());
    return CharacterSet([members = std::move(members)](char32_t c) {
        return std::binary_search(members.begin(), members.end(), c);
    });
}

CharacterSet CharacterSet::empty()
{
    return CharacterSet([](char32_t) { return false; });
}

CharacterSet CharacterSet::inverted() const
{
    return CharacterSet([test = m_test](char32_t c) { return !test(c); });
}

CharacterSet CharacterSet::united(const CharacterSet& other) const
{
    return CharacterSet([a = m_test, b = other.m_test](char32_t c) { return a(c) || b(c); });
}

}
