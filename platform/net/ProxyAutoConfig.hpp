#pragma once

#include "platform/net/ProxySettings.hpp"
#include "platform/net/URL.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Proxy auto-configuration: a script's FindProxyForURL(url, host), run on
// duktape with the standard helper functions (isPlainHostName, dnsDomainIs,
// localHostOrDomainIs, isResolvable, isInNet, dnsResolve, myIpAddress,
// dnsDomainLevels, shExpMatch, weekdayRange, dateRange, timeRange, alert).
// The script sees no files and no network beyond name look-ups (bounded by
// its deadline), never the URL's user name or password, and runs in a fresh
// interpreter under a time limit and a memory cap, in a child process that
// is killed when it outlives the limit (ScriptSandbox::runIsolated): a call
// returns once the script has used the limit plus a quarter of processor
// time, whatever the script does (and within four times that in real time).
class ProxyAutoConfig {
public:
    struct Limits {
        double seconds { 2 };
        std::size_t bytes { 8 * 1024 * 1024 };
    };

    // The ways to reach `url` the script names, best first. Nullopt when the
    // script fails: it does not compile, throws, has no FindProxyForURL,
    // runs out of time or memory, or answers something other than text;
    // `failure` then says why.
    static std::optional<std::vector<ProxyEntry>> proxiesForURL(std::string_view script, const URL& url,
        std::string* failure = nullptr);
    static std::optional<std::vector<ProxyEntry>> proxiesForURL(std::string_view script, const URL& url,
        std::string* failure, const Limits& limits);

    // "PROXY h:p; HTTPS h:p; SOCKS h:p; DIRECT" into entries (DIRECT as
    // type None); entries that name no usable host and port are left out.
    static std::vector<ProxyEntry> parseResult(std::string_view text);
};

}
