#pragma once

#include "platform/core/Value.hpp"
#include "platform/net/URL.hpp"
#include "src/social/twitter/TandleTwitterParserDelegate.hpp"
#include "src/social/twitter/TandleTwitterTypes.hpp"

#include <memory>
#include <optional>
#include <string>

struct _xmlTextReader;

// The streaming family of reply parsers, on libxml2's text reader, with
// typed values (integers, booleans, dates). Nothing in the application makes
// one; the event parsers of TandleTwitterXMLParser serve the engine. A walk
// always ends in the success call, with what it read.
class TandleTwitterLibXMLParser {
public:
    // Makes a parser of kind T and parses at once; null when the reader
    // cannot be made.
    template<typename T>
    static std::unique_ptr<T> parserWithXML(const plat::Data& xml, std::weak_ptr<TandleTwitterParserDelegate> delegate,
        std::string identifier, TandleTwitterRequestType requestType, TandleTwitterResponseType responseType,
        const std::optional<plat::URL>& url)
    {
        std::unique_ptr<T> parser(new T(std::move(delegate), std::move(identifier), requestType, responseType));
        if (!parser->open(xml, url))
            return nullptr;
        parser->run();
        return parser;
    }

    virtual ~TandleTwitterLibXMLParser();
    TandleTwitterLibXMLParser(const TandleTwitterLibXMLParser&) = delete;
    TandleTwitterLibXMLParser& operator=(const TandleTwitterLibXMLParser&) = delete;

    const plat::Array& parsedObjects() const { return m_parsedObjects; }

protected:
    TandleTwitterLibXMLParser(std::weak_ptr<TandleTwitterParserDelegate> delegate, std::string identifier,
        TandleTwitterRequestType requestType, TandleTwitterResponseType responseType);

    // Walks the stream into parsedObjects.
    virtual void parse() = 0;

    // Reading helpers over the current node.
    bool read();
    int nodeType() const;
    std::string nodeName() const;
    std::string nodeValue() const;
    bool isEmptyElement() const;
    // Reads to the end of the element the reader is on; its value is the
    // text of its last text node, nullopt when it has none.
    std::optional<std::string> elementText();
    // Reads a record to the end of `name`: child elements as text, with the
    // typing of `kind` and nested records from `nested`.
    enum class Record {
        Status,
        User,
        DirectMessage
    };
    plat::Dictionary readRecord(const std::string& name, Record kind);
    plat::Dictionary readHash();

    plat::Array m_parsedObjects;
    TandleTwitterRequestType m_requestType;

private:
    bool open(const plat::Data& xml, const std::optional<plat::URL>& url);
    void run();
    plat::Value typedValue(const std::string& field, const std::string& text, Record kind) const;

    _xmlTextReader* m_reader { nullptr };
    plat::Data m_xml;
    std::weak_ptr<TandleTwitterParserDelegate> m_delegate;
    std::string m_identifier;
    TandleTwitterResponseType m_responseType;
};

class TandleTwitterStatusesLibXMLParser : public TandleTwitterLibXMLParser {
protected:
    using TandleTwitterLibXMLParser::TandleTwitterLibXMLParser;
    friend class TandleTwitterLibXMLParser;
    void parse() override;
};

class TandleTwitterUsersLibXMLParser : public TandleTwitterLibXMLParser {
protected:
    using TandleTwitterLibXMLParser::TandleTwitterLibXMLParser;
    friend class TandleTwitterLibXMLParser;
    void parse() override;
};

class TandleTwitterMessagesLibXMLParser : public TandleTwitterLibXMLParser {
protected:
    using TandleTwitterLibXMLParser::TandleTwitterLibXMLParser;
    friend class TandleTwitterLibXMLParser;
    void parse() override;
};

class TandleTwitterMiscLibXMLParser : public TandleTwitterLibXMLParser {
protected:
    using TandleTwitterLibXMLParser::TandleTwitterLibXMLParser;
    friend class TandleTwitterLibXMLParser;
    void parse() override;
};
