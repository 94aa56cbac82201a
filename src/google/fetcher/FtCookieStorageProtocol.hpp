#pragma once

#include "platform/net/HTTPCookie.hpp"
#include "platform/net/URL.hpp"

#include <vector>

// A cookie jar a fetcher keeps its cookies in instead of the platform's
// shared store.
class FtCookieStorageProtocol {
public:
    virtual ~FtCookieStorageProtocol() = default;

    // The cookies to send to `url`, in stored order; empty when none.
    virtual std::vector<plat::HTTPCookie> cookiesForURL(const plat::URL& url) = 0;
    virtual void setCookies(const std::vector<plat::HTTPCookie>& cookies) = 0;
};
