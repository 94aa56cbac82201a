/*
 * Turns a plat::Value tree into JSON text in a JsonOutput. stringWithFragment resets the trace and
 * the depth and calls appendValue, which walks containers with its own stack of levels. Scalars go
 * to appendNumber and appendString, and appendValue writes every bracket, comma and indent itself.
 * Errors go to the trace, and any failure discards the output. enterLevel and leaveLevel keep
 * depth() equal to the number of open containers, which appendIndent uses for its width.
 */
#include "src/http/json/AltJsonWriter.hpp"

#include "platform/core/Log.hpp"
#include "src/http/json/JsonClassName.hpp"
#include "src/http/json/JsonNumberText.hpp"
#include "src/http/json/JsonScanning.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The reader holds a number up to 38 digits times 10^127. Its largest, read
// as a double, is the double nearest 10^165, whose shortest text "1e+165" the
// reader would refuse: that one value is written as the largest number.
constexpr const char* kReaderLargestText = "99999999999999999999999999999999999999e127";
const double kReaderLargest = 1e165;

// Returns the end of what it wrote, as std::to_chars does, so the caller can pass it to commitTo.
char* writeReaderLargest(char* out, bool negative)
{
    if (negative)
        *out++ = '-';
    std::size_t length = std::strlen(kReaderLargestText);
    std::memcpy(out, kReaderLargestText, length);
    return out + length;
}

}

std::optional<std::string> AltJsonWriter::stringWithFragment(const plat::Value& value)
{
    clearErrorTrace();
    resetDepth();
    JsonOutput out(128);
    // On failure the trace already holds the errors, and the partial text is dropped.
    if (!appendValue(value, out))
        return std::nullopt;
    return out.take();
}

std::optional<std::string> AltJsonWriter::stringWithObject(const plat::Value& value)
{
    if (value.isArray() || value.isDictionary())
        return stringWithFragment(value);
    // The trace is cleared here too, as stringWithFragment would clear it.
    clearErrorTrace();
    addError(ErrorFragment, "Not valid type for JSON");
    return std::nullopt;
}

// Containers are followed with a stack of their own, not by recursion, so
// that any depth the limits allow is written on any thread's stack.
bool AltJsonWriter::appendValue(const plat::Value& root, JsonOutput& out)
{
    // An array level uses array; a dictionary level has a null array and uses entries. next is the
    // index of the element to write next.
    struct Level {
        const plat::Array* array { nullptr };
        std::vector<const plat::Dictionary::Entry*> entries; // a dictionary's, in writing order
        std::size_t next { 0 };
    };
    std::vector<Level> levels;
    // A failure inside a dictionary's value names each enclosing key, innermost first.
    auto unwind = [&] {
        for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
            // level->next - 1 is the entry whose value was being written, because next is advanced
            // before begin is called.
            if (!level->array)
                addError(ErrorUnsupported,
                    plat::format("Unsupported value for key %s in object", level->entries[level->next - 1]->first.c_str()));
        }
        return false;
    };
    // Writes a scalar, or opens a container as a new level.
    auto begin = [&](const plat::Value& value) {
        switch (value.type()) {
        case plat::Value::Type::Dictionary: {
            // A depth failure comes before the new level exists, so only the enclosing
            // dictionaries add their keys.
            if (!enterLevel())
                return false;
            out += '{';
            Level level;
            const auto& dictionary = *value.dictionaryIf();
            level.entries.reserve(dictionary.size());
            // Pointers to the entries let keys be sorted without copying values; without
            // m_sortKeys they keep the dictionary's own iteration order.
            for (const auto& entry : dictionary)
                level.entries.push_back(&entry);
            if (m_sortKeys)
                std::sort(level.entries.begin(), level.entries.end(), [](auto* a, auto* b) { return a->first < b->first; });
            levels.push_back(std::move(level));
            return true;
        }
        case plat::Value::Type::Array:
            if (!enterLevel())
                return false;
            out += '[';
            levels.push_back(Level { value.arrayIf(), {}, 0 });
            return true;
        case plat::Value::Type::String:
            appendString(*value.stringIf(), out);
            return true;
        case plat::Value::Type::Bool:
        // Bool also goes to appendNumber, which writes true or false.
        case plat::Value::Type::Int:
        case plat::Value::Type::UInt:
        case plat::Value::Type::Real:
            return appendNumber(value, out);
        case plat::Value::Type::Null:
            out += "null";
            return true;
        // Any other type fails, with jsonClassName naming it.
        default:
            addError(ErrorUnsupported, plat::format("JSON serialisation not supported for %s", jsonClassName(value)));
            return false;
        }
    };

    if (!begin(root))
        return unwind();
    while (!levels.empty()) {
        Level& level = levels.back();
        std::size_t count = level.array ? level.array->size() : level.entries.size();
        // A finished level writes its close. An empty container gets no indent, so [] and {} stay
        // on one line.
        if (level.next == count) {
            bool isArray = level.array != nullptr;
            levels.pop_back();
            // The depth drops before the indent, so a close bracket lines up with the line that
            // opened it.
            leaveLevel();
            if (m_humanReadable && count > 0)
                appendIndent(out);
            out += isArray ? ']' : '}';
            continue;
        }
        if (level.next > 0)
            out += ',';
        if (m_humanReadable)
            appendIndent(out);
        const plat::Value* value;
        if (level.array) {
            value = &(*level.array)[level.next];
        } else {
            const auto* entry = level.entries[level.next];
            appendString(entry->first, out);
            out += m_humanReadable ? " : " : ":";
            value = &entry->second;
        }
        // Advanced before begin, so unwind can find this entry as next - 1.
        ++level.next;
        // `level` may move when a new level is pushed: it is not used after.
        if (!begin(*value))
            return unwind();
    }
    return true;
}

bool AltJsonWriter::appendNumber(const plat::Value& value, JsonOutput& out)
{
    if (auto* b = value.boolIf()) {
        out += *b ? "true" : "false";
        return true;
    }
    // NaN and the infinities have no JSON form; writing their names would
    // produce text no reader accepts.
    if (auto* d = value.realIf(); d && !std::isfinite(*d)) {
        addError(ErrorUnsupported, plat::format("JSON serialisation not supported for %s", jsonClassName(value)));
        return false;
    }
    // The widest number text is reserved up front, and only the written part is committed.
    char* text = out.reserve(JsonNumberText::kMaxNumberText);
    if (auto* i = value.intIf())
        text = std::to_chars(text, text + JsonNumberText::kMaxNumberText, *i).ptr;
    else if (auto* u = value.uintIf())
        text = std::to_chars(text, text + JsonNumberText::kMaxNumberText, *u).ptr;
    else if (*value.realIf() == kReaderLargest || *value.realIf() == -kReaderLargest)
        text = writeReaderLargest(text, *value.realIf() < 0);
    else
        text = JsonNumberText::writeShortest(text, *value.realIf());
    out.commitTo(text);
    return true;
}

void AltJsonWriter::appendString(const std::string& text, JsonOutput& out)
{
    // copyShortString decides whether the quick path applies; when it does, the text goes between
    // two quotes in one committed block.
    char* quick = out.reserve(18);
    if (JsonScanning::copyShortString<false>(text, quick + 1)) {
        quick[0] = '"';
        quick[1 + text.size()] = '"';
        out.commit(text.size() + 2);
        return;
    }
    out += '"';
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::uint8_t* end = p + text.size();
    while (true) {
        // Runs that need no escape are copied as they are found.
        char* copy = out.reserve(std::size_t(end - p) + 16);
        // copyToStop copies up to the first byte that needs an escape and returns where it
        // stopped. The reserve covers the whole rest of the text plus slack.
        const std::uint8_t* stop = JsonScanning::copyToStop<false>(p, end, copy);
        out.commitTo(copy);
        if (stop == end)
            break;
        char c = char(*stop);
        char letter = 0;
        switch (c) {
        case '"':
        case '\\':
            letter = c;
            break;
        case '\b':
            letter = 'b';
            break;
        case '\t':
            letter = 't';
            break;
        case '\n':
            letter = 'n';
            break;
        case '\f':
            letter = 'f';
            break;
        case '\r':
            letter = 'r';
            break;
        default:
            out += plat::format("\\u%04x", unsigned(c));
            break;
        }
        if (letter) {
            char* escape = out.reserve(2);
            escape[0] = '\\';
            escape[1] = letter;
            out.commit(2);
        }
        p = stop + 1;
    }
    out += '"';
}

// A newline, then two spaces per open container.
void AltJsonWriter::appendIndent(JsonOutput& out)
{
    out += '\n';
    out.append(std::size_t(depth()) * 2, ' ');
}
