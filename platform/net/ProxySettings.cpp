/*
 * Turns the machine's proxy settings into the ways to reach one URL. system() asks a source a test
 * may install with setSystemSource, or else reads the environment. proxiesForURL then prefers an
 * auto-configuration URL over everything else, drops hosts that no_proxy names, and picks the
 * scheme's own proxy or all_proxy, parsing it with parseProxy.
 */
#include "platform/net/ProxySettings.hpp"

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace plat {

namespace {

std::mutex& sourceMutex()
{
    // Allocated and never destroyed, so the lock stays usable while static objects are torn down
    // at exit.
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::function<ProxySettings()>& source()
{
    static auto* held = new std::function<ProxySettings()>;
    return *held;
}

std::optional<std::string> environment(const char* lower, const char* upper)
{
    // The lower-case name is tried first; an empty value counts as unset, and a null name
    // (auto_proxy has no upper-case form) is skipped.
    for (const char* name : { lower, upper }) {
        if (!name)
            continue;
        if (const char* value = std::getenv(name); value && *value)
            return std::string(value);
    }
    return std::nullopt;
}

std::string lowercased(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string trimmed(const std::string& text)
{
    auto start = text.find_first_not_of(" \t");
    auto end = text.find_last_not_of(" \t");
    return start == std::string::npos ? std::string() : text.substr(start, end - start + 1);
}

// "host:port", "http://host:port/", "socks5://host:port"; nullopt when the
// value names no usable host and port.
std::optional<ProxyEntry> parseProxy(const std::string& value, const std::string& defaultType)
{
    std::string text = trimmed(value);
    std::string type = defaultType;
    // Without a scheme the caller's type is kept and the port defaults to 8080; each recognised
    // scheme brings its own default port.
    int defaultPort = 8080;
    if (auto scheme = text.find("://"); scheme != std::string::npos) {
        std::string name = lowercased(text.substr(0, scheme));
        if (name.rfind("socks", 0) == 0) {
            type = ProxyEntry::kTypeSOCKS;
            defaultPort = 1080;
        } else if (name == "https") {
            type = ProxyEntry::kTypeHTTPS;
            defaultPort = 443;
        } else if (name == "http") {
            type = ProxyEntry::kTypeHTTP;
            defaultPort = 80;
        } else {
            return std::nullopt;
        }
        text = text.substr(scheme + 3);
    }
    text = text.substr(0, text.find('/'));
    // Credentials in the value are not ours to use or show.
    if (auto at = text.rfind('@'); at != std::string::npos)
        text = text.substr(at + 1);
    std::string host = text;
    int port = defaultPort;
    // A colon followed by ']' lies inside an IPv6 literal: "[::1]:3128" gives host ::1 and port
    // 3128, while "[::1]" keeps the default port.
    if (auto colon = text.rfind(':'); colon != std::string::npos && text.find(']', colon) == std::string::npos) {
        host = text.substr(0, colon);
        std::string digits = text.substr(colon + 1);
        // At most five digits keeps atoi from overflowing; 99999 then fails the range check below.
        if (digits.empty() || digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), ::isdigit))
            return std::nullopt;
        port = std::atoi(digits.c_str());
        if (port <= 0 || port > 65535)
            return std::nullopt;
    }
    if (host.size() > 1 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (host.empty() || host.find_first_of(" \t[]") != std::string::npos)
        return std::nullopt;
    return ProxyEntry { type, host, port, std::nullopt };
}

bool bypasses(const std::string& noProxy, const std::string& host)
{
    std::string lowerHost = lowercased(host);
    std::size_t start = 0;
    // Entries are comma-separated; the <= lets a trailing empty entry be visited, and end == npos
    // takes the rest of the string.
    while (start <= noProxy.size()) {
        auto end = noProxy.find(',', start);
        std::string entry = lowercased(trimmed(noProxy.substr(start, end - start)));
        if (entry == "*")
            return true;
        if (!entry.empty()) {
            if (entry.front() == '.')
                entry.erase(0, 1);
            if (lowerHost == entry
                || (lowerHost.size() > entry.size() && lowerHost.ends_with("." + entry)))
                return true;
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

}

ProxySettings ProxySettings::fromEnvironment()
{
    ProxySettings settings;
    settings.httpProxy = environment("http_proxy", "HTTP_PROXY");
    settings.httpsProxy = environment("https_proxy", "HTTPS_PROXY");
    settings.allProxy = environment("all_proxy", "ALL_PROXY");
    settings.noProxy = environment("no_proxy", "NO_PROXY");
    settings.autoConfigURL = environment("auto_proxy", nullptr);
    return settings;
}

ProxySettings ProxySettings::system()
{
    // The source is copied under the lock and called without it, so a source that calls system or
    // setSystemSource does not deadlock.
    std::function<ProxySettings()> held;
    {
        std::lock_guard lock(sourceMutex());
        held = source();
    }
    return held ? held() : fromEnvironment();
}

void ProxySettings::setSystemSource(std::function<ProxySettings()> replacement)
{
    std::lock_guard lock(sourceMutex());
    source() = std::move(replacement);
}

std::optional<std::vector<ProxyEntry>> ProxySettings::proxiesForURL(const URL& url) const
{
    // An auto-configuration URL wins over every other setting, no_proxy included; one that does
    // not parse makes the whole answer nullopt.
    if (autoConfigURL) {
        auto script = URL::create(trimmed(*autoConfigURL));
        if (!script)
            return std::nullopt;
        ProxyEntry entry;
        entry.type = ProxyEntry::kTypeAutoConfigurationURL;
        entry.autoConfigurationURL = script;
        return std::vector<ProxyEntry> { entry };
    }
    std::string scheme = lowercased(url.scheme());
    auto host = url.host().value_or("");
    if (noProxy && bypasses(*noProxy, host))
        return std::vector<ProxyEntry> {};
    // Only the URL's own scheme proxy is tried before all_proxy: an https URL with just http_proxy
    // set falls to all_proxy, and with that unset goes straight.
    const std::optional<std::string>& value = scheme == "https" && httpsProxy ? httpsProxy
        : scheme == "http" && httpProxy                                       ? httpProxy
                                                                              : allProxy;
    if (!value)
        return std::vector<ProxyEntry> {};
    auto entry = parseProxy(*value, ProxyEntry::kTypeHTTP);
    if (!entry)
        return std::nullopt;
    return std::vector<ProxyEntry> { *entry };
}

}
