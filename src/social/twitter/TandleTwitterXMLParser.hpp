#pragma once

#include "platform/core/Value.hpp"
#include "platform/core/XMLParser.hpp"
#include "platform/core/XMLParserDelegate.hpp"
#include "src/social/twitter/TandleTwitterParserDelegate.hpp"
#include "src/social/twitter/TandleTwitterTypes.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Turns one XML reply into an array of records (dictionaries from element
// name to text). Parsing happens inside parse(): the delegate has heard the
// records or the error before it returns. This base only reports; the kinds
// of reply are the subclasses.
class TandleTwitterXMLParser : public plat::XMLParserDelegate,
                               public std::enable_shared_from_this<TandleTwitterXMLParser> {
public:
    // Makes a parser of kind T on the bytes and parses them at once.
    template<typename T>
    static std::shared_ptr<T> parserWithXML(plat::Data xml, std::weak_ptr<TandleTwitterParserDelegate> delegate,
        std::string identifier, TandleTwitterRequestType requestType, TandleTwitterResponseType responseType)
    {
        auto parser = std::shared_ptr<T>(new T(std::move(xml), std::move(delegate), std::move(identifier),
            requestType, responseType));
        parser->parse();
        return parser;
    }

    ~TandleTwitterXMLParser() override = default;

    const plat::Array& parsedObjects() const { return m_parsedObjects; }
    const std::optional<std::string>& lastOpenedElement() const { return m_lastOpenedElement; }
    void setLastOpenedElement(std::optional<std::string> name) { m_lastOpenedElement = std::move(name); }

    void parserDidEndDocument(plat::XMLParser&) override;
    void parserDidEndElement(plat::XMLParser&, const std::string& elementName, const std::optional<std::string>&,
        const std::optional<std::string>&) override;
    void parserParseErrorOccurred(plat::XMLParser&, const plat::Error& error) override;

protected:
    TandleTwitterXMLParser(plat::Data xml, std::weak_ptr<TandleTwitterParserDelegate> delegate,
        std::string identifier, TandleTwitterRequestType requestType, TandleTwitterResponseType responseType);

    // The record being filled, or null.
    plat::Dictionary* currentNode();
    // A new record at the end of the result, made current.
    void startTopRecord();
    // A new record inside the current one under `name`, made current.
    void startNestedRecord(const std::string& name);
    // The last top record current again (after a nested one ends).
    void returnToTopRecord();
    void clearCurrentNode() { m_currentPath.reset(); }
    // The current record takes the request type, unless it has one.
    void addSource();

    TandleTwitterRequestType requestType() const { return m_requestType; }

private:
    void parse();

    plat::Data m_xml;
    std::weak_ptr<TandleTwitterParserDelegate> m_delegate;
    std::string m_identifier;
    TandleTwitterRequestType m_requestType;
    TandleTwitterResponseType m_responseType;
    plat::Array m_parsedObjects;
    bool m_failed { false };
    // The current record as the keys leading to it from the last top record;
    // a path, not a pointer, because the result grows while it is read.
    std::optional<std::vector<std::string>> m_currentPath;
    std::optional<std::string> m_lastOpenedElement;
};

// Records of one element name with nested records of others; the shared
// text handling of every reply kind.
class TandleTwitterStatusesParser : public TandleTwitterXMLParser {
public:
    void parserDidStartElement(plat::XMLParser&, const std::string& elementName, const std::optional<std::string>&,
        const std::optional<std::string>&, const plat::Dictionary&) override;
    void parserFoundCharacters(plat::XMLParser&, const std::string& characters) override;
    void parserDidEndElement(plat::XMLParser&, const std::string& elementName, const std::optional<std::string>&,
        const std::optional<std::string>&) override;

protected:
    using TandleTwitterXMLParser::TandleTwitterXMLParser;
    friend class TandleTwitterXMLParser;

    virtual std::string topRecordElement() const { return "status"; }
    virtual bool isNestedRecordElement(const std::string& name) const { return name == "user"; }
};

class TandleTwitterUsersParser : public TandleTwitterStatusesParser {
protected:
    using TandleTwitterStatusesParser::TandleTwitterStatusesParser;
    friend class TandleTwitterXMLParser;
    std::string topRecordElement() const override { return "user"; }
    bool isNestedRecordElement(const std::string& name) const override { return name == "status"; }
};

class TandleTwitterMessagesParser : public TandleTwitterStatusesParser {
protected:
    using TandleTwitterStatusesParser::TandleTwitterStatusesParser;
    friend class TandleTwitterXMLParser;
    std::string topRecordElement() const override { return "direct_message"; }
    bool isNestedRecordElement(const std::string& name) const override
    {
        return name == "sender" || name == "recipient";
    }
};

// The whole reply in one record: every element name with its text.
class TandleTwitterMiscParser : public TandleTwitterStatusesParser {
public:
    void parserDidStartElement(plat::XMLParser&, const std::string& elementName, const std::optional<std::string>&,
        const std::optional<std::string>&, const plat::Dictionary&) override;
    void parserDidEndElement(plat::XMLParser&, const std::string& elementName, const std::optional<std::string>&,
        const std::optional<std::string>&) override;

protected:
    using TandleTwitterStatusesParser::TandleTwitterStatusesParser;
    friend class TandleTwitterXMLParser;
};
