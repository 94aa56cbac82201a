/*
 * Builds the record array from the platform XML parser's events. parse() runs that parser
 * synchronously with this object as its delegate. The start, character and end callbacks fill
 * dictionaries reached through m_currentPath, and the end of the document hands m_parsedObjects to
 * the delegate unless an error came first. The statuses-style parsers open a record for each top
 * element and a nested dictionary for each nested element, and stamp each finished record with the
 * request type. The misc parser gathers every element of the reply into one record.
 */
#include "src/social/twitter/TandleTwitterXMLParser.hpp"

#include "platform/core/NumberText.hpp"

TandleTwitterXMLParser::TandleTwitterXMLParser(plat::Data xml, std::weak_ptr<TandleTwitterParserDelegate> delegate,
    std::string identifier, TandleTwitterRequestType requestType, TandleTwitterResponseType responseType)
    : m_xml(std::move(xml))
    , m_delegate(std::move(delegate))
    , m_identifier(std::move(identifier))
    , m_requestType(requestType)
    , m_responseType(responseType)
{
}

void TandleTwitterXMLParser::parse()
{
    // weak_from_this needs an owning shared_ptr, which parserWithXML provides; every callback runs
    // before parse() returns.
    plat::XMLParser parser(m_xml);
    parser.setDelegate(weak_from_this());
    parser.setShouldProcessNamespaces(false);
    parser.setShouldReportNamespacePrefixes(false);
    parser.parse();
}

void TandleTwitterXMLParser::parserDidEndDocument(plat::XMLParser&)
{
    // After an error the records were cleared, so success must not be reported with them.
    if (m_failed)
        return;
    if (auto delegate = m_delegate.lock())
        delegate->parsingSucceededForRequest(m_identifier, m_responseType, m_parsedObjects);
}

void TandleTwitterXMLParser::parserParseErrorOccurred(plat::XMLParser&, const plat::Error& error)
{
    // m_failed stops the success report at document end, and the reset path makes later callbacks
    // write nothing.
    m_failed = true;
    m_parsedObjects.clear();
    m_currentPath.reset();
    if (auto delegate = m_delegate.lock())
        delegate->parsingFailedForRequest(m_identifier, m_responseType, error);
}

void TandleTwitterXMLParser::parserDidEndElement(plat::XMLParser&, const std::string& elementName,
    const std::optional<std::string>&, const std::optional<std::string>&)
{
    // Clearing this stops the white space after a closing tag from being appended to the element
    // just closed.
    m_lastOpenedElement.reset();
    if (elementName != "protected" && elementName != "truncated" && elementName != "following")
        return;
    // "true" becomes true and any other text becomes false; a value that is already non-text is
    // left alone.
    if (auto* node = currentNode()) {
        if (const auto* text = node->get(elementName).stringIf())
            node->set(elementName, *text == "true");
    }
}

plat::Dictionary* TandleTwitterXMLParser::currentNode()
{
    // Walks from the last top record along the path keys, so ["user"] gives that record's "user"
    // dictionary; a missing key or non-dictionary step gives null.
    if (!m_currentPath || m_parsedObjects.empty())
        return nullptr;
    plat::Dictionary* node = m_parsedObjects.back().dictionaryIf();
    for (const auto& key : *m_currentPath) {
        if (!node)
            return nullptr;
        plat::Value* child = node->find(key);
        node = child ? child->dictionaryIf() : nullptr;
    }
    return node;
}

void TandleTwitterXMLParser::startTopRecord()
{
    m_parsedObjects.push_back(plat::Dictionary());
    m_currentPath.emplace();
}

void TandleTwitterXMLParser::startNestedRecord(const std::string& name)
{
    plat::Dictionary* node = currentNode();
    if (!node)
        return;
    // An element outside any record has no current node and is ignored.
    node->set(name, plat::Dictionary());
    m_currentPath->push_back(name);
}

void TandleTwitterXMLParser::returnToTopRecord()
{
    // Goes back to the top record from any depth, since the path is emptied rather than popped.
    if (!m_parsedObjects.empty())
        m_currentPath.emplace();
}

void TandleTwitterXMLParser::addSource()
{
    plat::Dictionary* node = currentNode();
    // For example, a UserTimeline request stamps 2.
    if (node && !node->contains("source_api_request_type"))
        node->set("source_api_request_type", static_cast<int>(m_requestType));
}

void TandleTwitterStatusesParser::parserDidStartElement(plat::XMLParser&, const std::string& elementName,
    const std::optional<std::string>&, const std::optional<std::string>&, const plat::Dictionary&)
{
    setLastOpenedElement(elementName);
    if (elementName == topRecordElement()) {
        startTopRecord();
    } else if (isNestedRecordElement(elementName)) {
        startNestedRecord(elementName);
    } else if (auto* node = currentNode()) {
        node->set(elementName, std::string());
    }
}

void TandleTwitterStatusesParser::parserFoundCharacters(plat::XMLParser&, const std::string& characters)
{
    auto* node = currentNode();
    if (!lastOpenedElement() || !node)
        return;
    // Only an element that holds text takes characters: the white space
    // after a record's own start tag must not become a key of the record.
    if (auto* value = node->find(*lastOpenedElement())) {
        if (value->isString())
            *value = *value->stringIf() + characters;
    }
}

void TandleTwitterStatusesParser::parserDidEndElement(plat::XMLParser& parser, const std::string& elementName,
    const std::optional<std::string>& namespaceURI, const std::optional<std::string>& qualifiedName)
{
    // The base runs first so that boolean fields are converted while their record is still
    // current.
    TandleTwitterXMLParser::parserDidEndElement(parser, elementName, namespaceURI, qualifiedName);
    if (isNestedRecordElement(elementName)) {
        returnToTopRecord();
    } else if (elementName == topRecordElement()) {
        addSource();
        // Between records there is no current node, so the text and elements there are dropped.
        clearCurrentNode();
    }
}

void TandleTwitterMiscParser::parserDidStartElement(plat::XMLParser&, const std::string& elementName,
    const std::optional<std::string>&, const std::optional<std::string>&, const plat::Dictionary&)
{
    setLastOpenedElement(elementName);
    // The first element, usually the root, opens the single record; the path is never cleared
    // afterwards, so every later element lands in that record.
    if (!currentNode())
        startTopRecord();
    currentNode()->set(elementName, std::string());
}

void TandleTwitterMiscParser::parserDidEndElement(plat::XMLParser& parser, const std::string& elementName,
    const std::optional<std::string>& namespaceURI, const std::optional<std::string>& qualifiedName)
{
    TandleTwitterXMLParser::parserDidEndElement(parser, elementName, namespaceURI, qualifiedName);
    if (elementName != "remaining_hits")
        return;
    if (auto* node = currentNode()) {
        if (const auto* text = node->get(elementName).stringIf())
            node->set(elementName, plat::scanInteger(*text).value_or(0));
    }
}
