/*
 * Checks how NetHTTPRequest chooses a proxy: from ProxySettings values, from system settings
 * installed through SystemProxies, from a request's own proxy host and port, and from
 * auto-configuration scripts read from files or fetched over HTTP. Local HttpTestServer instances
 * stand in for proxies and origin servers. A route keyed by an absolute URL is only matched when
 * the request reaches that server as a proxy, so a reply shows which path it took. The tests also
 * cover proxy authentication challenges, with the answer kept in the session store, and show that
 * any script that cannot be used leaves the request going direct rather than failing.
 */
#include "platform/net/ProxySettings.hpp"
#include "src/http/NetHTTPRequest.hpp"

#include "tests/support/HttpTestHandlers.hpp"
#include "tests/support/HttpTestServer.hpp"
#include "tests/support/NtlmChallengeHandler.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using lctest::HttpTestReply;
using lctest::HttpTestRequest;

namespace {

std::optional<plat::URL> url(const std::string& text)
{
    return plat::URL::create(text);
}

std::string body(const NetHTTPRequest& request)
{
    auto data = request.responseData();
    return data ? std::string(data->begin(), data->end()) : std::string("<none>");
}

// Sends hosts under origin.invalid and any 127.x.x.x address to the local proxy, with DIRECT as
// the fallback; every other host goes direct.
std::string viaProxyScript(int proxyPort)
{
    return "function FindProxyForURL(url, host) {\n"
           "    if (dnsDomainIs(host, 'origin.invalid') || isInNet(host, '127.0.0.0', '255.0.0.0'))\n"
           "        return 'PROXY 127.0.0.1:"
        + std::to_string(proxyPort) + "; DIRECT';\n"
                                      "    return 'DIRECT';\n"
                                      "}\n";
}

// The stream is a temporary, so it is flushed and closed before the path is returned; a file of
// the same name is overwritten.
std::filesystem::path writeScript(const std::string& name, const std::string& bytes)
{
    std::filesystem::path path = std::filesystem::path(std::getenv("TMPDIR")) / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Prefixes an absolute path, so the result has three slashes after the scheme.
std::string fileURL(const std::filesystem::path& path)
{
    return "file://" + path.string();
}

void runToEnd(const std::shared_ptr<NetHTTPRequest>& request)
{
    // Atomic because the flag is read by the pumpUntil condition while the blocks set it.
    std::atomic<bool> ended { false };
    request->setCompletionBlock([&] { ended = true; });
    request->setFailedBlock([&] { ended = true; });
    request->startAsynchronous();
    ASSERT_TRUE(lctest::pumpUntil([&] { return ended.load(); }, 30));
}

// Replaces the machine's proxy settings while alive.
class SystemProxies {
public:
    // The source lambda holds its own copy of settings, so the caller's value can go away.
    explicit SystemProxies(plat::ProxySettings settings)
    {
        plat::ProxySettings::setSystemSource([settings] { return settings; });
    }
    // Resets to an empty source, not to whatever was set before, so two live instances would not
    // restore each other.
    ~SystemProxies() { plat::ProxySettings::setSystemSource({}); }
};

}

TEST(NetHTTPRequestProxyTest, ProxyValuesReadIntoEntries)
{
    using Entry = plat::ProxyEntry;
    // An empty vector in expected means go direct; nullopt means the settings could not be read at
    // all.
    struct Case {
        plat::ProxySettings settings;
        const char* target;
        std::optional<std::vector<Entry>> expected;
    };
    // Credentials and a path inside a proxy value are dropped, an HTTP proxy is not used for
    // HTTPS, a missing port takes the scheme's default (443 for HTTPS, 1080 for SOCKS), a no-proxy
    // entry matches on domain-label boundaries, and "*" turns proxies off for every host.
    const std::vector<Case> cases {
        { {}, "http://a.test/", std::vector<Entry> {} },
        { { .httpProxy = "proxy.test:3128" }, "http://a.test/", std::vector<Entry> { { "HTTP", "proxy.test", 3128 } } },
        { { .httpProxy = "http://user:pw@proxy.test:3128/" }, "http://a.test/",
            std::vector<Entry> { { "HTTP", "proxy.test", 3128 } } },
        { { .httpProxy = "proxy.test:3128" }, "https://a.test/", std::vector<Entry> {} },
        { { .httpsProxy = "https://secure.test" }, "https://a.test/", std::vector<Entry> { { "HTTPS", "secure.test", 443 } } },
        { { .allProxy = "socks5://sock.test" }, "https://a.test/", std::vector<Entry> { { "SOCKS", "sock.test", 1080 } } },
        { { .httpProxy = "proxy.test:3128", .noProxy = "localhost, .a.test" }, "http://www.a.test/", std::vector<Entry> {} },
        { { .httpProxy = "proxy.test:3128", .noProxy = "a.test" }, "http://nota.test/",
            std::vector<Entry> { { "HTTP", "proxy.test", 3128 } } },
        { { .httpProxy = "proxy.test:3128", .noProxy = "*" }, "http://a.test/", std::vector<Entry> {} },
        // Malformed values give no list at all.
        { { .httpProxy = "proxy.test:port" }, "http://a.test/", std::nullopt },
        { { .httpProxy = "proxy.test:99999" }, "http://a.test/", std::nullopt },
        { { .httpProxy = ":3128" }, "http://a.test/", std::nullopt },
        { { .httpProxy = "ftp://proxy.test:21" }, "http://a.test/", std::nullopt },
    };
    // The failure message names the target and the proxy values, so a failing case can be told
    // apart.
    for (auto& c : cases)
        EXPECT_EQ(c.settings.proxiesForURL(*url(c.target)), c.expected)
            << c.target << " " << c.settings.httpProxy.value_or("") << c.settings.httpsProxy.value_or("");

    // An auto-configuration URL is not resolved here; it comes back as one entry that carries the
    // script's URL.
    plat::ProxySettings pac { .autoConfigURL = "http://config.test/proxy.pac" };
    auto entries = pac.proxiesForURL(*url("http://a.test/"));
    ASSERT_TRUE(entries && entries->size() == 1);
    EXPECT_EQ(entries->front().type, "AutoConfigurationURL");
    EXPECT_EQ(entries->front().autoConfigurationURL->absoluteString(), "http://config.test/proxy.pac");
}

TEST(NetHTTPRequestProxyTest, SystemSettingsChooseTheProxyOrFailWithCodeSix)
{
    lctest::HttpTestServer proxy;
    // The origin host cannot be resolved, so this page can only arrive through the proxy.
    proxy.route("http://origin.invalid/page", [](const HttpTestRequest&) { return HttpTestReply::text("via proxy"); });
    {
        SystemProxies settings({ .httpProxy = "http://127.0.0.1:" + std::to_string(proxy.port()) });
        auto request = NetHTTPRequest::requestWithURL(url("http://origin.invalid/page"));
        request->startSynchronous();
        ASSERT_FALSE(request->error()) << request->error()->localizedDescription();
        EXPECT_EQ(body(*request), "via proxy");
        // The proxy chosen from the settings is written back onto the request.
        EXPECT_EQ(request->proxyHost(), "127.0.0.1");
        EXPECT_EQ(request->proxyType(), "HTTP");

        // A request with its own proxy never consults the settings.
        lctest::HttpTestServer own;
        own.route("http://origin.invalid/page", [](const HttpTestRequest&) { return HttpTestReply::text("own"); });
        auto explicitProxy = NetHTTPRequest::requestWithURL(url("http://origin.invalid/page"));
        explicitProxy->setProxyHost("127.0.0.1");
        explicitProxy->setProxyPort(own.port());
        explicitProxy->startSynchronous();
        EXPECT_EQ(body(*explicitProxy), "own");
    }
    {
        lctest::HttpTestServer direct;
        direct.route("/page", [](const HttpTestRequest&) { return HttpTestReply::text("direct"); });
        // The no-proxy entry covers the direct server's address, so the request bypasses the proxy
        // and records no proxy host.
        SystemProxies settings({ .httpProxy = "http://127.0.0.1:" + std::to_string(proxy.port()), .noProxy = "127.0.0.1" });
        auto request = NetHTTPRequest::requestWithURL(url(direct.url("/page")));
        request->startSynchronous();
        EXPECT_EQ(body(*request), "direct");
        EXPECT_FALSE(request->proxyHost());
    }
    {
        // A port that is not a number makes the settings unreadable, and the request fails instead
        // of going direct.
        SystemProxies settings({ .httpProxy = "http://127.0.0.1:notaport" });
        auto request = NetHTTPRequest::requestWithURL(url("http://origin.invalid/page"));
        request->startSynchronous();
        ASSERT_TRUE(request->error());
        EXPECT_EQ(request->error()->code, 6);
        EXPECT_EQ(request->error()->localizedDescription(),
            "Unable to obtain information on proxy servers needed for request");
    }
}

TEST(NetHTTPRequestProxyTest, AProxyChallengeIsAnsweredAndTheAnswerKeptForTheSession)
{
    // Starts from an empty session so stored answers from earlier tests cannot satisfy the
    // challenge.
    NetHTTPRequest::clearSession();
    lctest::HttpTestServer proxy;
    auto page = [](const HttpTestRequest&) { return HttpTestReply::text("via proxy"); };
    proxy.route("http://origin.invalid/page", lctest::requireBasicAuth("gate", "pat", "pw", page, true));
    proxy.route("http://origin.invalid/other", lctest::requireBasicAuth("gate", "pat", "pw", page, true));

    auto request = NetHTTPRequest::requestWithURL(url("http://origin.invalid/page"));
    request->setProxyHost("127.0.0.1");
    request->setProxyPort(proxy.port());
    request->setProxyUsername("pat");
    request->setProxyPassword("pw");
    request->startSynchronous();
    ASSERT_FALSE(request->error()) << request->error()->localizedDescription();
    EXPECT_EQ(body(*request), "via proxy");
    EXPECT_EQ(request->proxyAuthenticationScheme(), "Basic");
    EXPECT_EQ(request->proxyAuthenticationRealm(), "gate");
    // Two requests: the first is challenged, the second carries the credentials.
    EXPECT_EQ(proxy.requestCount(), 2u);

    // The next request through the same proxy presents the answer at once.
    auto next = NetHTTPRequest::requestWithURL(url("http://origin.invalid/other"));
    next->setProxyHost("127.0.0.1");
    next->setProxyPort(proxy.port());
    next->startSynchronous();
    ASSERT_FALSE(next->error());
    // Only one more request reached the proxy, so the stored pair was sent before any challenge.
    EXPECT_EQ(proxy.requestCount(), 3u);

    // A wrong pair, asked about on the main thread: the block supplies the right one.
    NetHTTPRequest::removeProxyAuthenticationCredentialsFromSessionStore(
        NetHTTPRequest::sessionProxyCredentialsStore().at(0).credentials);
    auto wrong = NetHTTPRequest::requestWithURL(url("http://origin.invalid/page"));
    wrong->setProxyHost("127.0.0.1");
    wrong->setProxyPort(proxy.port());
    wrong->setProxyUsername("pat");
    wrong->setProxyPassword("nope");
    // The block keeps only a weak reference, so the request does not hold itself alive through its
    // own block.
    std::weak_ptr<NetHTTPRequest> weak = wrong;
    int asked = 0;
    // Runs on the main thread after the wrong password is refused; setting the right one and
    // retrying must end without error and without a second ask.
    wrong->setProxyAuthenticationNeededBlock([&] {
        ++asked;
        auto held = weak.lock();
        held->setProxyPassword("pw");
        held->retryUsingSuppliedCredentials();
    });
    bool ended = false;
    wrong->setCompletionBlock([&] { ended = true; });
    wrong->setFailedBlock([&] { ended = true; });
    wrong->startAsynchronous();
    ASSERT_TRUE(lctest::pumpUntil([&] { return ended; }, 20));
    EXPECT_FALSE(wrong->error());
    EXPECT_EQ(asked, 1);

    // An NTLM proxy takes the request's own pair when it has no proxy pair.
    lctest::HttpTestServer ntlmProxy;
    // Keeps received requests so the test can look at their connection numbers afterwards.
    ntlmProxy.setKeepsRequests(true);
    ntlmProxy.route("http://origin.invalid/page", lctest::requireNtlmAuth("pat", "CORP", "pw", page, true));
    auto viaNtlm = NetHTTPRequest::requestWithURL(url("http://origin.invalid/page"));
    viaNtlm->setProxyHost("127.0.0.1");
    viaNtlm->setProxyPort(ntlmProxy.port());
    // The domain comes from the part before the backslash of the request's own username, since no
    // proxy pair is set.
    viaNtlm->setUsername("CORP\\pat");
    viaNtlm->setPassword("pw");
    viaNtlm->startSynchronous();
    ASSERT_FALSE(viaNtlm->error()) << viaNtlm->error()->localizedDescription();
    EXPECT_EQ(body(*viaNtlm), "via proxy");
    EXPECT_EQ(viaNtlm->proxyAuthenticationScheme(), "NTLM");
    auto seen = ntlmProxy.requests();
    // NTLM needs three requests: the first unauthenticated, then the negotiate and authenticate
    // messages.
    ASSERT_EQ(seen.size(), 3u);
    // The handshake is bound to one connection, so its last two messages must share it.
    EXPECT_EQ(seen[1].connectionNumber, seen[2].connectionNumber);

    // Synchronous with nothing to offer: code 3.
    NetHTTPRequest::removeProxyAuthenticationCredentialsFromSessionStore(
        NetHTTPRequest::sessionProxyCredentialsStore().at(0).credentials);
    auto none = NetHTTPRequest::requestWithURL(url("http://origin.invalid/page"));
    none->setProxyHost("127.0.0.1");
    none->setProxyPort(proxy.port());
    // A synchronous request with no credentials and no block to ask fails with code 3.
    none->startSynchronous();
    ASSERT_TRUE(none->error());
    EXPECT_EQ(none->error()->code, 3);
    NetHTTPRequest::clearSession();
}

TEST(NetHTTPRequestProxyTest, AutoConfigurationFromAFileAndOverHTTPChoosesTheProxy)
{
    lctest::HttpTestServer proxy;
    proxy.route("http://origin.invalid/page", [](const HttpTestRequest&) { return HttpTestReply::text("via proxy"); });
    lctest::HttpTestServer scripts;
    // Records the shared queue's width from inside the script route, that is, while the script is
    // being fetched.
    std::atomic<int> widthWhileFetching { 0 };
    std::string script = viaProxyScript(proxy.port());
    scripts.route("/proxy.pac", [&](const HttpTestRequest&) {
        widthWhileFetching = NetHTTPRequest::sharedQueue().maxConcurrentOperationCount();
        return HttpTestReply::text(script, 200, "application/x-ns-proxy-autoconfig");
    });
    auto fromFile = fileURL(writeScript("proxy.pac", script));

    // A file, read on the request thread.
    auto request = NetHTTPRequest::requestWithURL(url("http://origin.invalid/page"));
    // A file script is read on the request's own thread, with no extra request on the queue.
    request->setPACurl(url(fromFile));
    runToEnd(request);
    ASSERT_FALSE(request->error()) << request->error()->localizedDescription();
    EXPECT_EQ(body(*request), "via proxy");
    EXPECT_EQ(request->proxyHost(), "127.0.0.1");
    EXPECT_EQ(request->proxyPort(), proxy.port());
    EXPECT_EQ(request->proxyType(), "HTTP");

    // Over HTTP: the shared queue is one wider while the script comes, so
    // it never waits behind the requests that need it.
    auto overHTTP = NetHTTPRequest::requestWithURL(url("http://origin.invalid/page"));
    overHTTP->setPACurl(url(scripts.url("/proxy.pac")));
    runToEnd(overHTTP);
    ASSERT_FALSE(overHTTP->error()) << overHTTP->error()->localizedDescription();
    EXPECT_EQ(body(*overHTTP), "via proxy");
    // The queue is 5 wide during the fetch and 4 again afterwards.
    EXPECT_EQ(widthWhileFetching.load(), 5);
    EXPECT_EQ(NetHTTPRequest::sharedQueue().maxConcurrentOperationCount(), 4);

    // Cancelled while its script is still coming: the script request goes
    // too, and the queue is its usual width again.
    scripts.route("/slow.pac", [](const HttpTestRequest&) {
        HttpTestReply reply;
        reply.hang = true;
        return reply;
    });
    auto cancelled = NetHTTPRequest::requestWithURL(url("http://origin.invalid/page"));
    cancelled->setPACurl(url(scripts.url("/slow.pac")));
    std::size_t served = scripts.requestCount();
    std::atomic<bool> failed { false };
    cancelled->setFailedBlock([&] { failed = true; });
    cancelled->startAsynchronous();
    // Waits until the script request has reached the server, so the cancel lands while it is still
    // in flight.
    ASSERT_TRUE(scripts.waitForRequests(served + 1));
    EXPECT_EQ(NetHTTPRequest::sharedQueue().maxConcurrentOperationCount(), 5);
    cancelled->cancel();
    ASSERT_TRUE(lctest::pumpUntil([&] { return failed.load(); }, 20));
    // The cancelled request fails with code 4, and the widened slot is given back.
    EXPECT_EQ(cancelled->error()->code, 4);
    EXPECT_EQ(NetHTTPRequest::sharedQueue().maxConcurrentOperationCount(), 4);

    // Named by the system settings, fetched by a synchronous request.
    SystemProxies settings({ .autoConfigURL = scripts.url("/proxy.pac") });
    auto fromSettings = NetHTTPRequest::requestWithURL(url("http://origin.invalid/page"));
    fromSettings->startSynchronous();
    ASSERT_FALSE(fromSettings->error()) << fromSettings->error()->localizedDescription();
    EXPECT_EQ(body(*fromSettings), "via proxy");
    // The script URL taken from the settings is written back onto the request.
    EXPECT_EQ(fromSettings->PACurl()->absoluteString(), scripts.url("/proxy.pac"));
}

TEST(NetHTTPRequestProxyTest, EveryUnusableScriptLeavesTheRequestDirect)
{
    lctest::HttpTestServer direct;
    direct.route("/page", [](const HttpTestRequest&) { return HttpTestReply::text("direct"); });
    // Were a script wrongly obeyed, the page would come through here.
    lctest::HttpTestServer proxy;
    // Keyed by the direct page's absolute URL, so only a request sent through the proxy gets "via
    // proxy".
    proxy.route(direct.url("/page"), [](const HttpTestRequest&) { return HttpTestReply::text("via proxy"); });
    std::string good = viaProxyScript(proxy.port());

    lctest::HttpTestServer scripts;
    // Two stray closing braces make an otherwise good script fail to parse.
    scripts.route("/broken.pac", [&](const HttpTestRequest&) { return HttpTestReply::text(good + "}}", 200); });
    scripts.route("/missing.pac", [](const HttpTestRequest&) { return HttpTestReply::text("no such script", 404); });
    scripts.route("/hanging.pac", [](const HttpTestRequest&) {
        HttpTestReply reply;
        reply.hang = true;
        return reply;
    });

    auto fifo = std::filesystem::path(std::getenv("TMPDIR")) / "silent.pac";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Held open for writing and never written: the read can only time out.
    int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);

    struct Case {
        const char* name;
        std::string scriptURL;
        const char* expected;
    };
    // Each case but the last must fall back to the direct server; the last checks that non-UTF-8
    // bytes in a script are accepted.
    const std::vector<Case> cases {
        { "unreadable file", fileURL("/nonexistent/dir/proxy.pac"), "direct" },
        { "file never read to its end", fileURL(fifo), "direct" },
        { "unsupported scheme", "ftp://127.0.0.1/proxy.pac", "direct" },
        { "script error", fileURL(writeScript("broken.pac", good + "}}")), "direct" },
        { "script error over HTTP", scripts.url("/broken.pac"), "direct" },
        { "HTTP error page", scripts.url("/missing.pac"), "direct" },
        { "HTTP fetch timed out", scripts.url("/hanging.pac"), "direct" },
        { "never returns", fileURL(writeScript("loop.pac", "function FindProxyForURL() { for (;;) {} }")), "direct" },
        { "nonsense result",
            fileURL(writeScript("nonsense.pac", "function FindProxyForURL() { return 'TELEPORT somewhere'; }")), "direct" },
        { "throws", fileURL(writeScript("throws.pac", "function FindProxyForURL() { throw new Error('no'); }")), "direct" },
        // Latin-1 bytes that are not UTF-8 are still read, and obeyed.
        { "Latin-1 text", fileURL(writeScript("latin1.pac", "// caf\xe9 au lait\n" + good)), "via proxy" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = NetHTTPRequest::requestWithURL(url(direct.url("/page")));
        request->setPACurl(url(c.scriptURL));
        // A one-second timeout keeps the hanging fetch, the unread FIFO and the endless loop from
        // stalling the run.
        request->setTimeOutSeconds(1);
        request->startSynchronous();
        // An unusable script is never an error: the request carries on without a proxy.
        ASSERT_FALSE(request->error()) << request->error()->localizedDescription();
        EXPECT_EQ(body(*request), c.expected);
    }
    close(writer);
}
