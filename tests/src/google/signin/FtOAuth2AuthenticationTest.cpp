/*
 * Tests the OAuth 2 authentication object. It reads token replies as form text or JSON, saves and
 * restores its state, decides when to refresh, and authorizes requests against a local TLS server
 * playing the token provider. VirtualDate ties Date::now to a virtual clock so expiry moves
 * without waiting. AuthNotes records the object's own notifications as short lines. Provider
 * points the service hosts at the server and builds an authentication holding only a refresh
 * token. The refresh tests check that concurrent requests share one token fetch, that a failure
 * reaches every waiter, and that each caller is answered on its own thread.
 */
#include "src/google/signin/FtOAuth2Authentication.hpp"
#include "platform/core/Date.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/NotificationCenter.hpp"
#include "platform/net/CertificateTrust.hpp"
#include "platform/net/ServiceHosts.hpp"
#include "src/google/fetcher/FtHTTPFetcher.hpp"
#include "src/google/signin/FtOAuth2SignIn.hpp"

#include "tests/src/google/signin/OAuth2TestProvider.hpp"
#include "tests/src/google/signin/SignInTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using lctest::HttpTestReply;
using lctest::HttpTestServer;
using signintest::OAuth2TestProvider;

namespace {

// The base time in seconds since 1970; the virtual clock's reading is added to it.
constexpr double kEpoch = 1.8e9;

plat::Data bytes(std::string_view text)
{
    return plat::Data(text.begin(), text.end());
}

// The date moves with the virtual clock, so expiry is tested without waiting.
struct VirtualDate {
    lctest::VirtualClock clock;
    VirtualDate()
    {
        plat::Date::setNowProvider([] { return plat::Date::fromTimeIntervalSince1970(kEpoch + plat::Clock::now()); });
    }
    // Restores the real date source so later tests are unaffected.
    ~VirtualDate() { plat::Date::setNowProvider({}); }
};

// The authentication's notifications, one line each: the name without its
// "kFtOAuth2" prefix, then the fetch type when there is one.
struct AuthNotes {
    std::vector<std::string> lines;
    std::vector<plat::ScopedObserver> observers;

    // Observes only the four listed notifications, and only when posted by the given object.
    explicit AuthNotes(const void* authentication)
    {
        for (const char* name : { FtOAuth2Authentication::kFetchStartedNotification,
                 FtOAuth2Authentication::kFetchStoppedNotification,
                 FtOAuth2Authentication::kAccessTokenRefreshedNotification,
                 FtOAuth2Authentication::kRefreshTokenChangedNotification }) {
            observers.emplace_back(plat::NotificationCenter::defaultCenter().addObserver(
                std::string(name), authentication, [this](const plat::Notification& note) {
                    std::string line = note.name.substr(std::string("kFtOAuth2").size());
                    if (const std::string* type = note.userInfo["FetchType"].stringIf())
                        line += " " + *type;
                    lines.push_back(line);
                }));
        }
    }
};

// A Google-shaped provider over TLS on loopback, named by the service hosts.
struct Provider {
    VirtualDate date;
    // true asks the test server to serve TLS.
    HttpTestServer server { true };
    OAuth2TestProvider provider { server };

    Provider()
    {
        // Trusting the server's certificate and pointing both the accounts and APIs hosts at it
        // sends the real token and API URLs to loopback.
        plat::CertificateTrust::shared().addAnchorCertificate(server.certificatePEM());
        signintest::writeServiceHosts({ { plat::ServiceHosts::kGoogleAccounts, server.url("/") },
            { plat::ServiceHosts::kGoogleAPIs, server.url("/") } });
    }
    // As restored from the keychain: a refresh token only.
    std::shared_ptr<FtOAuth2Authentication> restored() const
    {
        auto authentication = FtOAuth2Authentication::authenticationWithServiceProvider("Google",
            FtOAuth2SignIn::googleTokenURL(), FtOAuth2SignIn::nativeClientRedirectURI(),
            OAuth2TestProvider::kClientID, OAuth2TestProvider::kClientSecret);
        authentication->setRefreshToken(OAuth2TestProvider::kRefreshToken);
        return authentication;
    }
    std::shared_ptr<plat::URLRequest> upload() const
    {
        return std::make_shared<plat::URLRequest>(*plat::URL::create(server.url("/youtube/upload")));
    }
};

struct Answer {
    bool called { false };
    std::optional<plat::Error> error;
};

}

TEST(FtOAuth2Authentication, ReplyTextPersistenceAndEncodings)
{
    VirtualDate date;
    FtOAuth2Authentication auth;
    // The reply mixes escaped values, a bare key with no equals sign, and an escape that does not
    // decode to UTF-8.
    EXPECT_TRUE(auth.setKeysForResponseString(
        "access_token=ya29%2Fa&refresh_token=1%2Fr&expires_in=3600&scope=s1%20s2&flag&bad=%FF%FE"));
    EXPECT_EQ(auth.accessToken(), "ya29/a");
    EXPECT_EQ(auth.refreshToken(), "1/r");
    EXPECT_EQ(auth.scope(), "s1 s2");
    EXPECT_EQ(auth.parameters().get("flag"), plat::Value(""));
    EXPECT_EQ(auth.parameters().get("bad"), plat::Value("%FF%FE")) << "escapes that are not UTF-8 stay as written";
    EXPECT_EQ(auth.expiresIn(), 3600);
    ASSERT_TRUE(auth.expirationDate());
    // An expires_in of 3600 becomes an expiration date 3600 seconds after the virtual now.
    EXPECT_DOUBLE_EQ(auth.expirationDate()->timeIntervalSince1970(), kEpoch + date.clock.now() + 3600);

    auth.setServiceProvider("Google");
    auth.setUserEmail("ann@example.com");
    auth.setUserEmailIsVerified("1");
    EXPECT_EQ(auth.persistenceResponseString(),
        "email=ann%40example.com&isVerified=1&refresh_token=1%2Fr&scope=s1%20s2&serviceProvider=Google")
        << "only the refresh token while there is one";
    // With the refresh token gone, the access token is saved in its place.
    auth.setRefreshToken(std::nullopt);
    EXPECT_EQ(auth.persistenceResponseString(),
        "access_token=ya29%2Fa&email=ann%40example.com&isVerified=1&scope=s1%20s2&serviceProvider=Google");

    FtOAuth2Authentication restored;
    // Restoring the saved text and saving it again gives the same string.
    EXPECT_TRUE(restored.setKeysForPersistenceResponseString(auth.persistenceResponseString()));
    EXPECT_EQ(restored.persistenceResponseString(), auth.persistenceResponseString());
    EXPECT_EQ(restored.userEmail(), "ann@example.com");

    // Every reserved character is escaped, é becomes its UTF-8 bytes, numbers are written as text,
    // and A sorts before b because case is ignored.
    EXPECT_EQ(FtOAuth2Authentication::encodedQueryParametersForDictionary(
                  { { "b", "2" }, { "A", "!*'();:@&=+$,/?%#[] é" }, { "c", 3 } }),
        "A=%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D%20%C3%A9&b=2&c=3")
        << "keys sorted ignoring case, every reserved character escaped";
    EXPECT_EQ(FtOAuth2Authentication::scopeWithStrings({ "a", "b", "c" }), "a b c");
    EXPECT_EQ(FtOAuth2Authentication::dictionaryWithResponseString(std::nullopt), std::nullopt);
    // Raw bytes that are not UTF-8 give no dictionary at all, unlike an escape that decodes to
    // bytes that are not UTF-8.
    EXPECT_EQ(FtOAuth2Authentication::dictionaryWithResponseData(bytes("a=\xFF")), std::nullopt);
}

TEST(FtOAuth2Authentication, UnreadableRepliesAndOddLifetimesSetNothing)
{
    VirtualDate date;
    struct Case {
        const char* label;
        std::string reply;
        bool json;
        bool readable;
    };
    // Unreadable replies leave the old token in place. A readable reply whose token is not a
    // string clears it.
    const Case cases[] = {
        { "JSON that is not JSON", "{\"access_token\": ", true, false },
        { "JSON that is not an object", "[\"access_token\"]", true, false },
        { "JSON that is not UTF-8", "{\"access_token\":\"\xC3\x28\"}", true, false },
        { "form text that is not UTF-8", "access_token=\xFF", false, false },
        { "a token that is not text", "{\"access_token\":42}", true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FtOAuth2Authentication auth;
        auth.setAccessToken("kept");
        bool read = c.json ? auth.setKeysForResponseJSONData(bytes(c.reply)) : auth.setKeysForResponseString(c.reply);
        EXPECT_EQ(read, c.readable);
        if (c.readable)
            EXPECT_EQ(auth.accessToken(), std::nullopt) << "a number is no token";
        else
            EXPECT_EQ(auth.accessToken(), "kept");
    }

    // Non-numeric strings, zero, negatives, fractions and null all give no lifetime.
    for (const char* lifetime : { "\"soon\"", "-5", "0", "12.5", "\"12abc\"", "3600.5", "null" }) {
        SCOPED_TRACE(lifetime);
        FtOAuth2Authentication auth;
        ASSERT_TRUE(auth.setKeysForResponseJSONData(
            bytes(std::string("{\"access_token\":\"a\",\"expires_in\":") + lifetime + "}")));
        EXPECT_EQ(auth.expiresIn(), std::nullopt);
        EXPECT_EQ(auth.expirationDate(), std::nullopt);
    }
    FtOAuth2Authentication auth;
    // A string holding a whole number is accepted as a lifetime.
    ASSERT_TRUE(auth.setKeysForResponseJSONData(bytes("{\"access_token\":\"a\",\"expires_in\":\"120\"}")));
    EXPECT_EQ(auth.expiresIn(), 120);
    // A new grant without a lifetime drops the old one.
    ASSERT_TRUE(auth.setKeysForResponseJSONData(bytes("{\"access_token\":\"b\"}")));
    EXPECT_EQ(auth.expirationDate(), std::nullopt);
}

TEST(FtOAuth2Authentication, RefreshesWhenTheTokenIsMissingOrAboutToExpire)
{
    VirtualDate date;
    auto withToken = [](bool refreshToken, bool assertion, std::optional<std::int64_t> expiresIn) {
        auto auth = std::make_shared<FtOAuth2Authentication>();
        auth->setAccessToken("access");
        if (refreshToken)
            auth->setRefreshToken("refresh");
        if (assertion)
            auth->setAssertion("jwt");
        auth->setExpiresIn(expiresIn);
        return auth;
    };
    auto auth = withToken(true, false, 120);
    // With a 120-second lifetime, 61 seconds are left after 59 and no refresh is due. Two more
    // seconds leave 59, and a refresh is due.
    date.clock.advance(120 - 61);
    EXPECT_FALSE(auth->shouldRefreshAccessToken()) << "61 seconds left";
    date.clock.advance(2);
    EXPECT_TRUE(auth->shouldRefreshAccessToken()) << "59 seconds left";

    EXPECT_TRUE(withToken(true, false, std::nullopt)->shouldRefreshAccessToken()) << "no expiration date";
    EXPECT_TRUE(withToken(false, true, 30)->shouldRefreshAccessToken()) << "an assertion refreshes too";
    // The token has no refresh token or assertion: once it expires there is nothing to refresh
    // with, yet canAuthorize still holds.
    auto expired = withToken(false, false, 10);
    date.clock.advance(3600);
    EXPECT_FALSE(expired->shouldRefreshAccessToken()) << "nothing to refresh with";
    EXPECT_TRUE(expired->canAuthorize());

    auto primed = withToken(true, false, 3600);
    primed->setErrorString("old");
    // Priming clears the access token, expiry and error so the next check forces a refresh.
    // Without a refresh token it returns false.
    EXPECT_EQ(primed->primeForRefresh(), true);
    EXPECT_EQ(primed->accessToken(), std::nullopt);
    EXPECT_EQ(primed->expirationDate(), std::nullopt);
    EXPECT_EQ(primed->errorString(), std::nullopt);
    EXPECT_TRUE(primed->shouldRefreshAccessToken());
    EXPECT_EQ(withToken(false, false, 3600)->primeForRefresh(), false);

    primed->setRefreshToken("");
    primed->setAccessToken("access");
    EXPECT_FALSE(primed->canAuthorize()) << "an empty refresh token outranks the access token";
    // reset clears the refresh token and the access token alike.
    primed->reset();
    EXPECT_EQ(primed->refreshToken(), std::nullopt);
    EXPECT_EQ(primed->accessToken(), std::nullopt);
}

TEST(FtOAuth2Authentication, PlainHTTPIsRefusedWithoutTouchingTheRequest)
{
    auto auth = std::make_shared<FtOAuth2Authentication>();
    auth->setAccessToken("ya29.token");
    auto request = std::make_shared<plat::URLRequest>(*plat::URL::create("http://127.0.0.1:9/upload"));
    Answer answer;
    // The http URL is refused at once with code -1004 and the URL in the error, and no header is
    // set.
    EXPECT_FALSE(auth->authorizeRequest(request, [&](const std::optional<plat::Error>& error) {
        answer = { true, error };
    }));
    ASSERT_TRUE(answer.called) << "answered at once, on this thread";
    ASSERT_TRUE(answer.error);
    EXPECT_EQ(answer.error->domain, "org.lenscrest.FtOAuth2");
    EXPECT_EQ(answer.error->code, -1004);
    EXPECT_EQ(answer.error->userInfo.get("request"), plat::Value("http://127.0.0.1:9/upload"));
    EXPECT_FALSE(request->valueForHTTPHeaderField("Authorization"));

    auth->setShouldAuthorizeAllRequests(true);
    // With all requests to be authorized, the same http request gets the bearer header.
    EXPECT_TRUE(auth->authorizeRequest(*request));
    EXPECT_EQ(request->valueForHTTPHeaderField("Authorization"), "Bearer ya29.token");
    EXPECT_TRUE(auth->isAuthorizedRequest(*request));

    // The uppercase scheme still counts as https.
    auto secure = std::make_shared<plat::URLRequest>(*plat::URL::create("HTTPS://127.0.0.1:9/upload"));
    auto empty = std::make_shared<FtOAuth2Authentication>();
    std::shared_ptr<plat::URLRequest> calledWith;
    // With no delegate, the selector must not run, even though authorization fails.
    EXPECT_FALSE(empty->authorizeRequest(secure, nullptr,
        [&](FtOAuth2Authentication&, const std::shared_ptr<plat::URLRequest>&, const std::optional<plat::Error>&) {
            ADD_FAILURE() << "a selector without a delegate is not called";
        }));
    auto delegate = std::make_shared<int>(0);
    EXPECT_FALSE(empty->authorizeRequest(secure, delegate,
        [&](FtOAuth2Authentication&, const std::shared_ptr<plat::URLRequest>& request,
            const std::optional<plat::Error>& error) {
            calledWith = request;
            answer = { true, error };
        }));
    EXPECT_EQ(calledWith, secure);
    ASSERT_TRUE(answer.error);
    EXPECT_EQ(answer.error->code, -1001) << "https, but no token";
}

TEST(FtOAuth2Authentication, ThreeRequestsDuringOneRefreshShareItsTokenInOrder)
{
    plat::LogCapture log;
    Provider scene;
    auto auth = scene.restored();
    AuthNotes notes(auth.get());
    // The restored object holds only a refresh token, so the request does not yet count as
    // authorized.
    EXPECT_FALSE(auth->isAuthorizedRequest(*scene.upload()));

    std::vector<std::shared_ptr<plat::URLRequest>> requests { scene.upload(), scene.upload(), scene.upload() };
    std::vector<int> order;
    // Each call returns true and waits behind the single refresh; callbacks run only once the loop
    // is pumped.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(auth->authorizeRequest(requests[i], [&order, i](const std::optional<plat::Error>& error) {
            EXPECT_FALSE(error.has_value());
            order.push_back(i);
        }));
        EXPECT_TRUE(auth->isAuthorizingRequest(requests[i]));
    }
    EXPECT_TRUE(order.empty()) << "all wait for the refresh";
    ASSERT_TRUE(lctest::pumpUntil([&] { return order.size() == 3; }));

    EXPECT_EQ(order, (std::vector<int> { 0, 1, 2 }));
    EXPECT_EQ(scene.provider.tokenRequestCount("refresh_token"), 1);
    for (const auto& request : requests)
        EXPECT_EQ(request->valueForHTTPHeaderField("Authorization"), "Bearer ya29.refreshed-1");
    EXPECT_FALSE(auth->isAuthorizingRequest(requests[0]));
    EXPECT_EQ(notes.lines, (std::vector<std::string> { "FetchStarted refresh", "FetchStopped", "AccessTokenRefreshed" }))
        << "the refresh token did not change";
    auto form = scene.provider.lastForm("/o/oauth2/token");
    // The refresh posts exactly the client credentials, the grant type and the stored refresh
    // token.
    EXPECT_EQ(form, (std::map<std::string, std::string> { { "client_id", OAuth2TestProvider::kClientID }, { "client_secret", OAuth2TestProvider::kClientSecret }, { "grant_type", "refresh_token" }, { "refresh_token", OAuth2TestProvider::kRefreshToken } }));
    auto token = scene.server.requests();
    auto tokenRequest = std::find_if(token.begin(), token.end(), [](auto& r) { return r.path == "/o/oauth2/token"; });
    ASSERT_NE(tokenRequest, token.end());
    EXPECT_EQ(tokenRequest->method, "POST");
    EXPECT_EQ(tokenRequest->header("Content-Type"), "application/x-www-form-urlencoded");
    // The token request is a form POST whose User-Agent starts with gtm-oauth2.
    EXPECT_TRUE(tokenRequest->header("User-Agent").value_or("").starts_with("gtm-oauth2"));

    // As the fetcher's authorizer: the token is fresh, so no second refresh.
    auto fetcher = FtHTTPFetcher::fetcherWithRequest(*scene.upload());
    fetcher->setAuthorizer(auth);
    bool done = false;
    std::optional<plat::Error> fetchError;
    fetcher->beginFetchWithCompletionHandler([&](const std::optional<plat::Data>&, const std::optional<plat::Error>& e) {
        fetchError = e;
        done = true;
    });
    ASSERT_TRUE(lctest::pumpUntil([&] { return done; }));
    EXPECT_FALSE(fetchError.has_value());
    EXPECT_EQ(scene.provider.lastBearer("/youtube/upload"), "ya29.refreshed-1");
    EXPECT_EQ(scene.provider.tokenRequestCount("refresh_token"), 1);

    // Scans every line logged during the test for the two token fragments.
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.find("ya29."), std::string::npos) << line;
        EXPECT_EQ(line.find("refresh-token"), std::string::npos) << line;
    }
}

TEST(FtOAuth2Authentication, TheRefreshTokenChangedNoticeNeedsARealChange)
{
    FtOAuth2Authentication auth;
    AuthNotes notes(&auth);
    auth.setKeysForResponseDictionary({ { "refresh_token", "r1" } });
    auth.setKeysForResponseDictionary({ { "refresh_token", "r1" }, { "access_token", "a" } });
    auth.setKeysForResponseDictionary({ { "access_token", "b" } });
    auth.setKeysForResponseDictionary({ { "refresh_token", "r2" } });
    // r1 arrives, then r1 again unchanged, then a reply with no refresh token, then r2. That gives
    // two notices, one for r1 and one for r2.
    EXPECT_EQ(notes.lines, (std::vector<std::string> { "RefreshTokenChanged", "RefreshTokenChanged" }));
}

TEST(FtOAuth2Authentication, AFailedRefreshWithoutATokenReportsTheEndpointsError)
{
    Provider scene;
    // The token endpoint answers 400 with a JSON error body.
    scene.provider.overrideReply("/o/oauth2/token",
        HttpTestReply::text("{\"error\":\"invalid_grant\",\"error_description\":\"Token has been revoked.\"}", 400,
            "application/json"));
    auto auth = scene.restored();
    std::vector<std::optional<plat::Error>> errors;
    auto first = scene.upload();
    auto second = scene.upload();
    for (const auto& request : { first, second })
        auth->authorizeRequest(request, [&](const std::optional<plat::Error>& error) { errors.push_back(error); });
    ASSERT_TRUE(lctest::pumpUntil([&] { return errors.size() == 2; }));

    // Each waiter gets the fetcher's HTTP status error, with the parsed JSON added beside the
    // fetcher's own data.
    for (const auto& error : errors) {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain, FtHTTPFetcher::kStatusDomain);
        EXPECT_EQ(error->code, 400);
        EXPECT_EQ(error->userInfo.get("json")["error"], plat::Value("invalid_grant"));
        EXPECT_TRUE(error->userInfo.contains("data")) << "the fetcher's own information stays";
    }
    EXPECT_FALSE(auth->isAuthorizingRequest(first));
    EXPECT_FALSE(first->valueForHTTPHeaderField("Authorization"));
    EXPECT_EQ(auth->refreshToken(), OAuth2TestProvider::kRefreshToken) << "the tokens stay as they were";
    EXPECT_EQ(scene.provider.tokenRequestCount("refresh_token"), 1) << "a 400 is not retried";
}

TEST(FtOAuth2Authentication, AFailedRefreshStillLendsTheTokenAboutToExpire)
{
    Provider scene;
    scene.provider.overrideReply("/o/oauth2/token", HttpTestReply::text("busy", 500));
    auto auth = scene.restored();
    auth->setAccessToken("ya29.old");
    // With 30 seconds left the token is due for a refresh. The refresh fails, but the old token
    // has not yet expired and is still used.
    auth->setExpiresIn(30);
    AuthNotes notes(auth.get());
    Answer answer;
    auto request = scene.upload();
    EXPECT_TRUE(auth->authorizeRequest(request, [&](const std::optional<plat::Error>& error) {
        answer = { true, error };
    }));
    EXPECT_FALSE(answer.called);
    ASSERT_TRUE(lctest::pumpUntil([&] { return answer.called; }));
    EXPECT_FALSE(answer.error.has_value());
    EXPECT_EQ(request->valueForHTTPHeaderField("Authorization"), "Bearer ya29.old");
    EXPECT_EQ(notes.lines, (std::vector<std::string> { "FetchStarted refresh", "FetchStopped" }))
        << "no refreshed notice for a failure";
}

TEST(FtOAuth2Authentication, StopAuthorizationDropsTheWaitersSilently)
{
    Provider scene;
    auto auth = scene.restored();
    auto dropped = scene.upload();
    auth->authorizeRequest(dropped, [](const std::optional<plat::Error>&) { ADD_FAILURE() << "dropped silently"; });
    // A refresh fetch is under way while the request waits.
    ASSERT_TRUE(auth->refreshFetcher());
    auth->stopAuthorization();
    EXPECT_FALSE(auth->refreshFetcher());
    EXPECT_FALSE(auth->isAuthorizingRequest(dropped));

    // A later request starts a refresh of its own and only it is answered.
    Answer answer;
    auth->authorizeRequest(scene.upload(), [&](const std::optional<plat::Error>& error) { answer = { true, error }; });
    ASSERT_TRUE(lctest::pumpUntil([&] { return answer.called; }));
    EXPECT_FALSE(answer.error.has_value());
    EXPECT_FALSE(dropped->valueForHTTPHeaderField("Authorization"));
}

TEST(FtOAuth2Authentication, AnotherThreadIsAnsweredOnItsOwnRunLoop)
{
    Provider scene;
    auto auth = scene.restored();
    bool mainAnswered = false;
    // The main thread starts the refresh, and the worker's request joins it.
    auth->authorizeRequest(scene.upload(), [&](const std::optional<plat::Error>&) { mainAnswered = true; });

    std::promise<void> queued;
    std::thread::id answeredOn;
    // Starts as an error, so a worker that is never answered cannot pass as a success.
    std::optional<plat::Error> threadError { plat::Error("unanswered", 0) };
    auto request = scene.upload();
    std::thread worker([&] {
        plat::RunLoop& loop = plat::RunLoop::current();
        bool answered = false;
        auth->authorizeRequest(request, [&](const std::optional<plat::Error>& error) {
            answeredOn = std::this_thread::get_id();
            threadError = error;
            answered = true;
        });
        // Signals only after the worker's request is queued, so the isAuthorizingRequest check
        // below sees it.
        queued.set_value();
        // The worker runs its own loop for up to 10 seconds, and its answer must arrive there.
        loop.runUntil([&] { return answered; }, 10);
    });
    queued.get_future().wait();
    EXPECT_TRUE(auth->isAuthorizingRequest(request)) << "waits for the refresh the main thread started";
    std::thread::id workerId = worker.get_id();
    ASSERT_TRUE(lctest::pumpUntil([&] { return mainAnswered; }));
    worker.join();

    EXPECT_EQ(answeredOn, workerId);
    EXPECT_FALSE(threadError.has_value());
    EXPECT_EQ(request->valueForHTTPHeaderField("Authorization"), "Bearer ya29.refreshed-1");
    EXPECT_EQ(scene.provider.tokenRequestCount("refresh_token"), 1);
}

TEST(FtOAuth2Authentication, ATokenFetchThatCannotStartIsReportedOnce)
{
    Provider scene;
    // A connection factory that returns null makes every fetch fail to start.
    FtHTTPFetcher::setConnectionClass(
        [](const plat::URLRequest&, std::weak_ptr<plat::URLConnectionDelegate>, bool) { return nullptr; });
    auto auth = scene.restored();
    AuthNotes notes(auth.get());
    int reports = 0;
    std::optional<plat::Error> reported;
    plat::Error beginError;
    auto fetcher = auth->beginTokenFetchWithDelegate(
        auth,
        [&](FtOAuth2Authentication&, const std::shared_ptr<FtHTTPFetcher>&, const std::optional<plat::Error>& error) {
            ++reports;
            reported = error;
        },
        &beginError);
    EXPECT_FALSE(fetcher);
    EXPECT_EQ(reports, 1);
    ASSERT_TRUE(reported);
    EXPECT_EQ(reported->domain, FtHTTPFetcher::kErrorDomain) << "the fetcher's own error";
    EXPECT_EQ(reported->code, -1);
    // The start error comes back both through the out-parameter and through the single callback.
    EXPECT_EQ(beginError, *reported);
    EXPECT_TRUE(notes.lines.empty()) << "no start, so no stop";

    // An authorization whose refresh cannot start is answered at once with it.
    std::vector<std::optional<plat::Error>> answers;
    // Authorization then fails at once, answering once with the start error and leaving no refresh
    // fetcher.
    EXPECT_FALSE(auth->authorizeRequest(scene.upload(),
        [&](const std::optional<plat::Error>& error) { answers.push_back(error); }));
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(answers[0]);
    EXPECT_EQ(answers[0]->domain, FtHTTPFetcher::kErrorDomain);
    EXPECT_FALSE(auth->refreshFetcher());
    // Restores the default connection factory for later tests.
    FtHTTPFetcher::setConnectionClass({});

    FtOAuth2Authentication nothingToAsk;
    // With no token, code or assertion there is nothing to ask for, so no fetch begins.
    EXPECT_FALSE(nothingToAsk.beginTokenFetchWithDelegate(nullptr, {})) << "no token, code or assertion";
}

TEST(FtOAuth2Authentication, TokenRepliesAreReadByTheirContentType)
{
    Provider scene;
    struct Case {
        const char* label;
        HttpTestReply reply;
        std::optional<std::string> accessToken;
        std::optional<int> errorCode;
    };
    // The content type decides the parsing, matched without regard to case and with parameters
    // ignored. Broken JSON gives error -1002, and an empty reply gives neither a token nor an
    // error.
    Case cases[] = {
        { "form text", HttpTestReply::text("access_token=ya29%2Fform&expires_in=60", 200, "text/plain"), "ya29/form",
            std::nullopt },
        { "JSON", HttpTestReply::text("{\"access_token\":\"ya29.json\"}", 200, "Application/JSON;charset=utf-8"),
            "ya29.json", std::nullopt },
        { "broken JSON", HttpTestReply::text("{\"access_token\":", 200, "application/json"), std::nullopt, -1002 },
        { "an empty reply", HttpTestReply::text("", 200, "application/json"), std::nullopt, std::nullopt },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        scene.provider.overrideReply("/o/oauth2/token", c.reply);
        auto auth = FtOAuth2Authentication::authenticationWithServiceProvider("Google",
            FtOAuth2SignIn::googleTokenURL(), "http://127.0.0.1/callback", OAuth2TestProvider::kClientID,
            OAuth2TestProvider::kClientSecret);
        auth->setCode(OAuth2TestProvider::kCode);
        auth->setScope("scope-a");
        std::optional<std::optional<plat::Error>> result;
        ASSERT_TRUE(auth->beginTokenFetchWithDelegate(auth,
            [&](FtOAuth2Authentication&, const std::shared_ptr<FtHTTPFetcher>& fetcher,
                const std::optional<plat::Error>& error) {
                EXPECT_TRUE(fetcher);
                result = error;
            }));
        ASSERT_TRUE(lctest::pumpUntil([&] { return result.has_value(); }));
        EXPECT_EQ(auth->accessToken(), c.accessToken);
        EXPECT_EQ(result->has_value() ? std::optional<int>(int((*result)->code)) : std::nullopt, c.errorCode);
        // Exchanging a code sends the authorization-code grant with the redirect URI and the
        // scope.
        EXPECT_EQ(scene.provider.lastForm("/o/oauth2/token"),
            (std::map<std::string, std::string> { { "client_id", OAuth2TestProvider::kClientID },
                { "client_secret", OAuth2TestProvider::kClientSecret }, { "code", OAuth2TestProvider::kCode },
                { "grant_type", "authorization_code" }, { "redirect_uri", "http://127.0.0.1/callback" },
                { "scope", "scope-a" } }));
    }
    auto form = scene.restored();
    form->setRefreshToken(std::nullopt);
    form->setAssertion("header.claims.signature");
    // Additional parameters overrule built-in ones such as client_secret.
    form->setAdditionalTokenRequestParameters({ { "client_secret", "overruled" }, { "extra", "1" } });
    bool ended = false;
    ASSERT_TRUE(form->beginTokenFetchWithDelegate(form,
        [&](FtOAuth2Authentication&, const std::shared_ptr<FtHTTPFetcher>&, const std::optional<plat::Error>&) {
            ended = true;
        }));
    ASSERT_TRUE(lctest::pumpUntil([&] { return ended; }));
    // With an assertion and no refresh token, the JWT bearer grant is sent along with the
    // additional parameters.
    EXPECT_EQ(scene.provider.lastForm("/o/oauth2/token"),
        (std::map<std::string, std::string> { { "assertion", "header.claims.signature" },
            { "client_id", OAuth2TestProvider::kClientID }, { "client_secret", "overruled" }, { "extra", "1" },
            { "grant_type", "http://oauth.net/grant_type/jwt/1.0/bearer" } }));
}
