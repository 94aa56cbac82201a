/*
 * Turns XML reply bytes into an array of dictionaries using the libxml2 streaming reader. open
 * copies the bytes and makes the reader over that copy. run then calls the subclass's parse, frees
 * the reader and passes the gathered objects to the delegate as a success. The statuses, users and
 * messages parsers find their record elements and read each one with readRecord, which gives
 * fields types per record kind through typedValue and recurses into embedded user records. The
 * misc parser collects hash elements and single text elements. open must return true before run is
 * called.
 */
#include "src/social/twitter/TandleTwitterLibXMLParser.hpp"

#include "platform/core/DateFormatter.hpp"
#include "platform/core/NumberText.hpp"
#include "platform/core/TimeZone.hpp"
#include "platform/core/Xml.hpp"

#include <libxml/xmlreader.h>

#include <algorithm>
#include <cctype>

namespace {

// Exact, case-sensitive comparison against each listed name.
bool isOneOf(const std::string& name, std::initializer_list<const char*> names)
{
    return std::any_of(names.begin(), names.end(), [&](const char* candidate) { return name == candidate; });
}

// Replies carried "<" and ">" escaped twice; one level is undone here.
std::string unescapeAngleBrackets(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // Matches "&gt;" and "&lt;" with either letter case. For example, in "x&gt;" at i=1,
        // text[4] is ';' and text[3] is 't', so "&gt;" becomes '>' and i jumps by 4. The bound
        // check keeps i+3 inside the text.
        if (text[i] == '&' && i + 3 < text.size() && text[i + 3] == ';'
            && std::tolower(static_cast<unsigned char>(text[i + 2])) == 't') {
            char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
            if (letter == 'g' || letter == 'l') {
                out += letter == 'g' ? '>' : '<';
                i += 4;
                continue;
            }
        }
        // Anything else, such as "&amp;" or an entity with no semicolon, is copied unchanged.
        out += text[i++];
    }
    return out;
}

const plat::DateFormatter& createdAtFormatter()
{
    // Built once on first use and kept for the life of the process.
    static const auto* formatter = [] {
        // Reads the weekday and month names, day, time, the literal "+0000" and the year. Because
        // the offset is literal text and not parsed, the time zone is fixed to GMT. en_US_POSIX
        // keeps English names readable under any user locale.
        auto* made = new plat::DateFormatter("EEE MMM dd HH:mm:ss '+0000' yyyy");
        made->setLocale("en_US_POSIX");
        made->setTimeZone(plat::TimeZone::gmt());
        return made;
    }();
    return *formatter;
}

}

TandleTwitterLibXMLParser::TandleTwitterLibXMLParser(std::weak_ptr<TandleTwitterParserDelegate> delegate,
    std::string identifier, TandleTwitterRequestType requestType, TandleTwitterResponseType responseType)
    : m_requestType(requestType)
    , m_delegate(std::move(delegate))
    , m_identifier(std::move(identifier))
    , m_responseType(responseType)
{
}

TandleTwitterLibXMLParser::~TandleTwitterLibXMLParser()
{
    // run frees the reader and nulls it, so this only frees a reader that was opened but never
    // run.
    if (m_reader)
        xmlFreeTextReader(m_reader);
}

bool TandleTwitterLibXMLParser::open(const plat::Data& xml, const std::optional<plat::URL>& url)
{
    plat::ensureXmlInitialized();
    // The libxml2 memory reader reads straight from the buffer it is given, so it is pointed at
    // this copy and not the caller's bytes. m_xml must stay unchanged while the reader exists.
    m_xml = xml;
    std::string base = url ? url->absoluteString() : std::string();
    // Text in one node, no blank nodes, no chatter on stderr; never the network.
    int options = XML_PARSE_NOCDATA | XML_PARSE_NOBLANKS | XML_PARSE_NOWARNING | XML_PARSE_NOERROR | XML_PARSE_NONET;
    m_reader = xmlReaderForMemory(reinterpret_cast<const char*>(m_xml.data()), static_cast<int>(m_xml.size()),
        url ? base.c_str() : nullptr, nullptr, options);
    // False when libxml2 could not make a reader. run must not be called then, because every read
    // goes through m_reader.
    return m_reader != nullptr;
}

void TandleTwitterLibXMLParser::run()
{
    // A read error ends parse the same way as the end of the document, and whatever was gathered
    // before it is still reported as a success.
    parse();
    // The reader is freed and nulled before the delegate call, so the destructor will not free it
    // a second time.
    xmlFreeTextReader(m_reader);
    m_reader = nullptr;
    if (auto delegate = m_delegate.lock())
        delegate->parsingSucceededForRequest(m_identifier, m_responseType, m_parsedObjects);
}

bool TandleTwitterLibXMLParser::read()
{
    // xmlTextReaderRead returns 1 for a node, 0 at the end and -1 on error, so the last two both
    // end every loop here.
    return xmlTextReaderRead(m_reader) == 1;
}

int TandleTwitterLibXMLParser::nodeType() const
{
    return xmlTextReaderNodeType(m_reader);
}

std::string TandleTwitterLibXMLParser::nodeName() const
{
    const xmlChar* name = xmlTextReaderConstName(m_reader);
    // A null name from libxml2 becomes the empty string, and nodeValue below does the same.
    return name ? reinterpret_cast<const char*>(name) : std::string();
}

std::string TandleTwitterLibXMLParser::nodeValue() const
{
    const xmlChar* value = xmlTextReaderConstValue(m_reader);
    return value ? reinterpret_cast<const char*>(value) : std::string();
}

bool TandleTwitterLibXMLParser::isEmptyElement() const
{
    return xmlTextReaderIsEmptyElement(m_reader) == 1;
}

std::optional<std::string> TandleTwitterLibXMLParser::elementText()
{
    // The reader gives no end tag for <x/>. Without this return, the loop would run on into the
    // siblings.
    if (isEmptyElement())
        return std::nullopt;
    // Reads up to the end tag at this element's own depth and leaves the reader there. For
    // <text>hi</text> at depth d, the text node "hi" is at d+1, then </text> at d ends the loop,
    // giving "hi". When there are several text nodes, the last one wins. When there is no text
    // node, the result is nullopt.
    int depth = xmlTextReaderDepth(m_reader);
    std::optional<std::string> text;
    while (read()) {
        int type = nodeType();
        if (type == XML_READER_TYPE_END_ELEMENT && xmlTextReaderDepth(m_reader) == depth)
            break;
        if (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA) {
            text = nodeValue();
        }
    }
    return text;
}

// Each record kind has its own list of integer, boolean and date fields; any other field stays
// text with one level of angle escapes undone. For example, a status "id" of "123" becomes the
// integer 123, a user "protected" of "false" becomes false, and "text" stays a string.
plat::Value TandleTwitterLibXMLParser::typedValue(const std::string& field, const std::string& text, Record kind) const
{
    bool integer = false;
    bool boolean = false;
    bool date = false;
    switch (kind) {
    case Record::Status:
        integer = isOneOf(field, { "id", "in_reply_to_user_id", "in_reply_to_status_id" });
        boolean = isOneOf(field, { "truncated", "favorited" });
        date = field == "created_at";
        break;
    case Record::User:
        integer = isOneOf(field, { "id", "followers_count", "friends_count", "favourites_count", "statuses_count" });
        boolean = field == "protected";
        break;
    case Record::DirectMessage:
        integer = isOneOf(field, { "id", "sender_id", "recipient_id" });
        boolean = field == "protected";
        date = field == "created_at";
        break;
    }
    if (integer)
        return plat::scanInteger(text).value_or(0);
    if (boolean)
        return text == "true";
    if (date) {
        // A date that does not read stays as its text rather than a made-up time.
        if (auto parsed = createdAtFormatter().dateFromString(text))
            return *parsed;
        return text;
    }
    return unescapeAngleBrackets(text);
}

plat::Dictionary TandleTwitterLibXMLParser::readRecord(const std::string&, Record kind)
{
    plat::Dictionary record;
    // <status/> gives an empty dictionary, because there is no end tag to read up to.
    if (isEmptyElement())
        return record;
    int depth = xmlTextReaderDepth(m_reader);
    while (read()) {
        int type = nodeType();
        if (type == XML_READER_TYPE_END_ELEMENT && xmlTextReaderDepth(m_reader) == depth)
            break;
        if (type != XML_READER_TYPE_ELEMENT)
            continue;
        // Each child element is consumed through its own end tag, either by the recursive call or
        // by elementText, so only direct children become fields.
        std::string field = nodeName();
        bool nested = (kind == Record::Status && field == "user")
            || (kind == Record::DirectMessage && (field == "sender" || field == "recipient"));
        // A status's "user" and a message's "sender" and "recipient" become nested user
        // dictionaries, even when they are empty.
        if (nested) {
            record.set(field, readRecord(field, Record::User));
        } else if (auto text = elementText()) {
            record.set(field, typedValue(field, *text, kind));
        }
    }
    return record;
}

// Reads a rate-limit style hash the same way as readRecord, with no nesting. The three listed
// fields become integers (0 when they do not scan), and every other field stays text.
plat::Dictionary TandleTwitterLibXMLParser::readHash()
{
    plat::Dictionary hash;
    if (isEmptyElement())
        return hash;
    int depth = xmlTextReaderDepth(m_reader);
    while (read()) {
        int type = nodeType();
        if (type == XML_READER_TYPE_END_ELEMENT && xmlTextReaderDepth(m_reader) == depth)
            break;
        if (type != XML_READER_TYPE_ELEMENT)
            continue;
        std::string field = nodeName();
        if (auto text = elementText()) {
            if (isOneOf(field, { "hourly-limit", "remaining-hits", "reset-time-in-seconds" }))
                hash.set(field, plat::scanInteger(*text).value_or(0));
            else
                hash.set(field, unescapeAngleBrackets(*text));
        }
    }
    return hash;
}

namespace {

// Status and message records carry the call that asked for them.
void appendWithSource(plat::Array& objects, plat::Dictionary record, TandleTwitterRequestType requestType)
{
    // Stored as an integer so the delegate can tell which call produced each record.
    record.set("source_api_request_type", static_cast<int>(requestType));
    objects.push_back(std::move(record));
}

}

// A <status> found anywhere is read, so a reply whose root is a single status gives one record.
// Parsing stops at </statuses> or at the end of the data.
void TandleTwitterStatusesLibXMLParser::parse()
{
    while (read()) {
        if (nodeType() == XML_READER_TYPE_ELEMENT && nodeName() == "status")
            appendWithSource(m_parsedObjects, readRecord("status", Record::Status), m_requestType);
        else if (nodeType() == XML_READER_TYPE_END_ELEMENT && nodeName() == "statuses")
            break;
    }
}

void TandleTwitterUsersLibXMLParser::parse()
{
    // Unlike statuses and messages, user records get no source request type.
    while (read()) {
        if (nodeType() == XML_READER_TYPE_ELEMENT && nodeName() == "user")
            m_parsedObjects.push_back(readRecord("user", Record::User));
        else if (nodeType() == XML_READER_TYPE_END_ELEMENT && nodeName() == "users")
            break;
    }
}

void TandleTwitterMessagesLibXMLParser::parse()
{
    while (read()) {
        if (nodeType() == XML_READER_TYPE_ELEMENT && nodeName() == "direct_message")
            appendWithSource(m_parsedObjects, readRecord("direct_message", Record::DirectMessage), m_requestType);
        else if (nodeType() == XML_READER_TYPE_END_ELEMENT && nodeName() == "direct-messages")
            break;
    }
}

void TandleTwitterMiscLibXMLParser::parse()
{
    // A plain element's own text follows it at once; whatever else follows
    // is looked at in the next round without reading further.
    bool advance = true;
    while (!advance || read()) {
        advance = true;
        int type = nodeType();
        // Parsing stops at the first end tag of any kind. After a plain element's text, the next
        // node is that element's own end tag, so at most one plain entry is collected, and it ends
        // the parse. Any hashes before it are all kept.
        if (type == XML_READER_TYPE_END_ELEMENT)
            break;
        if (type != XML_READER_TYPE_ELEMENT)
            continue;
        std::string name = nodeName();
        if (name == "hash") {
            // readHash consumes everything through </hash>, so the next read moves past it.
            m_parsedObjects.push_back(readHash());
            continue;
        }
        // An empty element adds no entry. When nothing follows, the next read also fails and the
        // loop ends.
        if (isEmptyElement() || !read())
            continue;
        if (nodeType() == XML_READER_TYPE_TEXT || nodeType() == XML_READER_TYPE_CDATA) {
            plat::Dictionary entry;
            // For example, <ok>true</ok> gives one dictionary, {"ok": "true"}.
            entry.set(name, unescapeAngleBrackets(nodeValue()));
            m_parsedObjects.push_back(std::move(entry));
        } else {
            // The node just read is not text. Leaving advance false makes the next round examine
            // it without reading past it, so for <root><a>1</a></root> the entry comes from "a".
            advance = false;
        }
    }
}
