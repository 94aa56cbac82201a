#pragma once

#include "platform/net/HTTPHeaderFields.hpp"
#include "platform/net/URLResponse.hpp"

#include <string>

namespace plat {

// An HTTP reply's status line and header fields. MIME type, text encoding
// and expected length are read from "Content-Type" and "Content-Length".
class HTTPURLResponse : public URLResponse {
public:
    HTTPURLResponse(URL url, int statusCode, HTTPHeaderFields headerFields);

    int statusCode() const { return m_statusCode; }
    const HTTPHeaderFields& allHeaderFields() const { return m_headerFields; }
    std::optional<std::string> valueForHTTPHeaderField(std::string_view field) const { return m_headerFields.value(field); }

    // The platform's short text for a status ("not found", "no error");
    // codes it does not know get the text of their class ("client error").
    static std::string localizedStringForStatusCode(int statusCode);

private:
    int m_statusCode;
    HTTPHeaderFields m_headerFields;
};

}
