/*
 * Turns the XML bytes of one reply into a TVReplyDictionary by acting as the parser's delegate:
 * parse() runs the parser, and its start, text and end callbacks fill m_response as they arrive.
 * Leaf elements gather text in m_currentString. Record elements ("video", "results", "categories",
 * "user_info") gather their leaves in m_currentDictionary until they close.
 */
#include "src/social/twitvid/TVResponse.hpp"

#include "platform/core/XMLParser.hpp"

std::shared_ptr<TVResponse> TVResponse::create(plat::Data responseData)
{
    return std::make_shared<TVResponse>(std::move(responseData));
}

TVResponse::TVResponse(plat::Data responseData)
    : m_responseData(std::move(responseData))
{
}

bool TVResponse::parse()
{
    plat::XMLParser parser(m_responseData);
    // The reference is weak, so the object must be owned by a shared_ptr, as create() makes it.
    parser.setDelegate(weak_from_this());
    if (parser.parse())
        return true;
    // When the parser gives no error of its own, an error of its domain with code 0 is kept.
    m_parsingError = parser.parserError().value_or(plat::Error(plat::XMLParser::kErrorDomain, 0));
    return false;
}

void TVResponse::parserDidStartElement(plat::XMLParser&, const std::string& elementName,
    const std::optional<std::string>&, const std::optional<std::string>&, const plat::Dictionary& attributes)
{
    if (elementName == "rsp") {
        const plat::Value* stat = attributes.find("stat");
        // "stat" wins over "status"; when neither is present, the reply has no "stat" key.
        if (!stat)
            stat = attributes.find("status");
        if (stat)
            m_response.set("stat", stat->stringValue().value_or(""));
    } else if (elementName == "err") {
        plat::Error error = plat::Error::withDescription(TVErrorBackendDomain, attributes.get("code").integerValue(),
            attributes.get("msg").stringValue().value_or(""));
        m_response.set("error", TVReplyErrorValue(error));
    } else if (elementName == "video" || elementName == "results" || elementName == "user_info"
        || elementName == "categories") {
        // Emplacing replaces any record still open, so only the newest one is filled.
        m_currentDictionary.emplace();
    } else {
        // Any other element starts fresh text; <media_id>abc</media_id> ends as "media_id" =
        // "abc". A leaf opened inside another leaf restarts the text.
        m_currentString.emplace();
    }
}

void TVResponse::appendRecord(const std::string& listName)
{
    // A record closed twice (records nested in records) has nothing left to add.
    if (!m_currentDictionary)
        return;
    plat::Value& list = m_response[listName];
    // The first record finds no array there yet; two <video> records give "media" two entries.
    if (!list.isArray())
        list = plat::Array();
    list.arrayIf()->push_back(std::move(*m_currentDictionary));
    m_currentDictionary.reset();
}

void TVResponse::parserDidEndElement(plat::XMLParser&, const std::string& elementName,
    const std::optional<std::string>&, const std::optional<std::string>&)
{
    if (elementName == "video" || elementName == "results") {
        appendRecord("media");
    } else if (elementName == "categories") {
        appendRecord("categories");
    } else if (elementName == "user_info") {
        if (m_currentDictionary) {
            m_response.set("user_info", std::move(*m_currentDictionary));
            m_currentDictionary.reset();
        }
    }
    // This runs after the record check, so a leaf's text goes into the open record, or to the top
    // level when no record is open.
    if (m_currentString) {
        if (m_currentDictionary)
            m_currentDictionary->set(elementName, std::move(*m_currentString));
        else
            m_response.set(elementName, std::move(*m_currentString));
        m_currentString.reset();
    }
}

void TVResponse::parserFoundCharacters(plat::XMLParser&, const std::string& characters)
{
    if (m_currentString)
        m_currentString->append(characters);
}

bool TVResponse::parserFoundCDATA(plat::XMLParser&, const plat::Data& block)
{
    if (m_currentString)
        m_currentString->append(block.begin(), block.end());
    return true;
}
