#pragma once

#include "platform/core/Value.hpp"
#include "platform/net/HTTPHeaderFields.hpp"
#include "platform/net/URL.hpp"

#include <memory>
#include <optional>
#include <string>

namespace plat {

class InputStream;

// Recorded with a request; this layer keeps no cache, so every policy loads.
enum class URLRequestCachePolicy {
    UseProtocolCachePolicy = 0,
    ReloadIgnoringLocalCacheData = 1,
    ReturnCacheDataElseLoad = 2,
    ReturnCacheDataDontLoad = 3,
};

// A mutable HTTP request. A value: copies are independent, except that a
// body stream is one object shared by the copies.
class URLRequest {
public:
    static constexpr double kDefaultTimeoutInterval = 60;

    URLRequest() = default;
    explicit URLRequest(URL url, URLRequestCachePolicy cachePolicy = URLRequestCachePolicy::UseProtocolCachePolicy,
        double timeoutInterval = kDefaultTimeoutInterval);

    const std::optional<URL>& url() const { return m_url; }
    void setURL(std::optional<URL> url) { m_url = std::move(url); }

    const std::string& httpMethod() const { return m_method; }
    void setHTTPMethod(std::string method) { m_method = std::move(method); }

    // Header names compare without regard to case.
    std::optional<std::string> valueForHTTPHeaderField(std::string_view field) const { return m_headers.value(field); }
    // nullopt removes the field.
    void setValue(std::optional<std::string> value, std::string field);
    // Appends to an existing value with a comma, as the platform did.
    void addValue(std::string value, std::string field);
    const HTTPHeaderFields& allHTTPHeaderFields() const { return m_headers; }
    void setAllHTTPHeaderFields(HTTPHeaderFields fields) { m_headers = std::move(fields); }

    // A body is either bytes or a stream: setting one clears the other.
    const std::optional<Data>& httpBody() const { return m_body; }
    void setHTTPBody(std::optional<Data> body);
    const std::shared_ptr<InputStream>& httpBodyStream() const { return m_bodyStream; }
    void setHTTPBodyStream(std::shared_ptr<InputStream> stream);

    // Seconds without any sign of progress before the connection fails.
    double timeoutInterval() const { return m_timeoutInterval; }
    void setTimeoutInterval(double seconds) { m_timeoutInterval = seconds; }
    URLRequestCachePolicy cachePolicy() const { return m_cachePolicy; }
    void setCachePolicy(URLRequestCachePolicy policy) { m_cachePolicy = policy; }
    // Whether the connection sends and stores cookies through the shared store.
    bool httpShouldHandleCookies() const { return m_shouldHandleCookies; }
    void setHTTPShouldHandleCookies(bool handle) { m_shouldHandleCookies = handle; }

private:
    std::optional<URL> m_url;
    std::string m_method { "GET" };
    HTTPHeaderFields m_headers;
    std::optional<Data> m_body;
    std::shared_ptr<InputStream> m_bodyStream;
    double m_timeoutInterval { kDefaultTimeoutInterval };
    URLRequestCachePolicy m_cachePolicy { URLRequestCachePolicy::UseProtocolCachePolicy };
    bool m_shouldHandleCookies { true };
};

}
