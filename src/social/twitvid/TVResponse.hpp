#pragma once

#include "platform/core/Error.hpp"
#include "platform/core/XMLParserDelegate.hpp"
#include "src/social/twitvid/TVErrors.hpp"

#include <memory>
#include <optional>
#include <string>

// Reads a reply of the video host ("<rsp stat=...>") into a
// TVReplyDictionary. Texts are kept exactly as they arrive.
class TVResponse : public plat::XMLParserDelegate, public std::enable_shared_from_this<TVResponse> {
public:
    static std::shared_ptr<TVResponse> create(plat::Data responseData);
    explicit TVResponse(plat::Data responseData);

    // True when the reply was well-formed; otherwise parsingError() holds the
    // parser's error and response() what was read before it.
    bool parse();

    const TVReplyDictionary& response() const { return m_response; }
    const std::optional<plat::Error>& parsingError() const { return m_parsingError; }

    void parserParseErrorOccurred(plat::XMLParser&, const plat::Error&) override { }
    void parserDidStartElement(plat::XMLParser&, const std::string& elementName,
        const std::optional<std::string>& namespaceURI, const std::optional<std::string>& qualifiedName,
        const plat::Dictionary& attributes) override;
    void parserDidEndElement(plat::XMLParser&, const std::string& elementName,
        const std::optional<std::string>& namespaceURI, const std::optional<std::string>& qualifiedName) override;
    void parserFoundCharacters(plat::XMLParser&, const std::string& characters) override;
    bool parserFoundCDATA(plat::XMLParser&, const plat::Data& block) override;

private:
    void appendRecord(const std::string& listName);

    plat::Data m_responseData;
    TVReplyDictionary m_response;
    std::optional<plat::Dictionary> m_currentDictionary;
    std::optional<std::string> m_currentString;
    std::optional<plat::Error> m_parsingError;
};
