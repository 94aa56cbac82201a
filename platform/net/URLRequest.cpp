/*
 * Implements URLRequest's header edits and the rule that a request's body is either bytes or a
 * stream.
 */
#include "platform/net/URLRequest.hpp"

namespace plat {

URLRequest::URLRequest(URL url, URLRequestCachePolicy cachePolicy, double timeoutInterval)
    : m_url(std::move(url))
    , m_timeoutInterval(timeoutInterval)
    , m_cachePolicy(cachePolicy)
{
}

void URLRequest::setValue(std::optional<std::string> value, std::string field)
{
    if (value)
        m_headers.set(std::move(field), std::move(*value));
    else
        m_headers.remove(field);
}

void URLRequest::addValue(std::string value, std::string field)
{
    // A second value joins the first with a comma: "a" then "b" gives "a,b".
    if (auto existing = m_headers.value(field))
        m_headers.set(std::move(field), *existing + "," + value);
    else
        m_headers.set(std::move(field), std::move(value));
}

void URLRequest::setHTTPBody(std::optional<Data> body)
{
    m_body = std::move(body);
    // Setting nullopt leaves any stream in place. Only a present body displaces the stream.
    if (m_body)
        m_bodyStream.reset();
}

void URLRequest::setHTTPBodyStream(std::shared_ptr<InputStream> stream)
{
    m_bodyStream = std::move(stream);
    if (m_bodyStream)
        m_body.reset();
}

}
