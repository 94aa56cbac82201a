/*
 * Reads and writes XML property lists through libxml2. Reading parses the text into a document and
 * picks the top value: the single element inside a plist root, or else the root itself. parseNode
 * then walks it recursively, turning each element into a Value and reporting the first problem as
 * a read-corrupt Error that names the element and its line. Writing builds a plist document with
 * addNode, refusing values the format cannot carry with a write-invalid Error, then dumps it
 * behind a fixed declaration and doctype. Dates use a GMT calendar in a fixed twenty-character
 * form for the years 1 to 9999.
 */
#include "platform/core/PropertyList.hpp"

#include "platform/core/Calendar.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/NumberText.hpp"
#include "platform/core/TextEscaping.hpp"
#include "platform/core/Xml.hpp"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <strings.h>

namespace plat {

namespace {

// serialize writes this ahead of the dumped plist element, because dumping a single node emits no
// declaration or doctype of its own.
constexpr const char* kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";

// The calendar fields formatDate reads back to write a date.
constexpr unsigned kDateUnits = Calendar::Year | Calendar::Month | Calendar::Day | Calendar::Hour | Calendar::Minute
    | Calendar::Second;

// Deleters that let unique_ptr free libxml2 documents and parser contexts on every return path.
struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct ContextFree {
    void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};

// A read error carries the fixed user-facing text, with the specific reason under the
// debug-description key.
Error corrupt(const std::string& reason)
{
    return Error(PropertyList::kErrorDomain, PropertyList::kReadCorruptError,
        Dictionary {
            { Error::kLocalizedDescriptionKey, Value("The data couldn\u2019t be read because it isn\u2019t in the correct format.") },
            { "NSDebugDescription", Value(reason) },
        });
}

// The write-side counterpart of corrupt, with the write-invalid code.
Error invalid(const std::string& reason)
{
    return Error(PropertyList::kErrorDomain, PropertyList::kWriteInvalidError,
        Dictionary {
            { Error::kLocalizedDescriptionKey, Value("The data couldn\u2019t be written because it isn\u2019t in the correct format.") },
            { "NSDebugDescription", Value(reason) },
        });
}

// Tag names compare exactly, so case matters: <Dict> is an unknown element.
bool is(const xmlNode* node, const char* name)
{
    return std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// Copies the node's text content as libxml2 gathers it and frees the libxml2 copy; a null result
// becomes an empty string.
std::string textOf(const xmlNode* node)
{
    std::unique_ptr<xmlChar, decltype(xmlFree)> content(xmlNodeGetContent(node), xmlFree);
    return content ? std::string(reinterpret_cast<const char*>(content.get())) : std::string();
}

// Strips spaces, tabs, CR and LF from both ends; empty or all-whitespace input gives an empty
// view. For "  12\n", first is 2 and the last non-space is 3, so the view is "12". The view points
// into the caller's text.
std::string_view trimmed(std::string_view text)
{
    const char* spaces = " \t\r\n";
    auto first = text.find_first_not_of(spaces);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(spaces) - first + 1);
}

// The element children, or an error when stray text stands between them.
std::optional<std::vector<const xmlNode*>> elementChildren(const xmlNode* parent, Error& error)
{
    std::vector<const xmlNode*> children;
    // Comments and other node kinds are passed over, and whitespace-only text such as indentation
    // is allowed between elements.
    for (const xmlNode* child = parent->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            children.push_back(child);
        } else if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE)
            && !trimmed(textOf(child)).empty()) {
            error = corrupt(plat::format("unexpected text inside <%s> at line %d", parent->name, child->line));
            return std::nullopt;
        }
    }
    return children;
}

std::optional<Value> parseInteger(std::string_view text)
{
    // from_chars takes no leading plus, so one is removed unless a minus follows it, which leaves
    // "+-5" to fail.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix(1);
    const char* end = text.data() + text.size();
    std::int64_t signedValue = 0;
    // Both parses must consume the whole text. A value beyond the signed range, such as
    // 18446744073709551615, fails here and is read as unsigned below; anything else, empty text
    // included, gives nullopt.
    if (auto result = std::from_chars(text.data(), end, signedValue); result.ec == std::errc() && result.ptr == end)
        return Value(signedValue);
    std::uint64_t unsignedValue = 0;
    if (auto result = std::from_chars(text.data(), end, unsignedValue); result.ec == std::errc() && result.ptr == end)
        return Value(unsignedValue);
    return std::nullopt;
}

std::optional<double> parseReal(std::string_view text)
{
    struct Special {
        const char* text;
        double value;
    };
    constexpr double infinity = std::numeric_limits<double>::infinity();
    // The special names match case-insensitively and only as the whole text, so "Infinity" and
    // "NAN" count but "infinityx" does not.
    for (auto [name, value] : { Special { "nan", std::numeric_limits<double>::quiet_NaN() }, Special { "+infinity", infinity },
             Special { "infinity", infinity }, Special { "inf", infinity }, Special { "+inf", infinity },
             Special { "-infinity", -infinity }, Special { "-inf", -infinity } }) {
        if (text.size() == std::strlen(name) && strncasecmp(text.data(), name, text.size()) == 0)
            return value;
    }
    // Ordinary numbers go to scanDouble and count only when it consumed every character.
    std::size_t consumed = 0;
    auto value = scanDouble(text, &consumed);
    if (!value || consumed != text.size())
        return std::nullopt;
    return value;
}

// "2012-03-04T05:06:07Z"
std::optional<Date> dateFromFields(std::string_view text)
{
    // The layout is fixed: any other length, or a separator out of place, fails before any digit
    // is read.
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':'
        || text[19] != 'Z')
        return std::nullopt;
    // Digits only: a sign would name a year before 1, which the four-digit form cannot write back.
    auto number = [&](std::size_t at, std::size_t length) -> std::optional<std::int64_t> {
        // Reads a run of digits at an offset; for the example above, number(5, 2) reads "03" as 3.
        std::int64_t value = 0;
        for (std::size_t i = at; i < at + length; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return std::nullopt;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    auto year = number(0, 4), month = number(5, 2), day = number(8, 2);
    auto hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    // Each field is range-checked on its own, with no month-length check, so 2012-02-31 passes
    // here.
    if (!year || !month || !day || !hour || !minute || !second || *year < 1 || *month < 1 || *month > 12 || *day < 1
        || *day > 31 || *hour > 23 || *minute > 59 || *second > 60)
        return std::nullopt;
    DateComponents components;
    components.year = *year;
    components.month = *month;
    components.day = *day;
    components.hour = *hour;
    components.minute = *minute;
    components.second = *second;
    // The fields are taken as GMT.
    return Calendar(TimeZone::gmt()).dateFromComponents(components);
}

// The instants the four-digit form can name, 0001-01-01T00:00:00Z to 9999-12-31T23:59:59Z,
// as whole seconds since the reference date.
bool isWritableDate(double seconds)
{
    // Computed once, on first use, from the two extreme strings; the last is 23:59:59, so second
    // 60 on the final day falls outside.
    static const double first = dateFromFields("0001-01-01T00:00:00Z")->timeIntervalSinceReferenceDate();
    static const double last = dateFromFields("9999-12-31T23:59:59Z")->timeIntervalSinceReferenceDate();
    return seconds >= first && seconds <= last;
}

std::optional<Date> parseDate(std::string_view text)
{
    // Day 31 of a short month or second 60 roll over; "9999-12-31T23:59:60Z" would roll past what can be written.
    auto date = dateFromFields(text);
    if (!date || !isWritableDate(date->timeIntervalSinceReferenceDate()))
        return std::nullopt;
    return date;
}

std::optional<std::string> formatDate(Date date)
{
    // Flooring moves toward earlier time: 12.7 s writes as second 12, and -0.5 s as the second
    // before the reference date. The range check uses the floored value.
    double seconds = std::floor(date.timeIntervalSinceReferenceDate());
    if (!isWritableDate(seconds))
        return std::nullopt;
    auto c = Calendar(TimeZone::gmt()).components(kDateUnits, Date(seconds));
    // Zero-padded to fixed widths, so the text matches the twenty-character layout dateFromFields
    // reads.
    return plat::format("%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ", (long long)c.year, (long long)c.month,
        (long long)c.day, (long long)c.hour, (long long)c.minute, (long long)c.second);
}

// Turns one element into a Value, recursing into dict and array. On the first failure it sets
// error and returns nullopt, which the container branches pass straight up.
std::optional<Value> parseNode(const xmlNode* node, Error& error)
{
    auto fail = [&](const char* what) -> std::optional<Value> {
        error = corrupt(plat::format("%s <%s> at line %d", what, node->name, node->line));
        return std::nullopt;
    };
    if (is(node, "dict")) {
        auto children = elementChildren(node, error);
        if (!children)
            return std::nullopt;
        Dictionary dictionary;
        // Children are taken in pairs: an even position must be a key and the next element is its
        // value, so <dict><key>a</key></dict> fails as a key without a value. An empty dict gives
        // an empty Dictionary.
        for (std::size_t i = 0; i < children->size(); i += 2) {
            const xmlNode* key = (*children)[i];
            if (!is(key, "key"))
                return fail("expected a key in");
            if (i + 1 == children->size())
                return fail("a key without a value in");
            auto value = parseNode((*children)[i + 1], error);
            if (!value)
                return std::nullopt;
            // The key's full text is used as is, without trimming.
            dictionary.set(textOf(key), std::move(*value));
        }
        return Value(std::move(dictionary));
    }
    if (is(node, "array")) {
        auto children = elementChildren(node, error);
        if (!children)
            return std::nullopt;
        Array array;
        array.reserve(children->size());
        for (const xmlNode* child : *children) {
            auto value = parseNode(child, error);
            if (!value)
                return std::nullopt;
            array.push_back(std::move(*value));
        }
        return Value(std::move(array));
    }
    // Only whitespace text is allowed inside, so <true> </true> reads as true.
    if (is(node, "true") || is(node, "false")) {
        auto children = elementChildren(node, error);
        if (!children)
            return std::nullopt;
        if (!children->empty())
            return fail("elements inside");
        return Value(is(node, "true"));
    }
    if (is(node, "string")) {
        // Text is kept exactly, whitespace included, and only nested elements are refused; an
        // empty element gives an empty string.
        for (const xmlNode* child = node->children; child; child = child->next) {
            if (child->type == XML_ELEMENT_NODE)
                return fail("elements inside");
        }
        return Value(textOf(node));
    }
    if (is(node, "integer")) {
        // Whitespace around the number is trimmed before parsing.
        auto value = parseInteger(trimmed(textOf(node)));
        return value ? value : fail("not a whole number in");
    }
    if (is(node, "real")) {
        auto value = parseReal(trimmed(textOf(node)));
        return value ? std::optional(Value(*value)) : fail("not a number in");
    }
    if (is(node, "date")) {
        auto value = parseDate(trimmed(textOf(node)));
        return value ? std::optional(Value(*value)) : fail("not an ISO 8601 date in");
    }
    if (is(node, "data")) {
        // Only the Base64 alphabet, padding and whitespace are accepted here; where they stand is
        // left to base64DecodeLenient.
        std::string text = textOf(node);
        for (char c : text) {
            bool base64 = std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=' || std::isspace(static_cast<unsigned char>(c));
            if (!base64)
                return fail("not Base64 in");
        }
        return Value(base64DecodeLenient(text));
    }
    return fail("unknown element");
}

// Text XML can carry: valid UTF-8 with no byte below 0x20 other than tab, LF and CR. Bytes at 0x20
// and above pass, multibyte sequences included.
bool isXmlText(const std::string& text)
{
    if (!isValidUtf8(text))
        return false;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r')
            return false;
    }
    return true;
}

// Casts C text to libxml2's unsigned character type.
const xmlChar* xml(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

// Appends value as a child element of parent, recursing into arrays and dictionaries, and returns
// false with error set at the first value that cannot be written. Nodes already added stay in the
// tree and are freed with serialize's document.
bool addNode(xmlNode* parent, const Value& value, Error& error)
{
    // Content goes in through xmlNodeAddContentLen rather than xmlNewChild's content argument, so
    // it stays literal text. It is then escaped on output instead of being read for entity
    // references.
    auto addText = [](xmlNode* into, const char* name, const std::string& text) {
        xmlNode* node = xmlNewChild(into, nullptr, xml(name), nullptr);
        xmlNodeAddContentLen(node, xml(text.c_str()), int(text.size()));
    };
    switch (value.type()) {
    case Value::Type::Null:
        error = invalid("a property list cannot hold null");
        return false;
    case Value::Type::Bool:
        xmlNewChild(parent, nullptr, xml(*value.boolIf() ? "true" : "false"), nullptr);
        return true;
    case Value::Type::Int:
    case Value::Type::UInt:
        // Signed and unsigned integers are both written from the value's stringValue text.
        addText(parent, "integer", *value.stringValue());
        return true;
    case Value::Type::Real: {
        double real = *value.realIf();
        // Infinities are written under names parseReal accepts; other reals go through
        // formatDouble.
        addText(parent, "real", std::isinf(real) ? (real > 0 ? "+infinity" : "-infinity") : formatDouble(real));
        return true;
    }
    case Value::Type::String:
        if (!isXmlText(*value.stringIf())) {
            error = invalid("text that XML cannot carry");
            return false;
        }
        addText(parent, "string", *value.stringIf());
        return true;
    case Value::Type::Data:
        addText(parent, "data", base64Encode(*value.dataIf()));
        return true;
    // Dates outside the range are refused rather than written in a form dateFromFields could not
    // read back.
    case Value::Type::Date: {
        auto text = formatDate(*value.dateIf());
        if (!text) {
            error = invalid("a date outside the years 1 to 9999");
            return false;
        }
        addText(parent, "date", *text);
        return true;
    }
    case Value::Type::Array: {
        xmlNode* node = xmlNewChild(parent, nullptr, xml("array"), nullptr);
        for (auto& element : *value.arrayIf()) {
            if (!addNode(node, element, error))
                return false;
        }
        return true;
    }
    case Value::Type::Dictionary: {
        xmlNode* node = xmlNewChild(parent, nullptr, xml("dict"), nullptr);
        // Each key is checked before its key element is added, and it is written ahead of its
        // value.
        for (auto& [key, element] : *value.dictionaryIf()) {
            if (!isXmlText(key)) {
                error = invalid("a key that XML cannot carry");
                return false;
            }
            addText(node, "key", key);
            if (!addNode(node, element, error))
                return false;
        }
        return true;
    }
    }
    // Reached only for a type the switch does not list.
    return false;
}

}

namespace {

// Reads the document and hands its one top-level element to `use`.
template<typename Result, typename Use>
std::optional<Result> withTopElement(std::string_view text, Error* error, Use use)
{
    ensureXmlInitialized();
    // Errors from the steps below land in failure and reach the caller only through report, which
    // writes them only when error is non-null.
    Error failure;
    auto report = [&](Error e) -> std::optional<Result> {
        if (error)
            *error = std::move(e);
        return std::nullopt;
    };
    std::unique_ptr<xmlParserCtxt, ContextFree> context(xmlNewParserCtxt());
    if (!context)
        return report(corrupt("out of memory"));
    // No network, no external entities: a property list is self-contained.
    std::unique_ptr<xmlDoc, DocFree> doc(xmlCtxtReadMemory(context.get(), text.data(), int(text.size()), nullptr, nullptr,
        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc) {
        const xmlError* last = xmlCtxtGetLastError(context.get());
        std::string reason = last && last->message ? std::string(trimmed(last->message)) : "not XML";
        return report(corrupt(plat::format("%s at line %d", reason.c_str(), last ? last->line : 0)));
    }
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root)
        return report(corrupt("no root element"));
    const xmlNode* top = root;
    // A plist root must hold exactly one value element, with whitespace allowed around it. Any
    // other root element is taken as the value itself, so a bare <string>a</string> also reads.
    if (is(root, "plist")) {
        auto children = elementChildren(root, failure);
        if (!children)
            return report(failure);
        if (children->size() != 1)
            return report(corrupt("a plist holds exactly one value"));
        top = children->front();
    }
    // The caller's reader gets the top element; when it returns nullopt, its failure is reported.
    auto result = use(top, failure);
    if (!result)
        return report(failure);
    return result;
}

}

std::optional<Value> PropertyList::parse(std::string_view text, Error* error)
{
    // Strict reading: a bad value anywhere fails the whole parse.
    return withTopElement<Value>(text, error, [](const xmlNode* top, Error& failure) { return parseNode(top, failure); });
}

std::optional<Dictionary> PropertyList::parseDictionarySkippingBadValues(std::string_view text,
    std::vector<SkippedEntry>* skipped, Error* error)
{
    // Only the top dictionary's own entries are treated leniently. A bad value nested in an
    // entry's array or dict skips that whole entry, while a structural fault in the top dict fails
    // everything.
    return withTopElement<Dictionary>(text, error, [&](const xmlNode* top, Error& failure) -> std::optional<Dictionary> {
        if (!is(top, "dict")) {
            failure = corrupt("the top value is not a dictionary");
            return std::nullopt;
        }
        auto children = elementChildren(top, failure);
        if (!children)
            return std::nullopt;
        Dictionary dictionary;
        for (std::size_t i = 0; i < children->size(); i += 2) {
            const xmlNode* key = (*children)[i];
            if (!is(key, "key") || i + 1 == children->size()) {
                // This message names the dict's own line, not the key's.
                failure = corrupt(plat::format("%s <dict> at line %d",
                    is(key, "key") ? "a key without a value in" : "expected a key in", top->line));
                return std::nullopt;
            }
            // When skipped is null, unreadable entries are simply left out.
            Error why;
            if (auto value = parseNode((*children)[i + 1], why))
                dictionary.set(textOf(key), std::move(*value));
            else if (skipped)
                skipped->push_back({ textOf(key), why });
        }
        return dictionary;
    });
}

std::optional<std::string> PropertyList::serialize(const Value& value, Error* error)
{
    ensureXmlInitialized();
    // The document owns every node added below, so an early return frees the partial tree too.
    std::unique_ptr<xmlDoc, DocFree> doc(xmlNewDoc(xml("1.0")));
    xmlNode* plist = xmlNewNode(nullptr, xml("plist"));
    xmlNewProp(plist, xml("version"), xml("1.0"));
    xmlDocSetRootElement(doc.get(), plist);
    Error failure;
    if (!addNode(plist, value, failure)) {
        if (error)
            *error = failure;
        return std::nullopt;
    }
    std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> buffer(xmlBufferCreate(), xmlBufferFree);
    // Dumps only the plist element, indented (format 1) from level 0; kHeader and a final newline
    // are added around it.
    xmlNodeDump(buffer.get(), doc.get(), plist, 0, 1);
    return std::string(kHeader) + reinterpret_cast<const char*>(xmlBufferContent(buffer.get())) + "\n";
}

std::optional<Value> PropertyList::readFile(const std::filesystem::path& path, Error* error)
{
    // A read failure keeps the file reader's error; otherwise the bytes are parsed as text.
    auto bytes = plat::readFile(path, error);
    if (!bytes)
        return std::nullopt;
    return parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), error);
}

bool PropertyList::writeFile(const Value& value, const std::filesystem::path& path, Error* error)
{
    // Serializing first means a value that cannot be written leaves the file at path untouched.
    auto text = serialize(value, error);
    if (!text)
        return false;
    return writeFileAtomically(path, *text, error);
}

}
