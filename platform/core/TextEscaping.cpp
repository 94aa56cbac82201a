/*
 * Implements the declared percent-escaping, Base64 and query-string variants on a few shared
 * helpers. The percent encoders differ only in which bytes they keep, and all of them write
 * upper-case "%XX" through appendEscape. percentUnescape is the one decoder, and it checks its
 * output with isValidUtf8. The Base64 encoders build their text from appendBase64Group and add
 * their own line breaks, while the decoders map characters through kBase64Table into Base64Bits
 * and differ only in what they skip or reject. The dictionary helpers split on '&' and '=' with
 * splitText and decode values through these functions.
 */
#include "platform/core/TextEscaping.hpp"

#include "platform/core/TextEncoding.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace plat {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Bytes up to 0x20 cover the controls and space. Bytes from 0x7F cover DEL and every byte of a
// multi-byte UTF-8 character, so non-ASCII text is always escaped byte by byte.
bool isIllegalInUrl(unsigned char c)
{
    if (c <= 0x20 || c >= 0x7F)
        return true;
    switch (c) {
    case '"':
    case '%':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
        return true;
    default:
        return false;
    }
}

bool isUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

void appendEscape(std::string& out, unsigned char c)
{
    out += '%';
    // High nibble then low nibble, so 0xE9 gives "%E9".
    out += kHexDigits[c >> 4];
    out += kHexDigits[c & 0xF];
}

constexpr std::array<int, 256> makeBase64Table()
{
    // Every byte outside the alphabet, '=' included, maps to -1, so decoders can tell it apart
    // from a real value of 0 to 63.
    std::array<int, 256> table {};
    for (auto& entry : table)
        entry = -1;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kBase64Alphabet[i])] = i;
    return table;
}
constexpr auto kBase64Table = makeBase64Table();

// One Base64 group of up to three bytes as four characters, '=' padded.
void appendBase64Group(std::string& out, std::string_view bytes, std::size_t at)
{
    // available is 1 to 3, and missing bytes stay zero in v. One byte 0x4D gives v = 0x4D0000 and
    // indices 19 and 16, so the output is "TQ==".
    std::size_t available = std::min<std::size_t>(3, bytes.size() - at);
    unsigned v = unsigned(static_cast<unsigned char>(bytes[at])) << 16;
    if (available > 1)
        v |= unsigned(static_cast<unsigned char>(bytes[at + 1])) << 8;
    if (available > 2)
        v |= static_cast<unsigned char>(bytes[at + 2]);
    out += kBase64Alphabet[(v >> 18) & 63];
    out += kBase64Alphabet[(v >> 12) & 63];
    out += available > 1 ? kBase64Alphabet[(v >> 6) & 63] : '=';
    out += available > 2 ? kBase64Alphabet[v & 63] : '=';
}

// Collects 6-bit values and hands out whole bytes.
class Base64Bits {
public:
    void add(int sixBits)
    {
        // Old bits shift out past the top; the uint8_t cast keeps only the eight bits just above
        // the m_bits still pending. Four values give 24 bits and three bytes. Two values give 12
        // bits, one byte and four leftover bits, which take drops.
        m_accumulator = (m_accumulator << 6) | unsigned(sixBits);
        m_bits += 6;
        if (m_bits >= 8) {
            m_bits -= 8;
            m_out.push_back(std::uint8_t(m_accumulator >> m_bits));
        }
    }
    Data take() { return std::move(m_out); }

private:
    unsigned m_accumulator { 0 };
    int m_bits { 0 };
    Data m_out;
};

}

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string percentEscape(std::string_view text, std::string_view leaveUnescaped, std::string_view alsoEscape)
{
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        bool escape = isIllegalInUrl(c);
        // The exemption is checked only for ASCII bytes, so no byte of a multi-byte UTF-8
        // character can be left raw. alsoEscape only adds characters that would otherwise stay,
        // such as '&'.
        if (escape && c < 0x80 && leaveUnescaped.find(ch) != std::string_view::npos)
            escape = false;
        else if (!escape && alsoEscape.find(ch) != std::string_view::npos)
            escape = true;
        if (escape)
            appendEscape(out, c);
        else
            out += ch;
    }
    return out;
}

std::string percentEncodeUnreserved(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c))
            out += ch;
        else
            appendEscape(out, c);
    }
    return out;
}

std::string percentEscapeKeepingMarks(std::string_view text)
{
    // Of this list, '{', '}', '<' and '>' are already escaped by percentEscape, so the added
    // effect is on ";/?:@&=$+,".
    return percentEscape(text, {}, ";/?:@&=$+{}<>,");
}

std::optional<std::string> percentEscapeInEncodingForcingReserved(std::string_view text, unsigned encoding)
{
    // The text is encoded first so the escapes name bytes of the target encoding: "é" gives "%E9"
    // in kISOLatin1 and "%C3%A9" in kUTF8.
    auto bytes = TextEncoding::encode(text, encoding);
    if (!bytes)
        return std::nullopt;
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes->size() * 3);
    for (unsigned char c : *bytes) {
        // Unlike isUnreserved, '~' is not kept here and becomes "%7E".
        bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
            || c == '_';
        if (kept) {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string percentEscapeFormParameter(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    // Spaces become '+', each run between them the unreserved encoding.
    while (start <= text.size()) {
        // Each pass escapes the run up to the next space, or up to the end. "a b " gives "a", '+',
        // "b", '+', then one empty run once start equals the size; start then passes the size and
        // the loop ends.
        std::size_t space = std::min(text.find(' ', start), text.size());
        out += percentEncodeUnreserved(text.substr(start, space - start));
        if (space < text.size())
            out += '+';
        start = space + 1;
    }
    return out;
}

std::optional<std::string> percentEncodeNonPrintable(std::string_view text)
{
    if (!isValidUtf8(text))
        return std::nullopt;
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        // '%' is escaped too, so percentUnescape restores the text exactly; "5%" becomes "5%25".
        if (c < 32 || c > 126 || c == '%')
            appendEscape(out, c);
        else
            out += ch;
    }
    return out;
}

std::optional<std::string> percentUnescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both hex digits must exist and be valid, so "%4" at the end or "%zz" gives nullopt
        // instead of passing through.
        int high = i + 1 < text.size() ? hexDigitValue(text[i + 1]) : -1;
        int low = i + 2 < text.size() ? hexDigitValue(text[i + 2]) : -1;
        if (high < 0 || low < 0)
            return std::nullopt;
        out += char((high << 4) | low);
        // Together with the loop's ++i, this steps over the whole three-character escape.
        i += 2;
    }
    // Escapes can produce any byte, so "%FF" decodes but fails this check and gives nullopt.
    if (!isValidUtf8(out))
        return std::nullopt;
    return out;
}

std::string base64Encode(std::string_view bytes, std::size_t lineLength)
{
    std::string groups;
    // Every started group of three bytes gives four characters, so 10 bytes give 16.
    groups.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t at = 0; at < bytes.size(); at += 3)
        appendBase64Group(groups, bytes, at);
    if (!lineLength)
        return groups;
    std::string out;
    out.reserve(groups.size() + groups.size() / lineLength);
    // The finished text is cut into slices with a line feed between them and none at the end; 16
    // characters at lineLength 8 give two lines of 8. append clamps the last slice at the end of
    // groups.
    for (std::size_t at = 0; at < groups.size(); at += lineLength) {
        if (at)
            out += '\n';
        out.append(groups, at, lineLength);
    }
    return out;
}

Data base64DecodeLenient(std::string_view text)
{
    Base64Bits bits;
    for (char ch : text) {
        // Everything from the first '=' on is ignored, including any data after it.
        if (ch == '=')
            break;
        int value = kBase64Table[static_cast<unsigned char>(ch)];
        if (value >= 0)
            bits.add(value);
    }
    // A lone character of an unfinished group holds no whole byte and adds none.
    return bits.take();
}

bool isValidUtf8(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int length;
        std::uint32_t codePoint;
        // The lead byte fixes the sequence length and its payload bits. Lead bytes from 0x80 to
        // 0xBF, and from 0xF8 upward, are rejected.
        if ((c & 0xE0) == 0xC0) {
            length = 2;
            codePoint = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            codePoint = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            codePoint = c & 0x07;
        } else {
            return false;
        }
        if (i + std::size_t(length) > bytes.size())
            return false;
        for (int k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(bytes[i + std::size_t(k)]);
            if ((next & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // kMinimum is indexed by length and rejects overlong forms: C0 80 decodes to 0, which is
        // below 0x80, so it fails. ED A0 80 decodes to 0xD800 and fails as a surrogate.
        static constexpr std::uint32_t kMinimum[] = { 0, 0, 0x80, 0x800, 0x10000 };
        if (codePoint < kMinimum[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        i += std::size_t(length);
    }
    return true;
}

}

namespace plat {

namespace {

std::vector<std::string_view> splitText(std::string_view text, char separator)
{
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(separator, start);
        // Empty pieces are kept: "a&&b" gives "a", "", "b", and an empty text gives one empty
        // piece.
        pieces.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return pieces;
        start = end + 1;
    }
}

}

std::string percentReencodeUnreserved(std::string_view text)
{
    // Text that does not unescape, such as "100%", is encoded as it stands and becomes "100%25".
    if (auto decoded = percentUnescape(text))
        return percentEncodeUnreserved(*decoded);
    return percentEncodeUnreserved(text);
}

std::optional<std::string> formUnescape(std::string_view text)
{
    std::string spaced(text);
    // '+' becomes a space before unescaping, so an escaped "%2B" survives as a literal '+'.
    for (char& ch : spaced) {
        if (ch == '+')
            ch = ' ';
    }
    return percentUnescape(spaced);
}

std::string base64EncodeInLines(std::string_view bytes, std::size_t lineLength)
{
    std::string out;
    std::size_t column = 0;
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        appendBase64Group(out, bytes, at);
        column += 4;
        // The check runs after each group, so lines hold whole groups. lineLength 6 gives lines of
        // 8, and a line feed also follows the last group when that group ends a line.
        if (lineLength && column >= lineLength) {
            out += '\n';
            column = 0;
        }
    }
    return out;
}

bool base64EncodeIntoBuffer(std::string_view bytes, char* buffer, std::size_t& capacity)
{
    constexpr std::size_t kLine = 72;
    std::size_t characters = (bytes.size() + 2) / 3 * 4;
    // characters counts the Base64 output, and each full 72-character line adds two for CR LF. 54
    // bytes give 72 characters and a length of 74.
    std::size_t length = characters % kLine + (kLine + 2) * (characters / kLine);
    if (capacity < length)
        return false;
    std::string text;
    text.reserve(length);
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        appendBase64Group(text, bytes, at);
        // at / 3 + 1 is the number of groups written so far. 72 / 4 is 18 groups per line, so CR
        // LF follows every 18th group.
        if ((at / 3 + 1) % (kLine / 4) == 0)
            text += "\r\n";
    }
    // Copies exactly text.size() bytes and no terminating zero; capacity was checked against the
    // same length, computed up front.
    text.copy(buffer, text.size());
    capacity = text.size();
    return true;
}

std::optional<std::string> base64EncodeNonEmptyText(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    return base64Encode(text);
}

std::optional<Data> base64DecodeSkippingWhitespaceAndPadding(std::string_view text)
{
    Base64Bits bits;
    std::size_t significant = 0;
    for (char ch : text) {
        // '\t' through '\r' covers tab, LF, VT, FF and CR. '=' is skipped anywhere, not only at
        // the end.
        if (ch == '=' || ch == ' ' || (ch >= '\t' && ch <= '\r'))
            continue;
        int value = kBase64Table[static_cast<unsigned char>(ch)];
        if (value < 0)
            return std::nullopt;
        bits.add(value);
        ++significant;
    }
    // A remainder of one character holds six bits and no whole byte, so the text is rejected; "QQ"
    // holds 12 bits and gives one byte.
    if (significant % 4 == 1)
        return std::nullopt;
    return bits.take();
}

std::optional<Data> base64DecodeCheckingPadding(std::string_view text)
{
    Base64Bits bits;
    std::size_t significant = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char ch = text[i];
        // Unlike base64DecodeSkippingWhitespaceAndPadding, VT is not skipped; it reaches the table
        // and gives nullopt as an invalid character.
        if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\f' || ch == '\r')
            continue;
        if (ch == '=') {
            // significant % 4 == 1 means the current group has exactly one character. There, '='
            // is accepted only when another '=' comes straight after it.
            bool paddingFollows = i + 1 < text.size() && text[i + 1] == '=';
            if (significant % 4 == 1 && !paddingFollows)
                return std::nullopt;
            continue;
        }
        int value = kBase64Table[static_cast<unsigned char>(ch)];
        if (value < 0)
            return std::nullopt;
        bits.add(value);
        ++significant;
    }
    return bits.take();
}

Dictionary formQueryDictionary(std::string_view query)
{
    Dictionary result;
    // An empty query returns an empty dictionary at once instead of producing one empty piece.
    if (query.empty())
        return result;
    for (std::string_view piece : splitText(query, '&')) {
        auto parts = splitText(piece, '=');
        // Pieces with no '=' or with more than one, such as "b" or "c=x=y", are dropped.
        if (parts.size() != 2)
            continue;
        result.set(std::string(parts[0]), formUnescape(parts[1]).value_or(std::string(parts[1])));
    }
    return result;
}

Dictionary oauthTokenResponseDictionary(std::string_view text)
{
    Dictionary result;
    for (std::string_view piece : splitText(text, '&')) {
        auto parts = splitText(piece, '=');
        // More than one '=' is allowed, but only the text between the first and the second is
        // kept, so "a=b=c" stores "b" under "a".
        if (parts.size() < 2)
            continue;
        result.set(std::string(parts[0]), percentUnescape(parts[1]).value_or(std::string(parts[1])));
    }
    return result;
}

std::string queryStringFromDictionary(const Dictionary& parameters)
{
    std::string out;
    for (const auto& [key, value] : parameters) {
        if (!out.empty())
            out += '&';
        // Keys are written unescaped; only values pass through percentEncodeUnreserved.
        out += key;
        out += '=';
        out += percentEncodeUnreserved(value.asString());
    }
    return out;
}

}
