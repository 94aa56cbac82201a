/*
 * Reads JSON text into a plat::Value tree by driving a plat::ValueBuilder from a scan over m_text,
 * with m_position as the cursor. fragmentWithString sets up the text and calls scanValue, which
 * walks containers with the m_frames stack and hands each leaf to scanScalar. Every failing step
 * adds its own error to the trace first, and then the open containers around it add theirs. Number
 * digits are gathered into DecimalDigits, and decimalValue turns them into an integer or a double.
 * The text, the string view and the frames are dropped after each call, so the parser keeps no
 * view of the caller's text.
 */
#include "src/http/json/AltJsonParser.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/TextEscaping.hpp"
#include "src/http/json/JcUtf8.hpp"
#include "src/http/json/JsonNumberText.hpp"
#include "src/http/json/JsonScanning.hpp"

#include <charconv>
#include <limits>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Six ASCII white-space bytes are skipped, vertical tab and form feed among them, which is more
// than the four that JSON itself names.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The decimal number type holds at most 38 significant digits with a
// power-of-ten exponent from -128 to 127: a number with fewer digits can be
// padded with zeros, so its leading digit may stand as high as 10^164.
constexpr long long kDecimalDigits = 38;
constexpr long long kDecimalMaxExponent = 127;
constexpr long long kDecimalMinExponent = -128;
// Worked: 127 + 38 - 1 = 164, the power of ten of the leading digit when 38 digits are scaled by
// 10^127.
constexpr long long kHighestLeadingExponent = kDecimalMaxExponent + kDecimalDigits - 1;
// Exponent digits saturate at this value, so an exponent with any number of digits cannot overflow
// long long and is still ruled out of range.
constexpr long long kExponentClamp = 1000000000;

// The digits of a number as the scan meets them: the significand without
// leading or trailing zeros, as far as 64 bits hold it, and the count of its
// digits.
struct DecimalDigits {
    bool negative { false };
    // Holds at most the first 20 significant digits, and is exact only while significandOverflowed
    // is false.
    std::uint64_t significand { 0 };
    bool significandOverflowed { false };
    // Significant digits seen so far, counting zeros between nonzero digits but not leading zeros
    // or zeros still pending.
    long long digits { 0 };
    // Zeros after the last nonzero digit that are not yet in significand. They join it only if
    // another nonzero digit follows; otherwise decimalValue adds them to the exponent.
    long long pendingZeros { 0 };
    // Every digit after the decimal point, zeros included, because each one lowers the exponent by
    // one.
    long long fractionDigits { 0 };
    // The exponent's magnitude as written, saturated at kExponentClamp.
    long long written { 0 };
    bool negativeExponent { false };

    // Leading zeros are dropped, leaving digits at 0, and other zeros are held back. Example,
    // 1020: '1' gives significand 1; '0' makes pendingZeros 1; '2' makes digits 3 and significand
    // 102; the last '0' leaves pendingZeros at 1.
    void take(char c)
    {
        if (c == '0') {
            if (digits > 0)
                ++pendingZeros;
            return;
        }
        digits += pendingZeros + 1;
        // Nineteen digits always fit 64 bits; the twentieth may.
        if (digits <= 19) {
            for (long long zero = 0; zero < pendingZeros; ++zero)
                significand *= 10;
            significand = significand * 10 + unsigned(c - '0');
        } else if (digits == 20 && !significandOverflowed) {
            for (long long zero = 0; zero <= pendingZeros; ++zero)
                significandOverflowed |= __builtin_mul_overflow(significand, 10u, &significand);
            significandOverflowed |= __builtin_add_overflow(significand, unsigned(c - '0'), &significand);
        } else {
            // Past 20 digits only the flag and the count are kept, and decimalValue then converts
            // from the text instead.
            significandOverflowed = true;
        }
        pendingZeros = 0;
    }
    void takeExponentDigit(char c) { written = std::min(written * 10 + (c - '0'), kExponentClamp); }
};

// The value of a number read into `d` (`text` is its whole text). False when
// the decimal type cannot hold it.
bool decimalValue(const DecimalDigits& d, std::string_view text, plat::Value& result)
{
    bool negative = d.negative;
    std::uint64_t significand = d.significand;
    bool significandOverflowed = d.significandOverflowed;
    long long digits = d.digits;
    long long pendingZeros = d.pendingZeros;
    long long fractionDigits = d.fractionDigits;
    long long written = d.written;
    bool negativeExponent = d.negativeExponent;
    // With no nonzero digit, inputs such as 0, -0 and 0.000e5 all give the integer 0, and the sign
    // of a negative zero is not kept.
    if (digits == 0) {
        result = plat::Value(0);
        return true;
    }
    // The power of ten of the last significant digit, and of the first.
    long long exponent = (negativeExponent ? -written : written) - fractionDigits + pendingZeros;
    // Example, 1.25e3: digits 3, fractionDigits 2 and written 3 give exponent 3 - 2 + 0 = 1 (125 ×
    // 10^1) and leadingExponent 1 + 3 - 1 = 3.
    long long leadingExponent = exponent + digits - 1;
    // Outside the decimal type's range, the caller reports "Failed creating decimal instance".
    if (leadingExponent > kHighestLeadingExponent || leadingExponent < kDecimalMinExponent)
        return false;

    // A whole number of at most 20 digits, zeros included, with an exact significand is first
    // tried as a 64-bit integer.
    if (exponent >= 0 && digits + exponent <= 20 && !significandOverflowed) {
        std::uint64_t magnitude = significand;
        bool overflowed = false;
        for (long long zero = 0; zero < exponent; ++zero)
            overflowed |= __builtin_mul_overflow(magnitude, 10u, &magnitude);
        if (!overflowed) {
            constexpr auto signedMax = std::uint64_t(std::numeric_limits<std::int64_t>::max());
            // Non-negative values up to INT64_MAX become signed integers, and larger ones
            // unsigned.
            if (!negative && magnitude <= signedMax) {
                result = plat::Value(std::int64_t(magnitude));
                return true;
            }
            if (!negative) {
                result = plat::Value(magnitude);
                return true;
            }
            // Negative magnitudes up to 2^63 fit int64. Subtracting one before negating keeps 2^63
            // itself from being negated as a signed value, which int64 cannot hold.
            if (magnitude <= signedMax + 1) {
                result = plat::Value(std::int64_t(-static_cast<std::int64_t>(magnitude - 1) - 1));
                return true;
            }
        }
    }
    // Fractions, large exponents and integers too big for 64 bits become a double. The exact fast
    // path is used when it applies; otherwise std::from_chars reads the whole text.
    double value = 0;
    if (significandOverflowed || !JsonNumberText::exactDouble(significand, exponent, negative, value)) {
        auto converted = std::from_chars(text.data(), text.data() + text.size(), value);
        // Any from_chars error, out of range among them, fails the number.
        if (converted.ec != std::errc())
            return false;
    }
    result = plat::Value(value);
    return true;
}

}

// A null pointer starts a fresh trace that holds only ErrorNilInput.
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
    // The trace and the depth are reset at the start of each call, so neither carries over from an
    // earlier text.
    clearErrorTrace();
    resetDepth();
    // The text ends at its first NUL byte: every scan stops at one as at the end.
    m_text = text;
    m_position = 0;
    bool scanned = scanValue();
    // Trailing white space is allowed. A NUL byte after the value counts as the end, so any bytes
    // past it are never looked at.
    bool atEnd = scanned && scanIsAtEnd();
    // The views into the caller's text are dropped before returning.
    m_text = {};
    m_stringText = {};
    m_frames.clear();
    if (!scanned || !atEnd) {
        // Any failure discards the partly built tree.
        m_builder.reset();
        // Only a value that scanned gets the trailing-garbage error; a failed scan has already
        // recorded its own errors.
        if (scanned)
            addError(ErrorTrailingGarbage, "Garbage after JSON");
        return std::nullopt;
    }
    return m_builder.take();
}

std::optional<plat::Value> AltJsonParser::objectWithString(std::string_view text)
{
    // Errors from the fragment scan stay in the trace, and a scalar result adds ErrorFragment
    // after them.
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
[[gnu::flatten]] bool AltJsonParser::scanValue()
{
    // The builder and the frame stack are reset here too, so a scan never appends to an earlier
    // tree.
    m_frames.clear();
    m_builder.reset();
    while (true) {
        skipWhitespace();
        char c = current();
        // An opening bracket is pushed as a frame rather than handled by recursion, and the inner
        // loop then asks the new frame for its first element.
        if (c == '[' || c == '{') {
            ++m_position;
            // enterLevel has already counted the level and fails past maxDepth or kHardDepthLimit.
            // The new bracket has no frame yet, so every enclosing frame reports.
            if (!enterLevel())
                return failOpenContainers(false);
            m_frames.push_back({ c == '[', kNoKey });
            if (c == '[')
                m_builder.beginArray();
            else
                m_builder.beginDictionary();
        } else {
            // After a failed scalar its own error comes first, and then every open container
            // reports, the innermost included.
            if (!scanScalar())
                return failOpenContainers(false);
            // A scalar at the top level is the whole value.
            if (m_frames.empty())
                return true;
            // A failure in afterElement is the innermost container's own error (a trailing comma),
            // so that frame does not report again.
            if (!afterElement(m_frames.back()))
                return failOpenContainers(true);
        }
        // Closes as many containers as end here, checking each parent with afterElement, until
        // some frame needs another value.
        while (true) {
            Frame& frame = m_frames.back();
            Step step = frame.isArray ? scanArrayLoop(frame) : scanDictionaryLoop(frame);
            // Failed means the frame has already reported its own error (end of input, bad key,
            // missing colon), so it is skipped.
            if (step == Step::Failed)
                return failOpenContainers(true);
            if (step == Step::NeedValue)
                break;
            // Depth, frame and builder container are closed together, in step with how they were
            // opened.
            leaveLevel();
            m_frames.pop_back();
            m_builder.endContainer();
            if (m_frames.empty())
                return true;
            if (!afterElement(m_frames.back()))
                return failOpenContainers(true);
        }
    }
}

// Adds one ErrorParse per open frame, innermost first. Example: in [{"b":x}], scanScalar reports
// "Unrecognised leading character", then with false here come "Object value expected for key: b"
// and then "Expected value while parsing array".
bool AltJsonParser::failOpenContainers(bool innermostFailedItself)
{
    std::size_t reporting = m_frames.size();
    if (innermostFailedItself && reporting > 0)
        --reporting;
    while (reporting-- > 0) {
        const Frame& frame = m_frames[reporting];
        if (frame.isArray) {
            addError(ErrorParse, "Expected value while parsing array");
        } else {
            // A frame with no pending key, before its first key or between entries, reports an
            // empty key.
            std::string_view key = frame.key == kNoKey ? std::string_view() : m_builder.keyAt(frame.key);
            addError(ErrorParse, plat::format("Object value expected for key: %.*s", int(key.size()), key.data()));
        }
    }
    return false;
}

AltJsonParser::Step AltJsonParser::scanArrayLoop(Frame&)
{
    // The end check comes before white space is skipped, so "[ " goes on to scanScalar and fails
    // there with "Unexpected end of string".
    if (current() == '\0') {
        addError(ErrorEndOfInput, "End of input while parsing array");
        return Step::Failed;
    }
    skipWhitespace();
    if (current() == ']') {
        ++m_position;
        return Step::Closed;
    }
    // Any other byte is left for the outer loop to scan as the next element.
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
    // Keys must be quoted strings, and scanRestOfString reads from the byte after the quote.
    bool scannedKey = current() == '"';
    if (scannedKey) {
        ++m_position;
        scannedKey = scanRestOfString();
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
    if (m_stringText.data() == m_scratch.data())
        if (m_stringText.data() == m_scratch.data())
            m_builder.key(m_stringText);
        else
            m_builder.keyInPlace(m_stringText);
    else
        m_builder.keyInPlace(m_stringText);
    // The frame stores the builder's index of this key, so a failure inside its value can name it.
    frame.key = m_builder.keyCount() - 1;
    return Step::NeedValue;
}

// After an element went to the builder. A separating comma is optional, but
// one may not come right before the close.
bool AltJsonParser::afterElement(Frame& frame)
{
    // The key is cleared once its value is in, so errors between entries name no key.
    frame.key = kNoKey;
    skipWhitespace();
    // Without a comma the element is still accepted, and the next frame step sees either the close
    // or the next element: [1 2] reads as two elements.
    if (current() != ',')
        return true;
    ++m_position;
    skipWhitespace();
    if (frame.isArray && current() == ']') {
        addError(ErrorTrailingComma, "Trailing comma disallowed in array");
        return false;
    }
    if (!frame.isArray && current() == '}') {
        addError(ErrorTrailingComma, "Trailing comma disallowed in object");
        return false;
    }
    return true;
}

bool AltJsonParser::scanScalar()
{
    switch (current()) {
    case '"':
        ++m_position;
        if (!scanRestOfString())
            return false;
        // A string decoded into m_scratch is copied, since the next escaped string clears the
        // scratch; a plain string is passed as a view into the text.
        if (m_stringText.data() == m_scratch.data())
            m_builder.addString(m_stringText);
        else
            m_builder.addStringInPlace(m_stringText);
        return true;
    case 't':
        // Only the first letter chose the literal. scanLiteral checks the whole word, and a
        // mismatch fails the parse, whose partial tree fragmentWithString then discards.
        m_builder.add(true);
        return scanLiteral("true", "Expected 'true'");
    case 'f':
        m_builder.add(false);
        return scanLiteral("false", "Expected 'false'");
    case 'n':
        m_builder.add(nullptr);
        return scanLiteral("null", "Expected 'null'");
    // A leading '+' gets its own ErrorNumber instead of the generic parse error.
    case '+':
        addError(ErrorNumber, "Leading + disallowed in number");
        return false;
    case '\0':
        addError(ErrorEndOfInput, "Unexpected end of string");
        return false;
    default:
        if (current() == '-' || isDigit(current()))
            return scanNumber();
        addError(ErrorParse, "Unrecognised leading character");
        return false;
    }
}

bool AltJsonParser::scanLiteral(std::string_view word, const char* error)
{
    // substr is cut short at the end of the text, so a word truncated by the end compares unequal.
    if (m_text.substr(m_position, word.size()) != word) {
        addError(ErrorParse, error);
        return false;
    }
    m_position += word.size();
    return true;
}

bool AltJsonParser::scanRestOfString()
{
    // Without an escape the string is a slice of the text itself.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(m_text.data());
    // findStop<false> returns where the plain run ends, or the end of the text. Only a quote there
    // means the string had nothing to decode.
    const auto* stop = JsonScanning::findStop<false>(bytes + m_position, bytes + m_text.size());
    std::size_t plainEnd = std::size_t(stop - bytes);
    if (plainEnd < m_text.size() && m_text[plainEnd] == '"') {
        m_stringText = m_text.substr(m_position, plainEnd - m_position);
        m_position = plainEnd + 1;
        return true;
    }
    // Escape path: the plain prefix goes into m_scratch, then plain runs and decoded escapes
    // alternate until the closing quote.
    std::string& out = m_scratch;
    out.clear();
    out.append(m_text.substr(m_position, plainEnd - m_position));
    m_position = plainEnd;
    while (true) {
        std::size_t runStart = m_position;
        m_position = std::size_t(JsonScanning::findStop<false>(bytes + m_position, bytes + m_text.size()) - bytes);
        out.append(m_text.substr(runStart, m_position - runStart));
        char c = current();
        if (c == '"') {
            ++m_position;
            m_stringText = out;
            return true;
        }
        // current() also gives NUL at an embedded NUL byte, so a string stops there as at the end
        // of the text.
        if (c == '\0') {
            addError(ErrorEndOfInput, "Unexpected EOF while parsing string");
            return false;
        }
        // Any stop byte other than a quote, the end or a backslash is reported as an unescaped
        // control character.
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
        // scanUnicodeChar moves past its hex digits itself, so the loop goes on without the
        // increment at its bottom.
        case 'u':
            ++m_position;
            // scanUnicodeChar's own, more precise error comes first, and this one follows it.
            if (!scanUnicodeChar(out)) {
                addError(ErrorUnicode, "Broken unicode character");
                return false;
            }
            continue;
        default:
            addError(ErrorEscape, plat::format("Illegal escape sequence '0x%x'", unsigned(static_cast<unsigned char>(escaped))));
            return false;
        }
        // Steps past the letter of a one-letter escape.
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
    // A low surrogate that comes first has nothing to pair with.
    if (high >= 0xDC00 && high <= 0xDFFF) {
        addError(ErrorUnicode, "Invalid high character in surrogate pair");
        return false;
    }
    if (high >= 0xD800 && high <= 0xDBFF) {
        // A second escape cut short is as missing as none at all; only a
        // failed first quad is reported as a missing one.
        std::uint32_t low = 0;
        bool haveLow = m_text.substr(m_position, 2) == "\\u";
        if (haveLow) {
            m_position += 2;
            haveLow = scanHexQuad(low);
        }
        if (!haveLow) {
            addError(ErrorUnicode, "Missing low character in surrogate pair");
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

// Reads exactly four hex digits at m_position, advancing past each, and fails with its own error
// at the first byte hexDigitValue rejects.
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

// Checks the number grammar while feeding digits to DecimalDigits; decimalValue then turns the
// digits, or the text, into a value.
bool AltJsonParser::scanNumber()
{
    std::size_t start = m_position;
    DecimalDigits digits;
    auto takeDigits = [&] {
        for (char c; isDigit(c = current()); ++m_position)
            digits.take(c);
    };
    if (current() == '-') {
        digits.negative = true;
        ++m_position;
        if (!isDigit(current())) {
            addError(ErrorNumber, "No digits after initial minus");
            return false;
        }
    }
    // A leading 0 is not given to take, since leading zeros never count, and a digit right after
    // it is refused.
    if (current() == '0') {
        ++m_position;
        if (isDigit(current())) {
            addError(ErrorNumber, "Leading 0 disallowed in number");
            return false;
        }
    } else {
        takeDigits();
    }
    if (current() == '.') {
        ++m_position;
        if (!isDigit(current())) {
            addError(ErrorNumber, "No digits after decimal point");
            return false;
        }
        for (char c; isDigit(c = current()); ++m_position) {
            digits.take(c);
            ++digits.fractionDigits;
        }
    }
    if (current() == 'e' || current() == 'E') {
        ++m_position;
        // The sign is read before it is skipped, so "e+5" and "e5" both give a positive exponent.
        digits.negativeExponent = current() == '-';
        if (current() == '-' || current() == '+')
            ++m_position;
        if (!isDigit(current())) {
            addError(ErrorNumber, "No digits after exponent");
            return false;
        }
        for (char c; isDigit(c = current()); ++m_position)
            digits.takeExponentDigit(c);
    }
    // The text given covers only this number, from its sign to its last digit, for the from_chars
    // fallback.
    plat::Value result;
    if (!decimalValue(digits, m_text.substr(start, m_position - start), result)) {
        addError(ErrorNumber, "Failed creating decimal instance");
        return false;
    }
    m_builder.add(std::move(result));
    return true;
}

bool AltJsonParser::scanIsAtEnd()
{
    skipWhitespace();
    return current() == '\0';
}

void AltJsonParser::skipWhitespace()
{
    // Returns at once when the next byte is above space, the usual case between tokens.
    if (m_position < m_text.size() && static_cast<unsigned char>(m_text[m_position]) > ' ')
        return;
    while (m_position < m_text.size() && isSpace(m_text[m_position]))
        ++m_position;
}
