#pragma once

#include "platform/net/URL.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace plat {

// One way to reach a URL: straight, through a proxy, or "ask this
// auto-configuration script".
struct ProxyEntry {
    static constexpr const char* kTypeNone = "None";
    static constexpr const char* kTypeHTTP = "HTTP";
    static constexpr const char* kTypeHTTPS = "HTTPS";
    static constexpr const char* kTypeSOCKS = "SOCKS";
    static constexpr const char* kTypeAutoConfigurationURL = "AutoConfigurationURL";

    std::string type { kTypeNone };
    std::string host {};
    int port { 0 };
    std::optional<URL> autoConfigurationURL {};

    bool operator==(const ProxyEntry&) const = default;
};

// The machine's proxy settings: the conventional environment variables
// (http_proxy, https_proxy, all_proxy, no_proxy, upper-case too) and an
// auto-configuration script URL (auto_proxy).
struct ProxySettings {
    std::optional<std::string> httpProxy {};
    std::optional<std::string> httpsProxy {};
    std::optional<std::string> allProxy {};
    std::optional<std::string> noProxy {};
    std::optional<std::string> autoConfigURL {};

    // The settings now in force; tests replace the source.
    static ProxySettings system();
    static void setSystemSource(std::function<ProxySettings()> source);
    static ProxySettings fromEnvironment();

    // The ways to reach `url`, best first; an empty list means straight.
    // Nullopt when the settings cannot be read into a list (a malformed
    // proxy value).
    std::optional<std::vector<ProxyEntry>> proxiesForURL(const URL& url) const;
};

}
