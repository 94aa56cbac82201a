/*
 * Resolves a service name to the base URL its requests should go to, reading an optional
 * property-list file from the library directory once, when the shared instance is first used. The
 * constructor keeps each entry whose value is an http or https URL with a host in m_configured,
 * and hands the ConnectTo entry to readConnectTo, which fills m_connectTo; bad entries are logged
 * and skipped. baseURL prefers a configured entry over the built-in public table, and url and host
 * are both built on baseURL.
 */
#include "platform/net/ServiceHosts.hpp"

#include "platform/core/Files.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/PropertyList.hpp"
#include "platform/net/AsciiText.hpp"

#include <cerrno>

namespace plat {

namespace {

// One row of the built-in table, pairing a service-name constant with the literal text of its
// public base URL.
struct PublicHost {
    const char* service;
    const char* baseURL;
};

// The services' real hosts, for every service the file does not name.
constexpr PublicHost kPublicHosts[] = {
    { ServiceHosts::kFacebookGraph, "https://graph.facebook.com" },
    { ServiceHosts::kFacebookREST, "https://api.facebook.com" },
    { ServiceHosts::kFacebookMobile, "https://m.facebook.com" },
    { ServiceHosts::kFacebookLogin, "http://login.facebook.com" },
    { ServiceHosts::kTwitterAPI, "https://api.twitter.com" },
    { ServiceHosts::kTwitterWeb, "https://api.twitter.com" },
    { ServiceHosts::kTwitVidFeed, "http://im.twitvid.com" },
    { ServiceHosts::kTwitVidUpload, "http://im.twitvid.com" },
    { ServiceHosts::kTwitVidFeedSecure, "https://im.twitvid.com" },
    { ServiceHosts::kTwitVidUploadSecure, "https://im.twitvid.com" },
    { ServiceHosts::kVimeo, "http://vimeo.com" },
    { ServiceHosts::kGoogleAccounts, "https://accounts.google.com" },
    { ServiceHosts::kGoogleAPIs, "https://www.googleapis.com" },
    { ServiceHosts::kYouTubeData, "https://gdata.youtube.com" },
    { ServiceHosts::kYouTubeUpload, "https://uploads.gdata.youtube.com" },
    { ServiceHosts::kFeedback, "http://lenscrest.ideawell.com" },
};

std::optional<URL> usableBaseURL(const std::string& text)
{
    auto url = URL::create(text);
    if (!url || !url->host() || url->host()->empty())
        return std::nullopt;
    std::string scheme = asciiLowercase(url->scheme());
    if (scheme != "http" && scheme != "https")
        return std::nullopt;
    return url;
}

}

ServiceHosts& ServiceHosts::sharedInstance()
{
    // A function-local static, so the file is read on first use only, and later edits to it are
    // not seen while the process runs.
    static ServiceHosts hosts;
    return hosts;
}

ServiceHosts::ServiceHosts()
{
    auto path = libraryDirectory() / kFileName;
    Error error;
    auto contents = PropertyList::readFile(path, &error);
    if (!contents) {
        // A missing file is the normal case and stays silent; any other read failure is logged,
        // and either way every service keeps its public host.
        if (!(error.domain == "NSPOSIXErrorDomain" && error.code == ENOENT))
            logWarningf("Service hosts: cannot read %s (%s); using the public hosts", path.c_str(),
                error.localizedDescription().c_str());
        return;
    }
    const Dictionary* entries = contents->dictionaryIf();
    if (!entries) {
        logWarningf("Service hosts: %s is not a dictionary; using the public hosts", path.c_str());
        return;
    }
    for (const auto& [service, value] : *entries) {
        if (service == kConnectTo) {
            readConnectTo(value);
            continue;
        }
        const std::string* text = value.stringIf();
        // A non-string value and a string rejected by usableBaseURL are handled alike: logged, and
        // the service falls back to its public host.
        auto url = text ? usableBaseURL(*text) : std::nullopt;
        if (!url) {
            logWarningf("Service hosts: \"%s\" needs an http or https URL with a host; using its public host", service.c_str());
            continue;
        }
        m_configured.insert_or_assign(service, *url);
    }
}

void ServiceHosts::readConnectTo(const Value& table)
{
    const Dictionary* routes = table.dictionaryIf();
    if (!routes) {
        logWarning("Service hosts: \"ConnectTo\" needs a dictionary; ignored");
        return;
    }
    // Both sides need a port; a colon is the separator libcurl reads, so a
    // name or address holding another cannot be passed on.
    auto hostAndPort = [](const std::string& text) {
        // Accepts exactly one colon, not first, followed by at least one digit and nothing else:
        // "feedback.test:80" passes, while ":80", "host:", "host:8a" and a bare IPv6 address with
        // its many colons are refused; the port's length is not limited.
        std::size_t colon = text.rfind(':');
        return colon != std::string::npos && colon > 0 && colon + 1 < text.size() && text.find(':') == colon
            && text.find_first_not_of("0123456789", colon + 1) == std::string::npos;
    };
    for (const auto& [from, to] : *routes) {
        const std::string* target = to.stringIf();
        if (!target || !hostAndPort(from) || !hostAndPort(*target)) {
            logWarningf("Service hosts: connect-to \"%s\" needs \"host:port\" on both sides; ignored", from.c_str());
            continue;
        }
        m_connectTo.push_back(from + ":" + *target);
    }
}

std::optional<URL> ServiceHosts::baseURL(std::string_view service) const
{
    // The file wins over the built-in table; the map's transparent comparator lets a string_view
    // key be looked up without building a std::string.
    if (auto configured = m_configured.find(service); configured != m_configured.end())
        return configured->second;
    // A linear scan of the fixed table; a match parses its literal anew on each call.
    for (const PublicHost& entry : kPublicHosts) {
        if (service == entry.service)
            return URL::create(entry.baseURL);
    }
    return std::nullopt;
}

std::optional<URL> ServiceHosts::url(std::string_view service, std::string_view pathAndQuery) const
{
    auto base = baseURL(service);
    if (!base)
        return std::nullopt;
    std::string text = base->absoluteString();
    while (text.ends_with('/'))
        text.pop_back();
    if (!pathAndQuery.starts_with('/'))
        text += '/';
    text += pathAndQuery;
    return URL::create(text);
}

std::optional<std::string> ServiceHosts::host(std::string_view service) const
{
    auto base = baseURL(service);
    if (!base)
        return std::nullopt;
    // A host is present for every base reaching here, since usableBaseURL demands one and each
    // public literal has one.
    std::string host = *base->host();
    if (host.find(':') != std::string::npos)
        host = "[" + host + "]";
    if (base->port())
        host += ":" + std::to_string(*base->port());
    return host;
}

}
