#pragma once

// Every percent-escaping and Base64 variant of the system lives here, each as
// one named function, so callers share one implementation per rule and one
// table test shows the variants side by side.

#include "platform/core/Value.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace plat {

// The platform's URL escaping of UTF-8 text: characters that may not stand in
// a URL (controls, space, '"', '%', '<', '>', '\\', '^', '`', '{', '|', '}',
// DEL and everything outside ASCII) become "%XX" per UTF-8 byte, upper-case
// hex. `leaveUnescaped` exempts characters that would be escaped;
// `alsoEscape` adds legal characters to escape.
std::string percentEscape(std::string_view text, std::string_view leaveUnescaped = {}, std::string_view alsoEscape = {});

// Every character except ASCII letters, digits, '-', '.', '_' and '~' becomes
// "%XX" per UTF-8 byte (the unreserved set of RFC 3986).
std::string percentEncodeUnreserved(std::string_view text);

// The platform's URL escaping that also escapes each of "!*'();:@&=+$,/?%#[]",
// so the text cannot be read as URL syntax (a space becomes "%20", "/" "%2F").
std::string percentEscapeReserved(std::string_view text);

// percentEscapeReserved with each space written as "+": a form parameter.
std::string percentEscapeFormParameter(std::string_view text);

// Each UTF-8 byte below 32, above 126 or equal to '%' becomes "%XX", other
// bytes stay as they are (a space stays). nullopt when the text is not valid UTF-8.
std::optional<std::string> percentEncodeNonPrintable(std::string_view text);

// Replaces every "%XX" escape. nullopt when an escape is malformed or the
// resulting bytes are not valid UTF-8.
std::optional<std::string> percentUnescape(std::string_view text);

// Standard Base64 (RFC 4648 alphabet, '=' padding). With `lineLength` > 0 a
// line feed follows every `lineLength` output characters.
std::string base64Encode(std::string_view bytes, std::size_t lineLength = 0);
inline std::string base64Encode(const Data& bytes, std::size_t lineLength = 0)
{
    return base64Encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), lineLength);
}

// Lenient Base64 reading: characters outside the alphabet are skipped and the
// first '=' ends the data; an unfinished final group gives the bytes it holds.
Data base64DecodeLenient(std::string_view text);

// True when `bytes` is well-formed UTF-8 (no overlongs, no surrogates, at most U+10FFFF).
bool isValidUtf8(std::string_view bytes);

}
