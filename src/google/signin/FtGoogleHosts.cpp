/*
 * Builds the accounts and APIs URLs, host strings and scope strings from the shared service-hosts
 * table, and decides whether a URL belongs to Google. Each function reads the table again on every
 * call and relies on both services having a configured value.
 */
#include "src/google/signin/FtGoogleHosts.hpp"

#include "platform/net/AsciiText.hpp"
#include "platform/net/ServiceHosts.hpp"

plat::URL FtGoogleHosts::accountsURL(std::string_view pathAndQuery)
{
    // Both services have public defaults, so there is always a URL.
    return plat::ServiceHosts::sharedInstance().url(plat::ServiceHosts::kGoogleAccounts, pathAndQuery).value();
}

// Same lookup as accountsURL, but for the APIs service.
plat::URL FtGoogleHosts::apisURL(std::string_view pathAndQuery)
{
    return plat::ServiceHosts::sharedInstance().url(plat::ServiceHosts::kGoogleAPIs, pathAndQuery).value();
}

std::string FtGoogleHosts::webHost()
{
    return plat::ServiceHosts::sharedInstance().host(plat::ServiceHosts::kGoogleAccounts).value();
}

std::string FtGoogleHosts::apisScope(std::string_view path)
{
    return "https://" + plat::ServiceHosts::sharedInstance().host(plat::ServiceHosts::kGoogleAPIs).value()
        + std::string(path);
}

// A URL without a host, or a table without an accounts base or base host, never matches. The port
// must also match, not just the host name.
bool FtGoogleHosts::isGoogleWebHost(const plat::URL& url)
{
    auto base = plat::ServiceHosts::sharedInstance().baseURL(plat::ServiceHosts::kGoogleAccounts);
    if (!base || !url.host() || !base->host())
        return false;
    return plat::asciiLowercase(*url.host()) == plat::asciiLowercase(*base->host()) && url.port() == base->port();
}

bool FtGoogleHosts::isGoogleDomain(const plat::URL& url)
{
    if (!url.host())
        return false;
    // The suffix needs its leading dot, so a bare "google.com" matches only if it is one of the
    // configured hosts. This branch ignores the port, while the configured-host checks compare it.
    if (plat::asciiLowercase(*url.host()).ends_with(".google.com") || isGoogleWebHost(url))
        return true;
    auto apis = plat::ServiceHosts::sharedInstance().baseURL(plat::ServiceHosts::kGoogleAPIs);
    return apis && apis->host() && plat::asciiLowercase(*url.host()) == plat::asciiLowercase(*apis->host())
        && url.port() == apis->port();
}
