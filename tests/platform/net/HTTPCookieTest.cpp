/*
 * Tests how Set-Cookie fields are parsed into HTTPCookie values, which domains a reply may claim,
 * how cookies are matched against URLs, and how the Cookie request field is built. parse adds each
 * line as its own Set-Cookie field and parses them relative to the URL that replied, so default
 * domain and path come from that URL. cookie builds values directly through create, so matching
 * can be tested for any domain. The fixture pins Date::now one hour before kJune9th2021, so expiry
 * computed from Max-Age can be compared exactly, and it clears the provider afterwards.
 */
#include "platform/net/HTTPCookie.hpp"

#include "platform/core/Log.hpp"

#include <gtest/gtest.h>

using namespace plat;

namespace {

constexpr double kJune9th2021 = 1623233894; // Wed, 09 Jun 2021 10:18:14 GMT

// Dereferences the optional unchecked, so only well-formed URL text may be passed.
URL url(const char* text)
{
    return *URL::create(text);
}

std::vector<HTTPCookie> parse(std::vector<std::string> lines, const char* from)
{
    HTTPHeaderFields fields;
    for (auto& line : lines)
        fields.add("Set-Cookie", line);
    return HTTPCookie::cookiesWithResponseHeaderFields(fields, url(from));
}

// Skips Set-Cookie parsing and its checks on the replying host; name and value are fixed, and only
// domain, path and secure vary.
HTTPCookie cookie(std::string domain, std::string path, bool secure = false)
{
    return *HTTPCookie::create({ .name = "n", .value = "v", .domain = domain, .path = path, .secure = secure });
}

class FixedNow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // At this instant a cookie expiring at kJune9th2021 is still an hour in the future, so the
        // Expires cases are kept and compared instead of being discarded.
        Date::setNowProvider([] { return Date::fromTimeIntervalSince1970(kJune9th2021 - 3600); });
    }
    void TearDown() override { Date::setNowProvider({}); }
};

using HTTPCookieTest = FixedNow;

}

TEST_F(HTTPCookieTest, ParsesAttributesAndDefaults)
{
    struct Case {
        const char* line;
        const char* from;
        const char* domain;
        const char* path;
        bool secure;
    };
    // An explicit Domain is lower-cased and given a leading dot, even a single label like
    // localhost; without one the request host is used, lower-cased and without a dot. The default
    // path is the request path up to its last slash, or "/" when that leaves nothing, and a Path
    // not starting with "/" counts as absent, so "relative" from /a/b/c gives /a/b. Spaces around
    // the name, the value and the attributes are trimmed, and attribute names ignore case.
    const Case cases[] = {
        { "sid=abc; Path=/a; Domain=.Example.COM; Secure", "http://www.example.com/x/y", ".example.com", "/a", true },
        { "sid=abc; domain=example.com; path=/", "http://example.com/", ".example.com", "/", false },
        { "sid=abc", "http://WWW.Example.com/dir/page", "www.example.com", "/dir", false },
        { "sid=abc", "http://www.example.com/page", "www.example.com", "/", false },
        { "sid=abc", "http://www.example.com", "www.example.com", "/", false },
        { "sid=abc; Path=relative", "http://www.example.com/a/b/c", "www.example.com", "/a/b", false },
        { " sid = abc ;secure", "https://127.0.0.1:8080/", "127.0.0.1", "/", true },
        { "sid=abc; Domain=localhost", "http://localhost/", ".localhost", "/", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto cookies = parse({ c.line }, c.from);
        ASSERT_EQ(cookies.size(), 1u);
        EXPECT_EQ(cookies[0].name(), "sid");
        EXPECT_EQ(cookies[0].value(), "abc");
        EXPECT_EQ(cookies[0].domain(), c.domain);
        EXPECT_EQ(cookies[0].path(), c.path);
        EXPECT_EQ(cookies[0].isSecure(), c.secure);
        // None of these lines has Expires or Max-Age.
        EXPECT_TRUE(cookies[0].isSessionOnly());
    }
}

TEST_F(HTTPCookieTest, ReadsExpiryInEveryServerDateFormAndMaxAgeWins)
{
    const Date june9 = Date::fromTimeIntervalSince1970(kJune9th2021);
    struct Case {
        const char* attributes;
        std::optional<Date> expires;
    };
    // Expires is read in several date forms: spaced or hyphenated, with two- or four-digit years,
    // month first with the year last, or with a numeric offset converted to GMT, so 12:18:14 +0200
    // is the same instant as 10:18:14 GMT. An unreadable Expires or Max-Age leaves the cookie with
    // no expiry instead of refusing it. Max-Age overrides Expires even when Expires comes after
    // it, and zero or a negative value becomes distantPast.
    const Case cases[] = {
        { "Expires=Wed, 09 Jun 2021 10:18:14 GMT", june9 },
        { "expires=Wednesday, 09-Jun-21 10:18:14 GMT", june9 },
        { "Expires=Wed, 09-Jun-2021 10:18:14 GMT", june9 },
        { "Expires=Wed Jun  9 10:18:14 2021", june9 },
        { "Expires=Wed, 09 Jun 2021 12:18:14 +0200", june9 },
        { "Expires=some day", std::nullopt },
        { "Max-Age=60; Expires=Wed, 09 Jun 2021 10:18:14 GMT", Date::now().addingTimeInterval(60) },
        { "Max-Age=soon", std::nullopt },
        { "Max-Age=0", Date::distantPast() },
        { "Max-Age=-5", Date::distantPast() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        auto cookies = parse({ std::string("a=1; ") + c.attributes }, "http://example.com/");
        ASSERT_EQ(cookies.size(), 1u);
        EXPECT_EQ(cookies[0].expiresDate(), c.expires);
    }
    // distantPast makes the cookie already expired at the fixed now.
    auto gone = parse({ "a=1; Max-Age=0" }, "http://example.com/");
    EXPECT_TRUE(gone[0].isExpired(Date::now()));
}

TEST_F(HTTPCookieTest, RefusesMalformedLinesAndForeignDomains)
{
    // Refused: a line with no '=' or with an empty name; and a Domain that is not the request host
    // or one of its parents at a label boundary, such as a single top-level label, a child of the
    // request host, or a fragment of an IP address.
    const char* refused[][2] = {
        { "no-equals-sign", "http://www.example.com/" },
        { "=value", "http://www.example.com/" },
        { "a=1; Domain=other.com", "http://www.example.com/" },
        { "a=1; Domain=ample.com", "http://example.com/" },
        { "a=1; Domain=com", "http://www.example.com/" },
        { "a=1; Domain=www.example.com", "http://example.com/" },
        { "a=1; Domain=0.0.1", "http://127.0.0.1/" },
    };
    for (auto& c : refused) {
        SCOPED_TRACE(c[0]);
        EXPECT_TRUE(parse({ c[0] }, c[1]).empty());
    }
    // Even a plain well-formed line yields nothing for a file URL.
    EXPECT_TRUE(parse({ "a=1" }, "file:///tmp/x").empty());
}

TEST_F(HTTPCookieTest, SplitsSeveralFieldsAndFoldedValuesButNotExpiryDates)
{
    // The comma inside the Expires date does not split the field, while the comma before b=2 does,
    // so the first field gives two cookies and the second gives one, in field order.
    auto cookies = parse({ "a=1; Expires=Wed, 09 Jun 2021 10:18:14 GMT, b=2; Path=/b", "c=3" }, "http://example.com/");
    ASSERT_EQ(cookies.size(), 3u);
    EXPECT_EQ(cookies[0].name(), "a");
    EXPECT_EQ(cookies[0].expiresDate(), Date::fromTimeIntervalSince1970(kJune9th2021));
    EXPECT_EQ(cookies[1].name(), "b");
    EXPECT_EQ(cookies[1].path(), "/b");
    EXPECT_EQ(cookies[2].name(), "c");
}

TEST_F(HTTPCookieTest, MatchesDomainAtLabelBoundariesPathAtSlashesAndSecureOnlyOverHttps)
{
    struct Case {
        HTTPCookie cookie;
        const char* url;
        bool matches;
    };
    // A domain matches the host itself or any host below it at a label boundary, with or without a
    // leading dot and in any letter case; a host that merely ends in the same letters does not
    // match, and neither does a parent of the cookie's domain. A path matches itself and any path
    // below it after a slash. Ports are ignored, a fragment of an IP address never matches, and a
    // localhost.local cookie matches plain localhost. Secure cookies match https only, whatever
    // its letter case.
    const Case cases[] = {
        { cookie(".example.com", "/a"), "http://www.example.com/a/b", true },
        { cookie(".example.com", "/a"), "http://www.example.com/a", true },
        { cookie(".example.com", "/a"), "http://www.example.com/b", false },
        { cookie(".example.com", "/a"), "http://www.example.com/ab", false },
        { cookie(".example.com", "/a/"), "http://www.example.com/a/b", true },
        { cookie(".example.com", "/"), "http://example.com", true },
        { cookie("example.com", "/"), "http://deep.www.EXAMPLE.com/", true },
        { cookie(".example.com", "/"), "http://badexample.com/", false },
        { cookie("example.com", "/"), "http://badexample.com/", false },
        { cookie("www.example.com", "/"), "http://example.com/", false },
        { cookie("localhost.local", "/"), "http://localhost/", true },
        { cookie("localhost", "/"), "http://localhost:8080/", true },
        { cookie("127.0.0.1", "/"), "http://127.0.0.1:9/", true },
        { cookie("0.0.1", "/"), "http://127.0.0.1/", false },
        { cookie(".example.com", "/", true), "http://www.example.com/", false },
        { cookie(".example.com", "/", true), "HTTPS://www.example.com/", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.cookie) + " for " + c.url);
        EXPECT_EQ(c.cookie.matchesURL(url(c.url)), c.matches);
    }
}

TEST_F(HTTPCookieTest, BuildsTheCookieFieldAndRefusesTextThatWouldBreakIt)
{
    auto a = *HTTPCookie::create({ .name = "a", .value = "1", .domain = "Example.com" });
    auto b = *HTTPCookie::create({ .name = "b", .value = "x y", .domain = "example.com" });
    EXPECT_EQ(a.domain(), "example.com");
    // Pairs are joined with "; " in the given order, and a space inside a value is sent as it is;
    // no cookies gives no field at all.
    EXPECT_EQ(HTTPCookie::requestHeaderFieldsWithCookies({ a, b }).value("Cookie"), "a=1; b=x y");
    EXPECT_TRUE(HTTPCookie::requestHeaderFieldsWithCookies({}).empty());

    // Refused: an empty name or domain, a path not starting with "/", and text that would corrupt
    // the field, namely a ';' that adds a second pair, CR LF that starts a new header line, and an
    // '=' inside the name.
    const HTTPCookie::Properties refused[] = {
        { .name = "", .value = "1", .domain = "example.com" },
        { .name = "a", .value = "1", .domain = "" },
        { .name = "a", .value = "1", .domain = "example.com", .path = "relative" },
        { .name = "a", .value = "1;admin=1", .domain = "example.com" },
        { .name = "a", .value = "1\r\nX-Injected: yes", .domain = "example.com" },
        { .name = "a=b", .value = "1", .domain = "example.com" },
    };
    for (const auto& properties : refused)
        EXPECT_FALSE(HTTPCookie::create(properties)) << properties.name << "=" << properties.value;
}

TEST_F(HTTPCookieTest, PublicSuffixesAreNeverCookieDomains)
{
    struct Case {
        const char* line;
        const char* from;
        const char* domain; // nullptr: refused
    };
    // A Domain that is a public suffix is refused even when the request host lies under it, while
    // a domain one label below a suffix is accepted and gains a dot.
    const Case cases[] = {
        { "a=1; Domain=.co.uk", "http://www.example.co.uk/", nullptr },
        { "a=1; Domain=co.uk", "http://example.co.uk/", nullptr },
        { "a=1; Domain=com", "http://www.example.com/", nullptr },
        { "a=1; Domain=github.io", "https://someone.github.io/", nullptr },
        { "a=1; Domain=example.co.uk", "http://www.example.co.uk/", ".example.co.uk" },
        { "a=1; Domain=someone.github.io", "https://pages.someone.github.io/", ".someone.github.io" },
        { "a=1; Domain=Example.COM", "http://www.example.com/", ".example.com" },
        // A host that is itself listed may still set cookies for itself.
        { "a=1; Domain=github.io", "https://github.io/", ".github.io" },
        { "a=1; Domain=localhost", "http://localhost/", ".localhost" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " from " + c.from);
        auto cookies = parse({ c.line }, c.from);
        // A refused line yields no cookie at all rather than falling back to the host as its
        // domain.
        if (!c.domain) {
            EXPECT_TRUE(cookies.empty());
            continue;
        }
        ASSERT_EQ(cookies.size(), 1u);
        EXPECT_EQ(cookies[0].domain(), c.domain);
    }
}

TEST_F(HTTPCookieTest, RefusedCookiesAreLoggedOncePerReply)
{
    plat::LogCapture capture;
    std::vector<std::string> lines;
    for (int i = 0; i < 500; ++i)
        lines.push_back("c" + std::to_string(i) + "=1; Domain=co.uk");
    lines.push_back("kept=1");
    auto cookies = parse(lines, "http://www.example.co.uk/");
    ASSERT_EQ(cookies.size(), 1u);
    EXPECT_EQ(cookies[0].name(), "kept");
    // 500 refused lines produce a single log line that names the first one, c0, and counts the
    // remaining 499, rather than one line per refusal.
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_NE(capture.lines()[0].find("c0"), std::string::npos);
    EXPECT_NE(capture.lines()[0].find("499 more"), std::string::npos);
}
