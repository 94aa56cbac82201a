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

// The text written in `encoding` (a plat::TextEncoding number), then every
// byte except ASCII letters, digits, '-', '.' and '_' as "%XX": the platform's
// URL escaping in that encoding with the reserved characters and "~" forced.
// A space is "%20". nullopt when the text cannot be written in the encoding.
std::optional<std::string> percentEscapeInEncodingForcingReserved(std::string_view text, unsigned encoding);

// Every character except ASCII letters, digits, '-', '.', '_' and '~' becomes
// "%XX" per UTF-8 byte (the unreserved set of RFC 3986). This is also the
// platform's URL escaping with "!*'();:@&=+$,/?%#[]" added: the two rules
// leave exactly the same characters alone, so every caller of either uses this.
std::string percentEncodeUnreserved(std::string_view text);

// The platform's URL escaping with ";/?:@&=$+{}<>," escaped as well; the
// marks "!*'()" stay as they are. The Twitter engine's parameter values.
std::string percentEscapeKeepingMarks(std::string_view text);

// percentEncodeUnreserved with each space written as "+": a form parameter.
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
// first '=' ends the data; an unfinished final group gives the whole bytes it
// holds (a lone character gives none). This is the reading of data
// initialised from text; every caller that asks for new data from Base64 text
// gets base64DecodeSkippingWhitespaceAndPadding instead.
Data base64DecodeLenient(std::string_view text);

// True when `bytes` is well-formed UTF-8 (no overlongs, no surrogates, at most U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// percentEncodeUnreserved after replacing the escapes already there, so
// encoded text comes out normalised instead of encoded twice ("a%20b" stays
// "a%20b", "a b" becomes "a%20b"). Text whose escapes do not decode as UTF-8
// is encoded as it stands.
std::string percentReencodeUnreserved(std::string_view text);

// A form-encoded component: each '+' becomes a space, then the escapes are
// replaced ("a+b%2B" is "a b+"). nullopt as for percentUnescape.
std::optional<std::string> formUnescape(std::string_view text);

// Base64 with a line feed after every 4-character group that brings the
// line to `lineLength` or past it, the last group included (0: one line).
std::string base64EncodeInLines(std::string_view bytes, std::size_t lineLength);

// Base64 into a caller's buffer, CR LF after every 72 characters (the last
// full line included). On entry `capacity` is the buffer's size; when the
// text fits it becomes the text's length (no terminating zero) and the
// result is true; otherwise nothing is written and the result is false.
bool base64EncodeIntoBuffer(std::string_view bytes, char* buffer, std::size_t& capacity);

// Base64 of UTF-8 text on one line; nullopt for the empty text.
std::optional<std::string> base64EncodeNonEmptyText(std::string_view text);

// New data from Base64 text, the one reader of that name for every caller.
// Strict Base64 reading that tolerates layout: white space (space, tab, LF,
// VT, FF, CR) and '=' are skipped wherever they stand; any other character
// outside the alphabet, or a lone character left after the last full group,
// gives nullopt. A final group of 3 characters gives 2 bytes, of 2 gives 1.
std::optional<Data> base64DecodeSkippingWhitespaceAndPadding(std::string_view text);

// Base64 reading that checks padding: space, tab, LF, FF and CR are skipped;
// an '=' right after the first character of a group must be followed at once
// by another '='; other '=' are skipped; any other character outside the
// alphabet gives nullopt. The result holds every byte completed.
std::optional<Data> base64DecodeCheckingPadding(std::string_view text);

// A query "a=1&c=x%20y+z" as a dictionary: pieces of exactly one '=' give
// their key as written and their value through formUnescape (kept as written
// when it does not decode); other pieces are skipped.
Dictionary formQueryDictionary(std::string_view query);

// An OAuth token reply "oauth_token=a&oauth_token_secret=b" as a dictionary:
// a piece without '=' is skipped; the value has its escapes replaced (kept as
// written when they do not decode); a later name replaces an earlier one.
Dictionary oauthTokenResponseDictionary(std::string_view text);

// "key=value" pairs joined with '&', in the dictionary's order: the key as it
// stands, the string value through percentEncodeUnreserved.
std::string queryStringFromDictionary(const Dictionary& parameters);

// The value of a hexadecimal digit of either case, or -1.
int hexDigitValue(char c);

}
