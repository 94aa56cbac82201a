/*
 * Checks that an OAuth authentication set as an HTTP fetcher's authorizer signs the outgoing
 * request exactly as it signs the same request directly. It also checks that an authentication
 * with no access token makes the fetch fail before anything reaches the server. A local test
 * server records each request, so the test can compare the Authorization header the server
 * received.
 */
#include "src/google/fetcher/FtHTTPFetcher.hpp"
#include "src/google/signin/FtOAuthAuthentication.hpp"
#include "tests/support/HttpTestServer.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

using lctest::HttpTestReply;
using lctest::HttpTestRequest;
using lctest::HttpTestServer;

// The sign-in result is the fetcher's authorizer: a fetch goes out signed
// exactly as the authentication signs the same request on its own.
TEST(FtOAuthAuthentication, SignsTheFetchersRequestsAsItsAuthorizer)
{
    HttpTestServer server;
    server.route("/api/rest/v2", [](const HttpTestRequest&) { return HttpTestReply::text("{\"stat\":\"ok\"}"); });
    std::string url = server.url("/api/rest/v2?method=vimeo.videos.upload.getQuota&format=json");

    auto auth = std::make_shared<FtOAuthAuthentication>("HMAC-SHA1", "key", "secret");
    auth->setAccessToken("token");
    auth->setTokenSecret("token secret");
    // Fixing the nonce and the timestamp makes the signature repeatable, so the header signed here
    // and the header the fetcher sends can be compared for equality.
    auth->setNonce("fixed-nonce");
    auth->setTimestamp("1700000000");

    plat::URLRequest expected(*plat::URL::create(url));
    ASSERT_TRUE(auth->authorizeRequest(expected));

    auto fetcher = FtHTTPFetcher::fetcherWithURLString(url);
    fetcher->setAuthorizer(auth);
    bool finished = false;
    std::optional<plat::Error> failure;
    ASSERT_TRUE(fetcher->beginFetchWithCompletionHandler(
        [&](const std::optional<plat::Data>&, const std::optional<plat::Error>& error) {
            finished = true;
            failure = error;
        }));
    // The completion handler runs from the run loop, so the test pumps the loop until the handler
    // has set finished.
    ASSERT_TRUE(lctest::pumpUntil([&] { return finished; }));
    EXPECT_FALSE(failure.has_value());

    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].header("Authorization"), expected.valueForHTTPHeaderField("Authorization"));
    // The header must carry the access token that was set above, quoted as OAuth requires.
    EXPECT_NE(seen[0].header("Authorization").value_or("").find("oauth_token=\"token\""), std::string::npos);

    // Without a token the fetch ends before anything is sent.
    auto anonymous = std::make_shared<FtOAuthAuthentication>("HMAC-SHA1", "key", "secret");
    auto refused = FtHTTPFetcher::fetcherWithURLString(url);
    refused->setAuthorizer(anonymous);
    bool refusedFinished = false;
    std::optional<plat::Error> refusal;
    refused->beginFetchWithCompletionHandler([&](const std::optional<plat::Data>&, const std::optional<plat::Error>& error) {
        refusedFinished = true;
        refusal = error;
    });
    ASSERT_TRUE(lctest::pumpUntil([&] { return refusedFinished; }));
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->domain, FtOAuthAuthentication::kErrorDomain);
    // Still one request: the refused fetch never reached the server.
    EXPECT_EQ(server.requests().size(), 1u);
}
