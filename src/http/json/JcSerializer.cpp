/*
 * Turns a plat::Value, plat::Array or plat::Dictionary into JSON text in a JsonOutput buffer. A
 * static entry builds one serializer per call. write checks the encode option and picks the root.
 * writeNested walks containers with its own stack of levels, sending scalars to writeNumber or
 * writeString, whose body does the escaping. The first failure's message is kept through fail,
 * each writer then returns false up the chain, and the entry hands the error to the caller.
 */
#include "src/http/json/JcSerializer.hpp"

#include "platform/core/Log.hpp"
#include "src/http/json/JcUtf8.hpp"
#include "src/http/json/JsonClassName.hpp"
#include "src/http/json/JsonNumberText.hpp"
#include "src/http/json/JsonScanning.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// For each ASCII byte, the letter of its short escape, 'u' for a "\u00XX"
// escape, or 0 when it is written as it is.
struct EscapeTable {
    // Indexed by byte value below 0x80; entries not set in the constructor stay 0.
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
    // Output and first error belong to this instance, so nothing carries from one call to the
    // next.
    JcSerializer serializer(serializeOptions, encodeOption, formatter);
    if (!serializer.write(object)) {
        // Copied only on failure, and only when the caller gave a place for it and a message was
        // recorded.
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
    // Bits 0 to 2 choose the as-type and must be exactly data (1) or string (2); 0 or 3 fail.
    std::uint32_t asType = m_encodeOption & EncodeOptionAsTypeMask;
    if (asType != EncodeOptionAsData && asType != EncodeOptionAsString)
        return fail("Unknown encode as type.");
    // These flags test only the root's type; nested values are checked as they are written.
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
    // checkEncodeOption has just confirmed a String, so stringIf is not null here; the string is
    // written alone, quoted unless the trim flag is set.
    if (m_encodeOption & EncodeOptionStringObj)
        return writeString(*object.stringIf(), !(m_encodeOption & EncodeOptionStringObjTrimQuotes));
    return writeValue(object, 0);
}

bool JcSerializer::writeValue(const plat::Value& value, std::size_t depth)
{
    return writeNested(&value, nullptr, nullptr, depth);
}

// Containers are followed with a stack of their own, not by recursion, so
// that any depth up to kMaxNestingDepth is written on any thread's stack.
bool JcSerializer::writeNested(const plat::Value* rootValue, const plat::Array* rootArray,
    const plat::Dictionary* rootDictionary, std::size_t rootDepth)
{
    // One open container. An array is read through `array`, a dictionary through `entries`, and
    // `next` indexes the element or entry to write next.
    struct Level {
        const plat::Array* array { nullptr };
        std::vector<const plat::Dictionary::Entry*> entries; // a dictionary's, in writing order
        std::size_t next { 0 };
        std::size_t depth { 0 };
        // A formatter's replacement, alive while its contents are written.
        std::shared_ptr<const plat::Value> owner;
    };
    const bool pretty = m_serializeOptions & SerializeOptionPretty;
    std::vector<Level> levels;

    auto openArray = [&](const plat::Array& array, std::size_t depth, std::shared_ptr<const plat::Value> owner) {
        // The root opens at depth 0, so depths 0 to kMaxNestingDepth - 1 are accepted and the next
        // container fails before any of it is written.
        if (depth >= kMaxNestingDepth)
            return fail(plat::format("Unable to serialize objects nested deeper than %zu levels.", kMaxNestingDepth));
        m_output += '[';
        // The break carries the children's indent, so an empty array comes out pretty as "[", a
        // line of two spaces, a line break and "]".
        if (pretty)
            writeLineBreak(depth + 1);
        levels.push_back(Level { &array, {}, 0, depth, std::move(owner) });
        return true;
    };
    auto openDictionary = [&](const plat::Dictionary& dictionary, std::size_t depth,
                              std::shared_ptr<const plat::Value> owner) {
        if (depth >= kMaxNestingDepth)
            return fail(plat::format("Unable to serialize objects nested deeper than %zu levels.", kMaxNestingDepth));
        m_output += '{';
        Level level { nullptr, {}, 0, depth, std::move(owner) };
        level.entries.reserve(dictionary.size());
        // Held by pointer so sorting moves no keys or values; without pretty they keep the
        // dictionary's own iteration order.
        for (const auto& entry : dictionary)
            level.entries.push_back(&entry);
        if (pretty) {
            writeLineBreak(depth + 1);
            std::sort(level.entries.begin(), level.entries.end(), [](auto* a, auto* b) { return a->first < b->first; });
        }
        levels.push_back(std::move(level));
        return true;
    };
    // Writes a scalar, or opens a container as a new level.
    auto begin = [&](const plat::Value& value, std::size_t depth) {
        const plat::Value* written = &value;
        std::shared_ptr<const plat::Value> owner;
        // Only data and dates go through the formatter; a replacement that is again data or a date
        // fails rather than being formatted twice.
        if (value.isData() || value.isDate()) {
            std::optional<plat::Value> replacement;
            if (m_formatter)
                replacement = m_formatter(value);
            if (!replacement)
                return fail(plat::format("Unable to serialize object class %s.", jsonClassName(value)));
            if (replacement->isData() || replacement->isDate()) {
                return fail(plat::format("Unable to serialize object class %s that was returned by the unsupported class formatter.  "
                                         "Original object class was %s.",
                    jsonClassName(*replacement), jsonClassName(value)));
            }
            // A scalar replacement dies when this lambda returns, after it is written; a container
            // one moves into its Level and lives until that level closes.
            owner = std::make_shared<const plat::Value>(std::move(*replacement));
            written = owner.get();
        }
        switch (written->type()) {
        case plat::Value::Type::Null:
            m_output += "null";
            return true;
        case plat::Value::Type::Bool:
        case plat::Value::Type::Int:
        case plat::Value::Type::UInt:
        case plat::Value::Type::Real:
            // Booleans are routed here too; writeNumber writes them as true or false.
            return writeNumber(*written);
        case plat::Value::Type::String:
            return writeString(*written->stringIf(), true);
        case plat::Value::Type::Array:
            return openArray(*written->arrayIf(), depth, std::move(owner));
        case plat::Value::Type::Dictionary:
            return openDictionary(*written->dictionaryIf(), depth, std::move(owner));
        default:
            return fail(plat::format("Unable to serialize object class %s.", jsonClassName(*written)));
        }
    };

    // A Value root may be a scalar, which leaves `levels` empty and skips the loop.
    bool opened = rootValue ? begin(*rootValue, rootDepth)
        : rootArray         ? openArray(*rootArray, rootDepth, nullptr)
                            : openDictionary(*rootDictionary, rootDepth, nullptr);
    if (!opened)
        return false;
    // Each turn writes one element or key/value pair of the innermost level, or closes it. For
    // {"a":[1]} compact: "{" opens, "a" and ":" are written, "[" pushes a level, "1" is written,
    // then "]" and "}" close.
    while (!levels.empty()) {
        Level& level = levels.back();
        std::size_t count = level.array ? level.array->size() : level.entries.size();
        if (level.next == count) {
            if (pretty)
                writeLineBreak(level.depth);
            m_output += level.array ? ']' : '}';
            levels.pop_back();
            continue;
        }
        // A comma precedes every element but the first, so none trails.
        if (level.next > 0) {
            m_output += ',';
            if (pretty)
                writeLineBreak(level.depth + 1);
        }
        const plat::Value* value;
        if (level.array) {
            value = &(*level.array)[level.next];
        } else {
            const auto* entry = level.entries[level.next];
            // Keys take the same escaping as string values and are always quoted.
            if (!writeString(entry->first, true))
                return false;
            m_output += pretty ? ": " : ":";
            value = &entry->second;
        }
        // Advanced before descending, so when the child level pops the parent resumes at the
        // following element.
        ++level.next;
        std::size_t depth = level.depth + 1;
        // `level` may move when a new level is pushed: it is not used after.
        if (!begin(*value, depth))
            return false;
    }
    return true;
}

bool JcSerializer::writeString(const std::string& text, bool quoted)
{
    if (quoted && !(m_serializeOptions & SerializeOptionEscapeForwardSlashes)) {
        // Taken only when slashes stay as they are. If the helper copies the whole text, it sits
        // between two quotes in the reserved space and is committed at once; otherwise nothing is
        // committed and the general path writes it.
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
    // The slash choice becomes a template argument once here instead of a test per byte.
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
        // With EscapeUnicode every sequence must be valid, so a non-character fails; without it a
        // non-character passes and is escaped below. Truncated or other ill-formed bytes fail
        // either way.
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
            // A sequence is at most four bytes; only its own length is committed.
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
    // Reserved before the type is known; a non-finite real fails without committing anything.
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
    // Two spaces per level: depth 2 gives a newline and four spaces.
    m_output += '\n';
    m_output.append(depth * 2, ' ');
}

bool JcSerializer::fail(std::string message)
{
    // Only the first message is kept, so the innermost cause survives as failures return outward;
    // every error has domain kErrorDomain and code -1.
    if (!m_error)
        m_error = plat::Error::withDescription(kErrorDomain, -1, std::move(message));
    return false;
}
