#pragma once

#include "platform/net/ConnectionCookieStore.hpp"
#include "platform/net/HTTPCookie.hpp"

#include <memory>
#include <mutex>
#include <vector>

namespace plat {

// The process-wide cookie jar. URL connections send its cookies with every
// request that handles cookies and keep what each reply sets. It lives in
// memory for the life of the process. Thread-safe.
class HTTPCookieStorage : public ConnectionCookieStore {
public:
    static std::shared_ptr<HTTPCookieStorage> sharedStorage();

    // Every cookie not yet expired, in the order they were first stored.
    std::vector<HTTPCookie> cookies();
    // The cookies to send to `url`: longer paths first, then oldest first.
    std::vector<HTTPCookie> cookiesForURL(const URL& url);
    // Replaces the stored cookie of the same name, domain and path; an
    // expired cookie only deletes its namesake.
    void setCookie(const HTTPCookie& cookie);
    // Stores the cookies that `url`'s host may set, as a reply from it would.
    void setCookies(const std::vector<HTTPCookie>& cookies, const URL& url);
    void deleteCookie(const HTTPCookie& cookie);

    std::optional<std::string> cookieHeaderForURL(const URL& url) override;
    void setCookiesFromResponse(const HTTPURLResponse& response) override;

private:
    HTTPCookieStorage() = default;
    void removeExpiredLocked();
    void setCookieLocked(const HTTPCookie& cookie);

    std::mutex m_mutex;
    std::vector<HTTPCookie> m_cookies;
};

}
