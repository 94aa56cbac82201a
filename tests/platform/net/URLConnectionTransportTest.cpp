/*
 * Exercises URLConnection end to end against a local HttpTestServer. Each test routes paths to
 * canned replies and loads a request, either asynchronously through load or with
 * sendSynchronousRequest. It then checks both what the client received and what the server
 * recorded. The load helper pairs a ConnectionRecorder delegate with pumping the run loop until
 * the recorder reports done, so each asynchronous check runs after the connection has settled.
 * Some tests change process-wide state: the shared CertificateTrust anchors, the shared cookie
 * store and the proxy environment variables. Only the cookie and proxy tests put their state back.
 */
#include "platform/net/CertificateTrust.hpp"
#include "platform/net/ConnectionCookieStore.hpp"
#include "platform/net/URLConnection.hpp"
#include "platform/net/URLError.hpp"

#include "tests/platform/net/ConnectionRecorder.hpp"
#include "tests/support/HttpTestHandlers.hpp"
#include "tests/support/HttpTestServer.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <mutex>

using namespace plat;
using lctest::ConnectionRecorder;
using lctest::HttpTestReply;
using lctest::HttpTestRequest;
using lctest::HttpTestServer;

namespace {

// Starts a connection with a fresh recorder as its delegate and drives the run loop until the
// recorder says done. If pumpUntil returns false, the EXPECT fails but the recorder is still
// returned, so later checks read whatever state it reached.
std::shared_ptr<ConnectionRecorder> load(const URLRequest& request)
{
    auto recorder = std::make_shared<ConnectionRecorder>();
    // The value create returns is not kept here; the recorder is the only handle the test reads
    // results from.
    URLConnection::create(request, recorder);
    EXPECT_TRUE(lctest::pumpUntil([&] { return recorder->done(); }));
    return recorder;
}

URLRequest requestFor(const std::string& text)
{
    // The optional from URL::create is dereferenced without a check, so callers must pass text
    // that parses.
    return URLRequest(*URL::create(text));
}

// Hands out one cookie for every URL and writes down what replies set.
struct RecordingCookieStore : ConnectionCookieStore {
    // Both overrides take this lock before touching either list.
    std::mutex mutex;
    // Path of each URL the connection asked a cookie header for, in call order.
    std::vector<std::string> asked;
    // One entry per Set-Cookie value, formatted as the response path, a space, then the header
    // value, e.g. "/login a=1; Path=/".
    std::vector<std::string> setCookies;
    std::optional<std::string> cookieHeaderForURL(const URL& url) override
    {
        std::lock_guard lock(mutex);
        asked.push_back(url.path());
        return "session=abc";
    }
    void setCookiesFromResponse(const HTTPURLResponse& response) override
    {
        std::lock_guard lock(mutex);
        // Repeated Set-Cookie headers come back as separate values, so the two sent by /login
        // become two entries in send order.
        for (auto& value : response.allHeaderFields().values("Set-Cookie"))
            setCookies.push_back(response.url().path() + " " + value);
    }
};

}

TEST(URLConnection, HttpsToATrustedTestCertificate)
{
    // The true argument starts the server with TLS. Adding its certificate as an anchor to the
    // shared trust lets the handshake succeed, and the anchor stays there after the test.
    HttpTestServer server(true);
    server.route("/secure", [](const HttpTestRequest&) { return HttpTestReply::text("over TLS"); });
    CertificateTrust::shared().addAnchorCertificate(server.certificatePEM());
    auto recorder = load(requestFor(server.url("/secure")));
    EXPECT_TRUE(recorder->finished);
    EXPECT_EQ(recorder->body, "over TLS");
    EXPECT_EQ(recorder->response->url().scheme(), "https");
}

// Same TLS server, but this test adds no anchor. The connection must fail with
// kServerCertificateUntrusted and no response, before any HTTP request reaches the server, so
// requestCount stays 0.
TEST(URLConnection, HttpsRefusedWhenTheCertificateIsNotTrusted)
{
    HttpTestServer server(true);
    server.route("/secure", [](const HttpTestRequest&) { return HttpTestReply::text("over TLS"); });
    auto recorder = load(requestFor(server.url("/secure")));
    ASSERT_TRUE(recorder->error);
    EXPECT_EQ(recorder->error->code, URLError::kServerCertificateUntrusted);
    EXPECT_FALSE(recorder->response);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST(URLConnection, GzipBodiesAreDecodedOnlyWhenTheRequestAsksForThem)
{
    // The route always sends gzip bytes labelled Content-Encoding gzip. Only the request that
    // carries Accept-Encoding: gzip gets them decoded; the plain request receives the compressed
    // bytes unchanged.
    const std::string text(5000, 'g');
    const std::string compressed = lctest::gzipCompress(text);
    HttpTestServer server;
    server.route("/z", [&](const HttpTestRequest&) {
        HttpTestReply reply = HttpTestReply::text(compressed);
        reply.header("Content-Encoding", "gzip");
        return reply;
    });

    URLRequest asking = requestFor(server.url("/z"));
    // setValue takes the value first and the header name second.
    asking.setValue("gzip", "Accept-Encoding");
    auto decoded = load(asking);
    EXPECT_EQ(decoded->body, text);

    auto raw = load(requestFor(server.url("/z")));
    EXPECT_EQ(raw->body, compressed);

    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].header("Accept-Encoding"), "gzip");
    // The second request must not have gained an Accept-Encoding header on its own, which is why
    // its body stayed compressed.
    EXPECT_FALSE(seen[1].header("Accept-Encoding"));
}

TEST(URLConnection, SharedCookieStoreServesRequestsThatHandleCookies)
{
    // Three loads produce four server requests, because /login answers with a 302 redirect to
    // /home that the connection follows.
    auto store = std::make_shared<RecordingCookieStore>();
    // Installed process-wide and reset to nullptr once the loads finish, so later tests see no
    // store.
    ConnectionCookieStore::setShared(store);
    HttpTestServer server;
    server.route("/login", [](const HttpTestRequest&) {
        HttpTestReply reply = HttpTestReply::redirect(302, "/home");
        reply.header("Set-Cookie", "a=1; Path=/").header("Set-Cookie", "b=2; Path=/");
        return reply;
    });
    server.route("/home", [](const HttpTestRequest&) { return HttpTestReply::text("home"); });

    // Both the redirect hop and the followed request ask the store, so each carries the session
    // cookie.
    load(requestFor(server.url("/login")));
    URLRequest withoutCookies = requestFor(server.url("/home"));
    // With cookie handling off, the store is neither asked nor fed and no Cookie header is sent.
    withoutCookies.setHTTPShouldHandleCookies(false);
    load(withoutCookies);
    URLRequest ownCookie = requestFor(server.url("/home"));
    // A Cookie header set by the caller reaches the server as written. Because asked ends up
    // holding only the two paths of the first load, the store is not consulted for this request
    // either.
    ownCookie.setValue("mine=1", "Cookie");
    load(ownCookie);
    ConnectionCookieStore::setShared(nullptr);

    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].header("Cookie"), "session=abc");
    EXPECT_EQ(seen[1].header("Cookie"), "session=abc");
    EXPECT_FALSE(seen[2].header("Cookie"));
    EXPECT_EQ(seen[3].header("Cookie"), "mine=1");
    EXPECT_EQ(store->asked, (std::vector<std::string> { "/login", "/home" }));
    // Only the /login reply set cookies, and each of its two values is recorded against /login.
    EXPECT_EQ(store->setCookies, (std::vector<std::string> { "/login a=1; Path=/", "/login b=2; Path=/" }));
}

TEST(URLConnection, SynchronousSendFollowsRedirectsAndReturnsTheBody)
{
    HttpTestServer server;
    server.route("/old", [](const HttpTestRequest&) { return HttpTestReply::redirect(301, "/new"); });
    server.route("/new", [](const HttpTestRequest&) { return HttpTestReply::text("token=1&secret=2", 200); });
    server.route("/missing", [](const HttpTestRequest&) { return HttpTestReply::text("no such page", 404); });

    std::shared_ptr<URLResponse> response;
    Error error;
    // Blocks until done and fills response and error through the out-pointers. The 301 is
    // followed, and the response reports the final URL /new.
    auto body = URLConnection::sendSynchronousRequest(requestFor(server.url("/old")), &response, &error);
    ASSERT_TRUE(body);
    EXPECT_EQ(std::string(body->begin(), body->end()), "token=1&secret=2");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->url().path(), "/new");

    // A 404 still returns its body; the status arrives on the HTTPURLResponse rather than as an
    // Error.
    body = URLConnection::sendSynchronousRequest(requestFor(server.url("/missing")), &response, &error);
    ASSERT_TRUE(body);
    EXPECT_EQ(std::string(body->begin(), body->end()), "no such page");
    EXPECT_EQ(std::dynamic_pointer_cast<HTTPURLResponse>(response)->statusCode(), 404);
}

TEST(URLConnection, SynchronousSendTimesOutInRealTime)
{
    HttpTestServer server;
    server.route("/idle", [](const HttpTestRequest&) {
        HttpTestReply reply;
        // A hanging reply never answers, so only the 0.3 s timeout ends the call: there is no
        // body, no response, and kTimedOut in URLError's domain.
        reply.hang = true;
        return reply;
    });
    URLRequest request = requestFor(server.url("/idle"));
    request.setTimeoutInterval(0.3);
    std::shared_ptr<URLResponse> response;
    Error error;
    auto body = URLConnection::sendSynchronousRequest(request, &response, &error);
    EXPECT_FALSE(body);
    EXPECT_FALSE(response);
    EXPECT_EQ(error.domain, URLError::kDomain);
    EXPECT_EQ(error.code, URLError::kTimedOut);

    // An ftp URL fails with kUnsupportedURL, reusing the error object from the timed-out call.
    body = URLConnection::sendSynchronousRequest(requestFor("ftp://127.0.0.1/"), &response, &error);
    EXPECT_FALSE(body);
    EXPECT_EQ(error.code, URLError::kUnsupportedURL);
}

TEST(URLConnection, RangeRequestsGetPartialContent)
{
    HttpTestServer server;
    server.route("/movie", [](const HttpTestRequest& request) { return lctest::rangeReply(request, "0123456789"); });
    struct Case {
        std::optional<std::string> range;
        int status;
        std::string body;
        std::optional<std::string> contentRange;
    };
    const Case cases[] = {
        { std::nullopt, 200, "0123456789", std::nullopt },
        { "bytes=2-5", 206, "2345", "bytes 2-5/10" },
        { "bytes=7-", 206, "789", "bytes 7-9/10" },
        { "bytes=-4", 206, "6789", "bytes 6-9/10" },
        { "bytes=20-", 416, "", "bytes */10" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.range.value_or("no range"));
        URLRequest request = requestFor(server.url("/movie"));
        // Passing nullopt as the value leaves the Range header out for the first case.
        request.setValue(c.range, "Range");
        auto recorder = load(request);
        ASSERT_TRUE(recorder->finished);
        EXPECT_EQ(recorder->status(), c.status);
        EXPECT_EQ(recorder->body, c.body);
        auto response = std::dynamic_pointer_cast<HTTPURLResponse>(recorder->response);
        EXPECT_EQ(response->valueForHTTPHeaderField("Content-Range"), c.contentRange);
        // The expected length equals the bytes actually sent, so it is 4 for "bytes=2-5" and 0 for
        // the 416 case, not the full 10.
        EXPECT_EQ(response->expectedContentLength(), static_cast<std::int64_t>(c.body.size()));
    }
}

// Proxies named in the environment serve every host but loopback and the
// hosts "no_proxy" names; the test server stands in for the proxy.
TEST(URLConnection, EnvironmentProxiesServeEveryHostButLoopbackAndNoProxyHosts)
{
    // The destructor clears both variables whenever the test exits, even after a failed ASSERT.
    // NO_PROXY is unset below but is not restored here.
    struct Environment {
        ~Environment()
        {
            unsetenv("http_proxy");
            unsetenv("no_proxy");
        }
    } restore;
    HttpTestServer proxy;
    proxy.route("/direct", [](const HttpTestRequest&) { return HttpTestReply::text("direct"); });
    // The proxy is the test server's own root URL on loopback.
    setenv("http_proxy", proxy.url("/").c_str(), 1);
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");

    // The server's URL is loopback, so the request bypasses the proxy and the server sees the
    // origin-form target "/direct".
    auto loopback = load(requestFor(proxy.url("/direct")));
    EXPECT_EQ(loopback->body, "direct");
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests().back().target, "/direct") << "loopback goes straight to the server";

    // A proxied request carries the absolute URL as its target. The server has no route for it and
    // answers 404, which shows the proxy was reached.
    auto proxied = load(requestFor("http://proxied.invalid/page"));
    EXPECT_EQ(proxied->status(), 404) << "the proxy answered";
    ASSERT_EQ(proxy.requests().size(), 2u);
    EXPECT_EQ(proxy.requests().back().target, "http://proxied.invalid/page");

    // Once the host is named in no_proxy, the request goes direct and must fail to reach the host,
    // with a 5 s timeout bounding the wait. The server's count staying at 2 shows the proxy was
    // skipped.
    setenv("no_proxy", "proxied.invalid", 1);
    URLRequest bypassing = requestFor("http://proxied.invalid/page");
    bypassing.setTimeoutInterval(5);
    auto direct = load(bypassing);
    EXPECT_TRUE(direct->error) << "no such host, and no proxy to ask";
    EXPECT_EQ(proxy.requests().size(), 2u);
}
