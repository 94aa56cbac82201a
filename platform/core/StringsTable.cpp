/*
 * Parses a strings table. decode turns the bytes into UTF-8 text according to any byte-order mark.
 * Then parse reads `key = value;` or bare `key;` entries through Reader, which skips blanks and
 * comments and reads quoted or bare tokens. Any malformed piece makes the whole parse return
 * nullopt. A repeated key keeps its last value.
 */
#include "platform/core/StringsTable.hpp"

#include "platform/core/Utf16.hpp"

#include <cctype>

namespace plat::StringsTable {

namespace {

std::optional<std::string> decode(const Data& bytes)
{
    // With a UTF-16 mark, units are read in pairs from byte 2, so the mark itself is dropped. For
    // example, FF FE 41 00 gives the unit 0x0041, "A".
    auto utf16 = [&](bool bigEndian) {
        std::u16string units;
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            units.push_back(bigEndian ? char16_t(bytes[i] << 8 | bytes[i + 1]) : char16_t(bytes[i + 1] << 8 | bytes[i]));
        return toUtf8(units);
    };
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        return bytes.size() % 2 ? std::nullopt : std::optional(utf16(false));
    if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
        return bytes.size() % 2 ? std::nullopt : std::optional(utf16(true));
    // Anything without a UTF-16 mark is taken as UTF-8, minus a leading UTF-8 mark, and is not
    // validated here.
    std::size_t start = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
    return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end());
}

class Reader {
public:
    explicit Reader(const std::string& text)
        : m_text(text) { }

    // Skips blanks and comments; false on a comment that never ends.
    bool skipSpace()
    {
        while (m_pos < m_text.size()) {
            char c = m_text[m_pos];
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++m_pos;
            } else if (m_text.compare(m_pos, 2, "/*") == 0) {
                auto end = m_text.find("*/", m_pos + 2);
                if (end == std::string::npos)
                    return false;
                m_pos = end + 2;
            } else if (m_text.compare(m_pos, 2, "//") == 0) {
                auto end = m_text.find('\n', m_pos);
                m_pos = end == std::string::npos ? m_text.size() : end + 1;
            } else {
                return true;
            }
        }
        return true;
    }

    bool atEnd() const { return m_pos >= m_text.size(); }
    // Consumes the character only when it is the one expected, so callers can probe for optional
    // punctuation such as '='.
    bool take(char c)
    {
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    std::optional<std::string> token()
    {
        if (take('"'))
            return quoted();
        // A bare word takes only these characters. An empty one is an error, but an empty quoted
        // string "" is a valid token.
        std::string word;
        while (m_pos < m_text.size()) {
            char c = m_text[m_pos];
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-' || c == '$' || c == '/' || c == ':'))
                break;
            word += c;
            ++m_pos;
        }
        if (word.empty())
            return std::nullopt;
        return word;
    }

private:
    // Called after the opening quote has been consumed. It returns at the closing quote and fails
    // when the text, or an escape, ends first.
    std::optional<std::string> quoted()
    {
        std::string out;
        while (m_pos < m_text.size()) {
            char c = m_text[m_pos++];
            if (c == '"')
                return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_pos >= m_text.size())
                return std::nullopt;
            char escaped = m_text[m_pos++];
            switch (escaped) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'U':
            case 'u': {
                if (m_pos + 4 > m_text.size())
                    return std::nullopt;
                char32_t codePoint = 0;
                for (int i = 0; i < 4; ++i) {
                    char digit = m_text[m_pos++];
                    if (!std::isxdigit(static_cast<unsigned char>(digit)))
                        return std::nullopt;
                    codePoint = codePoint * 16 + static_cast<char32_t>(std::isdigit(static_cast<unsigned char>(digit)) ? digit - '0' : (std::tolower(digit) - 'a' + 10));
                }
                appendUtf8(out, codePoint);
                break;
            }
            default: out += escaped; break;
            }
        }
        return std::nullopt;
    }

    // Holds a reference, so the text must outlive the reader. In parse the decoded string does.
    const std::string& m_text;
    std::size_t m_pos { 0 };
};

}

std::optional<Entries> parse(const Data& bytes)
{
    auto text = decode(bytes);
    if (!text)
        return std::nullopt;
    Reader reader(*text);
    Entries entries;
    while (true) {
        if (!reader.skipSpace())
            return std::nullopt;
        if (reader.atEnd())
            return entries;
        auto key = reader.token();
        if (!key || !reader.skipSpace())
            return std::nullopt;
        // A bare `key;` maps the key to itself.
        std::string value = *key;
        if (reader.take('=')) {
            if (!reader.skipSpace())
                return std::nullopt;
            auto given = reader.token();
            if (!given || !reader.skipSpace())
                return std::nullopt;
            value = *given;
        }
        // Every entry must end with ';'. Otherwise the whole table is rejected.
        if (!reader.take(';'))
            return std::nullopt;
        // A later duplicate key replaces the earlier value.
        entries.insert_or_assign(*key, value);
    }
}

}
