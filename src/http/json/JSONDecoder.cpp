/*
 * Parses JSON bytes into either a plat::Value tree or a JsonDocument, using one template parse
 * that sends its events to ValueSink or DocumentSink. nextToken cuts the range m_bytes/m_length
 * into tokens, leaving a number's value in m_number and a string's text in m_stringText.
 * parseContainers matches the tokens against a stack of frames, whose expect bits say whether a
 * value, a comma or the close may come next. recordError keeps only the first message with its
 * byte index and line number, and the entry points copy it out on failure. The input range is set
 * before the parse and cleared after it.
 */
#include "src/http/json/JSONDecoder.hpp"

#include "platform/core/Exception.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/TextEscaping.hpp"
#include "src/http/json/JcUtf8.hpp"
#include "src/http/json/JsonNumberText.hpp"
#include "src/http/json/JsonScanning.hpp"

#include <charconv>
#include <cstring>
#include <limits>

namespace {

// Bits of Frame::expect, often combined: a new container accepts a value or its close, and an
// element is followed by a comma or the close.
constexpr unsigned kExpectValue = 1;
constexpr unsigned kExpectComma = 2;
constexpr unsigned kExpectClose = 4;

constexpr char32_t kReplacementCharacter = 0xFFFD;

constexpr const char* kUnexpectedTokenMessage
    = "Unexpected token, wanted '{', '}', '[', ']', ',', ':', 'true', 'false', 'null', '\"STRING\"', 'NUMBER'.";

bool isDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// Whether a number text that a double cannot hold is too small rather than
// too large: the decimal exponent of its first significant digit is negative.
bool magnitudeBelowOne(std::string_view text)
{
    // The text comes from scanNumber after its grammar was checked, so it is not empty.
    std::size_t i = text.front() == '-' ? 1 : 0;
    long long leadingExponent = 0;
    bool found = false;
    long long integerDigits = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        // Integer digits from the first nonzero one on are counted. Example, "123.4e-5": three
        // integer digits give 2, and the exponent brings it to -3, so the value is below one.
        if (found || text[i] != '0') {
            found = true;
            ++integerDigits;
        }
    }
    if (found) {
        leadingExponent = integerDigits - 1;
    } else if (i < text.size() && text[i] == '.') {
        long long zeros = 0;
        for (++i; i < text.size() && text[i] == '0'; ++i)
            ++zeros;
        leadingExponent = -zeros - 1;
    }
    while (i < text.size() && text[i] != 'e' && text[i] != 'E')
        ++i;
    if (i < text.size()) {
        ++i;
        bool negative = i < text.size() && text[i] == '-';
        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            ++i;
        long long exponent = 0;
        for (; i < text.size(); ++i)
            exponent = std::min(exponent * 10 + (text[i] - '0'), 1000000000LL);
        leadingExponent += negative ? -exponent : exponent;
    }
    return leadingExponent < 0;
}

// The decoder's events as a plat::Value tree. Text in the scratch buffer is
// copied, text in the input only pointed at.
struct ValueSink {
    plat::ValueBuilder& builder;

    void beginArray() { builder.beginArray(); }
    void beginDictionary() { builder.beginDictionary(); }
    void endContainer() { builder.endContainer(); }
    // inScratch is true when the text lies in m_string, which the next escaped string overwrites,
    // so it must be copied; otherwise a view into the input is enough.
    void key(std::string_view text, bool inScratch)
    {
        if (inScratch)
            builder.key(text);
        else
            builder.keyInPlace(text);
    }
    void string(std::string_view text, bool inScratch)
    {
        if (inScratch)
            builder.addString(text);
        else
            builder.addStringInPlace(text);
    }
    void integer(std::int64_t value) { builder.add(value); }
    void unsignedInteger(std::uint64_t value) { builder.add(value); }
    void real(double value) { builder.add(value); }
    void boolean(bool value) { builder.add(value); }
    void null() { builder.add(nullptr); }
};

// The same events as a JsonDocument, which copies every text once.
struct DocumentSink {
    JsonDocumentBuilder& builder;

    void beginArray() { builder.beginArray(); }
    void beginDictionary() { builder.beginDictionary(); }
    void endContainer() { builder.endContainer(); }
    void key(std::string_view text, bool) { builder.key(text); }
    void string(std::string_view text, bool) { builder.string(text); }
    void integer(std::int64_t value) { builder.integer(value); }
    void unsignedInteger(std::uint64_t value) { builder.unsignedInteger(value); }
    void real(double value) { builder.real(value); }
    void boolean(bool value) { builder.boolean(value); }
    void null() { builder.null(); }
};

}

JSONDecoder::JSONDecoder(std::uint32_t parseOptions)
    : m_parseOptions(parseOptions)
{
    // Option values numerically above ParseOptionValidFlags are refused with an exception at
    // construction.
    if (parseOptions > ParseOptionValidFlags)
        throw plat::Exception(plat::Exception::kInvalidArgument, "Invalid parse options.");
}

std::optional<plat::Value> JSONDecoder::objectWithUTF8String(const char* bytes, std::size_t length, plat::Error* error)
{
    // A null pointer throws instead of returning an error. length counts bytes, and the text need
    // not end with NUL.
    if (!bytes)
        throw plat::Exception(plat::Exception::kInvalidArgument, "The string argument is NULL.");
    m_bytes = reinterpret_cast<const std::uint8_t*>(bytes);
    m_length = length;
    // The builder is reset both before and after the parse, so neither an earlier tree nor a
    // failed partial one survives the call.
    m_builder.reset();
    ValueSink sink { m_builder };
    std::optional<plat::Value> result;
    if (parse(sink))
        result = m_builder.take();
    m_builder.reset();
    // error is written only on failure, and only when recordError left a message.
    if (!result && error && m_error)
        *error = *m_error;
    m_bytes = nullptr;
    m_length = 0;
    return result;
}

std::optional<JsonDocument> JSONDecoder::documentWithUTF8String(const char* bytes, std::size_t length, plat::Error* error)
{
    if (!bytes)
        throw plat::Exception(plat::Exception::kInvalidArgument, "The string argument is NULL.");
    m_bytes = reinterpret_cast<const std::uint8_t*>(bytes);
    m_length = length;
    // The document is built in place inside the result and dropped if the parse fails.
    std::optional<JsonDocument> result(std::in_place);
    m_documentBuilder.start(*result, std::string_view(bytes, length));
    DocumentSink sink { m_documentBuilder };
    if (!parse(sink)) {
        result.reset();
        if (error && m_error)
            *error = *m_error;
    }
    m_bytes = nullptr;
    m_length = 0;
    return result;
}

std::optional<JsonDocument> JSONDecoder::documentWithData(const plat::Data& data, plat::Error* error)
{
    // Empty data passes "" so the pointer is not null, and parse fails at once on length zero with
    // "Reached the end of the buffer."
    return documentWithUTF8String(data.empty() ? "" : reinterpret_cast<const char*>(data.data()), data.size(), error);
}

std::optional<plat::Value> JSONDecoder::objectWithData(const plat::Data& data, plat::Error* error)
{
    return objectWithUTF8String(data.empty() ? "" : reinterpret_cast<const char*>(data.data()), data.size(), error);
}

template<typename Sink>
bool JSONDecoder::parse(Sink& sink)
{
    // Position, line number, error and frames are reset for each parse.
    m_position = 0;
    m_lineNumber = 1;
    m_error.reset();
    m_frames.clear();

    bool parsed = false;
    Token token;
    // Only an object or an array is accepted at the top level; a scalar fails with "Expected
    // either '[' or '{'."
    if (m_length > 0 && nextToken(token)) {
        if (token.type != TokenType::ObjectBegin && token.type != TokenType::ArrayBegin)
            recordError("Expected either '[' or '{'.");
        else
            parsed = parseContainers(token, sink);
    }
    m_frames.clear();
    m_stringText = {};
    if (!parsed) {
        // recordError keeps only the first message, so these two apply only when nothing more
        // specific was recorded, as with an empty input.
        if (m_position >= m_length)
            recordError("Reached the end of the buffer.");
        recordError("Unable to parse JSON.");
        return false;
    }
    // White space, and with ParseOptionComments also comments, is skipped before any leftover text
    // is refused.
    skipWhitespace();
    if (m_position < m_length && !(m_parseOptions & ParseOptionPermitTextAfterValidJSON)) {
        recordError("A valid JSON object was parsed but there were additional non-white-space characters remaining.");
        return false;
    }
    return true;
}

// Containers are read with an explicit stack of open frames rather than by
// recursion, so nesting depth costs heap, not stack.
template<typename Sink>
[[gnu::flatten]] bool JSONDecoder::parseContainers(const Token& opening, Sink& sink)
{
    if (!openContainer(opening, sink))
        return false;
    Token token;
    while (true) {
        // After a value nearly always comes a comma or the close: a plain
        // comparison takes them, where the token switch would mispredict.
        if (m_frames.back().expect & kExpectComma) {
            // Fast path: when a comma or close may come, the next non-white byte is tested
            // directly, and anything else falls through to the full tokenizer.
            skipWhitespace();
            if (m_position < m_length) {
                std::uint8_t c = m_bytes[m_position];
                if (c == ',') {
                    ++m_position;
                    // After a comma only a value may come, so a close right after it reaches
                    // handlePunctuation and fails: trailing commas are refused.
                    m_frames.back().expect = kExpectValue;
                    continue;
                }
                if (c == (m_frames.back().isArray ? ']' : '}')) {
                    ++m_position;
                    m_frames.pop_back();
                    sink.endContainer();
                    if (m_frames.empty())
                        return true;
                    // The parent has just received the closed container as its value.
                    m_frames.back().expect = kExpectComma | kExpectClose;
                    continue;
                }
            }
        }
        if (!nextToken(token))
            return false;
        bool closed = false;
        Frame& frame = m_frames.back();
        bool handled;
        // Commas and this frame's own close go to handlePunctuation. The other kind of close and
        // every value go to the per-kind handler, which refuses what it does not expect.
        if (token.type == TokenType::Comma || token.type == (frame.isArray ? TokenType::ArrayEnd : TokenType::ObjectEnd))
            handled = handlePunctuation(frame, token, closed);
        else
            handled = frame.isArray ? handleArrayToken(frame, token, sink) : handleObjectToken(frame, token, sink);
        if (!handled)
            return false;
        if (!closed)
            continue;
        m_frames.pop_back();
        sink.endContainer();
        if (m_frames.empty())
            return true;
        m_frames.back().expect = kExpectComma | kExpectClose;
    }
}

template<typename Sink>
bool JSONDecoder::openContainer(const Token& token, Sink& sink)
{
    // At most kMaxNestingDepth frames can be open, since the check comes before the push.
    if (m_frames.size() >= kMaxNestingDepth) {
        recordError(plat::format("Nesting exceeded the maximum depth of %zu.", kMaxNestingDepth));
        return false;
    }
    Frame frame;
    frame.isArray = token.type == TokenType::ArrayBegin;
    frame.expect = kExpectValue | kExpectClose;
    m_frames.push_back(frame);
    if (frame.isArray)
        sink.beginArray();
    else
        sink.beginDictionary();
    return true;
}

// A comma, or the closing bracket of the open container.
bool JSONDecoder::handlePunctuation(Frame& frame, const Token& token, bool& closed)
{
    if (token.type == TokenType::Comma) {
        if (!(frame.expect & kExpectComma)) {
            recordError("Unexpected ','.");
            return false;
        }
        frame.expect = kExpectValue;
        return true;
    }
    if (!(frame.expect & kExpectClose)) {
        recordError(token.type == TokenType::ArrayEnd ? "Unexpected ']'." : "Unexpected '}'.");
        return false;
    }
    closed = true;
    return true;
}

template<typename Sink>
bool JSONDecoder::handleArrayToken(Frame& frame, const Token& token, Sink& sink)
{
    switch (token.type) {
    case TokenType::Number:
    case TokenType::String:
    case TokenType::True:
    case TokenType::False:
    case TokenType::Null:
    case TokenType::ObjectBegin:
    case TokenType::ArrayBegin:
        // A value is allowed only right after the open bracket or a comma.
        if (!(frame.expect & kExpectValue)) {
            recordError("Unexpected value.");
            return false;
        }
        // A nested container leaves this frame's expect unchanged; parseContainers sets it to
        // comma-or-close when the nested one closes.
        if (token.type == TokenType::ObjectBegin || token.type == TokenType::ArrayBegin)
            return openContainer(token, sink);
        addTokenValue(token, sink);
        frame.expect = kExpectComma | kExpectClose;
        return true;
    default:
        failExpectation(frame, token);
        return false;
    }
}

template<typename Sink>
bool JSONDecoder::handleObjectToken(Frame& frame, const Token& token, Sink& sink)
{
    switch (token.type) {
    // A whole entry is read here (key, ':', then its value), so expect never needs a state for the
    // colon.
    case TokenType::String: {
        if (!(frame.expect & kExpectValue)) {
            recordError("Unexpected string.");
            return false;
        }
        // The key goes first: the tokens after it may reuse its buffer.
        sink.key(m_stringText, m_stringText.data() == m_string.data());
        Token next;
        // The separator nearly always comes at once or after one space.
        skipWhitespace();
        // Fast path for a ':' right after the key or white space; otherwise the tokenizer reads
        // it, which also reports end of input.
        if (m_position < m_length && m_bytes[m_position] == ':') {
            ++m_position;
        } else {
            if (!nextToken(next))
                return false;
            if (next.type != TokenType::Separator) {
                recordError("Expected ':'.");
                return false;
            }
        }
        // Reads the value token; a string here is taken as the value, never as a key.
        if (!nextToken(next))
            return false;
        switch (next.type) {
        case TokenType::ObjectBegin:
        case TokenType::ArrayBegin:
            // A nested container sets this frame to comma-or-close when it closes.
            return openContainer(next, sink);
        case TokenType::Number:
        case TokenType::String:
        case TokenType::True:
        case TokenType::False:
        case TokenType::Null:
            addTokenValue(next, sink);
            frame.expect = kExpectComma | kExpectClose;
            return true;
        // Punctuation where a value belongs fails, and the message quotes the token.
        default:
            recordError(plat::format("Expected a value, not '%.*s'", int(tokenText(next).size()), tokenText(next).data()));
            return false;
        }
    }
    default:
        failExpectation(frame, token);
        return false;
    }
}

void JSONDecoder::failExpectation(const Frame& frame, const Token& token)
{
    // Example: a stray ':' after an object's first entry meets expect comma|close and gives
    // "Expected a comma or a '}', not ':'".
    bool inArray = frame.isArray;
    std::vector<const char*> wanted;
    if (frame.expect & kExpectValue)
        wanted.push_back(inArray ? "a value" : "a \"STRING\"");
    if (frame.expect & kExpectComma)
        wanted.push_back("a comma");
    if (frame.expect & kExpectClose)
        wanted.push_back(inArray ? "a ']'" : "a '}'");
    std::string_view text = tokenText(token);
    int length = int(text.size());
    if (wanted.size() == 1)
        recordError(plat::format("Expected %s, not '%*.*s'", wanted[0], length, length, text.data()));
    else if (wanted.size() == 2)
        recordError(plat::format("Expected %s or %s, not '%*.*s'", wanted[0], wanted[1], length, length, text.data()));
    else
        recordError(plat::format("Expected %s, %s, or %s, not '%*.*s", wanted[0], wanted[1], wanted[2], length, length, text.data()));
}

std::string_view JSONDecoder::tokenText(const Token& token) const
{
    // The token's bytes in the input, from start up to end.
    return std::string_view(reinterpret_cast<const char*>(m_bytes) + token.start, token.end - token.start);
}

template<typename Sink>
void JSONDecoder::addTokenValue(const Token& token, Sink& sink)
{
    switch (token.type) {
    case TokenType::Number:
        // m_number still holds what scanNumber left for this token, so this must run before
        // another token is scanned.
        if (m_number.kind == Number::Kind::Int)
            sink.integer(m_number.integer);
        else if (m_number.kind == Number::Kind::Real)
            sink.real(m_number.real);
        else
            sink.unsignedInteger(m_number.unsignedInteger);
        break;
    case TokenType::String:
        sink.string(m_stringText, m_stringText.data() == m_string.data());
        break;
    case TokenType::True:
        sink.boolean(true);
        break;
    case TokenType::False:
        sink.boolean(false);
        break;
    default:
        sink.null();
        break;
    }
}

// ---- Tokens ----

bool JSONDecoder::endOfLineAt(std::size_t& length) const
{
    // Line ends are LF, CR, or CR LF taken as one; ParseOptionUnicodeNewlines adds the UTF-8 line
    // and paragraph separators and NEL.
    std::uint8_t c = m_bytes[m_position];
    if (c == '\n') {
        length = 1;
        return true;
    }
    if (c == '\r') {
        // CR LF counts as one line end, so the line number grows only once.
        length = m_position + 1 < m_length && m_bytes[m_position + 1] == '\n' ? 2 : 1;
        return true;
    }
    if (!(m_parseOptions & ParseOptionUnicodeNewlines))
        return false;
    std::size_t left = m_length - m_position;
    if (c == 0xE2 && left >= 3 && m_bytes[m_position + 1] == 0x80
        && (m_bytes[m_position + 2] == 0xA8 || m_bytes[m_position + 2] == 0xA9)) {
        length = 3;
        return true;
    }
    if (c == 0xC2 && left >= 2 && m_bytes[m_position + 1] == 0x85) {
        length = 2;
        return true;
    }
    return false;
}

void JSONDecoder::skipWhitespace()
{
    auto takeLineEnd = [this](std::size_t length) {
        m_position += length;
        ++m_lineNumber;
    };
    // Most tokens follow another with no white space or one space between.
    if (m_position < m_length) {
        std::uint8_t c = m_bytes[m_position];
        // One space is skipped at once, and a printable ASCII byte other than '/' then ends the
        // skip without the loop. '/' and bytes from 0x80 go on, since they may start a comment or
        // a Unicode line end.
        if (c == ' ')
            c = ++m_position < m_length ? m_bytes[m_position] : 0;
        if (c > ' ' && c != '/' && c < 0x80)
            return;
    }
    while (m_position < m_length) {
        std::uint8_t c = m_bytes[m_position];
        std::size_t lineEnd = 0;
        if (c == ' ' || c == '\t') {
            ++m_position;
        } else if (endOfLineAt(lineEnd)) {
            takeLineEnd(lineEnd);
        } else if (c == '/' && (m_parseOptions & ParseOptionComments) && m_position + 1 < m_length
            && (m_bytes[m_position + 1] == '/' || m_bytes[m_position + 1] == '*')) {
            bool block = m_bytes[m_position + 1] == '*';
            m_position += 2;
            while (m_position < m_length) {
                // An unclosed block comment runs to the end of the input.
                if (block && m_bytes[m_position] == '*' && m_position + 1 < m_length && m_bytes[m_position + 1] == '/') {
                    m_position += 2;
                    break;
                }
                if (endOfLineAt(lineEnd)) {
                    // A line comment ends before its line end, which is then counted above.
                    if (!block)
                        break;
                    takeLineEnd(lineEnd);
                } else {
                    ++m_position;
                }
            }
        } else {
            return;
        }
    }
}

bool JSONDecoder::nextToken(Token& token)
{
    // Leaves m_position after the token and token.start/end around it. Strings and numbers are
    // handed off and set their own end.
    skipWhitespace();
    token.start = m_position;
    token.type = TokenType::None;
    if (m_position >= m_length) {
        // End of input where a token is wanted gives the generic unexpected-token message.
        recordError(kUnexpectedTokenMessage);
        return false;
    }
    auto literal = [this, &token](const char* word, TokenType type) {
        std::size_t length = std::strlen(word);
        // A literal must be followed by at least one more byte of input.
        if (m_position + length < m_length && std::memcmp(m_bytes + m_position, word, length) == 0) {
            token.type = type;
            m_position += length;
        }
    };
    switch (m_bytes[m_position]) {
    case '{':
        token.type = TokenType::ObjectBegin;
        break;
    case '}':
        token.type = TokenType::ObjectEnd;
        break;
    case '[':
        token.type = TokenType::ArrayBegin;
        break;
    case ']':
        token.type = TokenType::ArrayEnd;
        break;
    case ',':
        token.type = TokenType::Comma;
        break;
    case ':':
        token.type = TokenType::Separator;
        break;
    case 't':
        literal("true", TokenType::True);
        break;
    case 'f':
        literal("false", TokenType::False);
        break;
    case 'n':
        literal("null", TokenType::Null);
        break;
    case '"':
        return scanString(token);
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
        return scanNumber(token);
    default:
        break;
    }
    // A literal whose word did not match is still None and fails here.
    switch (token.type) {
    case TokenType::None:
        recordError(kUnexpectedTokenMessage);
        return false;
    case TokenType::True:
    case TokenType::False:
    case TokenType::Null:
        break;
    default:
        // Single-byte punctuation: the position has not moved yet.
        ++m_position;
        break;
    }
    token.end = m_position;
    return true;
}

bool JSONDecoder::scanNumber(Token& token)
{
    // Checks the grammar while gathering the significant digits and the exponent for the fast
    // paths; numbers beyond them are read from the token text by std::from_chars.
    std::size_t p = m_position;
    auto digitAt = [this](std::size_t i) { return i < m_length && isDigit(m_bytes[i]); };
    // The digits are gathered while scanning, so most numbers need no second
    // pass: up to 19 significant digits and a short exponent.
    std::uint64_t significand = 0;
    int significantDigits = 0;
    int decimalExponent = 0;
    auto takeDigit = [&](std::uint8_t c) {
        // Leading zeros are skipped, so significand and significantDigits count from the first
        // nonzero digit.
        if (significand == 0 && c == '0')
            return;
        ++significantDigits;
        // The product is relied on only while the digit checks below show it fits: 18 or 19
        // integer digits, or 19 significant digits for a real.
        significand = significand * 10 + unsigned(c - '0');
    };
    bool valid = true;
    bool integral = true;
    if (m_bytes[p] == '-')
        ++p;
    // A leading 0 takes no digits after it: "01" ends this number at "0", and the '1' is then read
    // as a second number.
    if (p < m_length && m_bytes[p] == '0') {
        ++p;
    } else if (digitAt(p)) {
        while (digitAt(p))
            takeDigit(m_bytes[p++]);
    } else {
        valid = false;
    }
    if (valid && p < m_length && m_bytes[p] == '.') {
        integral = false;
        ++p;
        valid = digitAt(p);
        while (digitAt(p)) {
            --decimalExponent;
            takeDigit(m_bytes[p++]);
        }
    }
    bool shortExponent = true;
    if (valid && p < m_length && (m_bytes[p] == 'e' || m_bytes[p] == 'E')) {
        integral = false;
        ++p;
        bool negativeExponent = p < m_length && m_bytes[p] == '-';
        if (p < m_length && (m_bytes[p] == '+' || m_bytes[p] == '-'))
            ++p;
        valid = digitAt(p);
        std::size_t exponentStart = p;
        // Only the first four exponent digits are kept; a longer exponent clears shortExponent and
        // sends the number to std::from_chars.
        int written = 0;
        for (; digitAt(p); ++p) {
            if (p - exponentStart < 4)
                written = written * 10 + (m_bytes[p] - '0');
        }
        shortExponent = p - exponentStart <= 4;
        decimalExponent += negativeExponent ? -written : written;
    }
    // The byte that ends a number must be there: a document cannot end inside one.
    if (!valid || p >= m_length) {
        recordError("Invalid number.");
        return false;
    }
    token.type = TokenType::Number;
    token.end = p;
    std::string_view text = tokenText(token);
    auto printable = [&text] { return std::string(text); };
    auto setInteger = [this](std::int64_t value) {
        m_number.kind = Number::Kind::Int;
        m_number.integer = value;
    };
    auto setReal = [this](double value) {
        m_number.kind = Number::Kind::Real;
        m_number.real = value;
    };

    bool negative = text.front() == '-';
    // Up to 18 digits always fit a signed 64-bit integer: no conversion call.
    // Nineteen (long identifiers) fit the unsigned significand exactly.
    constexpr std::uint64_t kLargestNegativeMagnitude = std::uint64_t(1) << 63;
    // Integral text of at most 18 characters besides the sign has at most 18 digits, so
    // significand is exact and fits int64. "-0" is left out so that it becomes a real.
    if (integral && text.size() - negative <= 18 && text != "-0") {
        auto magnitude = std::int64_t(significand);
        setInteger(negative ? -magnitude : magnitude);
    } else if (integral && text.size() - negative == 19 && !(negative && significand > kLargestNegativeMagnitude)) {
        if (negative) {
            setInteger(std::int64_t(0 - significand));
        } else if (significand <= std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
            setInteger(std::int64_t(significand));
        } else {
            m_number.kind = Number::Kind::UInt;
            m_number.unsignedInteger = significand;
        }
    } else if (!integral || text == "-0") {
        double value = 0;
        if (shortExponent && significantDigits <= 19 && JsonNumberText::exactDouble(significand, decimalExponent, negative, value)) {
            setReal(value);
            m_position = p;
            return true;
        }
        auto converted = std::from_chars(text.data(), text.data() + text.size(), value);
        // Out of range is named as underflow or overflow with magnitudeBelowOne's help, and then
        // the generic message follows; recordError keeps only the first.
        if (converted.ec == std::errc::result_out_of_range) {
            recordError(plat::format("The value '%s' could not be represented as a 'double' due to %s.", printable().c_str(),
                magnitudeBelowOne(text) ? "underflow" : "overflow"));
            recordError("Invalid number.");
            return false;
        }
        if (converted.ec != std::errc() || converted.ptr != text.data() + text.size()) {
            recordError("The conversion function did not consume all of the number tokens characters.");
            recordError("Invalid number.");
            return false;
        }
        setReal(value);
    } else if (negative) {
        std::int64_t value = 0;
        auto converted = std::from_chars(text.data(), text.data() + text.size(), value);
        if (converted.ec == std::errc::result_out_of_range) {
            recordError(plat::format("The value '%s' exceeded the minimum value that could be represented: %lld.",
                printable().c_str(), static_cast<long long>(std::numeric_limits<std::int64_t>::min())));
            recordError("Invalid number.");
            return false;
        }
        setInteger(value);
    } else {
        // Positive integers longer than 19 digits are read by from_chars into uint64, which fails
        // beyond its maximum.
        std::uint64_t value = 0;
        auto converted = std::from_chars(text.data(), text.data() + text.size(), value);
        if (converted.ec == std::errc::result_out_of_range) {
            recordError(plat::format("The value '%s' exceeded the maximum value that could be represented: %llu.",
                printable().c_str(), static_cast<unsigned long long>(std::numeric_limits<std::uint64_t>::max())));
            recordError("Invalid number.");
            return false;
        }
        if (value <= std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
            setInteger(std::int64_t(value));
        } else {
            m_number.kind = Number::Kind::UInt;
            m_number.unsignedInteger = value;
        }
    }
    m_position = p;
    return true;
}

bool JSONDecoder::scanString(Token& token)
{
    token.type = TokenType::String;
    // A string without escapes or bytes to replace is its own input bytes.
    const std::uint8_t* begin = m_bytes + m_position + 1;
    const std::uint8_t* end = m_bytes + m_length;
    const std::uint8_t* p = begin;
    while (true) {
        // Stop bytes from 0x80 up are checked as UTF-8 here, and a valid sequence keeps the string
        // on the fast path.
        p = JsonScanning::findStop<true>(p, end);
        if (p < end && *p == '"') {
            m_stringText = std::string_view(reinterpret_cast<const char*>(begin), std::size_t(p - begin));
            m_position = std::size_t(p + 1 - m_bytes);
            token.end = m_position;
            return true;
        }
        // An escape, a control byte, the end, or invalid UTF-8 leaves the fast path.
        if (p >= end || *p < 0x80)
            break;
        JcUtf8::Sequence sequence = JcUtf8::decode(p, end);
        if (sequence.status != JcUtf8::Status::Valid)
            break;
        p += sequence.length;
    }
    m_string.clear();
    // Decoding starts at the byte after the opening quote, but the bytes before p are not checked
    // again.
    if (!decodeStringBody(m_position + 1, std::size_t(p - m_bytes))) {
        recordError("Invalid string.");
        return false;
    }
    m_stringText = m_string;
    token.end = m_position;
    return true;
}

// Copies runs of plain bytes in one go; only escapes and replaced sequences
// interrupt a run. The bytes before `checkedUpTo` are known to be plain.
bool JSONDecoder::decodeStringBody(std::size_t begin, std::size_t checkedUpTo)
{
    bool loose = m_parseOptions & ParseOptionLooseUnicode;
    std::size_t p = checkedUpTo;
    std::size_t runStart = begin;
    auto flushRun = [&] { m_string.append(reinterpret_cast<const char*>(m_bytes) + runStart, p - runStart); };
    while (true) {
        p = std::size_t(JsonScanning::findStop<true>(m_bytes + p, m_bytes + m_length) - m_bytes);
        // End of input inside a string records nothing here, so the caller's "Invalid string." is
        // the message.
        if (p >= m_length) {
            m_position = p;
            return false;
        }
        std::uint8_t c = m_bytes[p];
        if (c == '"') {
            flushRun();
            m_position = p + 1;
            return true;
        }
        if (c == '\\') {
            flushRun();
            m_position = p;
            // appendEscape leaves m_position after the escape, and the next plain run starts
            // there.
            if (!appendEscape())
                return false;
            p = runStart = m_position;
            continue;
        }
        // Raw control bytes are refused in strings, with m_position at the byte for the recorded
        // index.
        if (c < 0x20) {
            m_position = p;
            recordError(plat::format("Invalid character < 0x20 found in string: 0x%2.2x.", unsigned(c)));
            return false;
        }
        JcUtf8::Sequence sequence = JcUtf8::decode(m_bytes + p, m_bytes + m_length);
        if (sequence.status == JcUtf8::Status::Valid) {
            p += sequence.length;
            continue;
        }
        m_position = p;
        // A sequence cut short by the end of the input fails even in loose mode.
        if (sequence.status == JcUtf8::Status::Truncated) {
            recordError("End of buffer reached while parsing UTF8 in \"\" string.");
            return false;
        }
        if (!loose) {
            recordError("Illegal UTF8 sequence found in \"\" string.");
            return false;
        }
        // Loose mode writes U+FFFD for the bad sequence and skips the length that JcUtf8::decode
        // gave it.
        flushRun();
        JcUtf8::append(m_string, kReplacementCharacter);
        p = runStart = p + sequence.length;
    }
}

// Reads four hex digits at `at`. On failure m_position marks the offending byte, and running out
// of input records nothing here.
bool JSONDecoder::readHexQuad(std::size_t at, std::uint32_t& value)
{
    value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        if (i >= m_length) {
            m_position = i;
            return false;
        }
        int digit = plat::hexDigitValue(char(m_bytes[i]));
        if (digit < 0) {
            m_position = i;
            recordError(plat::format("Unexpected character found in \\u Unicode escape sequence.  Found '%c', expected [0-9a-fA-F].",
                char(m_bytes[i])));
            return false;
        }
        value = value << 4 | std::uint32_t(digit);
    }
    return true;
}

// Decodes the escape at m_position and leaves m_position after it.
bool JSONDecoder::appendEscape()
{
    std::size_t p = m_position;
    // A backslash as the last byte records nothing here, so "Invalid string." becomes the message.
    if (p + 1 >= m_length) {
        m_position = p + 1;
        return false;
    }
    char simple = 0;
    switch (m_bytes[p + 1]) {
    case '"':
        simple = '"';
        break;
    case '\\':
        simple = '\\';
        break;
    case '/':
        simple = '/';
        break;
    case 'b':
        simple = '\b';
        break;
    case 'f':
        simple = '\f';
        break;
    case 'n':
        simple = '\n';
        break;
    case 'r':
        simple = '\r';
        break;
    case 't':
        simple = '\t';
        break;
    case 'u':
        break;
    default:
        m_position = p + 1;
        recordError("Invalid escape sequence found in \"\" string.");
        return false;
    }
    if (simple) {
        m_string += simple;
        m_position = p + 2;
        return true;
    }

    bool loose = m_parseOptions & ParseOptionLooseUnicode;
    std::uint32_t codePoint;
    if (!readHexQuad(p + 2, codePoint))
        return false;
    p += 6;
    // Strict mode fails with the message. Loose mode writes U+FFFD and goes on from p, after the
    // escapes read so far.
    auto refuse = [&](const char* message) {
        if (!loose) {
            m_position = p;
            recordError(message);
            return false;
        }
        JcUtf8::append(m_string, kReplacementCharacter);
        m_position = p;
        return true;
    };
    if (codePoint >= 0xDC00 && codePoint <= 0xDFFF)
        return refuse("Illegal \\u Unicode escape sequence.");
    if (codePoint >= 0xD800 && codePoint <= 0xDBFF) {
        if (!(p + 1 < m_length && m_bytes[p] == '\\' && m_bytes[p + 1] == 'u'))
            return refuse("Required a second \\u Unicode escape sequence following a surrogate \\u Unicode escape sequence.");
        std::uint32_t low;
        if (!readHexQuad(p + 2, low))
            return false;
        // A bad second escape is left in place to be read on its own.
        if (low < 0xDC00 || low > 0xDFFF)
            return refuse("Illegal \\u Unicode escape sequence.");
        // Example: D83D and DE00 combine to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
        p += 6;
    }
    JcUtf8::append(m_string, char32_t(codePoint));
    m_position = p;
    return true;
}

void JSONDecoder::recordError(std::string message)
{
    // The first message of a failure is the informative one; later ones only
    // say which construct gave up.
    if (m_error)
        return;
    // The recorded index is m_position at the first error, so each failing step moves m_position
    // to the offending byte before recording.
    m_error = plat::Error(kErrorDomain, kErrorCode,
        plat::Dictionary {
            { plat::Error::kLocalizedDescriptionKey, plat::Value(std::move(message)) },
            { kAtIndexKey, plat::Value(std::uint64_t(m_position)) },
            { kLineNumberKey, plat::Value(std::uint64_t(m_lineNumber)) },
        });
}
