#pragma once

// The platform counted text in UTF-16 code units; these helpers measure and
// cut UTF-8 strings the same way. Bytes that are not valid UTF-8 count as one
// U+FFFD each.

#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

// Appends the UTF-8 bytes of one code point.
void appendUtf8(std::string& out, char32_t codePoint);

// The code point starting at `offset` (< size), which moves past it.
char32_t nextCodePoint(std::string_view utf8, std::size_t& offset);

std::size_t utf16Length(std::string_view utf8);
std::u16string toUtf16(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string toUtf8(std::u16string_view utf16);

// The byte offset of UTF-16 index `index` (clamped to the end). An index
// between the two halves of a surrogate pair gives the offset after the pair.
std::size_t utf8Offset(std::string_view utf8, std::size_t utf16Index);
// The UTF-16 index of byte offset `offset` (clamped to the end).
std::size_t utf16Index(std::string_view utf8, std::size_t byteOffset);

// The characters in UTF-16 range [location, location + length). A surrogate
// pair cut by either end is left out. Throws plat::Exception (range) when the
// range reaches past the end, as the platform does.
std::string utf16Substring(std::string_view utf8, std::size_t location, std::size_t length);
// At most `count` UTF-16 units from the start, never half a pair.
std::string utf16Prefix(std::string_view utf8, std::size_t count);

}
