/*
 * Tests the cookie store's matching and replacement rules. One test checks which stored cookies a
 * URL gets by domain, path, scheme and letter case. The other checks how a cookie with the same
 * name, domain and path replaces an earlier one, how expiry and an already expired cookie remove
 * entries, and how the store is emptied. Expiry runs against a pinned clock, so the results do not
 * depend on real time.
 */
#include "src/google/fetcher/FtCookieStorage.hpp"

#include "platform/core/Date.hpp"
#include "platform/core/Log.hpp"

#include <gtest/gtest.h>

using plat::HTTPCookie;

namespace {

// Dereferences the result of HTTPCookie::create, so every argument set passed here must be one
// that create accepts.
HTTPCookie cookie(std::string name, std::string value, std::string domain, std::string path = "/",
    std::optional<plat::Date> expires = std::nullopt, bool secure = false)
{
    return *HTTPCookie::create({ .name = std::move(name),
        .value = std::move(value),
        .domain = std::move(domain),
        .path = std::move(path),
        .expiresDate = expires,
        .secure = secure });
}

// Renders each matched cookie as name=value, in the order cookiesForURL returns them, because the
// expectations compare whole lists exactly.
std::vector<std::string> namesFor(FtCookieStorage& storage, const std::string& url)
{
    std::vector<std::string> names;
    for (auto& found : storage.cookiesForURL(*plat::URL::create(url)))
        names.push_back(found.name() + "=" + found.value());
    return names;
}

// Pins the clock of cookie expiry for the life of the object.
class FixedNow {
public:
    explicit FixedNow(plat::Date now)
        : m_now(now)
    {
        // The provider captures this, so a FixedNow must outlive any call to Date::now() that
        // relies on it; the destructor clears the provider again.
        plat::Date::setNowProvider([this] { return m_now; });
    }
    ~FixedNow() { plat::Date::setNowProvider(nullptr); }
    void advance(double seconds) { m_now = m_now.addingTimeInterval(seconds); }

private:
    plat::Date m_now;
};

}

TEST(FtCookieStorage, MatchesByDomainPathAndScheme)
{
    FtCookieStorage storage;
    storage.setCookies({
        cookie("parent", "1", ".example.com", "/a"),
        cookie("bare", "2", "example.com"),
        cookie("host", "3", "www.example.com"),
        cookie("secure", "4", "example.com", "/", std::nullopt, true),
        cookie("local", "5", "localhost.local"),
    });

    struct Case {
        const char* url;
        std::vector<std::string> sent;
    };
    // As expected below: the .example.com cookie with path /a matches /a/b but not /b, the secure
    // cookie appears only for https, host matching ignores letter case, the domain must match at a
    // label boundary, and localhost with a port gets the .local cookie.
    const Case cases[] = {
        { "http://www.example.com/a/b", { "parent=1", "bare=2", "host=3" } },
        { "http://www.example.com/b", { "bare=2", "host=3" } },
        { "https://example.com/a", { "parent=1", "bare=2", "secure=4" } },
        { "http://WWW.Example.COM/", { "bare=2", "host=3" } },
        // Only at a label boundary.
        { "http://badexample.com/a", {} },
        { "http://example.com.evil.net/a", {} },
        { "http://localhost:8080/", { "local=5" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(namesFor(storage, c.url), c.sent);
    }
}

TEST(FtCookieStorage, ANewCookieReplacesItsNamesakeAndAnExpiredOneDeletesIt)
{
    FixedNow now(plat::Date(700000000));
    plat::Date inAMinute = plat::Date::now().addingTimeInterval(60);
    FtCookieStorage storage;
    // Same name and domain but different paths, so the two id cookies are kept as separate
    // entries.
    storage.setCookies({ cookie("id", "1", "example.com"), cookie("id", "1", "example.com", "/other") });
    // The new id at / replaces the earlier one at / and leaves the /other one, so the /other
    // lookup sees id=1 from /other and id=2 from /. The new id expires 60 seconds after the pinned
    // time.
    storage.setCookies({ cookie("id", "2", "example.com", "/", inAMinute), cookie("session", "s", "example.com") });
    EXPECT_EQ(namesFor(storage, "http://example.com/other"), (std::vector<std::string> { "id=1", "id=2", "session=s" }));
    // The probe's value x plays no part in the match: name, domain and path find the stored id=2
    // at /.
    EXPECT_EQ(storage.cookieMatchingCookie(cookie("id", "x", "example.com"))->value(), "2");

    // Past its date the cookie goes; a session cookie has none and stays.
    now.advance(61);
    // 61 seconds past the pin is one second past id's expiry, so only the dateless session cookie
    // remains.
    EXPECT_EQ(namesFor(storage, "http://example.com/"), (std::vector<std::string> { "session=s" }));

    // Setting an already expired cookie deletes its stored namesake and stores nothing.
    storage.setCookies({ cookie("session", "s", "example.com", "/", plat::Date::now().addingTimeInterval(-1)) });
    EXPECT_EQ(namesFor(storage, "http://example.com/"), std::vector<std::string> {});
    EXPECT_FALSE(storage.cookieMatchingCookie(cookie("session", "s", "example.com")));

    // Deletion matches on name, domain and path, so the value given does not matter.
    storage.deleteCookie(cookie("id", "whatever", "example.com", "/other"));
    EXPECT_EQ(namesFor(storage, "http://example.com/other"), std::vector<std::string> {});
    storage.setCookies({ cookie("a", "1", "example.com") });
    storage.removeAllCookies();
    EXPECT_EQ(namesFor(storage, "http://example.com/"), std::vector<std::string> {});
}
