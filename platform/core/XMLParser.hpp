#pragma once

#include "platform/core/Error.hpp"
#include "platform/core/Value.hpp"
#include "platform/core/XMLParserDelegate.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct _xmlParserCtxt;

namespace plat {

// The event-driven XML parser on libxml2's SAX interface: it reads a
// document and tells its delegate (held weakly) about each part in order.
// It never touches the network and never loads external entities or DTDs;
// entities declared in the document itself are replaced.
class XMLParser {
public:
    static constexpr const char* kErrorDomain = "NSXMLParserErrorDomain";
    // Codes are libxml2's (76: tag name mismatch, 4: empty document), plus:
    static constexpr std::int64_t kDelegateAbortedParseError = 512;
    static constexpr const char* kErrorLineNumberKey = "NSXMLParserErrorLineNumber";
    static constexpr const char* kErrorColumnKey = "NSXMLParserErrorColumn";
    static constexpr const char* kErrorMessageKey = "NSXMLParserErrorMessage";

    explicit XMLParser(Data data);
    explicit XMLParser(std::string_view text);
    ~XMLParser();
    XMLParser(const XMLParser&) = delete;
    XMLParser& operator=(const XMLParser&) = delete;

    void setDelegate(std::weak_ptr<XMLParserDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<XMLParserDelegate> delegate() const { return m_delegate.lock(); }

    bool shouldProcessNamespaces() const { return m_processNamespaces; }
    void setShouldProcessNamespaces(bool process) { m_processNamespaces = process; }
    bool shouldReportNamespacePrefixes() const { return m_reportNamespacePrefixes; }
    void setShouldReportNamespacePrefixes(bool report) { m_reportNamespacePrefixes = report; }

    // Reads the whole document, telling the delegate as it goes. True when it
    // was read to its end without error.
    bool parse();
    // From a delegate call: stops at once; the delegate then hears the error
    // kDelegateAbortedParseError and parse() answers false.
    void abortParsing();
    const std::optional<Error>& parserError() const { return m_error; }

    // Where the parser is (during a delegate call) or stopped; 1-based lines.
    int lineNumber() const;
    int columnNumber() const;

private:
    friend struct XMLParserCallbacks;

    void fail(Error error);

    Data m_data;
    std::weak_ptr<XMLParserDelegate> m_delegate;
    bool m_processNamespaces { false };
    bool m_reportNamespacePrefixes { false };

    _xmlParserCtxt* m_context { nullptr };
    std::shared_ptr<XMLParserDelegate> m_heldDelegate;
    std::optional<Error> m_error;
    bool m_aborted { false };
    std::size_t m_expandedEntityBytes { 0 };
    int m_lastLine { 0 };
    int m_lastColumn { 0 };
    // The prefixes each open element declared, for their end events.
    std::vector<std::vector<std::string>> m_declaredPrefixes;
};

}
