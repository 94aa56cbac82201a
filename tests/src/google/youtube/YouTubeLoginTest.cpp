#include "tests/src/google/youtube/YouTubeTestSupport.hpp"

#include "src/google/data/GdEntryYouTube.hpp"

#include <mutex>
#include <set>

using lctest::HttpTestReply;
using lctest::HttpTestRequest;
using yttest::Finished;
using yttest::YouTubeHostTest;

namespace {

// A ClientLogin service on plain loopback, and the feeds behind it on the
// YouTube data host.
class YouTubeLoginTest : public YouTubeHostTest {
protected:
    YouTubeLoginTest()
    {
        accounts.route("/accounts/ClientLogin", [this](const HttpTestRequest& request) {
            std::lock_guard lock(mutex);
            loginBodies.push_back(request.body);
            if (loginReplies.empty())
                return HttpTestReply::text("SID=s\nLSID=l\nAuth=token-" + std::to_string(loginBodies.size()) + "\n");
            HttpTestReply reply = loginReplies.front();
            loginReplies.erase(loginReplies.begin());
            return reply;
        });
        server.route("/feeds/api/videos/one", [this](const HttpTestRequest& request) { return answer("one", request); });
        server.route("/feeds/api/videos/two", [this](const HttpTestRequest& request) { return answer("two", request); });
    }

    HttpTestReply answer(const std::string& name, const HttpTestRequest& request)
    {
        std::lock_guard lock(mutex);
        const std::string authorization = request.header("Authorization").value_or("");
        fetches.push_back(name + " " + authorization);
        if (rejectedTokens.count(authorization))
            return HttpTestReply::text("Token expired", 401);
        return HttpTestReply::text("<entry xmlns='http://www.w3.org/2005/Atom'><id>" + name + "</id></entry>", 200, "application/atom+xml");
    }

    std::shared_ptr<GdServiceGoogleYouTube> makePasswordService()
    {
        auto service = GdServiceGoogleYouTube::create();
        service->setUserCredentials(std::string("ann@example.com"), std::string("s3cret"));
        service->setSignInDomain("localhost:" + std::to_string(accounts.port()));
        return service;
    }

    plat::URL videoURL(const std::string& name) { return *plat::URL::create(GdServiceGoogleYouTube::serviceRootURLString() + "api/videos/" + name); }

    lctest::HttpTestServer accounts;
    std::mutex mutex;
    std::vector<std::string> loginBodies;
    std::vector<HttpTestReply> loginReplies;
    std::vector<std::string> fetches;
    std::set<std::string> rejectedTokens;
};

TEST_F(YouTubeLoginTest, OperationsWaitForOnePasswordLoginAndStartInOrder)
{
    auto service = makePasswordService();
    // One at a time, so the server sees the order they started in.
    service->fetcherService()->setMaxRunningFetchersPerHost(1);
    EXPECT_EQ(service->password(), "s3cret");
    Finished first, second;
    auto one = service->fetchEntryWithURL(videoURL("one"), first.callback());
    auto two = service->fetchEntryWithURL(videoURL("two"), second.callback());
    ASSERT_TRUE(one && two);
    EXPECT_TRUE(service->pendingAuthFetcher());
    ASSERT_TRUE(lctest::pumpUntil([&] { return first.count && second.count; }, 30));
    EXPECT_FALSE(first.error);
    EXPECT_FALSE(second.error);
    ASSERT_EQ(loginBodies.size(), 1u);
    EXPECT_NE(loginBodies[0].find("Email=ann%40example.com"), std::string::npos) << loginBodies[0];
    EXPECT_NE(loginBodies[0].find("service=youtube"), std::string::npos) << loginBodies[0];
    EXPECT_EQ(fetches, (std::vector<std::string> { "one GoogleLogin auth=token-1", "two GoogleLogin auth=token-1" }));
    EXPECT_EQ(service->authToken(), "token-1");
}

TEST_F(YouTubeLoginTest, ARefusedLoginFailsEveryWaitingOperationAlike)
{
    loginReplies.push_back(HttpTestReply::text("Error=CaptchaRequired\nCaptchaToken=ct1\nCaptchaUrl=Captcha?ctoken=ct1\nInfo=Prove it\n", 403));
    auto service = makePasswordService();
    Finished first, second;
    ASSERT_TRUE(service->fetchEntryWithURL(videoURL("one"), first.callback()));
    ASSERT_TRUE(service->fetchEntryWithURL(videoURL("two"), second.callback()));
    ASSERT_TRUE(lctest::pumpUntil([&] { return first.count && second.count; }, 30));
    ASSERT_TRUE(first.error && second.error);
    EXPECT_EQ(*first.error, *second.error);
    EXPECT_EQ(first.error->domain, kGdServiceErrorDomain);
    EXPECT_EQ(first.error->code, 403);
    EXPECT_EQ(first.error->userInfo.find("error")->stringValue(), "CaptchaRequired");
    EXPECT_EQ(first.error->userInfo.find("CaptchaToken")->stringValue(), "ct1");
    EXPECT_EQ(first.error->userInfo.find("CaptchaFullUrl")->stringValue(),
        "https://localhost:" + std::to_string(accounts.port()) + "/accounts/Captcha?ctoken=ct1");
    EXPECT_EQ(first.error->userInfo.find(plat::Error::kLocalizedFailureReasonKey)->stringValue(), "Prove it");
    EXPECT_TRUE(fetches.empty());
    EXPECT_FALSE(service->pendingAuthFetcher());
}

TEST_F(YouTubeLoginTest, ARejectedTokenIsRenewedOnceAndTheOperationRepeated)
{
    auto service = makePasswordService();
    Finished signedIn;
    ASSERT_TRUE(service->fetchEntryWithURL(videoURL("one"), signedIn.callback()));
    ASSERT_TRUE(lctest::pumpUntil([&] { return signedIn.count > 0; }, 30));
    EXPECT_FALSE(signedIn.error);

    // The token held expires: one new login, and the operation again.
    rejectedTokens.insert("GoogleLogin auth=token-1");
    fetches.clear();
    Finished finished;
    ASSERT_TRUE(service->fetchEntryWithURL(videoURL("one"), finished.callback()));
    ASSERT_TRUE(lctest::pumpUntil([&] { return finished.count > 0; }, 30));
    EXPECT_FALSE(finished.error);
    EXPECT_EQ(finished.count, 1);
    EXPECT_EQ(fetches, (std::vector<std::string> { "one GoogleLogin auth=token-1", "one GoogleLogin auth=token-2" }));

    // A token that stays rejected fails after the one renewal.
    rejectedTokens.insert("GoogleLogin auth=token-2");
    rejectedTokens.insert("GoogleLogin auth=token-3");
    fetches.clear();
    Finished refused;
    ASSERT_TRUE(service->fetchEntryWithURL(videoURL("two"), refused.callback()));
    ASSERT_TRUE(lctest::pumpUntil([&] { return refused.count > 0; }, 30));
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code, 401);
    EXPECT_EQ(fetches, (std::vector<std::string> { "two GoogleLogin auth=token-2", "two GoogleLogin auth=token-3" }));
}

TEST_F(YouTubeLoginTest, AnAuthorizerWithoutUserNameSignsAndTheServiceAddsNoLoginHeader)
{
    auto service = makeService();
    EXPECT_FALSE(service->username());
    Finished finished;
    ASSERT_TRUE(service->fetchEntryWithURL(videoURL("one"), finished.callback()));
    ASSERT_TRUE(lctest::pumpUntil([&] { return finished.count > 0; }, 30));
    EXPECT_FALSE(finished.error);
    EXPECT_EQ(fetches, std::vector<std::string> { "one Bearer ya29.token" });
    EXPECT_TRUE(loginBodies.empty());

    // Credentials set later take the authorizer away.
    service->setUserCredentials(std::string("ann@example.com"), std::string("pw"));
    EXPECT_FALSE(service->authorizer());
}

}
