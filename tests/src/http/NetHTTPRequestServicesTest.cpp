/*
 * Checks NetHTTPRequest's static helpers and session-wide state: base64 encoding, HTTP date
 * parsing, expiry dates from response headers, MIME types for files, HEAD requests and copies,
 * clearing the session, and the network activity indicator. Several tests change process-wide
 * state, such as the clock provider, the default cache, the session stores and the indicator
 * switch, and put it back at the end so later tests start from the usual state.
 */
#include "platform/core/Files.hpp"
#include "platform/net/HTTPCookieStorage.hpp"
#include "platform/ui/Application.hpp"
#include "src/http/NetHTTPRequest.hpp"

#include "tests/support/HttpTestServer.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

std::optional<plat::URL> url(const std::string& text)
{
    return plat::URL::create(text);
}

plat::Data bytes(std::string_view text)
{
    return plat::Data(text.begin(), text.end());
}

// Records each storage policy it is asked to clear, so a test can see what clearSession requested.
class ClearingCache : public NetCacheDelegate {
public:
    std::vector<int> clearedPolicies;
    bool clearCachedResponsesForStoragePolicy(int policy) override
    {
        clearedPolicies.push_back(policy);
        return true;
    }
};

// Maps a missing date to -1, so "no date" can sit in the same table column as real times.
double since1970(const std::optional<plat::Date>& date)
{
    return date ? date->timeIntervalSince1970() : -1;
}

}

TEST(NetHTTPRequestServicesTest, Base64AndHTTPDates)
{
    // Three bytes give four characters with no padding; one byte is padded with two "=".
    EXPECT_EQ(NetHTTPRequest::base64forData(bytes("abc")), "YWJj");
    EXPECT_EQ(NetHTTPRequest::base64forData(bytes("a")), "YQ==");
    EXPECT_EQ(NetHTTPRequest::base64forData(bytes("")), "");
    // These two bytes need the "+" and "/" characters of the standard alphabet.
    EXPECT_EQ(NetHTTPRequest::base64forData(plat::Data { 0xfb, 0xff }), "+/8=");

    // 1994-11-06 08:49:37 GMT
    EXPECT_EQ(since1970(NetHTTPRequest::dateFromRFC1123String("Sun, 06 Nov 1994 08:49:37 GMT")), 784111777);
    // The weekday and seconds are optional; leaving out the seconds gives 37 fewer: 784111777 - 37
    // = 784111740.
    EXPECT_EQ(since1970(NetHTTPRequest::dateFromRFC1123String("06 Nov 1994 08:49 GMT")), 784111740);
    // An empty string, plain words, a date without a time, and day 32 all give no date.
    for (const char* bad : { "", "yesterday", "Sun, 06 Nov 1994", "32 Nov 1994 08:49 GMT" })
        EXPECT_FALSE(NetHTTPRequest::dateFromRFC1123String(bad)) << bad;
}

TEST(NetHTTPRequestServicesTest, ExpiryComesFromMaxAgeThenExpires)
{
    // Fixing "now" at 1'000'000'000 makes max-age results exact, e.g. max-age=300 gives
    // 1'000'000'300.
    plat::Date now = plat::Date::fromTimeIntervalSince1970(1'000'000'000);
    plat::Date::setNowProvider([now] { return now; });
    struct Case {
        std::vector<std::pair<std::string, std::string>> headers;
        double maxAge;
        double expected; // seconds since 1970, -1 for none
    };
    // Directive names are matched without regard to case, and spaces around "=" are allowed. A
    // non-zero maxAge argument overrides the header (20 wins over 300). max-age=0 or no-cache fall
    // through to Expires, and an empty max-age or an unparseable Expires gives no date.
    const std::vector<Case> cases {
        { { { "Cache-Control", "public, max-age=300" } }, 0, 1'000'000'300 },
        { { { "Cache-Control", "Public, MAX-AGE = 60" } }, 0, 1'000'000'060 },
        { { { "Cache-Control", "public, max-age=300" } }, 20, 1'000'000'020 },
        { { { "Cache-Control", "max-age=0" }, { "Expires", "Sun, 06 Nov 1994 08:49:37 GMT" } }, 0, 784111777 },
        { { { "Cache-Control", "no-cache" }, { "Expires", "06 Nov 1994 08:49 GMT" } }, 0, 784111740 },
        { { { "Cache-Control", "max-age=" } }, 0, -1 },
        { { { "Expires", "0" } }, 0, -1 },
        { {}, 0, -1 },
    };
    for (auto& c : cases) {
        auto request = NetHTTPRequest::requestWithURL(url("http://example.test/"));
        plat::HTTPHeaderFields fields;
        for (auto& [name, value] : c.headers)
            fields.set(name, value);
        request->setResponseHeaders(fields);
        EXPECT_EQ(since1970(NetHTTPRequest::expiryDateForRequest(*request, c.maxAge)), c.expected)
            << (c.headers.empty() ? "" : c.headers[0].second);
    }
    // Restores the real clock for later tests.
    plat::Date::setNowProvider({});
}

TEST(NetHTTPRequestServicesTest, MimeTypesForFiles)
{
    fs::path folder = plat::temporaryDirectory() / "mime-types";
    fs::create_directories(folder);
    // Each file must exist, since a missing path gives nullopt rather than a type.
    for (const char* name : { "picture.PNG", "clip.mp4", "notes.txt", "data.qqzz", "noextension" })
        ASSERT_TRUE(plat::writeFileAtomically(folder / name, std::string("x")));
    // The extension is matched without regard to case: ".PNG" still gives image/png.
    EXPECT_EQ(NetHTTPRequest::mimeTypeForFileAtPath(folder / "picture.PNG"), "image/png");
    EXPECT_EQ(NetHTTPRequest::mimeTypeForFileAtPath(folder / "clip.mp4"), "video/mp4");
    EXPECT_EQ(NetHTTPRequest::mimeTypeForFileAtPath(folder / "notes.txt"), "text/plain");
    // An unknown extension or none at all falls back to the generic binary type.
    EXPECT_EQ(NetHTTPRequest::mimeTypeForFileAtPath(folder / "data.qqzz"), "application/octet-stream");
    EXPECT_EQ(NetHTTPRequest::mimeTypeForFileAtPath(folder / "noextension"), "application/octet-stream");
    EXPECT_EQ(NetHTTPRequest::mimeTypeForFileAtPath(folder / "missing.png"), std::nullopt);
    fs::remove_all(folder);
}

TEST(NetHTTPRequestServicesTest, HeadRequestsAndCopiesCarryTheirFieldLists)
{
    auto delegate = std::make_shared<NetHTTPRequestDelegate>();
    auto progress = std::make_shared<NetProgressDelegate>();
    auto source = NetHTTPRequest::requestWithURL(url("http://example.test/file"));
    source->setDelegate(delegate);
    source->setDownloadProgressDelegate(progress);
    source->setRequestMethod("PUT");
    source->appendPostData(bytes("body"));
    source->addRequestHeader("X-Mark", "1");
    source->setUsername("ann");
    source->setPassword("pw");
    source->setDomain("CORP");
    source->setProxyHost("proxy.test");
    source->setProxyPort(3128);
    source->setTimeOutSeconds(42);
    source->setUseKeychainPersistence(true);
    source->setShouldPresentAuthenticationDialog(true);
    source->setValidatesSecureCertificate(false);
    source->setNumberOfTimesToRetryOnTimeout(3);
    source->setTag(7);
    source->setShowAccurateProgress(false);
    source->setAuthenticationScheme("Digest");
    source->setDownloadDestinationPath(fs::path("/tmp/out.bin"));
    source->setCompletionBlock([] {});

    // The HEAD request links back to its source through mainRequest and takes only a subset of its
    // fields.
    auto head = source->HEADRequest();
    EXPECT_EQ(head->requestMethod(), "HEAD");
    EXPECT_EQ(head->mainRequest(), source);
    EXPECT_EQ(head->url(), source->url());
    EXPECT_EQ(head->requestHeaders().value("X-Mark"), "1");
    EXPECT_EQ(head->username(), "ann");
    EXPECT_EQ(head->domain(), "CORP");
    EXPECT_EQ(head->proxyHost(), "proxy.test");
    EXPECT_EQ(head->proxyPort(), 3128);
    EXPECT_EQ(head->timeOutSeconds(), 42);
    EXPECT_TRUE(head->useKeychainPersistence());
    EXPECT_TRUE(head->shouldPresentAuthenticationDialog());
    EXPECT_FALSE(head->validatesSecureCertificate());
    EXPECT_EQ(head->numberOfTimesToRetryOnTimeout(), 3);
    // Not on a HEAD request's list: the body, the delegate, the tag.
    EXPECT_FALSE(head->postBody());
    EXPECT_FALSE(head->delegate());
    EXPECT_EQ(head->tag(), 0);

    // A copy takes the body, the delegates, the tag and the other fields the HEAD request leaves
    // out, but no link to its source.
    auto twin = source->copy();
    EXPECT_EQ(twin->requestMethod(), "PUT");
    EXPECT_EQ(twin->delegate(), delegate);
    EXPECT_EQ(twin->downloadProgressDelegate(), progress);
    EXPECT_EQ(twin->postBody(), bytes("body"));
    EXPECT_EQ(twin->postLength(), source->postLength());
    EXPECT_EQ(twin->password(), "pw");
    EXPECT_EQ(twin->tag(), 7);
    EXPECT_FALSE(twin->showAccurateProgress());
    EXPECT_EQ(twin->authenticationScheme(), "Digest");
    EXPECT_EQ(twin->downloadDestinationPath(), fs::path("/tmp/out.bin"));
    EXPECT_FALSE(twin->mainRequest());
    // A copy is a separate request: changing it leaves the source alone.
    twin->addRequestHeader("X-Mark", "2");
    EXPECT_EQ(source->requestHeaders().value("X-Mark"), "1");
}

TEST(NetHTTPRequestServicesTest, ClearSessionForgetsServerCredentialsCookiesAndSessionCache)
{
    // Starts from an empty session so stores and cookies from other tests do not change the
    // counts.
    NetHTTPRequest::clearSession();
    ClearingCache cache;
    // The cache is a local object held by raw pointer, so it must be unset again before the test
    // ends.
    NetHTTPRequest::setDefaultCache(&cache);
    EXPECT_EQ(NetHTTPRequest::requestWithURL(url("http://example.test/"))->downloadCache(), &cache);

    NetSessionCredentials server;
    server.credentials = std::make_shared<plat::URLCredential>("ann", "pw");
    server.url = url("http://example.test/a");
    server.authenticationScheme = "Basic";
    // Server credentials are keyed by URL and scheme; proxy credentials by host and port.
    NetHTTPRequest::storeAuthenticationCredentialsInSessionStore(server);
    NetSessionCredentials proxy;
    proxy.credentials = std::make_shared<plat::URLCredential>("bob", "pw");
    proxy.host = "proxy.test";
    proxy.port = 3128;
    NetHTTPRequest::storeProxyAuthenticationCredentialsInSessionStore(proxy);

    auto first = plat::HTTPCookie::create({ .name = "s", .value = "1", .domain = "example.test" });
    auto replacement = plat::HTTPCookie::create({ .name = "s", .value = "2", .domain = "example.test" });
    auto other = plat::HTTPCookie::create({ .name = "t", .value = "3", .domain = "example.test" });
    ASSERT_TRUE(first && replacement && other);
    // Also placed in the shared cookie storage, so clearing it there can be checked below.
    plat::HTTPCookieStorage::sharedStorage()->setCookie(*first);
    NetHTTPRequest::addSessionCookie(*first);
    NetHTTPRequest::addSessionCookie(*other);
    // Same name and domain as the first cookie, so it replaces it instead of adding a third; the
    // replacement goes after the other cookie.
    NetHTTPRequest::addSessionCookie(*replacement);
    auto cookies = NetHTTPRequest::sessionCookies();
    ASSERT_EQ(cookies.size(), 2u);
    EXPECT_EQ(cookies[0].name(), "t");
    EXPECT_EQ(cookies[1].value(), "2");

    // Clears the server credentials, the session cookies, the shared storage's cookies for this
    // host and the cache, but keeps the proxy credentials.
    NetHTTPRequest::clearSession();
    EXPECT_TRUE(NetHTTPRequest::sessionCredentialsStore().empty());
    EXPECT_EQ(NetHTTPRequest::sessionProxyCredentialsStore().size(), 1u);
    EXPECT_TRUE(NetHTTPRequest::sessionCookies().empty());
    EXPECT_TRUE(plat::HTTPCookieStorage::sharedStorage()->cookiesForURL(*url("http://example.test/")).empty());
    EXPECT_EQ(cache.clearedPolicies, (std::vector<int> { 0 }));

    NetHTTPRequest::setDefaultCache(nullptr);
    // Proxy credentials have to be removed on their own, since clearSession left them.
    NetHTTPRequest::removeProxyAuthenticationCredentialsFromSessionStore(proxy.credentials);
    EXPECT_TRUE(NetHTTPRequest::sessionProxyCredentialsStore().empty());
}

TEST(NetHTTPRequestServicesTest, TheActivityIndicatorHidesHalfASecondAfterTheLastStream)
{
    lctest::HttpTestServer server;
    server.route("/page", [](const lctest::HttpTestRequest&) { return lctest::HttpTestReply::text("ok"); });
    auto& application = plat::Application::sharedApplication();
    application.setNetworkActivityIndicatorVisible(false);
    // Lets the test move time forward with advance(), so the hide delay can be checked without
    // waiting.
    lctest::VirtualClock clock;
    auto request = NetHTTPRequest::requestWithURL(url(server.url("/page")));
    request->startSynchronous();
    ASSERT_FALSE(request->error());
    // Still shown: another request may follow at once.
    EXPECT_TRUE(application.isNetworkActivityIndicatorVisible());
    // 0.4 seconds in, the half-second delay has not run out.
    clock.advance(0.4);
    EXPECT_TRUE(application.isNetworkActivityIndicatorVisible());
    // 0.6 seconds in total, past the half second, so the indicator is hidden.
    clock.advance(0.2);
    EXPECT_FALSE(application.isNetworkActivityIndicatorVisible());

    // Switched off, requests leave the indicator alone.
    NetHTTPRequest::setShouldUpdateNetworkActivityIndicator(false);
    auto quiet = NetHTTPRequest::requestWithURL(url(server.url("/page")));
    quiet->startSynchronous();
    EXPECT_FALSE(application.isNetworkActivityIndicatorVisible());
    // Switched back on so later tests see the default.
    NetHTTPRequest::setShouldUpdateNetworkActivityIndicator(true);
}
