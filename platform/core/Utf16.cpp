/*
 * Converts between UTF-8 and UTF-16 and maps positions between them, all built on nextCodePoint.
 * It decodes one code point at a time and turns each malformed sequence into U+FFFD while stepping
 * past a single byte. Because of that one-byte step, measuring, converting and slicing agree that
 * bad input costs one unit per bad byte. Code points above U+FFFF count as two units, a surrogate
 * pair.
 */
#include "platform/core/Utf16.hpp"

#include "platform/core/Exception.hpp"
#include "platform/core/Log.hpp"

namespace plat {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Units this code point takes in UTF-16: two above the Basic Multilingual Plane, else one.
std::size_t unitsOf(char32_t codePoint)
{
    return codePoint > 0xFFFF ? 2 : 1;
}

}

// Example: U+00E9 gives 0xC0|0x3 = 0xC3, then 0x80|0x29 = 0xA9.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

char32_t nextCodePoint(std::string_view text, std::size_t& offset)
{
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(offset);
    std::size_t length;
    char32_t c;
    char32_t minimum;
    if (lead < 0x80) {
        ++offset;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, c = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, c = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, c = lead & 0x07, minimum = 0x10000;
    } else {
        ++offset;
        return kReplacement;
    }
    // A sequence cut off by the end of the text.
    if (offset + length > text.size()) {
        ++offset;
        return kReplacement;
    }
    for (std::size_t i = 1; i < length; ++i) {
        unsigned char continuation = byte(offset + i);
        if ((continuation & 0xC0) != 0x80) {
            ++offset;
            return kReplacement;
        }
        c = (c << 6) | (continuation & 0x3F);
    }
    // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), values past U+10FFFF, and
    // encoded surrogates.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++offset;
        return kReplacement;
    }
    offset += length;
    return c;
}

std::size_t utf16Length(std::string_view utf8)
{
    std::size_t units = 0;
    for (std::size_t offset = 0; offset < utf8.size();)
        units += unitsOf(nextCodePoint(utf8, offset));
    return units;
}

std::u16string toUtf16(std::string_view utf8)
{
    std::u16string result;
    result.reserve(utf8.size());
    for (std::size_t offset = 0; offset < utf8.size();) {
        char32_t c = nextCodePoint(utf8, offset);
        // Example: U+1F600 minus 0x10000 is 0xF600, which gives 0xD800+0x3D = 0xD83D and
        // 0xDC00+0x200 = 0xDE00.
        if (c > 0xFFFF) {
            c -= 0x10000;
            result += char16_t(0xD800 + (c >> 10));
            result += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            result += char16_t(c);
        }
    }
    return result;
}

std::string toUtf8(std::u16string_view utf16)
{
    std::string result;
    result.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t c = utf16[i];
        // A high surrogate takes the next unit only when it is a low surrogate; any other lone
        // half becomes U+FFFD.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        appendUtf8(result, c);
    }
    return result;
}

std::size_t utf8Offset(std::string_view utf8, std::size_t index)
{
    std::size_t offset = 0;
    // Stops once units reach index. An index inside a pair therefore overshoots to after the pair.
    for (std::size_t units = 0; offset < utf8.size() && units < index;)
        units += unitsOf(nextCodePoint(utf8, offset));
    return offset;
}

std::size_t utf16Index(std::string_view utf8, std::size_t byteOffset)
{
    std::size_t units = 0;
    for (std::size_t offset = 0; offset < utf8.size() && offset < byteOffset;)
        units += unitsOf(nextCodePoint(utf8, offset));
    return units;
}

std::string utf16Prefix(std::string_view utf8, std::size_t count)
{
    std::size_t offset = 0;
    for (std::size_t units = 0; offset < utf8.size();) {
        std::size_t next = offset;
        // Decodes into a scratch offset so that a code point that would pass count is left out,
        // never split.
        units += unitsOf(nextCodePoint(utf8, next));
        if (units > count)
            break;
        offset = next;
    }
    return std::string(utf8.substr(0, offset));
}

std::string utf16Substring(std::string_view utf8, std::size_t location, std::size_t length)
{
    std::size_t total = utf16Length(utf8);
    // Written as length > total - location so that location + length cannot wrap around.
    if (location > total || length > total - location)
        throw Exception(Exception::kRange,
            plat::format("Range {%zu, %zu} out of bounds; string length %zu", location, length, total));
    std::size_t start = utf8Offset(utf8, location);
    std::string_view rest = utf8.substr(start);
    // A pair cut at the start: utf8Offset already stepped past it, so count
    // the lost half against the length.
    std::size_t skipped = utf16Index(utf8, start) - location;
    // Example: in "a😀b", location 2 length 2 lands start after the emoji, at index 3. skipped is
    // 1, so one unit is taken: "b".
    return utf16Prefix(rest, length >= skipped ? length - skipped : 0);
}

}
