#pragma once

#include "platform/core/Date.hpp"
#include "platform/net/HTTPHeaderFields.hpp"
#include "platform/net/URL.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// One cookie: name, value, the domain and path it belongs to, an expiry date
// (none for a session-only cookie) and whether it travels only over https.
// A domain with a leading "." came from a "Domain" attribute; one without is
// the host that set the cookie. Domains are kept in lower case.
class HTTPCookie {
public:
    struct Properties {
        std::string name {};
        std::string value {};
        std::string domain {};
        std::string path { "/" };
        std::optional<Date> expiresDate {};
        bool secure { false };
    };

    // nullopt when the name or domain is empty, the path does not start with
    // "/", or a field holds a character that would break a header (";",
    // CR, LF, or "=" in the name).
    static std::optional<HTTPCookie> create(Properties properties);

    // The cookies that the "Set-Cookie" fields of a reply from `url` set.
    // Malformed lines, and lines naming a domain the URL's host cannot set
    // cookies for, are left out. "Max-Age" wins over "Expires"; a cookie
    // whose expiry has passed comes back expired, so a store deletes it.
    static std::vector<HTTPCookie> cookiesWithResponseHeaderFields(const HTTPHeaderFields& fields, const URL& url);
    // A "Cookie" field joining the cookies as "name=value; name2=value2";
    // no field at all for an empty list.
    static HTTPHeaderFields requestHeaderFieldsWithCookies(const std::vector<HTTPCookie>& cookies);

    const std::string& name() const { return m_properties.name; }
    const std::string& value() const { return m_properties.value; }
    const std::string& domain() const { return m_properties.domain; }
    const std::string& path() const { return m_properties.path; }
    const std::optional<Date>& expiresDate() const { return m_properties.expiresDate; }
    bool isSecure() const { return m_properties.secure; }
    bool isSessionOnly() const { return !m_properties.expiresDate; }

    bool isExpired(Date now) const { return m_properties.expiresDate && *m_properties.expiresDate <= now; }
    // The domain, with or without its leading ".", is the host or a parent
    // domain of it at a label boundary ("example.com" serves
    // "www.example.com", never "badexample.com"); an IP address serves only
    // itself. Host "localhost" also takes cookies for "localhost.local".
    bool domainMatches(std::string_view host) const;
    // The path is "/", the request path, or a prefix of it ending at "/".
    bool pathMatches(std::string_view requestPath) const;
    // Domain and path match, and a secure cookie only goes over https.
    bool matchesURL(const URL& url) const;
    // Same name, domain and path: one replaces the other in a store.
    bool hasSameIdentity(const HTTPCookie& other) const;

    bool operator==(const HTTPCookie& other) const;

private:
    explicit HTTPCookie(Properties properties)
        : m_properties(std::move(properties))
    {
    }

    Properties m_properties;
};

void PrintTo(const HTTPCookie&, std::ostream*);

}
