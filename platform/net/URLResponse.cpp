/*
 * Holds what is known of a reply before its body by moving each constructor argument into its own
 * field.
 */
#include "platform/net/URLResponse.hpp"

namespace plat {

URLResponse::URLResponse(URL url, std::optional<std::string> mimeType, std::int64_t expectedContentLength,
    std::optional<std::string> textEncodingName)
    : m_url(std::move(url))
    , m_mimeType(std::move(mimeType))
    , m_expectedContentLength(expectedContentLength)
    , m_textEncodingName(std::move(textEncodingName))
{
}

}
