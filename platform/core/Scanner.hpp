#pragma once

#include "platform/core/CharacterSet.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// Reads values one after another from a text, as the platform's scanner did.
// Before every scan the characters to be skipped (white space and newlines
// unless changed) are passed over. A scan that fails moves nothing. Numbers
// follow the platform's number-text rules (a sign, digits, stop at junk);
// literal comparisons ignore case unless made case-sensitive.
class Scanner {
public:
    explicit Scanner(std::string text);

    const std::string& string() const { return m_text; }
    // In UTF-16 units, as the platform counted.
    std::size_t scanLocation() const;
    void setScanLocation(std::size_t utf16Index);

    const CharacterSet& charactersToBeSkipped() const { return m_skipped; }
    void setCharactersToBeSkipped(CharacterSet characters) { m_skipped = std::move(characters); }
    bool caseSensitive() const { return m_caseSensitive; }
    void setCaseSensitive(bool caseSensitive) { m_caseSensitive = caseSensitive; }

    // Only characters to be skipped are left.
    bool isAtEnd() const;

    // Out-of-range values saturate at the type's limits.
    std::optional<int> scanInt();
    std::optional<long long> scanLongLong();
    // An optional "0x" or "0X", then hexadecimal digits.
    std::optional<unsigned> scanHexInt();
    std::optional<double> scanDouble();
    std::optional<float> scanFloat();

    // The text matched (as written in the source) when `literal` is next.
    std::optional<std::string> scanString(std::string_view literal);
    // Everything before the next `stop` (or the end); nullopt when `stop` is
    // next or nothing is left.
    std::optional<std::string> scanUpToString(std::string_view stop);
    std::optional<std::string> scanCharactersFromSet(const CharacterSet& set);
    std::optional<std::string> scanUpToCharactersFromSet(const CharacterSet& set);

private:
    std::size_t skip(std::size_t offset) const;
    // Byte length of `literal` matched at `offset`, when it matches.
    std::optional<std::size_t> matchAt(std::size_t offset, std::string_view literal) const;

    std::string m_text;
    std::size_t m_offset { 0 };
    CharacterSet m_skipped { CharacterSet::whitespaceAndNewlines() };
    bool m_caseSensitive { false };
};

}
