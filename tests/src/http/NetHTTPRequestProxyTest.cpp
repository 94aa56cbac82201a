#include "platform/net/ProxySettings.hpp"
#include "src/http/NetHTTPRequest.hpp"

#include "tests/support/HttpTestHandlers.hpp"
#include "tests/support/HttpTestServer.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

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

// Replaces the machine's proxy settings while alive.
class SystemProxies {
public:
    explicit SystemProxies(plat::ProxySettings settings)
    {
        plat::ProxySettings::setSystemSource([settings] { return settings; });
    }
    ~SystemProxies() { plat::ProxySettings::setSystemSource({}); }
};

}

TEST(NetHTTPRequestProxyTest, ProxyValuesReadIntoEntries)
{
    using Entry = plat::ProxyEntry;
    struct Case {
        plat::ProxySettings settings;
        const char* target;
        std::optional<std::vector<Entry>> expected;
    };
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
    for (auto& c : cases)
        EXPECT_EQ(c.settings.proxiesForURL(*url(c.target)), c.expected)
            << c.target << " " << c.settings.httpProxy.value_or("") << c.settings.httpsProxy.value_or("");

    plat::ProxySettings pac { .autoConfigURL = "http://config.test/proxy.pac" };
    auto entries = pac.proxiesForURL(*url("http://a.test/"));
    ASSERT_TRUE(entries && entries->size() == 1);
    EXPECT_EQ(entries->front().type, "AutoConfigurationURL");
    EXPECT_EQ(entries->front().autoConfigurationURL->absoluteString(), "http://config.test/proxy.pac");
}

TEST(NetHTTPRequestProxyTest, SystemSettingsChooseTheProxyOrFailWithCodeSix)
{
    lctest::HttpTestServer proxy;
    proxy.route("http://origin.invalid/page", [](const HttpTestRequest&) { return HttpTestReply::text("via proxy"); });
    {
        SystemProxies settings({ .httpProxy = "http://127.0.0.1:" + std::to_string(proxy.port()) });
        auto request = NetHTTPRequest::requestWithURL(url("http://origin.invalid/page"));
        request->startSynchronous();
        ASSERT_FALSE(request->error()) << request->error()->localizedDescription();
        EXPECT_EQ(body(*request), "via proxy");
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
        SystemProxies settings({ .httpProxy = "http://127.0.0.1:" + std::to_string(proxy.port()), .noProxy = "127.0.0.1" });
        auto request = NetHTTPRequest::requestWithURL(url(direct.url("/page")));
        request->startSynchronous();
        EXPECT_EQ(body(*request), "direct");
        EXPECT_FALSE(request->proxyHost());
    }
    {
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
    EXPECT_EQ(proxy.requestCount(), 2u);

    // The next request through the same proxy presents the answer at once.
    auto next = NetHTTPRequest::requestWithURL(url("http://origin.invalid/other"));
    next->setProxyHost("127.0.0.1");
    next->setProxyPort(proxy.port());
    next->startSynchronous();
    ASSERT_FALSE(next->error());
    EXPECT_EQ(proxy.requestCount(), 3u);

    // A wrong pair, asked about on the main thread: the block supplies the right one.
    NetHTTPRequest::removeProxyAuthenticationCredentialsFromSessionStore(
        NetHTTPRequest::sessionProxyCredentialsStore().at(0).credentials);
    auto wrong = NetHTTPRequest::requestWithURL(url("http://origin.invalid/page"));
    wrong->setProxyHost("127.0.0.1");
    wrong->setProxyPort(proxy.port());
    wrong->setProxyUsername("pat");
    wrong->setProxyPassword("nope");
    std::weak_ptr<NetHTTPRequest> weak = wrong;
    int asked = 0;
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

    // Synchronous with nothing to offer: code 3.
    NetHTTPRequest::removeProxyAuthenticationCredentialsFromSessionStore(
        NetHTTPRequest::sessionProxyCredentialsStore().at(0).credentials);
    auto none = NetHTTPRequest::requestWithURL(url("http://origin.invalid/page"));
    none->setProxyHost("127.0.0.1");
    none->setProxyPort(proxy.port());
    none->startSynchronous();
    ASSERT_TRUE(none->error());
    EXPECT_EQ(none->error()->code, 3);
    NetHTTPRequest::clearSession();
}
