/*
 * Checks the shared cookie storage end to end, through real loads against a local test server, and
 * directly through its set, delete and lookup calls. The fixture installs a settable clock in
 * SetUp and removes it in TearDown, so expiry is moved forward by advanceNow instead of by
 * waiting. load drives one connection to completion and returns the Cookie field the server
 * received, so each test reads what the storage sent. setting builds handlers that answer with
 * Set-Cookie fields, and ok builds handlers that answer plainly.
 */
#include "platform/net/HTTPCookieStorage.hpp"
#include "platform/net/CertificateTrust.hpp"
#include "platform/net/URLConnection.hpp"

#include "tests/platform/net/ConnectionRecorder.hpp"
#include "tests/support/HttpTestServer.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

using namespace plat;
using lctest::ConnectionRecorder;
using lctest::HttpTestReply;
using lctest::HttpTestRequest;
using lctest::HttpTestServer;

namespace {

class HTTPCookieStorageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lambda reads m_now on each call, so advanceNow takes effect without reinstalling the
        // provider.
        Date::setNowProvider([this] { return m_now; });
    }
    // The provider captures this fixture, so it has to be cleared before the fixture is destroyed.
    void TearDown() override { Date::setNowProvider({}); }

    void advanceNow(double seconds) { m_now = m_now.addingTimeInterval(seconds); }

    // Loads `url` through a URL connection; returns the "Cookie" field the
    // server saw, "" when there was none.
    static std::string load(HttpTestServer& server, const std::string& url, bool handleCookies = true)
    {
        URLRequest request(*URL::create(url));
        request.setHTTPShouldHandleCookies(handleCookies);
        auto recorder = std::make_shared<ConnectionRecorder>();
        // Counted first, so the check below proves that this load sent exactly one request.
        std::size_t before = server.requestCount();
        auto connection = URLConnection::create(request, recorder);
        // The connection runs on the run loop, so the loop is pumped until the recorder reports
        // completion.
        EXPECT_TRUE(lctest::pumpUntil([&] { return recorder->done(); }));
        // The streamed message is evaluated only when the check fails, which is exactly when error
        // holds a value to describe.
        EXPECT_FALSE(recorder->error) << recorder->error->localizedDescription();
        EXPECT_EQ(server.requestCount(), before + 1);
        // Given the count check, back() is this load's request; value_or maps a missing Cookie
        // field to the empty string the tests compare with.
        return server.requests().back().header("Cookie").value_or("");
    }

    static std::vector<std::string> storedNames()
    {
        std::vector<std::string> names;
        for (const HTTPCookie& cookie : HTTPCookieStorage::sharedStorage()->cookies())
            names.push_back(cookie.name());
        return names;
    }

    // Each string becomes its own Set-Cookie field, not one joined field.
    static lctest::HttpTestHandler setting(std::vector<std::string> cookies)
    {
        return [cookies](const HttpTestRequest&) {
            auto reply = HttpTestReply::text("set");
            for (const auto& cookie : cookies)
                reply.header("Set-Cookie", cookie);
            return reply;
        };
    }
    static HttpTestReply ok(const HttpTestRequest&) { return HttpTestReply::text("ok"); }

    Date m_now { Date::fromTimeIntervalSince1970(1.7e9) };
};

}

TEST_F(HTTPCookieStorageTest, CookiesSetByAReplyGoBackToTheSameHostAndPathOnly)
{
    HttpTestServer server;
    // The third cookie names a domain other than the server's host, so it is never stored.
    server.route("/a/set", setting({ "sid=42; Path=/a", "site=1; Path=/", "refused=1; Domain=example.com" }));
    server.route("/a/b", ok);
    server.route("/b", ok);
    server.route("/ab", ok);

    EXPECT_EQ(load(server, server.url("/a/set")), "");
    EXPECT_EQ(load(server, server.url("/a/b")), "sid=42; site=1");
    EXPECT_EQ(load(server, server.url("/b")), "site=1");
    // Path /a matches only at a slash boundary, so /ab gets site but not sid.
    EXPECT_EQ(load(server, server.url("/ab")), "site=1");
    // Same server, another host name: no cookie of 127.0.0.1 goes there.
    EXPECT_EQ(load(server, "http://localhost:" + std::to_string(server.port()) + "/a/b"), "");
    // A request that does not handle cookies neither sends nor keeps them.
    server.route("/a/quiet", setting({ "quiet=1; Path=/" }));
    EXPECT_EQ(load(server, server.url("/a/b"), false), "");
    // The reply's Set-Cookie is ignored, which is why quiet is absent from the names below.
    EXPECT_EQ(load(server, server.url("/a/quiet"), false), "");
    EXPECT_EQ(storedNames(), (std::vector<std::string> { "sid", "site" }));
}

TEST_F(HTTPCookieStorageTest, SecureCookiesTravelOnlyOverHttps)
{
    HttpTestServer secure(true);
    HttpTestServer plain;
    // Trusting the secure server's certificate lets its HTTPS loads succeed; it is removed at the
    // end so later tests start without it.
    CertificateTrust::shared().addAnchorCertificate(secure.certificatePEM());
    secure.route("/set", setting({ "secret=1; Secure", "open=2" }));
    secure.route("/", ok);
    plain.route("/", ok);

    load(secure, secure.url("/set"));
    // Cookies belong to a host, not to a port: both servers are 127.0.0.1.
    EXPECT_EQ(load(plain, plain.url("/")), "open=2");
    EXPECT_EQ(load(secure, secure.url("/")), "secret=1; open=2");
    CertificateTrust::shared().removeAllAnchorCertificates();
}

TEST_F(HTTPCookieStorageTest, ExpiredCookiesAreRemovedAndNotSent)
{
    HttpTestServer server;
    server.route("/set", setting({ "short=1; Max-Age=60", "gone=1", "long=1; Max-Age=3600" }));
    server.route("/delete", setting({ "gone=; Max-Age=0" }));
    server.route("/", ok);

    load(server, server.url("/set"));
    // The deleting reply is handled only after its request was sent, so gone still travels here.
    EXPECT_EQ(load(server, server.url("/delete")), "short=1; gone=1; long=1");
    EXPECT_EQ(storedNames(), (std::vector<std::string> { "short", "long" }));
    // 61 seconds passes short's 60-second lifetime but not long's 3600.
    advanceNow(61);
    EXPECT_EQ(load(server, server.url("/")), "long=1");
    // The expired cookie is removed from storage, not only left out of the sent field.
    EXPECT_EQ(storedNames(), (std::vector<std::string> { "long" }));
}

TEST_F(HTTPCookieStorageTest, StoresReplacesAndDeletesByNameDomainAndPath)
{
    auto storage = HTTPCookieStorage::sharedStorage();
    auto make = [](std::string name, std::string value, std::string path, std::optional<Date> expires = {}) {
        return *HTTPCookie::create({ .name = name, .value = value, .domain = ".example.com", .path = path, .expiresDate = expires });
    };
    storage->setCookie(make("id", "1", "/"));
    storage->setCookie(make("id", "1", "/deep/path"));
    storage->setCookie(make("other", "x", "/"));
    // Same name, domain and path as the first cookie, so it replaces that one in place: the count
    // stays three and cookies[0] holds value 2.
    storage->setCookie(make("id", "2", "/"));
    auto cookies = storage->cookies();
    ASSERT_EQ(cookies.size(), 3u);
    EXPECT_EQ(cookies[0].value(), "2");
    EXPECT_EQ(cookies[1].path(), "/deep/path");

    // The longest path comes first in what is sent.
    auto forURL = storage->cookiesForURL(*URL::create("http://www.example.com/deep/path/x"));
    ASSERT_EQ(forURL.size(), 3u);
    EXPECT_EQ(forURL[0].path(), "/deep/path");

    storage->setCookie(make("other", "x", "/", Date::now().addingTimeInterval(-1)));
    // Deletion matches on name, domain and path; the differing value does not stop it.
    storage->deleteCookie(make("id", "ignored", "/deep/path"));
    ASSERT_EQ(storage->cookies().size(), 1u);
    EXPECT_EQ(storage->cookies()[0], make("id", "2", "/"));

    // A reply may only set cookies for its own host and its parents.
    auto foreign = *HTTPCookie::create({ .name = "f", .value = "1", .domain = ".other.org" });
    // The foreign domain is neither the reply's host nor a parent of it, so only mine is stored.
    storage->setCookies({ foreign, make("mine", "1", "/") }, *URL::create("http://www.example.com/"));
    EXPECT_EQ(storedNames(), (std::vector<std::string> { "id", "mine" }));
}
