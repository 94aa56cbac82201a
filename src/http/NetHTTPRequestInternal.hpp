#pragma once

// What the request's source files share: the state of the class as a whole,
// the pooled connection record and a few helpers. Only NetHTTPRequest*.cpp
// include it.

#include "src/http/NetHTTPRequest.hpp"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace NetHTTPRequestInternal {

struct ClassState {
    std::recursive_mutex poolLock;
    std::int64_t connectionCounter { 0 };
    std::int64_t requestCounter { 0 };
    std::size_t scheduledStreamCount { 0 };

    std::mutex defaultsMutex;
    double defaultTimeOutSeconds { 10 };
    std::optional<std::string> defaultUserAgent;
    bool defaultUserAgentMade { false };

    std::recursive_mutex cookieStoreLock;
    std::vector<plat::HTTPCookie> sessionCookies;

    std::mutex credentialStoreLock;
    std::vector<NetSessionCredentials> sessionCredentials;
    std::vector<NetSessionCredentials> sessionProxyCredentials;

    NetCacheDelegate* defaultCache { nullptr };
    bool updatesActivityIndicator { true };
};

ClassState& classState();

plat::Error readyError(NetHTTPRequestErrorCode code);
std::string lowercased(std::string text);
// "Content-Length" is a decimal count: anything else is not a length.
std::optional<std::uint64_t> decimalLength(const std::string& text);
plat::Dictionary headerDictionary(const plat::HTTPHeaderFields& fields);
bool sameOrigin(const plat::URL& a, const plat::URL& b);

}

// A pooled connection: one request uses it at a time.
struct NetHTTPRequest::ConnectionRecord {
    std::int64_t id { 0 };
    std::string host;
    int port { 0 };
    std::string scheme;
    std::optional<std::int64_t> request;
    std::shared_ptr<plat::HTTPReadStream> stream;
    std::optional<double> expires;
};
