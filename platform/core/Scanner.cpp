/*
 * Implements the scanner over a UTF-8 string. Every scan first runs skip from the current byte
 * offset, then tries its match there, and writes m_offset only on success, so a failed scan leaves
 * the position untouched. Positions are kept as UTF-8 byte offsets and converted to UTF-16 indexes
 * only in scanLocation and setScanLocation. Number scans check the first character, then hand the
 * rest to the number-text parsers. Literal scans go through matchAt, which compares bytes or
 * case-folded code points.
 */
#include "platform/core/Scanner.hpp"

#include "platform/core/NumberText.hpp"
#include "platform/core/Utf16.hpp"

#include <cctype>
#include <limits>
#include <unicode/uchar.h>

namespace plat {

namespace {

// Screens the first character before parsing. A point may start only a double, so ".5" scans as a
// double but not as an integer.
bool startsNumber(std::string_view text, bool allowPoint)
{
    if (text.empty())
        return false;
    char c = text.front();
    return std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || (allowPoint && c == '.');
}

}

Scanner::Scanner(std::string text)
    : m_text(std::move(text))
{
}

std::size_t Scanner::scanLocation() const
{
    return utf16Index(m_text, m_offset);
}

void Scanner::setScanLocation(std::size_t index)
{
    m_offset = utf8Offset(m_text, index);
}

std::size_t Scanner::skip(std::size_t offset) const
{
    while (offset < m_text.size()) {
        // Each code point is decoded into a copy of the offset, so the offset moves past it only
        // when it is in the skip set.
        std::size_t next = offset;
        if (!m_skipped.contains(nextCodePoint(m_text, next)))
            break;
        offset = next;
    }
    return offset;
}

bool Scanner::isAtEnd() const
{
    return skip(m_offset) >= m_text.size();
}

std::optional<long long> Scanner::scanLongLong()
{
    std::size_t start = skip(m_offset);
    std::string_view rest = std::string_view(m_text).substr(start);
    if (!startsNumber(rest, false))
        return std::nullopt;
    std::size_t consumed = 0;
    auto value = scanInteger(rest, &consumed);
    if (!value)
        return std::nullopt;
    // consumed counts from `rest`, so it is added to `start`. The skipped characters are passed
    // over too.
    m_offset = start + consumed;
    return *value;
}

std::optional<int> Scanner::scanInt()
{
    auto value = scanLongLong();
    if (!value)
        return std::nullopt;
    // Clamps instead of wrapping. For example, 3000000000 becomes 2147483647 and -3000000000
    // becomes the int minimum.
    constexpr long long low = std::numeric_limits<int>::min(), high = std::numeric_limits<int>::max();
    return int(*value < low ? low : *value > high ? high
                                                  : *value);
}

std::optional<unsigned> Scanner::scanHexInt()
{
    std::size_t start = skip(m_offset);
    std::size_t i = start;
    // "0x" counts only when a digit follows; otherwise the "0" is the number.
    if (i + 2 < m_text.size() && m_text[i] == '0' && (m_text[i + 1] == 'x' || m_text[i + 1] == 'X')
        && std::isxdigit(static_cast<unsigned char>(m_text[i + 2])))
        i += 2;
    // For "0x" with no hex digit after it, i stays at start and the scan reads the "0" as the
    // number. The offset then stops before the "x".
    std::size_t digitsStart = i;
    unsigned long long value = 0;
    while (i < m_text.size() && std::isxdigit(static_cast<unsigned char>(m_text[i]))) {
        char c = m_text[i];
        unsigned digit = std::isdigit(static_cast<unsigned char>(c)) ? unsigned(c - '0') : unsigned(std::tolower(c) - 'a' + 10);
        // Saturating at each step keeps the 64-bit value from overflowing. "1FFFFFFFF" yields
        // 0xFFFFFFFF.
        value = std::min<unsigned long long>(value * 16 + digit, std::numeric_limits<unsigned>::max());
        ++i;
    }
    if (i == digitsStart)
        return std::nullopt;
    m_offset = i;
    return unsigned(value);
}

std::optional<double> Scanner::scanDouble()
{
    std::size_t start = skip(m_offset);
    std::string_view rest = std::string_view(m_text).substr(start);
    if (!startsNumber(rest, true))
        return std::nullopt;
    std::size_t consumed = 0;
    auto value = plat::scanDouble(rest, &consumed);
    if (!value)
        return std::nullopt;
    m_offset = start + consumed;
    return *value;
}

std::optional<float> Scanner::scanFloat()
{
    auto value = scanDouble();
    if (!value)
        return std::nullopt;
    return float(*value);
}

std::optional<std::size_t> Scanner::matchAt(std::size_t offset, std::string_view literal) const
{
    if (m_caseSensitive) {
        if (m_text.compare(offset, literal.size(), literal) == 0)
            return literal.size();
        return std::nullopt;
    }
    // Walks both strings one code point at a time under ICU default case folding. The returned
    // length is in bytes of the scanned text, which can differ from the literal's length: the
    // Kelvin sign (3 bytes) folds to match "k" (1 byte).
    std::size_t position = offset;
    for (std::size_t i = 0; i < literal.size();) {
        if (position >= m_text.size())
            return std::nullopt;
        char32_t wanted = nextCodePoint(literal, i);
        char32_t found = nextCodePoint(m_text, position);
        if (u_foldCase(UChar32(wanted), U_FOLD_CASE_DEFAULT) != u_foldCase(UChar32(found), U_FOLD_CASE_DEFAULT))
            return std::nullopt;
    }
    return position - offset;
}

std::optional<std::string> Scanner::scanString(std::string_view literal)
{
    // An empty literal would match everywhere without consuming anything, so it is refused.
    if (literal.empty())
        return std::nullopt;
    std::size_t start = skip(m_offset);
    auto length = matchAt(start, literal);
    if (!length)
        return std::nullopt;
    m_offset = start + *length;
    return m_text.substr(start, *length);
}

std::optional<std::string> Scanner::scanUpToString(std::string_view stop)
{
    std::size_t start = skip(m_offset);
    std::size_t end = start;
    // An empty `stop` never matches, so the scan runs to the end. The text advances by whole code
    // points, so matches are tried only at code point boundaries.
    while (end < m_text.size() && !(stop.size() && matchAt(end, stop)))
        nextCodePoint(m_text, end);
    // Nothing is consumed when `stop` comes right after the skipped characters, or when only
    // skipped characters remain.
    if (end == start)
        return std::nullopt;
    m_offset = end;
    return m_text.substr(start, end - start);
}

std::optional<std::string> Scanner::scanCharactersFromSet(const CharacterSet& set)
{
    std::size_t start = skip(m_offset);
    std::size_t end = start;
    while (end < m_text.size()) {
        std::size_t next = end;
        if (!set.contains(nextCodePoint(m_text, next)))
            break;
        end = next;
    }
    if (end == start)
        return std::nullopt;
    m_offset = end;
    return m_text.substr(start, end - start);
}

std::optional<std::string> Scanner::scanUpToCharactersFromSet(const CharacterSet& set)
{
    // Takes the run of characters outside `set`, stopping at the first one inside it.
    return scanCharactersFromSet(set.inverted());
}

}
