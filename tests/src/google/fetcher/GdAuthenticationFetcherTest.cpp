/*
 * Tests the fetcher for the account sign-in form. Its factory builds a POST to the ClientLogin
 * path with each form value escaped, a 60-second timeout, local cache ignored, retries enabled and
 * a session credential. It refuses an empty user, or a password that is empty or missing. The
 * first test posts to a local HTTP server and checks the request it received. The second checks
 * how the host and scheme follow the given domain.
 */
#include "src/google/fetcher/GdAuthenticationFetcher.hpp"
#include "platform/net/ServiceHosts.hpp"
#include "tests/src/google/fetcher/FetchRecorder.hpp"
#include "tests/support/HttpTestServer.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

using fttest::FetchRecorder;
using lctest::HttpTestReply;
using lctest::HttpTestRequest;
using lctest::HttpTestServer;

TEST(GdAuthenticationFetcher, PostsItsEscapedFormToLocalhostOverHTTP)
{
    HttpTestServer server;
    server.route("/accounts/ClientLogin", [](const HttpTestRequest&) {
        return HttpTestReply::text("SID=s1\nLSID=l1\nAuth=a1\n");
    });
    plat::Dictionary extra;
    extra.set("logintoken", "t o&k");
    extra.set("a&b", "c");
    plat::Dictionary headers;
    headers.set("X-Client", "Lenscrest");
    // A localhost domain is reached over plain HTTP, while the hosted domain in the next test gets
    // HTTPS.
    auto fetcher = GdAuthenticationFetcher::authTokenFetcherWithUsername(std::string("ann@example.com"),
        std::string("p&ss=w/rd"), "youtube", "Lenscrest-1.0", "localhost:" + std::to_string(server.port()),
        std::nullopt, extra, headers);
    ASSERT_TRUE(fetcher);
    const auto& request = *fetcher->mutableRequest();
    EXPECT_EQ(request.url()->absoluteString(),
        "http://localhost:" + std::to_string(server.port()) + "/accounts/ClientLogin");
    EXPECT_EQ(request.timeoutInterval(), 60);
    EXPECT_EQ(request.cachePolicy(), plat::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
    EXPECT_TRUE(fetcher->isRetryEnabled());
    ASSERT_TRUE(fetcher->credential());
    EXPECT_EQ(fetcher->credential()->user(), "ann@example.com");
    EXPECT_EQ(fetcher->credential()->persistence(), plat::URLCredential::Persistence::ForSession);

    FetchRecorder recorder(fetcher);
    fetcher->beginFetchWithCompletionHandler(recorder.completionHandler());
    ASSERT_TRUE(lctest::pumpUntil([&] { return recorder.done(); }));
    EXPECT_FALSE(recorder.error);
    EXPECT_EQ(recorder.body(), "SID=s1\nLSID=l1\nAuth=a1\n");
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].header("X-Client"), "Lenscrest");
    // Values are percent-escaped, while the extra key a&b appears as given. accountType is
    // HOSTED_OR_GOOGLE because none was passed, and the extra parameters follow the fixed ones.
    EXPECT_EQ(requests[0].body,
        "Email=ann%40example.com&Passwd=p%26ss%3Dw%2Frd&source=Lenscrest-1.0&service=youtube"
        "&accountType=HOSTED_OR_GOOGLE&logintoken=t%20o%26k&a&b=c");
}

TEST(GdAuthenticationFetcher, PicksItsHostAndRefusesAnEmptyAccount)
{
    auto make = [](std::optional<std::string> user, std::optional<std::string> password,
                    std::optional<std::string> domain) {
        return GdAuthenticationFetcher::authTokenFetcherWithUsername(user, password, "youtube", "src", domain,
            std::string("GOOGLE"), std::nullopt, std::nullopt);
    };
    // An empty or missing password, or an empty user, gives no fetcher.
    EXPECT_FALSE(make("ann", "", std::nullopt));
    EXPECT_FALSE(make("ann", std::nullopt, std::nullopt));
    EXPECT_FALSE(make("", "pw", std::nullopt));

    auto hosted = make("ann", "pw", "accounts.example.com:8443");
    ASSERT_TRUE(hosted);
    EXPECT_EQ(hosted->mutableRequest()->url()->absoluteString(), "https://accounts.example.com:8443/accounts/ClientLogin");
    // An empty domain falls back to the accounts host from the service-host table.
    auto defaulted = make("ann", "pw", "");
    ASSERT_TRUE(defaulted);
    EXPECT_EQ(defaulted->mutableRequest()->url(),
        plat::ServiceHosts::sharedInstance().url(plat::ServiceHosts::kGoogleAccounts, "/accounts/ClientLogin"));
    // The given account type GOOGLE is sent, and with no extras nothing follows it.
    EXPECT_EQ(defaulted->postData(),
        fttest::bytes("Email=ann&Passwd=pw&source=src&service=youtube&accountType=GOOGLE"));
}
