#pragma once

#include "platform/net/URL.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace plat {

// What a connection learns about a reply before its body: the URL it came
// from, the MIME type and text encoding, and the announced length.
class URLResponse {
public:
    static constexpr std::int64_t kUnknownLength = -1;

    URLResponse(URL url, std::optional<std::string> mimeType, std::int64_t expectedContentLength,
        std::optional<std::string> textEncodingName);
    virtual ~URLResponse() = default;

    const URL& url() const { return m_url; }
    // Lower-cased, without parameters ("text/html"); nullopt when not given.
    const std::optional<std::string>& mimeType() const { return m_mimeType; }
    // kUnknownLength when the reply did not say.
    std::int64_t expectedContentLength() const { return m_expectedContentLength; }
    // The "charset" parameter as given ("utf-8").
    const std::optional<std::string>& textEncodingName() const { return m_textEncodingName; }

private:
    URL m_url;
    std::optional<std::string> m_mimeType;
    std::int64_t m_expectedContentLength;
    std::optional<std::string> m_textEncodingName;
};

}
