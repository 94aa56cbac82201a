#pragma once

#include <functional>
#include <string_view>

namespace plat {

// A set of Unicode code points, for the Scanner and text trimming.
class CharacterSet {
public:
    // Space separators (Unicode Zs) and tab.
    static CharacterSet whitespace();
    // U+000A to U+000D, U+0085, U+2028 and U+2029.
    static CharacterSet newlines();
    static CharacterSet whitespaceAndNewlines();
    // Unicode decimal digits (Nd).
    static CharacterSet decimalDigits();
    // Control and format characters (Unicode Cc and Cf).
    static CharacterSet controlCharacters();
    // The code points of `characters` (UTF-8).
    static CharacterSet fromString(std::string_view characters);
    static CharacterSet empty();

    bool contains(char32_t codePoint) const { return m_test(codePoint); }
    CharacterSet inverted() const;
    CharacterSet united(const CharacterSet& other) const;

private:
    explicit CharacterSet(std::function<bool(char32_t)> test)
        : m_test(std::move(test)) { }
    std::function<bool(char32_t)> m_test;
};

}
