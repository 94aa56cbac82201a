#include "src/http/json/AltJsonWriter.hpp"

#include "platform/core/Log.hpp"
#include "src/http/json/JsonClassName.hpp"

#include <algorithm>
#include <cmath>

std::optional<std::string> AltJsonWriter::stringWithFragment(const plat::Value& value)
{
    clearErrorTrace();
    resetDepth();
    std::string out;
    out.reserve(128);
    if (!appendValue(value, out))
        return std::nullopt;
    return out;
}

std::optional<std::string> AltJsonWriter::stringWithObject(const plat::Value& value)
{
    if (value.isArray() || value.isDictionary())
        return stringWithFragment(value);
    clearErrorTrace();
    addError(ErrorFragment, "Not valid type for JSON");
    return std::nullopt;
}

bool AltJsonWriter::appendValue(const plat::Value& value, std::string& out)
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

bool AltJsonWriter::appendNumber(const plat::Value& value, std::string& out)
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
    out += *value.stringValue();
    return true;
}

bool AltJsonWriter::appendArray(const plat::Array& array, std::string& out)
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

bool AltJsonWriter::appendDictionary(const plat::Dictionary& dictionary, std::string& out)
{
    if (!enterLevel())
        return false;
    std::vector<const plat::Dictionary::Entry*> entries;
    entries.reserve(dictionary.size());
    for (const auto& entry : dictionary)
        entries.push_back(&entry);
    if (m_sortKeys)
        std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->first < b->first; });

    out += '{';
    bool first = true;
    for (const auto* entry : entries) {
        if (!first)
            out += ',';
        first = false;
        if (m_humanReadable)
            appendIndent(out);
        appendString(entry->first, out);
        out += m_humanReadable ? " : " : ":";
        if (!appendValue(entry->second, out)) {
            addError(ErrorUnsupported, plat::format("Unsupported value for key %s in object", entry->first.c_str()));
            return false;
        }
    }
    leaveLevel();
    if (m_humanReadable && !dictionary.empty())
        appendIndent(out);
    out += '}';
    return true;
}

void AltJsonWriter::appendString(const std::string& text, std::string& out)
{
    out += '"';
    auto needsEscape = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\'; };
    if (std::none_of(text.begin(), text.end(), needsEscape)) {
        out += text;
    } else {
        for (char c : text) {
            switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20)
                    out += plat::format("\\u%04x", unsigned(c));
                else
                    out += c;
            }
        }
    }
    out += '"';
}

void AltJsonWriter::appendIndent(std::string& out)
{
    out += '\n';
    out.append(std::size_t(depth()) * 2, ' ');
}
