/*
 * Tests how the YouTube service signs in with a username and password at a ClientLogin endpoint
 * before its feed fetches run. The fixture runs a second loopback server for the login beside the
 * feed server. Under one mutex it records each login body and the Authorization header of each
 * feed fetch. Tests can queue canned login replies or mark tokens as rejected. Each test starts
 * fetches or a stand-alone authenticate call, then pumps the run loop until the callbacks fire. It
 * then checks the recorded requests, the errors, the service's token and its pending login
 * fetcher.
 */
#include "tests/src/google/youtube/YouTubeTestSupport.hpp"

#include "platform/core/NotificationCenter.hpp"
#include "src/google/data/GdEntryYouTube.hpp"

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

using lctest::HttpTestReply;
using lctest::HttpTestRequest;
using yttest::Finished;
using yttest::YouTubeHostTest;

namespace {

// A ClientLogin service on plain loopback, and the feeds behind it on the
// YouTube data host.
class YouTubeLoginTest : public YouTubeHostTest {
protected:
    // The route handlers lock the mutex because they write the same vectors the test body reads
    // and clears.
    YouTubeLoginTest()
    {
        // Records every login body, so the count of bodies is the count of logins the service
        // made.
        accounts.route("/accounts/ClientLogin", [this](const HttpTestRequest& request) {
            std::lock_guard lock(mutex);
            loginBodies.push_back(request.body);
            // With no canned reply left the login succeeds, and the token is numbered by the
            // logins so far: the first gives token-1 and the third gives token-3. Tests tell
            // logins apart by this number.
            if (loginReplies.empty())
                return HttpTestReply::text("SID=s\nLSID=l\nAuth=token-" + std::to_string(loginBodies.size()) + "\n");
            // Canned replies are used first in, first out, one per login. Once they run out the
            // default success takes over again.
            HttpTestReply reply = loginReplies.front();
            loginReplies.erase(loginReplies.begin());
            return reply;
        });
        server.route("/feeds/api/videos/one", [this](const HttpTestRequest& request) { return answer("one", request); });
        server.route("/feeds/api/videos/two", [this](const HttpTestRequest& request) { return answer("two", request); });
    }

    // Logs the feed name and header value, as in "one GoogleLogin auth=token-1". A fetch with no
    // header logs the name and a trailing space. A rejected value gets 401, as for an expired
    // token. Any other value gets a minimal Atom entry whose id is the feed name.
    HttpTestReply answer(const std::string& name, const HttpTestRequest& request)
    {
        std::lock_guard lock(mutex);
        const std::string authorization = request.header("Authorization").value_or("");
        fetches.push_back(name + " " + authorization);
        // The match is on the whole header value, scheme word included, so rejectedTokens holds
        // strings such as "GoogleLogin auth=token-2".
        if (rejectedTokens.count(authorization))
            return HttpTestReply::text("Token expired", 401);
        return HttpTestReply::text("<entry xmlns='http://www.w3.org/2005/Atom'><id>" + name + "</id></entry>", 200, "application/atom+xml");
    }

    // Builds a service with a password, so its operations need a ClientLogin token first.
    std::shared_ptr<GdServiceGoogleYouTube> makePasswordService()
    {
        auto service = GdServiceGoogleYouTube::create();
        service->setUserCredentials(std::string("ann@example.com"), std::string("s3cret"));
        service->setSignInDomain("localhost:" + std::to_string(accounts.port()));
        return service;
    }

    // The root plus "api/videos/" plus the name must reach the /feeds/api/videos/ routes on the
    // data host. The created URL is dereferenced without a check.
    plat::URL videoURL(const std::string& name) { return *plat::URL::create(GdServiceGoogleYouTube::serviceRootURLString() + "api/videos/" + name); }

    // Separate from the fixture's data host, so logins and feed fetches are counted apart.
    lctest::HttpTestServer accounts;
    std::mutex mutex;
    std::vector<std::string> loginBodies;
    // Consumed by the login route, front first.
    std::vector<HttpTestReply> loginReplies;
    // One entry per feed request, in the order the server answered them.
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
    // Both operations are parked behind the one login now in flight.
    EXPECT_TRUE(service->pendingAuthFetcher());
    ASSERT_TRUE(lctest::pumpUntil([&] { return first.count && second.count; }, 30));
    EXPECT_FALSE(first.error);
    EXPECT_FALSE(second.error);
    // Two waiting operations share a single login.
    ASSERT_EQ(loginBodies.size(), 1u);
    EXPECT_NE(loginBodies[0].find("Email=ann%40example.com"), std::string::npos) << loginBodies[0];
    EXPECT_NE(loginBodies[0].find("service=youtube"), std::string::npos) << loginBodies[0];
    // Both carry the one token, and they reach the server in the order they were started.
    EXPECT_EQ(fetches, (std::vector<std::string> { "one GoogleLogin auth=token-1", "two GoogleLogin auth=token-1" }));
    EXPECT_EQ(service->authToken(), "token-1");
}

TEST_F(YouTubeLoginTest, ARefusedLoginFailsEveryWaitingOperationAlike)
{
    // The only canned reply, so the one login is refused.
    loginReplies.push_back(HttpTestReply::text("Error=CaptchaRequired\nCaptchaToken=ct1\nCaptchaUrl=Captcha?ctoken=ct1\nInfo=Prove it\n", 403));
    auto service = makePasswordService();
    Finished first, second;
    ASSERT_TRUE(service->fetchEntryWithURL(videoURL("one"), first.callback()));
    ASSERT_TRUE(service->fetchEntryWithURL(videoURL("two"), second.callback()));
    ASSERT_TRUE(lctest::pumpUntil([&] { return first.count && second.count; }, 30));
    ASSERT_TRUE(first.error && second.error);
    // Every waiting operation gets the same error value, not one built for each.
    EXPECT_EQ(*first.error, *second.error);
    EXPECT_EQ(first.error->domain, kGdServiceErrorDomain);
    EXPECT_EQ(first.error->code, 403);
    EXPECT_EQ(first.error->userInfo.find("error")->stringValue(), "CaptchaRequired");
    EXPECT_EQ(first.error->userInfo.find("CaptchaToken")->stringValue(), "ct1");
    // The relative CaptchaUrl "Captcha?ctoken=ct1" is resolved against https, the sign-in domain
    // and /accounts/.
    EXPECT_EQ(first.error->userInfo.find("CaptchaFullUrl")->stringValue(),
        "https://localhost:" + std::to_string(accounts.port()) + "/accounts/Captcha?ctoken=ct1");
    EXPECT_EQ(first.error->userInfo.find(plat::Error::kLocalizedFailureReasonKey)->stringValue(), "Prove it");
    // A refused login sends no feed request at all.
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
    // Cleared so that only the requests of the next operation are compared.
    fetches.clear();
    Finished finished;
    ASSERT_TRUE(service->fetchEntryWithURL(videoURL("one"), finished.callback()));
    ASSERT_TRUE(lctest::pumpUntil([&] { return finished.count > 0; }, 30));
    EXPECT_FALSE(finished.error);
    EXPECT_EQ(finished.count, 1);
    // token-1 gets 401. The service logs in again, which is the second login and so gives token-2,
    // then repeats the fetch. The caller is called back once, with success.
    EXPECT_EQ(fetches, (std::vector<std::string> { "one GoogleLogin auth=token-1", "one GoogleLogin auth=token-2" }));

    // A token that stays rejected fails after the one renewal.
    rejectedTokens.insert("GoogleLogin auth=token-2");
    // The renewal after token-2 fails would give token-3, so that is rejected too, forcing a
    // second refusal in a row.
    rejectedTokens.insert("GoogleLogin auth=token-3");
    fetches.clear();
    Finished refused;
    ASSERT_TRUE(service->fetchEntryWithURL(videoURL("two"), refused.callback()));
    ASSERT_TRUE(lctest::pumpUntil([&] { return refused.count > 0; }, 30));
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code, 401);
    // One retry only: after token-3 is refused the 401 reaches the caller, with no third login.
    EXPECT_EQ(fetches, (std::vector<std::string> { "two GoogleLogin auth=token-2", "two GoogleLogin auth=token-3" }));
}

TEST_F(YouTubeLoginTest, AnAuthorizerWithoutUserNameSignsAndTheServiceAddsNoLoginHeader)
{
    // The helper's service has no user name. Its fetch is signed with a Bearer header and sends no
    // login.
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
    // Setting a password replaces the authorizer, so later operations would sign in with
    // ClientLogin.
    EXPECT_FALSE(service->authorizer());
}

// What the stand-alone login called back with.
struct Authenticated {
    int count { 0 };
    std::shared_ptr<GdServiceTicket> ticket;
    std::optional<plat::Error> error;

    // The callback captures this, so the struct must outlive any ticket that may still call it.
    // count counts calls, while ticket and error keep only the last call's values.
    GdServiceAuthenticatedCallback callback()
    {
        return [this](const std::shared_ptr<GdServiceTicket>& given, const std::optional<plat::Error>& failure) {
            ++count;
            ticket = given;
            error = failure;
        };
    }
};

TEST_F(YouTubeLoginTest, AStandAloneLoginKeepsItsTokenForTheOperationsThatFollow)
{
    auto service = makePasswordService();
    Authenticated authenticated;
    // Logs in without any operation to run afterwards, and returns the login's ticket.
    auto ticket = service->authenticate(authenticated.callback());
    ASSERT_TRUE(ticket);
    // A stand-alone login is not put up as the pending login, so operations started during it do
    // not wait for it.
    EXPECT_FALSE(service->pendingAuthFetcher()) << "operations started now do not wait for it";
    ASSERT_TRUE(lctest::pumpUntil([&] { return authenticated.count > 0; }, 30));
    EXPECT_EQ(authenticated.count, 1);
    EXPECT_EQ(authenticated.ticket, ticket);
    EXPECT_FALSE(authenticated.error);
    EXPECT_EQ(ticket->authToken(), "token-1");
    EXPECT_EQ(service->authToken(), "token-1");
    EXPECT_TRUE(ticket->hasCalledCallback());
    // The ticket lets go of its fetcher once the callback has run.
    EXPECT_FALSE(ticket->currentFetcher());
    ASSERT_EQ(loginBodies.size(), 1u);
    EXPECT_NE(loginBodies[0].find("Passwd=s3cret"), std::string::npos) << loginBodies[0];

    Finished finished;
    // This fetch reuses the stored token-1 instead of logging in again.
    ASSERT_TRUE(service->fetchEntryWithURL(videoURL("one"), finished.callback()));
    ASSERT_TRUE(lctest::pumpUntil([&] { return finished.count > 0; }, 30))
        << "the data host accepted " << server.connectionCount() << " connections and read " << server.requestCount()
        << " requests";
    EXPECT_FALSE(finished.error);
    EXPECT_EQ(fetches, std::vector<std::string> { "one GoogleLogin auth=token-1" });
    EXPECT_EQ(loginBodies.size(), 1u) << "no second login";

    // Cancelled, it calls nothing and leaves the service's token alone.
    service->setAuthToken(std::nullopt);
    Authenticated cancelled;
    // Weak, so the test can see whether anything still owns the login fetcher after the cancel.
    std::weak_ptr<FtHTTPFetcher> login;
    {
        auto second = service->authenticate(cancelled.callback());
        ASSERT_TRUE(second);
        login = second->authFetcher();
        // Cancelled inside the block, so the test's last strong reference to the ticket goes with
        // it.
        second->cancelTicket();
    }
    // Gives any late reply or callback time to arrive.
    plat::RunLoop::main().runFor(0.2);
    EXPECT_EQ(cancelled.count, 0);
    EXPECT_FALSE(service->authToken());
    EXPECT_TRUE(login.expired()) << "nothing holds the stopped login";
}

TEST_F(YouTubeLoginTest, ARefusedStandAloneLoginExplainsItselfThroughTheErrorReaders)
{
    const std::string accountsHost = "localhost:" + std::to_string(accounts.port());
    // One login reply and what the error readers should extract from it. nullopt means the reader
    // finds nothing.
    struct Case {
        const char* name;
        HttpTestReply reply;
        std::int64_t code;
        std::optional<std::string> error, info, captchaToken, captchaURL;
    };
    // In the last case the login returns 200 without an Auth line, yet the service still reports a
    // 403 error, and every reader comes back empty.
    const Case cases[] = {
        { "challenge with a relative picture", HttpTestReply::text("Error=CaptchaRequired\nCaptchaToken=ct9\nCaptchaUrl=Captcha?ctoken=ct9\nInfo=Prove it\n", 403),
            403, "CaptchaRequired", "Prove it", "ct9", "https://" + accountsHost + "/accounts/Captcha?ctoken=ct9" },
        { "challenge with an absolute picture", HttpTestReply::text("Error=CaptchaRequired\nCaptchaToken=ct8\nCaptchaUrl=https://images.example/c.jpg\n", 403),
            403, "CaptchaRequired", std::nullopt, "ct8", "https://images.example/c.jpg" },
        { "wrong password", HttpTestReply::text("Error=BadAuthentication\n", 403), 403, "BadAuthentication", std::nullopt, std::nullopt, std::nullopt },
        { "accepted without a token", HttpTestReply::text("SID=s\nLSID=l\n", 200), 403, std::nullopt, std::nullopt, std::nullopt, std::nullopt },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case gets a fresh service and exactly one queued reply.
        loginReplies = { test.reply };
        auto service = makePasswordService();
        Authenticated authenticated;
        auto ticket = service->authenticate(authenticated.callback());
        ASSERT_TRUE(ticket);
        ASSERT_TRUE(lctest::pumpUntil([&] { return authenticated.count > 0; }, 30));
        EXPECT_EQ(authenticated.ticket, ticket);
        ASSERT_TRUE(authenticated.error);
        EXPECT_EQ(authenticated.error->domain, kGdServiceErrorDomain);
        EXPECT_EQ(authenticated.error->code, test.code);
        const plat::Dictionary& info = authenticated.error->userInfo;
        EXPECT_EQ(GdServiceGoogleAdditions::authenticationError(info), test.error);
        EXPECT_EQ(GdServiceGoogleAdditions::authenticationInfo(info), test.info);
        EXPECT_EQ(GdServiceGoogleAdditions::captchaToken(info), test.captchaToken);
        auto captchaURL = GdServiceGoogleAdditions::captchaURL(info);
        EXPECT_EQ(captchaURL ? std::optional(captchaURL->absoluteString()) : std::nullopt, test.captchaURL);
        // The ticket keeps the same error it passed to the callback.
        EXPECT_EQ(ticket->fetchError(), authenticated.error);
        EXPECT_EQ(service->authToken().value_or(""), "");
    }

    // No password: no login, and the error says why.
    auto service = GdServiceGoogleYouTube::create();
    // A missing password means no login request is built.
    service->setUserCredentials(std::string("ann@example.com"), std::nullopt);
    Authenticated authenticated;
    // Null ticket, yet the callback has already run once, before authenticate returned, with code
    // -1.
    EXPECT_FALSE(service->authenticate(authenticated.callback()));
    EXPECT_EQ(authenticated.count, 1);
    EXPECT_FALSE(authenticated.ticket);
    ASSERT_TRUE(authenticated.error);
    EXPECT_EQ(authenticated.error->code, -1);
    EXPECT_EQ(authenticated.error->userInfo.find("error")->stringValue(), "empty username/password");
}

TEST_F(YouTubeLoginTest, ACancelledOperationLeavesTheLoginToTheOthersAndTheLastOneStopsIt)
{
    // The login answers only when the test says so.
    std::atomic<bool> answerLogin { false };
    // Replaces the fixture's login route with one that holds its answer until the test sets
    // answerLogin.
    accounts.route("/accounts/ClientLogin", [&](const HttpTestRequest& request) {
        {
            std::lock_guard lock(mutex);
            loginBodies.push_back(request.body);
        }
        // Polls every millisecond for at most 10000 rounds, about ten seconds, so a failed test
        // cannot hang the server for good.
        for (int waited = 0; !answerLogin && waited < 10000; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return HttpTestReply::text("Auth=token-slow\n");
    });
    auto service = makePasswordService();
    Finished first, second;
    auto one = service->fetchEntryWithURL(videoURL("one"), first.callback());
    auto two = service->fetchEntryWithURL(videoURL("two"), second.callback());
    ASSERT_TRUE(one && two);
    auto login = service->pendingAuthFetcher();
    ASSERT_TRUE(login);
    one->cancelTicket();
    // Cancelling one of two waiters leaves the shared login running for the other.
    EXPECT_EQ(service->pendingAuthFetcher(), login) << "the second still waits for it";
    answerLogin = true;
    ASSERT_TRUE(lctest::pumpUntil([&] { return second.count > 0; }, 30));
    EXPECT_FALSE(second.error);
    // A short extra run, so a stray callback for the cancelled operation would show in
    // first.count.
    plat::RunLoop::main().runFor(0.05);
    EXPECT_EQ(first.count, 0);
    EXPECT_EQ(fetches, std::vector<std::string> { "two GoogleLogin auth=token-slow" });

    // Both withdrawn: the login stops and no one is called.
    answerLogin = false;
    // New credentials, so the next operations need a fresh login instead of reusing token-slow.
    service->setUserCredentials(std::string("bob@example.com"), std::string("pw2"));
    Finished third, fourth;
    auto three = service->fetchEntryWithURL(videoURL("one"), third.callback());
    auto four = service->fetchEntryWithURL(videoURL("two"), fourth.callback());
    ASSERT_TRUE(three && four);
    std::weak_ptr<FtHTTPFetcher> secondLogin = service->pendingAuthFetcher();
    three->cancelTicket();
    four->cancelTicket();
    // With its last waiter cancelled, the login is dropped as pending.
    EXPECT_FALSE(service->pendingAuthFetcher());
    answerLogin = true;
    plat::RunLoop::main().runFor(0.2);
    EXPECT_EQ(third.count + fourth.count, 0);
    // Still only the fetch from the first half: neither withdrawn operation reached the data host.
    EXPECT_EQ(fetches.size(), 1u);
    EXPECT_TRUE(secondLogin.expired()) << "nothing holds the stopped login";
}

TEST_F(YouTubeLoginTest, ALoginOvertakenByNewCredentialsStillServesTheOperationsWaitingForIt)
{
    auto service = makePasswordService();
    Finished finished;
    ASSERT_TRUE(service->fetchEntryWithURL(videoURL("one"), finished.callback()));
    ASSERT_TRUE(service->pendingAuthFetcher());
    // Changing credentials stops the login being offered to new operations, but the operation
    // already waiting keeps it.
    service->setUserCredentials(std::string("bob@example.com"), std::string("other"));
    EXPECT_FALSE(service->pendingAuthFetcher());
    ASSERT_TRUE(lctest::pumpUntil([&] { return finished.count > 0; }, 30));
    EXPECT_FALSE(finished.error);
    EXPECT_EQ(fetches, std::vector<std::string> { "one GoogleLogin auth=token-1" });
    // The token from the overtaken login served its waiter but is not stored for the new account.
    EXPECT_FALSE(service->authToken()) << "the old account's token does not speak for the new one";
}

TEST_F(YouTubeLoginTest, AnOperationsRetryCallbackDecidesForTheLoginItWaitsFor)
{
    struct Case {
        const char* name;
        bool veto;
        std::size_t logins;
        std::optional<std::int64_t> errorCode;
    };
    // In the first case the fetcher suggests a retry and the selector agrees, so a second login
    // gets the default token-1. In the vetoed case the 503 reaches the caller after one login.
    const Case cases[] = {
        { "the fetcher's suggestion stands", false, 2, std::nullopt },
        { "vetoed", true, 1, 503 },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        loginBodies.clear();
        fetches.clear();
        // Only the first login gets the 503, so any retry succeeds.
        loginReplies = { HttpTestReply::text("Error=ServiceUnavailable\n", 503) };
        // A virtual clock, so retry delays pass only when the test advances it.
        lctest::VirtualClock clock;
        auto service = makePasswordService();
        service->setIsServiceRetryEnabled(true);
        std::vector<bool> suggestions;
        // Records the fetcher's suggestion. A veto returns false whatever was suggested.
        service->setServiceRetrySelector([&](GdServiceTicketBase&, bool willRetry, const plat::Error& error) {
            suggestions.push_back(willRetry);
            EXPECT_EQ(error.code, 503);
            return test.veto ? false : willRetry;
        });
        int retryWaits = 0, waitsServed = 0;
        // Counts each retry delay that starts, so the pump can advance the clock once for each.
        plat::ScopedObserver retries(plat::NotificationCenter::defaultCenter().addObserver(FtHTTPFetcher::kRetryDelayStartedNotification, nullptr,
            [&](const plat::Notification&) { ++retryWaits; }));
        Finished finished;
        ASSERT_TRUE(service->fetchEntryWithURL(videoURL("one"), finished.callback()));
        ASSERT_TRUE(lctest::pumpUntil([&] {
            // Each wait that has started gets one 3-second advance, which moves the retry along
            // without real sleeping.
            if (retryWaits > waitsServed) {
                ++waitsServed;
                clock.advance(3);
            }
            return finished.count > 0;
        },
            30));
        // The selector is asked once, for the one 503, and in both cases the fetcher suggested a
        // retry.
        EXPECT_EQ(suggestions, std::vector<bool> { true });
        EXPECT_EQ(loginBodies.size(), test.logins);
        EXPECT_EQ(finished.error ? std::optional(finished.error->code) : std::nullopt, test.errorCode);
    }
}

}
