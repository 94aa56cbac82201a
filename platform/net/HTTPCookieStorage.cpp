/*
 * Keeps cookies in memory behind one mutex, with a process-wide shared instance. Each public
 * method takes the lock, and the *Locked helpers expect it to be held already. Reads first drop
 * expired cookies. Writes replace a cookie of the same identity, or remove it when the new one has
 * already expired, which is how a server deletes a cookie. Responses enter through
 * setCookiesFromResponse, and cookieHeaderForURL builds the request's "Cookie" value.
 */
#include "platform/net/HTTPCookieStorage.hpp"

#include <algorithm>

namespace plat {

std::shared_ptr<HTTPCookieStorage> HTTPCookieStorage::sharedStorage()
{
    // Created on the first call; every caller then shares the same instance.
    static const std::shared_ptr<HTTPCookieStorage> storage(new HTTPCookieStorage);
    return storage;
}

std::vector<HTTPCookie> HTTPCookieStorage::cookies()
{
    std::lock_guard lock(m_mutex);
    removeExpiredLocked();
    return m_cookies;
}

std::vector<HTTPCookie> HTTPCookieStorage::cookiesForURL(const URL& url)
{
    std::vector<HTTPCookie> matching;
    {
        std::lock_guard lock(m_mutex);
        removeExpiredLocked();
        // Filtering runs under the lock. Sorting runs afterwards on the local copy, and because
        // the sort is stable, equal path lengths keep store order.
        std::copy_if(m_cookies.begin(), m_cookies.end(), std::back_inserter(matching),
            [&](const HTTPCookie& cookie) { return cookie.matchesURL(url); });
    }
    // The most specific path first, so a server reading the first of two
    // namesakes gets the one meant for this path.
    std::stable_sort(matching.begin(), matching.end(),
        [](const HTTPCookie& a, const HTTPCookie& b) { return a.path().size() > b.path().size(); });
    return matching;
}

void HTTPCookieStorage::setCookie(const HTTPCookie& cookie)
{
    std::lock_guard lock(m_mutex);
    setCookieLocked(cookie);
}

void HTTPCookieStorage::setCookies(const std::vector<HTTPCookie>& cookies, const URL& url)
{
    // Cookies whose domain does not match the URL's host are skipped without notice. A URL with no
    // host stores nothing.
    auto host = url.host();
    if (!host)
        return;
    std::lock_guard lock(m_mutex);
    for (const HTTPCookie& cookie : cookies) {
        if (cookie.domainMatches(*host))
            setCookieLocked(cookie);
    }
}

void HTTPCookieStorage::deleteCookie(const HTTPCookie& cookie)
{
    std::lock_guard lock(m_mutex);
    // Removes by name, domain and path, whatever the value.
    std::erase_if(m_cookies, [&](const HTTPCookie& stored) { return stored.hasSameIdentity(cookie); });
}

std::optional<std::string> HTTPCookieStorage::cookieHeaderForURL(const URL& url)
{
    // Gives nullopt when no cookie matches, since an empty list produces no field.
    return HTTPCookie::requestHeaderFieldsWithCookies(cookiesForURL(url)).value("Cookie");
}

void HTTPCookieStorage::setCookiesFromResponse(const HTTPURLResponse& response)
{
    setCookies(HTTPCookie::cookiesWithResponseHeaderFields(response.allHeaderFields(), response.url()), response.url());
}

void HTTPCookieStorage::removeExpiredLocked()
{
    Date now = Date::now();
    std::erase_if(m_cookies, [&](const HTTPCookie& cookie) { return cookie.isExpired(now); });
}

void HTTPCookieStorage::setCookieLocked(const HTTPCookie& cookie)
{
    auto stored = std::find_if(m_cookies.begin(), m_cookies.end(),
        [&](const HTTPCookie& candidate) { return candidate.hasSameIdentity(cookie); });
    // An already expired cookie removes its namesake and is never stored.
    if (cookie.isExpired(Date::now())) {
        if (stored != m_cookies.end())
            m_cookies.erase(stored);
    } else if (stored != m_cookies.end()) {
        *stored = cookie;
    } else {
        m_cookies.push_back(cookie);
    }
}

}
