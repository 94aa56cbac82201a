#pragma once

#include "platform/net/HTTPURLResponse.hpp"
#include "platform/net/URLRequest.hpp"

#include <memory>
#include <optional>
#include <string>

namespace plat {

// Where the URL connection keeps cookies for requests that handle them
// (URLRequest::httpShouldHandleCookies): the shared cookie storage
// (HTTPCookieStorage) unless setShared() installed another; setShared(nullptr)
// goes back to it. Called from any thread that sends requests, so an
// implementation locks.
class ConnectionCookieStore {
public:
    virtual ~ConnectionCookieStore() = default;

    // The "Cookie" value for a request to `url`; nullopt when none applies.
    virtual std::optional<std::string> cookieHeaderForURL(const URL& url) = 0;
    // Keeps what the reply's "Set-Cookie" fields set for its URL.
    virtual void setCookiesFromResponse(const HTTPURLResponse& response) = 0;

    static std::shared_ptr<ConnectionCookieStore> shared();
    static void setShared(std::shared_ptr<ConnectionCookieStore> store);

    // What the connection does around every send: add the stored cookies to a
    // request that handles cookies and has no "Cookie" field of its own, and
    // keep the cookies each reply sets.
    static void addCookies(URLRequest& request);
    // The "Cookie" value addCookies() would add; nullopt when it adds none.
    static std::optional<std::string> cookiesToAdd(const URLRequest& request);
    static void keepCookies(const URLRequest& request, const HTTPURLResponse& response);
};

}
