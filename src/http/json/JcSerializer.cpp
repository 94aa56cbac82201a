#include "src/http/json/JcSerializer.hpp"

#include "platform/core/Log.hpp"
#include "src/http/json/JcUtf8.hpp"
#include "src/http/json/JsonNumberText.hpp"
#include "src/http/json/JsonScanning.hpp"
#include "src/http/json/JsonClassName.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// For each ASCII byte, the letter of its short escape, 'u' for a "\u00XX"
// escape, or 0 when it is written as it is.
struct EscapeTable {
    char letter[128] {};
    constexpr EscapeTable()
    {
        for (int c = 0; c < 0x20; ++c)
            letter[c] = 'u';
        auto set = [this](char c, char escape) { letter[static_cast<unsigned char>(c)] = escape; };
        set('\b', 'b');
        set('\t', 't');
        set('\n', 'n');
        set('\f', 'f');
        set('\r', 'r');
        set('"', '"');
        set('\\', '\\');
    }
};
constexpr EscapeTable kEscapes;

// "\\u" and four lower-case hex digits.
void appendUnicodeEscape(JsonOutput& out, unsigned unit)
{
    static constexpr char kHexDigits[] = "0123456789abcdef";
    char escape[6] = { '\\', 'u', kHexDigits[(unit >> 12) & 0xF], kHexDigits[(unit >> 8) & 0xF], kHexDigits[(unit >> 4) & 0xF],
        kHexDigits[unit & 0xF] };
    out.append(escape, sizeof escape);
}

}

template<typename Object>
std::optional<std::string> JcSerializer::serialize(const Object& object, std::uint32_t serializeOptions, std::uint32_t encodeOption,
    const UnsupportedValueFormatter& formatter, plat::Error* error)
{
    JcSerializer serializer(serializeOptions, encodeOption, formatter);
    if (!serializer.write(object)) {
        if (error && serializer.m_error)
            *error = *serializer.m_error;
        return std::nullopt;
    }
    return serializer.m_output.take();
}

std::optional<std::string> JcSerializer::serializeObject(const plat::Value& object, std::uint32_t serializeOptions,
    std::uint32_t encodeOption, const UnsupportedValueFormatter& formatter, plat::Error* error)
{
    return serialize(object, serializeOptions, encodeOption, formatter, error);
}

std::optional<std::string> JcSerializer::serializeObject(const plat::Dictionary& object, std::uint32_t serializeOptions,
    std::uint32_t encodeOption, const UnsupportedValueFormatter& formatter, plat::Error* error)
{
    return serialize(object, serializeOptions, encodeOption, formatter, error);
}

std::optional<std::string> JcSerializer::serializeObject(const plat::Array& object, std::uint32_t serializeOptions,
    std::uint32_t encodeOption, const UnsupportedValueFormatter& formatter, plat::Error* error)
{
    return serialize(object, serializeOptions, encodeOption, formatter, error);
}

bool JcSerializer::checkEncodeOption(plat::Value::Type objectType)
{
    using Type = plat::Value::Type;
    std::uint32_t asType = m_encodeOption & EncodeOptionAsTypeMask;
    if (asType != EncodeOptionAsData && asType != EncodeOptionAsString)
        return fail("Unknown encode as type.");
    if ((m_encodeOption & EncodeOptionCollectionObj) && objectType != Type::Array && objectType != Type::Dictionary)
        return fail(plat::format("Unable to serialize object class %s, expected a NSArray or NSDictionary.", jsonClassName(objectType)));
    if ((m_encodeOption & EncodeOptionStringObj) && objectType != Type::String)
        return fail(plat::format("Unable to serialize object class %s, expected a NSString.", jsonClassName(objectType)));
    return true;
}

bool JcSerializer::write(const plat::Value& object)
{
    if (!checkEncodeOption(object.type()))
        return false;
    if (m_encodeOption & EncodeOptionStringObj)
        return writeString(*object.stringIf(), !(m_encodeOption & EncodeOptionStringObjTrimQuotes));
    return writeValue(object, 0);
}

bool JcSerializer::writeValue(const plat::Value& value, std::size_t depth)
{
    switch (value.type()) {
    case plat::Value::Type::Null:
        m_output += "null";
        return true;
    case plat::Value::Type::Bool:
    case plat::Value::Type::Int:
    case plat::Value::Type::UInt:
    case plat::Value::Type::Real:
        return writeNumber(value);
    case plat::Value::Type::String:
        return writeString(*value.stringIf(), true);
    case plat::Value::Type::Array:
        return writeArray(*value.arrayIf(), depth);
    case plat::Value::Type::Dictionary:
        return writeDictionary(*value.dictionaryIf(), depth);
    case plat::Value::Type::Data:
    case plat::Value::Type::Date:
        return writeReplacement(value, depth);
    }
    return fail(plat::format("Unable to serialize object class %s.", jsonClassName(value)));
}

bool JcSerializer::writeReplacement(const plat::Value& original, std::size_t depth)
{
    std::optional<plat::Value> replacement;
    if (m_formatter)
        replacement = m_formatter(original);
    if (!replacement)
        return fail(plat::format("Unable to serialize object class %s.", jsonClassName(original)));
    if (replacement->isData() || replacement->isDate()) {
        return fail(plat::format("Unable to serialize object class %s that was returned by the unsupported class formatter.  "
                                 "Original object class was %s.",
            jsonClassName(*replacement), jsonClassName(original)));
    }
    return writeValue(*replacement, depth);
}

bool JcSerializer::writeString(const std::string& text, bool quoted)
{
    if (quoted && !(m_serializeOptions & SerializeOptionEscapeForwardSlashes)) {
        char* quick = m_output.reserve(18);
        if (JsonScanning::copyShortString<true>(text, quick + 1)) {
            quick[0] = '"';
            quick[1 + text.size()] = '"';
            m_output.commit(text.size() + 2);
            return true;
        }
    }
    if (quoted)
        m_output += '"';
    bool written = m_serializeOptions & SerializeOptionEscapeForwardSlashes ? writeStringBody<true>(text) : writeStringBody<false>(text);
    if (!written)
        return false;
    if (quoted)
        m_output += '"';
    return true;
}

// Runs of bytes that need no escape are copied in one go; UTF-8 is checked
// sequence by sequence.
template<bool EscapeSlash>
bool JcSerializer::writeStringBody(const std::string& text)
{
    bool escapeUnicode = m_serializeOptions & SerializeOptionEscapeUnicode;
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::uint8_t* end = p + text.size();
    while (true) {
        // Runs that need no escape are copied as they are found.
        char* out = m_output.reserve(std::size_t(end - p) + 16);
        p = JsonScanning::copyToStop<true, EscapeSlash>(p, end, out);
        m_output.commitTo(out);
        if (p == end)
            return true;
        std::uint8_t c = *p;
        if (c < 0x80) {
            char letter = c == '/' ? '/' : kEscapes.letter[c];
            if (letter == 'u') {
                appendUnicodeEscape(m_output, c);
            } else {
                char* escape = m_output.reserve(2);
                escape[0] = '\\';
                escape[1] = letter;
                m_output.commit(2);
            }
            ++p;
            continue;
        }
        JcUtf8::Sequence sequence = JcUtf8::decode(p, end);
        bool acceptable = sequence.status == JcUtf8::Status::Valid || (!escapeUnicode && sequence.nonCharacter);
        if (!acceptable)
            return fail(escapeUnicode ? "Error converting UTF8." : "An error occurred converting the contents of a NSString to UTF8.");
        // A noncharacter goes out escaped even when the rest is raw: the
        // reader takes it only in that form.
        if (escapeUnicode || sequence.nonCharacter) {
            char32_t codePoint = sequence.codePoint;
            if (codePoint >= 0x10000) {
                appendUnicodeEscape(m_output, unsigned((codePoint >> 10) + 0xD7C0));
                appendUnicodeEscape(m_output, unsigned((codePoint & 0x3FF) | 0xDC00));
            } else {
                appendUnicodeEscape(m_output, unsigned(codePoint));
            }
        } else {
            char* bytes = m_output.reserve(4);
            for (std::size_t i = 0; i < sequence.length; ++i)
                bytes[i] = char(p[i]);
            m_output.commit(sequence.length);
        }
        p += sequence.length;
    }
}

bool JcSerializer::writeNumber(const plat::Value& value)
{
    if (auto* b = value.boolIf()) {
        m_output += *b ? "true" : "false";
        return true;
    }
    char* out = m_output.reserve(JsonNumberText::kMaxNumberText);
    if (auto* i = value.intIf()) {
        out = std::to_chars(out, out + JsonNumberText::kMaxNumberText, *i).ptr;
    } else if (auto* u = value.uintIf()) {
        out = std::to_chars(out, out + JsonNumberText::kMaxNumberText, *u).ptr;
    } else {
        double d = *value.realIf();
        if (!std::isfinite(d))
            return fail("Floating point values must be finite.  JSON does not support NaN or Infinity.");
        out = JsonNumberText::writeSeventeenDigits(out, d);
    }
    m_output.commitTo(out);
    return true;
}

void JcSerializer::writeLineBreak(std::size_t depth)
{
    m_output += '\n';
    m_output.append(depth * 2, ' ');
}

bool JcSerializer::writeArray(const plat::Array& array, std::size_t depth)
{
    if (depth >= kMaxNestingDepth)
        return fail(plat::format("Unable to serialize objects nested deeper than %zu levels.", kMaxNestingDepth));
    bool pretty = m_serializeOptions & SerializeOptionPretty;
    m_output += '[';
    if (pretty)
        writeLineBreak(depth + 1);
    bool first = true;
    for (const plat::Value& element : array) {
        if (!first) {
            m_output += ',';
            if (pretty)
                writeLineBreak(depth + 1);
        }
        first = false;
        if (!writeValue(element, depth + 1))
            return false;
    }
    if (pretty)
        writeLineBreak(depth);
    m_output += ']';
    return true;
}

bool JcSerializer::writeDictionary(const plat::Dictionary& dictionary, std::size_t depth)
{
    if (depth >= kMaxNestingDepth)
        return fail(plat::format("Unable to serialize objects nested deeper than %zu levels.", kMaxNestingDepth));
    bool pretty = m_serializeOptions & SerializeOptionPretty;
    bool first = true;
    auto writePair = [&](const plat::Dictionary::Entry& entry) {
        if (!first) {
            m_output += ',';
            if (pretty)
                writeLineBreak(depth + 1);
        }
        first = false;
        if (!writeString(entry.first, true))
            return false;
        m_output += pretty ? ": " : ":";
        return writeValue(entry.second, depth + 1);
    };

    m_output += '{';
    if (pretty) {
        writeLineBreak(depth + 1);
        std::vector<const plat::Dictionary::Entry*> sorted;
        sorted.reserve(dictionary.size());
        for (const auto& entry : dictionary)
            sorted.push_back(&entry);
        std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first < b->first; });
        for (const auto* entry : sorted) {
            if (!writePair(*entry))
                return false;
        }
        writeLineBreak(depth);
    } else {
        for (const auto& entry : dictionary) {
            if (!writePair(entry))
                return false;
        }
    }
    m_output += '}';
    return true;
}

bool JcSerializer::fail(std::string message)
{
    if (!m_error)
        m_error = plat::Error::withDescription(kErrorDomain, -1, std::move(message));
    return false;
}
