#include "src/http/json/AltJsonParser.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/TextEscaping.hpp"
#include "src/http/json/JcUtf8.hpp"

#include <charconv>
#include <limits>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The decimal number type holds at most 38 significant digits with a
// power-of-ten exponent from -128 to 127.
constexpr std::size_t kDecimalDigits = 38;
constexpr long long kDecimalMaxExponent = 127;
constexpr long long kDecimalMinExponent = -128;
constexpr long long kExponentClamp = 1000000000;

// `text` has the JSON number form. False when the decimal type cannot hold it.
bool decimalValue(std::string_view text, plat::Value& result)
{
    bool negative = text.front() == '-';
    std::string digits;
    long long exponent = 0;
    std::size_t i = negative ? 1 : 0;
    for (; i < text.size() && isDigit(text[i]); ++i)
        digits += text[i];
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && isDigit(text[i]); ++i) {
            digits += text[i];
            --exponent;
        }
    }
    if (i < text.size()) {
        ++i;
        bool negativeExponent = text[i] == '-';
        if (text[i] == '-' || text[i] == '+')
            ++i;
        long long written = 0;
        for (; i < text.size(); ++i)
            written = std::min(written * 10 + (text[i] - '0'), kExponentClamp);
        exponent += negativeExponent ? -written : written;
    }
    std::size_t firstSignificant = digits.find_first_not_of('0');
    if (firstSignificant == std::string::npos) {
        result = plat::Value(0);
        return true;
    }
    digits.erase(0, firstSignificant);
    while (digits.back() == '0') {
        digits.pop_back();
        ++exponent;
    }

    long long count = static_cast<long long>(digits.size());
    long long storedExponent = exponent + std::max(0LL, count - static_cast<long long>(kDecimalDigits));
    long long storedDigits = std::min(count, static_cast<long long>(kDecimalDigits));
    if (storedExponent > kDecimalMaxExponent)
        return false;
    // Below the smallest exponent low digits are rounded away; a number that
    // loses every digit cannot be held.
    if (storedExponent < kDecimalMinExponent && kDecimalMinExponent - storedExponent >= storedDigits)
        return false;

    if (exponent >= 0 && count + exponent <= 20) {
        std::string integerText = digits + std::string(std::size_t(exponent), '0');
        std::uint64_t magnitude = 0;
        auto converted = std::from_chars(integerText.data(), integerText.data() + integerText.size(), magnitude);
        if (converted.ec == std::errc()) {
            constexpr auto signedMax = std::uint64_t(std::numeric_limits<std::int64_t>::max());
            if (!negative && magnitude <= signedMax) {
                result = plat::Value(std::int64_t(magnitude));
                return true;
            }
            if (!negative) {
                result = plat::Value(magnitude);
                return true;
            }
            if (magnitude <= signedMax + 1) {
                result = plat::Value(std::int64_t(-static_cast<std::int64_t>(magnitude - 1) - 1));
                return true;
            }
        }
    }
    double value = 0;
    auto converted = std::from_chars(text.data(), text.data() + text.size(), value);
    if (converted.ec != std::errc())
        return false;
    result = plat::Value(value);
    return true;
}

}

std::optional<plat::Value> AltJsonParser::fragmentWithString(const char* text)
{
    if (!text) {
        clearErrorTrace();
        addError(ErrorNilInput, "Input was 'nil'");
        return std::nullopt;
    }
    return fragmentWithString(std::string_view(text));
}

std::optional<plat::Value> AltJsonParser::objectWithString(const char* text)
{
    // A null text fails alike either way.
    return text ? objectWithString(std::string_view(text)) : fragmentWithString(text);
}

std::optional<plat::Value> AltJsonParser::fragmentWithString(std::string_view text)
{
    clearErrorTrace();
    resetDepth();
    m_text = text.substr(0, text.find('\0'));
    m_position = 0;
    plat::Value value;
    bool scanned = scanValue(value);
    bool atEnd = scanned && scanIsAtEnd();
    m_text = {};
    if (!scanned)
        return std::nullopt;
    if (!atEnd) {
        addError(ErrorTrailingGarbage, "Garbage after JSON");
        return std::nullopt;
    }
    return value;
}

std::optional<plat::Value> AltJsonParser::objectWithString(std::string_view text)
{
    auto value = fragmentWithString(text);
    if (value && !value->isArray() && !value->isDictionary()) {
        addError(ErrorFragment, "Valid fragment, but not JSON");
        return std::nullopt;
    }
    return value;
}

// Arrays and objects are read with an explicit stack of open containers, so
// deep nesting costs heap rather than stack. A failure inside a container is
// then reported by every container around it, innermost first.
bool AltJsonParser::scanValue(plat::Value& result)
{
    std::vector<Frame> frames;
    plat::Value value;
    while (true) {
        skipWhitespace();
        char c = current();
        if (c == '[' || c == '{') {
            ++m_position;
            if (!enterLevel())
                return failOpenContainers(frames, false);
            Frame frame;
            if (c == '[')
                frame.container = plat::Array {};
            else
                frame.container = plat::Dictionary {};
            frames.push_back(std::move(frame));
        } else {
            if (!scanScalar(value))
                return failOpenContainers(frames, false);
            if (frames.empty()) {
                result = std::move(value);
                return true;
            }
            if (!addToContainer(frames.back(), std::move(value)))
                return failOpenContainers(frames, true);
        }
        while (true) {
            Frame& frame = frames.back();
            Step step = frame.container.isArray() ? scanArrayLoop(frame) : scanDictionaryLoop(frame);
            if (step == Step::Failed)
                return failOpenContainers(frames, true);
            if (step == Step::NeedValue)
                break;
            leaveLevel();
            value = std::move(frame.container);
            frames.pop_back();
            if (frames.empty()) {
                result = std::move(value);
                return true;
            }
            if (!addToContainer(frames.back(), std::move(value)))
                return failOpenContainers(frames, true);
        }
    }
}

bool AltJsonParser::failOpenContainers(const std::vector<Frame>& frames, bool innermostFailedItself)
{
    std::size_t reporting = frames.size();
    if (innermostFailedItself && reporting > 0)
        --reporting;
    while (reporting-- > 0) {
        const Frame& frame = frames[reporting];
        if (frame.container.isArray())
            addError(ErrorParse, "Expected value while parsing array");
        else
            addError(ErrorParse, plat::format("Object value expected for key: %s", frame.key.c_str()));
    }
    return false;
}

AltJsonParser::Step AltJsonParser::scanArrayLoop(Frame&)
{
    if (current() == '\0') {
        addError(ErrorEndOfInput, "End of input while parsing array");
        return Step::Failed;
    }
    skipWhitespace();
    if (current() == ']') {
        ++m_position;
        return Step::Closed;
    }
    return Step::NeedValue;
}

AltJsonParser::Step AltJsonParser::scanDictionaryLoop(Frame& frame)
{
    if (current() == '\0') {
        addError(ErrorEndOfInput, "End of input while parsing object");
        return Step::Failed;
    }
    skipWhitespace();
    if (current() == '}') {
        ++m_position;
        return Step::Closed;
    }
    std::string key;
    bool scannedKey = current() == '"';
    if (scannedKey) {
        ++m_position;
        scannedKey = scanRestOfString(key);
    }
    if (!scannedKey) {
        addError(ErrorParse, "Object key string expected");
        return Step::Failed;
    }
    skipWhitespace();
    if (current() != ':') {
        addError(ErrorParse, "Expected ':' separating key and value");
        return Step::Failed;
    }
    ++m_position;
    frame.key = std::move(key);
    return Step::NeedValue;
}

// A separating comma is optional, but one may not come right before the close.
bool AltJsonParser::addToContainer(Frame& frame, plat::Value value)
{
    bool inArray = frame.container.isArray();
    if (inArray)
        frame.container.arrayIf()->push_back(std::move(value));
    else
        frame.container.dictionaryIf()->set(std::move(frame.key), std::move(value));
    skipWhitespace();
    if (current() != ',')
        return true;
    ++m_position;
    skipWhitespace();
    if (inArray && current() == ']') {
        addError(ErrorTrailingComma, "Trailing comma disallowed in array");
        return false;
    }
    if (!inArray && current() == '}') {
        addError(ErrorTrailingComma, "Trailing comma disallowed in object");
        return false;
    }
    return true;
}

bool AltJsonParser::scanScalar(plat::Value& result)
{
    switch (current()) {
    case '"': {
        ++m_position;
        std::string text;
        if (!scanRestOfString(text))
            return false;
        result = plat::Value(std::move(text));
        return true;
    }
    case 't':
        result = plat::Value(true);
        return scanLiteral("true", "Expected 'true'");
    case 'f':
        result = plat::Value(false);
        return scanLiteral("false", "Expected 'false'");
    case 'n':
        result = plat::Value();
        return scanLiteral("null", "Expected 'null'");
    case '+':
        addError(ErrorNumber, "Leading + disallowed in number");
        return false;
    case '\0':
        addError(ErrorEndOfInput, "Unexpected end of string");
        return false;
    default:
        if (current() == '-' || isDigit(current()))
            return scanNumber(result);
        addError(ErrorParse, "Unrecognised leading character");
        return false;
    }
}

bool AltJsonParser::scanLiteral(std::string_view word, const char* error)
{
    if (m_text.substr(m_position, word.size()) != word) {
        addError(ErrorParse, error);
        return false;
    }
    m_position += word.size();
    return true;
}

bool AltJsonParser::scanRestOfString(std::string& out)
{
    while (true) {
        std::size_t runStart = m_position;
        while (m_position < m_text.size()) {
            auto c = static_cast<unsigned char>(m_text[m_position]);
            if (c == '"' || c == '\\' || c < 0x20)
                break;
            ++m_position;
        }
        out.append(m_text.substr(runStart, m_position - runStart));
        char c = current();
        if (c == '"') {
            ++m_position;
            return true;
        }
        if (c == '\0') {
            addError(ErrorEndOfInput, "Unexpected EOF while parsing string");
            return false;
        }
        if (c != '\\') {
            addError(ErrorControlCharacter, plat::format("Unescaped control character '0x%x'", unsigned(c)));
            return false;
        }
        ++m_position;
        char escaped = current();
        switch (escaped) {
        case '"':
        case '\\':
        case '/':
            out += escaped;
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u':
            ++m_position;
            if (!scanUnicodeChar(out)) {
                addError(ErrorUnicode, "Broken unicode character");
                return false;
            }
            continue;
        default:
            addError(ErrorEscape, plat::format("Illegal escape sequence '0x%x'", unsigned(static_cast<unsigned char>(escaped))));
            return false;
        }
        ++m_position;
    }
}

bool AltJsonParser::scanUnicodeChar(std::string& out)
{
    std::uint32_t high;
    if (!scanHexQuad(high)) {
        addError(ErrorUnicode, "Missing hex quad");
        return false;
    }
    std::uint32_t codePoint = high;
    if (high >= 0xDC00 && high <= 0xDFFF) {
        addError(ErrorUnicode, "Invalid high character in surrogate pair");
        return false;
    }
    if (high >= 0xD800 && high <= 0xDBFF) {
        if (m_text.substr(m_position, 2) != "\\u") {
            addError(ErrorUnicode, "Missing low character in surrogate pair");
            return false;
        }
        m_position += 2;
        std::uint32_t low;
        if (!scanHexQuad(low)) {
            addError(ErrorUnicode, "Missing hex quad");
            return false;
        }
        if (low < 0xDC00 || low > 0xDFFF) {
            addError(ErrorUnicode, "Invalid low surrogate char");
            return false;
        }
        codePoint = 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
    }
    JcUtf8::append(out, char32_t(codePoint));
    return true;
}

bool AltJsonParser::scanHexQuad(std::uint32_t& value)
{
    value = 0;
    for (int i = 0; i < 4; ++i) {
        int digit = plat::hexDigitValue(current());
        if (digit < 0) {
            addError(ErrorUnicode, "Missing hex digit in quad");
            return false;
        }
        value = value << 4 | std::uint32_t(digit);
        ++m_position;
    }
    return true;
}

bool AltJsonParser::scanNumber(plat::Value& result)
{
    std::size_t start = m_position;
    auto skipDigits = [this] {
        while (isDigit(current()))
            ++m_position;
    };
    if (current() == '-') {
        ++m_position;
        if (!isDigit(current())) {
            addError(ErrorNumber, "No digits after initial minus");
            return false;
        }
    }
    if (current() == '0') {
        ++m_position;
        if (isDigit(current())) {
            addError(ErrorNumber, "Leading 0 disallowed in number");
            return false;
        }
    } else {
        skipDigits();
    }
    if (current() == '.') {
        ++m_position;
        if (!isDigit(current())) {
            addError(ErrorNumber, "No digits after decimal point");
            return false;
        }
        skipDigits();
    }
    if (current() == 'e' || current() == 'E') {
        ++m_position;
        if (current() == '-' || current() == '+')
            ++m_position;
        if (!isDigit(current())) {
            addError(ErrorNumber, "No digits after exponent");
            return false;
        }
        skipDigits();
    }
    if (!decimalValue(m_text.substr(start, m_position - start), result)) {
        addError(ErrorNumber, "Failed creating decimal instance");
        return false;
    }
    return true;
}

bool AltJsonParser::scanIsAtEnd()
{
    skipWhitespace();
    return current() == '\0';
}

void AltJsonParser::skipWhitespace()
{
    while (m_position < m_text.size() && isSpace(m_text[m_position]))
        ++m_position;
}
