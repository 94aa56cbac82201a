/*
 * Keeps an in-memory list of HTTP cookies behind one mutex. Each public method takes the lock and
 * then calls a Locked helper, so the helpers assume the lock is already held and must not lock
 * again. Storing and looking up cookies both drop expired cookies first. A stored cookie replaces
 * any cookie with the same identity, and lookup filters by host domain, path prefix and the secure
 * flag.
 */
#include "src/google/fetcher/FtCookieStorage.hpp"

#include "platform/core/Date.hpp"
#include "platform/core/Log.hpp"

#include <algorithm>

using plat::HTTPCookie;

namespace {

std::string describeCookie(const HTTPCookie& cookie)
{
    return plat::format("%s=%s (domain %s, path %s)", cookie.name().c_str(), cookie.value().c_str(),
        cookie.domain().c_str(), cookie.path().c_str());
}

// A cookie needs a name, a domain and a path to be stored or matched; an empty value is allowed.
bool isComplete(const HTTPCookie& cookie)
{
    return !cookie.name().empty() && !cookie.domain().empty() && !cookie.path().empty();
}

bool pathMatches(const HTTPCookie& cookie, const plat::URL& url)
{
    // An empty URL path counts as "/". The match is a plain prefix test, so a cookie path of "/a"
    // matches both "/a/b" and "/ab".
    std::string path = url.escapedPath().empty() ? "/" : url.escapedPath();
    return cookie.path() == "/" || path.starts_with(cookie.path());
}

}

void FtCookieStorage::setCookies(const std::vector<HTTPCookie>& cookies)
{
    std::lock_guard lock(m_mutex);
    // Expired cookies are cleared before new ones are added, so dead entries do not pile up.
    removeExpiredCookiesLocked();
    plat::Date now = plat::Date::now();
    for (const HTTPCookie& cookie : cookies) {
        if (!isComplete(cookie)) {
            plat::logf("Cookie incomplete: %s", describeCookie(cookie).c_str());
            continue;
        }
        // The old cookie is removed before the expiry check, so an already-expired cookie with the
        // same identity deletes the stored one without replacing it.
        deleteCookieLocked(cookie);
        if (!cookie.isExpired(now))
            m_cookies.push_back(cookie);
    }
}

std::vector<HTTPCookie> FtCookieStorage::cookiesForURL(const plat::URL& url)
{
    std::lock_guard lock(m_mutex);
    removeExpiredCookiesLocked();
    std::vector<HTTPCookie> matching;
    auto host = url.host();
    // A URL with no host matches no cookie.
    if (!host)
        return matching;
    bool isHTTPS = url.scheme() == "https";
    for (const HTTPCookie& cookie : m_cookies) {
        if (cookie.domainMatches(*host) && pathMatches(cookie, url) && (!cookie.isSecure() || isHTTPS))
            matching.push_back(cookie);
    }
    return matching;
}

void FtCookieStorage::deleteCookie(const HTTPCookie& cookie)
{
    std::lock_guard lock(m_mutex);
    deleteCookieLocked(cookie);
}

std::optional<HTTPCookie> FtCookieStorage::cookieMatchingCookie(const HTTPCookie& cookie)
{
    std::lock_guard lock(m_mutex);
    return cookieMatchingCookieLocked(cookie);
}

void FtCookieStorage::removeExpiredCookies()
{
    std::lock_guard lock(m_mutex);
    removeExpiredCookiesLocked();
}

void FtCookieStorage::removeAllCookies()
{
    std::lock_guard lock(m_mutex);
    m_cookies.clear();
}

std::optional<HTTPCookie> FtCookieStorage::cookieMatchingCookieLocked(const HTTPCookie& cookie) const
{
    // An incomplete cookie is logged and matches nothing.
    if (!isComplete(cookie)) {
        plat::logf("Invalid cookie (name:%s domain:%s path:%s)", cookie.name().c_str(), cookie.domain().c_str(),
            cookie.path().c_str());
        return std::nullopt;
    }
    // Returns the first stored cookie with the same identity; setCookies deletes before it adds,
    // so it keeps at most one cookie per identity.
    for (const HTTPCookie& stored : m_cookies) {
        if (stored.hasSameIdentity(cookie))
            return stored;
    }
    return std::nullopt;
}

void FtCookieStorage::removeExpiredCookiesLocked()
{
    plat::Date now = plat::Date::now();
    std::erase_if(m_cookies, [now](const HTTPCookie& cookie) { return cookie.isExpired(now); });
}

void FtCookieStorage::deleteCookieLocked(const HTTPCookie& cookie)
{
    // Only the first cookie with the same identity is erased.
    auto stored = std::find_if(m_cookies.begin(), m_cookies.end(),
        [&](const HTTPCookie& candidate) { return candidate.hasSameIdentity(cookie); });
    if (stored != m_cookies.end())
        m_cookies.erase(stored);
}
