#pragma once

#include "src/google/fetcher/FtCookieStorageProtocol.hpp"

#include <mutex>
#include <optional>
#include <vector>

// The fetchers' own in-memory cookie jar: one for the whole process (the
// static storage) and one per fetch history. Nothing goes to disk.
// Thread-safe.
class FtCookieStorage : public FtCookieStorageProtocol {
public:
    // A cookie replaces the stored one of the same name, domain and path; an
    // already expired cookie only deletes its namesake.
    void setCookies(const std::vector<plat::HTTPCookie>& cookies) override;
    // Domain at a label boundary ("example.com" serves "www.example.com",
    // never "badexample.com"), a path prefix, https for secure cookies.
    std::vector<plat::HTTPCookie> cookiesForURL(const plat::URL& url) override;
    void deleteCookie(const plat::HTTPCookie& cookie);
    // The stored cookie with the same name, domain and path.
    std::optional<plat::HTTPCookie> cookieMatchingCookie(const plat::HTTPCookie& cookie);
    void removeExpiredCookies();
    void removeAllCookies();

private:
    std::optional<plat::HTTPCookie> cookieMatchingCookieLocked(const plat::HTTPCookie& cookie) const;
    void removeExpiredCookiesLocked();
    void deleteCookieLocked(const plat::HTTPCookie& cookie);

    std::mutex m_mutex;
    std::vector<plat::HTTPCookie> m_cookies;
};
