#include "src/http/json/AltJsonWriter.hpp"

#include "platform/core/Log.hpp"
#include "src/http/json/JsonClassName.hpp"
#include "src/http/json/JsonNumberText.hpp"
#include "src/http/json/JsonScanning.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// The reader holds a number up to 38 digits times 10^127. Its largest, read
// as a double, is the double nearest 10^165, whose shortest text "1e+165" the
// reader would refuse: that one value is written as the largest number.
constexpr const char* kReaderLargestText = "99999999999999999999999999999999999999e127";
const double kReaderLargest = 1e165;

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
    if (!appendValue(value, out))
        return std::nullopt;
    return out.take();
}

std::optional<std::string> AltJsonWriter::stringWithObject(const plat::Value& value)
{
    if (value.isArray() || value.isDictionary())
        return stringWithFragment(value);
    clearErrorTrace();
    addError(ErrorFragment, "Not valid type for JSON");
    return std::nullopt;
}

bool AltJsonWriter::appendValue(const plat::Value& value, JsonOutput& out)
{
    switch (value.type()) {
    case plat::Value::Type::Dictionary:
        return appendDictionary(*value.dictionaryIf(), out);
    case plat::Value::Type::Array:
        return appendArray(*value.arrayIf(), out);
    case plat::Value::Type::String:
        appendString(*value.stringIf(), out);
        return true;
    case plat::Value::Type::Bool:
    case plat::Value::Type::Int:
    case plat::Value::Type::UInt:
    case plat::Value::Type::Real:
        return appendNumber(value, out);
    case plat::Value::Type::Null:
        out += "null";
        return true;
    default:
        addError(ErrorUnsupported, plat::format("JSON serialisation not supported for %s", jsonClassName(value)));
        return false;
    }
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

bool AltJsonWriter::appendArray(const plat::Array& array, JsonOutput& out)
{
    if (!enterLevel())
        return false;
    out += '[';
    bool first = true;
    for (const plat::Value& element : array) {
        if (!first)
            out += ',';
        first = false;
        if (m_humanReadable)
            appendIndent(out);
        if (!appendValue(element, out))
            return false;
    }
    leaveLevel();
    if (m_humanReadable && !array.empty())
        appendIndent(out);
    out += ']';
    return true;
}

bool AltJsonWriter::appendDictionary(const plat::Dictionary& dictionary, JsonOutput& out)
{
    if (!enterLevel())
        return false;
    out += '{';
    bool first = true;
    auto appendEntry = [&](const plat::Dictionary::Entry& entry) {
        if (!first)
            out += ',';
        first = false;
        if (m_humanReadable)
            appendIndent(out);
        appendString(entry.first, out);
        out += m_humanReadable ? " : " : ":";
        if (appendValue(entry.second, out))
            return true;
        addError(ErrorUnsupported, plat::format("Unsupported value for key %s in object", entry.first.c_str()));
        return false;
    };
    if (m_sortKeys) {
        std::vector<const plat::Dictionary::Entry*> sorted;
        sorted.reserve(dictionary.size());
        for (const auto& entry : dictionary)
            sorted.push_back(&entry);
        std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first < b->first; });
        for (const auto* entry : sorted) {
            if (!appendEntry(*entry))
                return false;
        }
    } else {
        for (const auto& entry : dictionary) {
            if (!appendEntry(entry))
                return false;
        }
    }
    leaveLevel();
    if (m_humanReadable && !dictionary.empty())
        appendIndent(out);
    out += '}';
    return true;
}

void AltJsonWriter::appendString(const std::string& text, JsonOutput& out)
{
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

void AltJsonWriter::appendIndent(JsonOutput& out)
{
    out += '\n';
    out.append(std::size_t(depth()) * 2, ' ');
}
