#pragma once

#include "platform/net/URL.hpp"

#include <string>
#include <string_view>

// Where the Google sign-ins find Google. The accounts host (Google's web
// host: sign-in pages, token endpoints, revocation) and the APIs host (user
// information, scopes) come from the service hosts, so a test can put both
// on loopback.
class FtGoogleHosts {
public:
    // The configured base of the accounts host followed by `pathAndQuery`.
    static plat::URL accountsURL(std::string_view pathAndQuery);
    static plat::URL apisURL(std::string_view pathAndQuery);
    // "host" or "host:port" of the accounts host.
    static std::string webHost();
    // A scope on the APIs host ("https://<host>/auth/userinfo.email"). A
    // scope only names a permission and is never fetched, so it keeps https
    // whatever the configured scheme.
    static std::string apisScope(std::string_view path);
    // Whether `url` points at the configured accounts host: the same host,
    // letter case aside, and the same port.
    static bool isGoogleWebHost(const plat::URL& url);
    // Whether `url` is in Google's domain: a host ending in ".google.com",
    // or the configured accounts or APIs host.
    static bool isGoogleDomain(const plat::URL& url);
};
