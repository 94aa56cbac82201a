/*
 * Describes the server or proxy and realm a credential applies to, as a plain value. The host,
 * port, scheme, optional realm, authentication method and proxy flag are each fixed at
 * construction.
 */
#pragma once

#include <optional>
#include <string>

namespace plat {

// The server (or proxy) and realm a credential is for.
class URLProtectionSpace {
public:
    // Method names are plain strings, and authenticationMethod() holds whatever text was passed
    // in, one of these or another.
    static constexpr const char* kAuthenticationMethodDefault = "NSURLAuthenticationMethodDefault";
    static constexpr const char* kAuthenticationMethodHTTPBasic = "NSURLAuthenticationMethodHTTPBasic";
    static constexpr const char* kAuthenticationMethodHTTPDigest = "NSURLAuthenticationMethodHTTPDigest";
    static constexpr const char* kAuthenticationMethodNTLM = "NSURLAuthenticationMethodNTLM";

    URLProtectionSpace(std::string host, int port, std::string protocol, std::optional<std::string> realm,
        std::string authenticationMethod, bool isProxy)
        : m_host(std::move(host))
        , m_port(port)
        , m_protocol(std::move(protocol))
        , m_realm(std::move(realm))
        , m_authenticationMethod(std::move(authenticationMethod))
        , m_isProxy(isProxy)
    {
    }

    const std::string& host() const { return m_host; }
    int port() const { return m_port; }
    // The URL scheme: "http" or "https".
    const std::string& protocol() const { return m_protocol; }
    const std::optional<std::string>& realm() const { return m_realm; }
    const std::string& authenticationMethod() const { return m_authenticationMethod; }
    bool isProxy() const { return m_isProxy; }

    // Equality compares all six fields, so the same host and realm under a different method, port
    // or proxy flag is a different space.
    bool operator==(const URLProtectionSpace& other) const = default;

private:
    std::string m_host;
    int m_port;
    std::string m_protocol;
    std::optional<std::string> m_realm;
    std::string m_authenticationMethod;
    bool m_isProxy;
};

}
