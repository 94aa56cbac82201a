/*
 * Tests the Facebook session class against recording fakes. A RecordingSessionFactory stands in
 * for network requests, dialogs and URL opening and records what it was asked to do, and a
 * RecordingSessionDelegate records session events as strings. Each test gets a fresh session from
 * SetUp and a clock that reads the fixture's `now`, so a test moves expiry and token-extension
 * timing forward by assigning to `now`. Sign-in is driven by handing return URLs to handleOpenURL,
 * and tests then check the token, the expiry, the delegate's events and what the factory recorded.
 * TearDown puts the default clock back.
 */
#include "src/social/facebook/Facebook.hpp"

#include "platform/core/Exception.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/PropertyList.hpp"
#include "platform/net/HTTPCookieStorage.hpp"
#include "platform/net/ServiceHosts.hpp"
#include "tests/src/social/facebook/RecordingSessionFactory.hpp"

#include <gtest/gtest.h>

using fbtest::RecordingSessionDelegate;
using fbtest::RecordingSessionFactory;

namespace {

constexpr const char* kAppId = "240615938107725";
// Must equal what getOwnBaseUrl returns for kAppId with no scheme suffix: "fb", the app id, then
// "://authorize".
constexpr const char* kOwnBaseUrl = "fb240615938107725://authorize";

class FacebookTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The lambda captures `this` and reads `now` on every call, so a later `now =
        // now.addingTimeInterval(...)` in a test changes what the session sees as the current
        // time.
        plat::Date::setNowProvider([this] { return now; });
        // factory and delegate are member initializers, so they already exist when SetUp passes
        // them in.
        facebook = Facebook::create(kAppId, delegate, factory);
    }
    // An empty provider restores the default clock; otherwise the lambda would outlive the fixture
    // whose `now` it reads.
    void TearDown() override { plat::Date::setNowProvider({}); }

    // Builds the same return URL a successful sign-in delivers. "%.0f" prints the lifetime with no
    // decimals, so 3600 becomes "expires_in=3600". A failed ASSERT here only leaves this helper,
    // as gtest does for void functions.
    void signIn(const std::string& token = "TOKEN", double expiresIn = 3600)
    {
        ASSERT_TRUE(facebook->handleOpenURL(
            *plat::URL::create(plat::format("%s#access_token=%s&expires_in=%.0f", kOwnBaseUrl, token.c_str(), expiresIn))));
    }
    // Turns a string that does not parse as a URL into a test failure and a false result, instead
    // of dereferencing an empty URL.
    bool open(const std::string& url)
    {
        auto parsed = plat::URL::create(url);
        if (!parsed) {
            ADD_FAILURE() << "not a URL: " << url;
            return false;
        }
        return facebook->handleOpenURL(*parsed);
    }

    // A fixed starting instant, so expected expiries such as now + 3600 are exact values.
    plat::Date now { 800000000 };
    std::shared_ptr<RecordingSessionFactory> factory = std::make_shared<RecordingSessionFactory>();
    std::shared_ptr<RecordingSessionDelegate> delegate = std::make_shared<RecordingSessionDelegate>();
    // A plain delegate for requests whose callbacks these tests never look at.
    std::shared_ptr<FBRequestDelegate> requestDelegate = std::make_shared<FBRequestDelegate>();
    std::shared_ptr<Facebook> facebook;
};

TEST_F(FacebookTest, StartsSignedOutWithItsOwnReturnAddress)
{
    EXPECT_EQ(facebook->appId(), kAppId);
    EXPECT_FALSE(facebook->urlSchemeSuffix());
    EXPECT_FALSE(facebook->accessToken());
    EXPECT_FALSE(facebook->isSessionValid());
    EXPECT_EQ(facebook->getOwnBaseUrl(), kOwnBaseUrl);
    // With a suffix, the suffix follows the app id in the scheme: "lite" gives
    // "fb240615938107725lite".
    EXPECT_EQ(Facebook::create(kAppId, "lite", delegate, factory)->getOwnBaseUrl(), "fb240615938107725lite://authorize");
}

// Valid needs both a token and an expiry strictly later than now. An expiry equal to now
// (expiresIn 0) already counts as expired, while one second later counts as valid.
TEST_F(FacebookTest, SessionIsValidOnlyWithATokenAndAnExpiryStillToCome)
{
    struct Case {
        const char* name;
        std::optional<std::string> token;
        std::optional<double> expiresIn;
        bool valid;
    } cases[] = {
        { "no token", std::nullopt, 60, false },
        { "no expiry", "T", std::nullopt, false },
        { "expired", "T", -1, false },
        { "expiring now", "T", 0, false },
        { "expiring later", "T", 1, true },
    };
    for (const auto& c : cases) {
        facebook->setAccessToken(c.token);
        // Each case sets both fields, so nothing carries over from the case before; a missing
        // expiresIn clears the expiry.
        facebook->setExpirationDate(c.expiresIn ? std::optional(now.addingTimeInterval(*c.expiresIn)) : std::nullopt);
        EXPECT_EQ(facebook->isSessionValid(), c.valid) << c.name;
    }
}

// expires_in=0 and a missing expires_in both mean no expiry (distantFuture). "%2B" decodes to a
// literal "+", so the token is "A+B".
TEST_F(FacebookTest, ReturnURLWithATokenSignsIn)
{
    struct Case {
        const char* url;
        const char* token;
        plat::Date expiry;
    } cases[] = {
        { "fb240615938107725://authorize#access_token=A%2BB&expires_in=0", "A+B", plat::Date::distantFuture() },
        { "fb240615938107725://authorize#access_token=A&expires_in=3600", "A", now.addingTimeInterval(3600) },
        { "fb240615938107725://authorize#access_token=A", "A", plat::Date::distantFuture() },
        // The fragment wins over the query.
        { "fb240615938107725://authorize?access_token=Q&expires_in=5#access_token=F&expires_in=60", "F",
            now.addingTimeInterval(60) },
        // Without a fragment, the query is read.
        { "fb240615938107725://authorize?access_token=Q&expires_in=5", "Q", now.addingTimeInterval(5) },
    };
    for (const auto& c : cases) {
        // Cleared per case so each URL must produce exactly one "login" event on its own.
        delegate->events.clear();
        EXPECT_TRUE(open(c.url)) << c.url;
        EXPECT_EQ(facebook->accessToken(), c.token) << c.url;
        EXPECT_EQ(facebook->expirationDate(), c.expiry) << c.url;
        EXPECT_TRUE(facebook->isSessionValid()) << c.url;
        EXPECT_EQ(delegate->events, std::vector<std::string> { "login" }) << c.url;
    }
}

// A successful sign-in starts exactly one GET for the former app-request recipients. It carries
// the new token, is connected once, and is held by the frictionless settings as their active
// request.
TEST_F(FacebookTest, SignInReloadsTheFrictionlessRecipientsWithTheNewToken)
{
    signIn("NEW");

    ASSERT_EQ(factory->requests.size(), 1u);
    auto request = factory->request(0);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->url(), "https://graph.facebook.com/me/apprequestformerrecipients");
    EXPECT_EQ(request->httpMethod(), "GET");
    EXPECT_EQ(request->params().get("access_token"), plat::Value("NEW"));
    EXPECT_EQ(request->connectCount, 1);
    EXPECT_EQ(facebook->frictionlessRequestSettings()->activeRequest(), request);
}

// Going by this table, a failure counts as cancelled only when there is no error_code and the
// error is absent or access_denied. Either way the earlier token and expiry stay.
TEST_F(FacebookTest, ReturnURLWithAnErrorReportsAFailedSignInAndKeepsTheSession)
{
    facebook->setAccessToken("OLD");
    facebook->setExpirationDate(now.addingTimeInterval(100));
    struct Case {
        const char* parameters;
        const char* event;
    } cases[] = {
        { "#error=access_denied", "not login, cancelled" },
        { "#error=access_denied&error_code=200", "not login" },
        { "#error_reason=user_denied", "not login, cancelled" },
        { "", "not login, cancelled" },
        { "#error_code=1", "not login" },
        { "#error=unknown", "not login" },
        { "?error=access_denied&error_code=200", "not login" },
    };
    for (const auto& c : cases) {
        delegate->events.clear();
        EXPECT_TRUE(open(std::string(kOwnBaseUrl) + c.parameters)) << c.parameters;
        EXPECT_EQ(delegate->events, std::vector<std::string> { c.event }) << c.parameters;
        EXPECT_EQ(facebook->accessToken(), "OLD");
        EXPECT_EQ(facebook->expirationDate(), now.addingTimeInterval(100));
    }
    // None of the failed sign-ins started a request, so no recipient reload follows a failure.
    EXPECT_TRUE(factory->events.empty());
}

// A token that does not decode, or keys without values, are handled like a cancelled sign-in and
// leave the token and expiry untouched.
TEST_F(FacebookTest, DamagedReturnURLsLeaveTheSessionAsItWas)
{
    facebook->setAccessToken("OLD");
    facebook->setExpirationDate(now.addingTimeInterval(100));
    // Escapes that do not decode to UTF-8; malformed ones never make a URL.
    for (const char* parameters : { "#access_token=%C3&expires_in=60", "#access_token=%FF%FE", "#access_token",
             "#access_token&expires_in=5", "#&&=&error" }) {
        delegate->events.clear();
        EXPECT_TRUE(open(std::string(kOwnBaseUrl) + parameters)) << parameters;
        EXPECT_EQ(delegate->events, std::vector<std::string> { "not login, cancelled" }) << parameters;
        EXPECT_EQ(facebook->accessToken(), "OLD") << parameters;
        EXPECT_EQ(facebook->expirationDate(), now.addingTimeInterval(100)) << parameters;
    }
    // parseURLParams keeps the last of duplicate keys ("a" becomes "2"), drops a key with no "="
    // ("b"), decodes escapes ("%41%20x" becomes "A x") and keeps an empty key.
    EXPECT_EQ(Facebook::parseURLParams("a=1&b&c=%41%20x&a=2&=e"),
        (plat::Dictionary { { "a", "2" }, { "c", "A x" }, { "", "e" } }));
}

// A different scheme, a suffixed scheme for an unsuffixed session, the address buried in an http
// path and the right scheme with another host all return false. None of them touch the token, the
// delegate or the factory.
TEST_F(FacebookTest, URLOfAnotherAddressIsRefusedAndChangesNothing)
{
    for (const char* url : { "fblenscrest://authorize#access_token=A", "fb240615938107725lite://authorize#access_token=A",
             "http://example.com/fb240615938107725://authorize#access_token=A", "fb240615938107725://other#access_token=A" }) {
        EXPECT_FALSE(open(url)) << url;
    }
    EXPECT_FALSE(facebook->accessToken());
    EXPECT_TRUE(delegate->events.empty());
    EXPECT_TRUE(factory->events.empty());
}

TEST_F(FacebookTest, DisabledServiceRestartsSignInInTheBrowserOrTheDialogSilently)
{
    // Only URLs with these schemes are accepted when opened, so the browser restart below
    // succeeds.
    factory->takenSchemes = { "fbauth", "https" };

    // "service_disabled_use_browser" reopens the OAuth page in the browser with the own address as
    // redirect_uri.
    EXPECT_TRUE(open(std::string(kOwnBaseUrl) + "#error=service_disabled_use_browser"));
    ASSERT_EQ(factory->openedURLs.size(), 1u);
    auto browserURL = *plat::URL::create(factory->openedURLs[0]);
    EXPECT_EQ(browserURL.scheme(), "https");
    EXPECT_EQ(browserURL.host(), "m.facebook.com");
    EXPECT_EQ(browserURL.path(), "/dialog/oauth");
    EXPECT_EQ(plat::parseURLParameters(*browserURL.query()).get("redirect_uri"), plat::Value(kOwnBaseUrl));

    // Plain "service_disabled" opens no URL and shows the sign-in dialog with the fbconnect
    // redirect instead. Neither restart reports anything to the delegate.
    EXPECT_TRUE(open(std::string(kOwnBaseUrl) + "#error=service_disabled"));
    EXPECT_EQ(factory->openedURLs.size(), 1u);
    auto dialog = factory->dialog(0);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->showCount, 1);
    EXPECT_EQ(dialog->params.get("redirect_uri"), plat::Value("fbconnect://success"));
    EXPECT_TRUE(delegate->events.empty());
}

TEST_F(FacebookTest, AuthorizeTriesTheFacebookApplicationThenTheBrowserThenTheDialog)
{
    facebook->authorize({ "publish_stream", "offline_access" });
    // Nothing takes the URLs: the application, then the browser, then the dialog.
    EXPECT_EQ(factory->events,
        (std::vector<std::string> { "refused fbauth", "refused https", "dialog https://m.facebook.com/dialog/oauth" }));

    auto appURL = *plat::URL::create(factory->openedURLs[0]);
    // The first 24 characters cover the fbauth scheme, the authorize host and the start of the
    // query, which fixes where the app-switch URL points.
    EXPECT_EQ(appURL.absoluteString().substr(0, 24), "fbauth://authorize?clien");
    auto appParams = plat::parseURLParameters(*appURL.query());
    EXPECT_EQ(appParams,
        (plat::Dictionary { { "client_id", kAppId }, { "type", "user_agent" }, { "redirect_uri", "fbconnect://success" },
            { "display", "touch" }, { "sdk", "ios" }, { "scope", "publish_stream,offline_access" } }));

    auto dialog = factory->dialog(0);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->showCount, 1);
    // The browser was tried, so the dialog returns to the own address too.
    EXPECT_EQ(dialog->params.get("redirect_uri"), plat::Value(kOwnBaseUrl));
    EXPECT_EQ(dialog->delegate.lock(), facebook);
    EXPECT_EQ(facebook->loginDialog(), dialog);

    // A new sign-in lets the previous dialog go.
    dialog.reset();
    // With multitasking off, no URLs are tried: openedURLs stays at 2, and the dialog uses the
    // fbconnect redirect because the browser was never tried.
    factory->multitasking = false;
    facebook->authorize({});
    EXPECT_FALSE(factory->dialog(0));
    auto second = factory->dialog(1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->params.get("redirect_uri"), plat::Value("fbconnect://success"));
    // An empty permission list still sends scope, as an empty string.
    EXPECT_EQ(second->params.get("scope"), plat::Value(""));
    EXPECT_EQ(factory->openedURLs.size(), 2u);
}

// Whichever URL is taken ends the chain: fbauth accepted stops before the browser, and https
// accepted stops before any dialog.
TEST_F(FacebookTest, AuthorizeStopsAtTheFirstApplicationThatTakesTheURL)
{
    factory->takenSchemes = { "fbauth" };
    facebook->authorize({ "publish_stream" });
    EXPECT_EQ(factory->events, std::vector<std::string> { "opened fbauth" });

    factory->events.clear();
    factory->takenSchemes = { "https" };
    facebook->authorize({ "publish_stream" });
    EXPECT_EQ(factory->events, (std::vector<std::string> { "refused fbauth", "opened https" }));
    EXPECT_FALSE(facebook->loginDialog());
}

TEST_F(FacebookTest, URLSchemeSuffixShowsInTheSignIn)
{
    // A suffixed session switches to the fbauth2 scheme, sends the suffix as local_client_id, and
    // asks the browser to return to the suffixed address.
    auto lite = Facebook::create(kAppId, "lite", delegate, factory);
    lite->authorize({ "publish_stream" });
    // Nothing accepts either URL, so both the app and the browser URL are recorded.
    ASSERT_EQ(factory->openedURLs.size(), 2u);
    auto appURL = *plat::URL::create(factory->openedURLs[0]);
    EXPECT_EQ(appURL.scheme(), "fbauth2");
    EXPECT_EQ(plat::parseURLParameters(*appURL.query()).get("local_client_id"), plat::Value("lite"));
    auto browserURL = *plat::URL::create(factory->openedURLs[1]);
    EXPECT_EQ(plat::parseURLParameters(*browserURL.query()).get("redirect_uri"),
        plat::Value("fb240615938107725lite://authorize"));

    EXPECT_TRUE(lite->handleOpenURL(*plat::URL::create("fb240615938107725lite://authorize#access_token=L")));
    EXPECT_EQ(lite->accessToken(), "L");
}

// requestWithGraphPath adds format, sdk and sdk_version to the caller's dictionary in place. The
// session is signed out here, so no access_token is added.
TEST_F(FacebookTest, RequestsGainTheCommonParametersAndAreKeptUntilTheyFinish)
{
    plat::Dictionary params { { "title", "clip" } };
    auto request = facebook->requestWithGraphPath("me/videos", params, "POST", requestDelegate);
    ASSERT_TRUE(request);
    EXPECT_EQ(params,
        (plat::Dictionary { { "title", "clip" }, { "format", "json" }, { "sdk", "ios" }, { "sdk_version", "2" } }));
    EXPECT_EQ(request->params(), params);
    EXPECT_EQ(request->url(), "https://graph.facebook.com/me/videos");
    EXPECT_EQ(request->httpMethod(), "POST");

    auto recorded = factory->request(0);
    EXPECT_EQ(recorded->connectCount, 1);
    EXPECT_EQ(recorded->state(), FBRequest::State::Loading);

    // Only the weak reference is left after the resets, so the request stays alive only while the
    // session holds it.
    std::weak_ptr<FBRequest> weakRequest = request;
    request.reset();
    recorded.reset();
    ASSERT_FALSE(weakRequest.expired()) << "the session keeps a running request";
    std::static_pointer_cast<fbtest::RecordedRequest>(weakRequest.lock())->finish();
    EXPECT_TRUE(weakRequest.expired()) << "a finished request is let go";
    // Finishing without reporting an expired session leaves the absent token as it was.
    EXPECT_TRUE(facebook->accessToken() == std::nullopt);
}

TEST_F(FacebookTest, SignedInRequestsCarryTheToken)
{
    signIn("TOKEN");
    plat::Dictionary params;
    auto request = facebook->requestWithGraphPath("me", params, requestDelegate);
    EXPECT_EQ(params.get("access_token"), plat::Value("TOKEN"));
    EXPECT_EQ(request->httpMethod(), "GET");

    // An expired token is not sent.
    now = now.addingTimeInterval(3600);
    plat::Dictionary later;
    facebook->requestWithGraphPath("me", later, requestDelegate);
    EXPECT_FALSE(later.contains("access_token"));
}

// The "method" entry is taken out of the parameters and becomes the last path part of the REST
// URL.
TEST_F(FacebookTest, RESTRequestsTakeTheirMethodOutOfTheParameters)
{
    plat::Dictionary params { { "method", "users.getInfo" }, { "uids", "4" } };
    auto request = facebook->requestWithParams(params, requestDelegate);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->url(), "https://api.facebook.com/method/users.getInfo");
    EXPECT_EQ(request->httpMethod(), "GET");
    EXPECT_FALSE(params.contains("method"));

    plat::LogCapture log;
    plat::Dictionary withoutMethod { { "uids", "4" } };
    // With no method, no request is made and a message is logged; the count stays at the one
    // earlier request.
    EXPECT_FALSE(facebook->requestWithParams(withoutMethod, requestDelegate));
    EXPECT_TRUE(log.contains("API Method must be specified"));
    EXPECT_EQ(factory->requests.size(), 1u);
}

TEST_F(FacebookTest, ARequestThatFindsTheSessionExpiredInvalidatesIt)
{
    signIn();
    delegate->events.clear();
    auto request = facebook->requestWithGraphPath("me", requestDelegate);
    auto recorded = std::static_pointer_cast<fbtest::RecordedRequest>(request);

    // finish(true) is how the fake reports an expired session: the session clears token and expiry
    // and sends "invalidated".
    recorded->finish(true);
    EXPECT_FALSE(facebook->accessToken());
    EXPECT_FALSE(facebook->expirationDate());
    EXPECT_EQ(delegate->events, std::vector<std::string> { "invalidated" });

    // Once let go, the request no longer speaks to the session.
    facebook->setAccessToken("AGAIN");
    recorded->finish(true);
    EXPECT_EQ(facebook->accessToken(), "AGAIN");
}

TEST_F(FacebookTest, FinishedRequestWithoutExpiryKeepsTheSession)
{
    signIn();
    delegate->events.clear();
    auto request = std::static_pointer_cast<fbtest::RecordedRequest>(facebook->requestWithGraphPath("me", requestDelegate));
    request->finish(false);
    EXPECT_TRUE(facebook->isSessionValid());
    EXPECT_TRUE(delegate->events.empty());
}

// A token set directly, without a sign-in, counts as due for extension.
TEST_F(FacebookTest, ARestoredTokenIsExtendedBeforeTheFirstRequest)
{
    facebook->setAccessToken("RESTORED");
    facebook->setExpirationDate(now.addingTimeInterval(86400 * 30));
    EXPECT_TRUE(facebook->shouldExtendAccessToken());

    plat::Dictionary params;
    // The extension GET is sent before the caller's POST, carries the restored token and the
    // common parameters, and answers to the session itself.
    facebook->requestWithGraphPath("me/videos", params, "POST", requestDelegate);
    EXPECT_EQ(factory->events,
        (std::vector<std::string> { "request GET https://api.facebook.com/method/auth.extendSSOAccessToken",
            "request POST https://graph.facebook.com/me/videos" }));
    auto extension = factory->request(0);
    EXPECT_EQ(extension->params(),
        (plat::Dictionary {
            { "format", "json" }, { "sdk", "ios" }, { "sdk_version", "2" }, { "access_token", "RESTORED" } }));
    EXPECT_EQ(extension->delegate(), facebook);

    // While the extension is out, no second one is sent.
    facebook->extendAccessToken();
    facebook->requestWithGraphPath("me", requestDelegate);
    EXPECT_EQ(factory->requests.size(), 3u);

    // Its reply replaces the token and restarts the 23-hour wait.
    EXPECT_TRUE(facebook->requestDidLoad(*extension, plat::Dictionary { { "access_token", "EXTENDED" }, { "expires_at", 1900000000 } }));
    EXPECT_EQ(facebook->accessToken(), "EXTENDED");
    EXPECT_EQ(facebook->expirationDate(), plat::Date::fromTimeIntervalSince1970(1900000000));
    EXPECT_EQ(delegate->events, std::vector<std::string> { "extended EXTENDED" });
    EXPECT_EQ(delegate->extendedExpiry, plat::Date::fromTimeIntervalSince1970(1900000000));
    EXPECT_FALSE(facebook->shouldExtendAccessToken());

    // 23 * 3600 + 3599 is 86399 seconds, still 23 whole hours; one more second makes 86400, which
    // is 24 hours, and the token is due again.
    now = now.addingTimeInterval(23 * 3600 + 3599);
    EXPECT_FALSE(facebook->shouldExtendAccessToken()) << "23 whole hours is not more than 23";
    now = now.addingTimeInterval(1);
    EXPECT_TRUE(facebook->shouldExtendAccessToken());
}

// A reply missing either key, or a failed request, leaves the token and expiry as they were. It
// only ends the outstanding extension, which the growing request count proves: every call to
// extendAccessToken sends a new one.
TEST_F(FacebookTest, ExtensionReplyWithoutBothKeysOrAFailureOnlyEndsTheWait)
{
    facebook->setAccessToken("RESTORED");
    facebook->setExpirationDate(now.addingTimeInterval(86400));

    struct Case {
        const char* name;
        plat::Value reply;
    } cases[] = {
        { "no expiry", plat::Dictionary { { "access_token", "NEW" } } },
        { "no token", plat::Dictionary { { "expires_at", 1500000000 } } },
        { "failure", plat::Value() },
    };
    for (const auto& c : cases) {
        auto countBefore = factory->requests.size();
        facebook->extendAccessToken();
        ASSERT_EQ(factory->requests.size(), countBefore + 1) << c.name;
        auto extension = factory->request(countBefore);
        if (c.reply.isNull())
            EXPECT_TRUE(facebook->fbRequestDidFailWithError(*extension, plat::Error("NSURLErrorDomain", -1001)));
        else
            EXPECT_TRUE(facebook->requestDidLoad(*extension, c.reply));
        EXPECT_EQ(facebook->accessToken(), "RESTORED") << c.name;
        EXPECT_EQ(facebook->expirationDate(), now.addingTimeInterval(86400)) << c.name;
        EXPECT_TRUE(facebook->shouldExtendAccessToken()) << c.name;
    }
    EXPECT_TRUE(delegate->events.empty());

    auto last = factory->requests.size();
    facebook->extendAccessToken();
    auto extension = factory->request(last);
    ASSERT_TRUE(extension);
    // An expires_at of "0" means no expiry, so the expiry becomes distantFuture.
    facebook->requestDidLoad(*extension, plat::Dictionary { { "access_token", "NEW" }, { "expires_at", "0" } });
    EXPECT_EQ(facebook->expirationDate(), plat::Date::distantFuture());
}

// Signing in restarts the extension clock. After 24 hours the token is due, and the expiry is
// moved forward because the signed-in one ran out at +3600.
TEST_F(FacebookTest, SignInRestartsTheExtensionClock)
{
    signIn();
    EXPECT_FALSE(facebook->shouldExtendAccessToken());
    now = now.addingTimeInterval(24 * 3600);
    facebook->setExpirationDate(now.addingTimeInterval(100));
    EXPECT_TRUE(facebook->shouldExtendAccessToken());
}

TEST_F(FacebookTest, LogoutDropsTheTokenAndTheLoginSiteCookies)
{
    auto storage = plat::HTTPCookieStorage::sharedStorage();
    auto cookie = [](const char* name, const char* domain, const char* path) {
        // Designated initializers fill only the fields the test needs.
        return *plat::HTTPCookie::create({ .name = name, .value = "v", .domain = domain, .path = path });
    };
    storage->setCookie(cookie("c_user", "login.facebook.com", "/"));
    storage->setCookie(cookie("checkpoint", "login.facebook.com", "/checkpoint"));
    storage->setCookie(cookie("datr", ".facebook.com", "/"));
    storage->setCookie(cookie("other", "example.com", "/"));
    storage->setCookie(cookie("graph", "graph.facebook.com", "/"));
    signIn();
    facebook->frictionlessRequestSettings()->updateRecipientCacheWithRecipients(std::vector<std::string> { "7" });
    delegate->events.clear();

    // Logout clears the token, the expiry and the frictionless recipient cache, and removes
    // cookies for login.facebook.com and .facebook.com. Cookies for graph.facebook.com and other
    // domains stay.
    facebook->logout();

    EXPECT_FALSE(facebook->accessToken());
    EXPECT_FALSE(facebook->expirationDate());
    EXPECT_TRUE(facebook->frictionlessRequestSettings()->allowedRecipients().empty());
    std::vector<std::string> left;
    for (const auto& kept : storage->cookies())
        left.push_back(kept.name());
    EXPECT_EQ(left, (std::vector<std::string> { "other", "graph" }));
    EXPECT_EQ(delegate->events, std::vector<std::string> { "logout" });
}

// Logging out with another delegate tells both. Passing the session's own delegate tells it only
// once.
TEST_F(FacebookTest, LogoutWithAnotherDelegateTellsBothOnce)
{
    auto other = std::make_shared<RecordingSessionDelegate>();
    facebook->logout(other);
    EXPECT_EQ(delegate->events, std::vector<std::string> { "logout" });
    EXPECT_EQ(other->events, std::vector<std::string> { "logout" });

    facebook->logout(delegate);
    EXPECT_EQ(delegate->events, (std::vector<std::string> { "logout", "logout" }));
}

TEST_F(FacebookTest, EndpointsFollowTheServiceHosts)
{
    // The three keys override the Graph, REST and mobile hosts. A path on the REST host ("/api")
    // is kept in front of "/method".
    plat::Dictionary hosts { { plat::ServiceHosts::kFacebookGraph, "http://127.0.0.1:8081" },
        { plat::ServiceHosts::kFacebookREST, "http://127.0.0.1:8082/api" },
        { plat::ServiceHosts::kFacebookMobile, "http://127.0.0.1:8083" } };
    ASSERT_TRUE(plat::PropertyList::writeFile(hosts, plat::libraryDirectory() / plat::ServiceHosts::kFileName));

    EXPECT_EQ(facebook->requestWithGraphPath("me/videos", requestDelegate)->url(), "http://127.0.0.1:8081/me/videos");
    plat::Dictionary params { { "method", "auth.revoke" } };
    EXPECT_EQ(facebook->requestWithParams(params, requestDelegate)->url(), "http://127.0.0.1:8082/api/method/auth.revoke");
    factory->multitasking = false;
    facebook->authorize({});
    EXPECT_EQ(factory->dialog(0)->url, "http://127.0.0.1:8083/dialog/oauth");
}

TEST_F(FacebookTest, WithoutAFactoryNothingIsSentOrShown)
{
    // Without a factory, requests come back empty and sign-in shows nothing; both log a message.
    // Sign-in by return URL still sets the token.
    auto bare = Facebook::create(kAppId, delegate, nullptr);
    plat::LogCapture log;
    EXPECT_FALSE(bare->requestWithGraphPath("me", requestDelegate));
    bare->authorize({ "publish_stream" });
    EXPECT_FALSE(bare->loginDialog());
    EXPECT_TRUE(log.contains("Facebook requests need a request factory"));
    EXPECT_TRUE(log.contains("Facebook sign-in needs a dialog factory"));
    EXPECT_TRUE(bare->handleOpenURL(*plat::URL::create(std::string(kOwnBaseUrl) + "#access_token=T")));
    EXPECT_EQ(bare->accessToken(), "T");
}

TEST_F(FacebookTest, DialogsCarryTheirParametersAndTheSignInDialogAnswersTheSession)
{
    // The token in the URL is "A%2FB", which decodes to "A/B"; dialogs send the decoded form.
    signIn("A%2FB");
    auto dialogDelegate = std::make_shared<FBDialogDelegate>();

    plat::Dictionary feed { { "link", "http://lenscrest.example.com" } };
    // A general dialog gets display, sdk, the fbconnect redirect, app_id and the token added to
    // the caller's dictionary, answers to the caller's delegate and shares the session's
    // frictionless settings.
    facebook->dialog("feed", feed, dialogDelegate);
    auto dialog = factory->dialog(0);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->url, "https://m.facebook.com/dialog/feed");
    EXPECT_EQ(dialog->showCount, 1);
    EXPECT_FALSE(dialog->invisible);
    EXPECT_EQ(dialog->dialogDelegate.lock(), dialogDelegate);
    EXPECT_EQ(dialog->frictionlessSettings, facebook->frictionlessRequestSettings());
    EXPECT_EQ(feed, (plat::Dictionary { { "link", "http://lenscrest.example.com" }, { "display", "touch" }, { "sdk", "2" }, { "redirect_uri", "fbconnect://success" }, { "app_id", kAppId }, { "access_token", "A/B" } }));
    EXPECT_EQ(dialog->params, feed);
    EXPECT_EQ(facebook->fbDialog(), dialog);

    plat::Dictionary oauth;
    // An "oauth" dialog gets type=user_agent instead of app_id and access_token, and answers to
    // the session.
    facebook->dialog("oauth", oauth, dialogDelegate);
    dialog.reset();
    auto login = factory->dialog(1);
    ASSERT_TRUE(login);
    EXPECT_TRUE(factory->dialogs[0].expired()) << "a new dialog lets the previous one go";
    EXPECT_EQ(login->url, "https://m.facebook.com/dialog/oauth");
    EXPECT_EQ(login->delegate.lock(), facebook) << "a sign-in answers the session, not the caller";
    EXPECT_EQ(oauth, (plat::Dictionary { { "display", "touch" }, { "sdk", "2" }, { "redirect_uri", "fbconnect://success" }, { "type", "user_agent" } }));
    EXPECT_EQ(login->showCount, 1);
}

// Recipients 11 and 22 are cached. A dialog starts invisible only when every recipient in "to" is
// cached. "to" can be a JSON array of strings or numbers, a comma list with or without spaces, one
// id, or a number. A JSON object string is read as one comma-list item, which matches no id.
TEST_F(FacebookTest, AppRequestsToFrictionlessRecipientsStartInvisible)
{
    facebook->enableFrictionlessRequests();
    facebook->frictionlessRequestSettings()->updateRecipientCacheWithRecipients(std::vector<std::string> { "11", "22" });

    struct Case {
        const char* name;
        std::optional<plat::Value> to;
        bool invisible;
    } cases[] = {
        { "no recipients", std::nullopt, false },
        { "JSON array of enabled ids", plat::Value(R"(["11", 22])"), true },
        { "JSON array with another id", plat::Value(R"([11, 33])"), false },
        { "comma list", plat::Value("11, 22"), true },
        { "comma list with another id", plat::Value("22,33"), false },
        { "one id", plat::Value("22"), true },
        { "one number", plat::Value(11), true },
        { "JSON object is a comma list of one", plat::Value(R"({"a":11})"), false },
        { "empty", plat::Value(""), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        plat::Dictionary params;
        if (c.to)
            params.set("to", *c.to);
        // An empty weak_ptr stands for no dialog delegate.
        facebook->dialog("apprequests", params, std::weak_ptr<FBDialogDelegate>());
        auto dialog = factory->dialog(factory->dialogs.size() - 1);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->invisible, c.invisible);
        EXPECT_EQ(params.get("frictionless"), plat::Value("1"));
        EXPECT_EQ(params.get("get_frictionless_recipients"), plat::Value("1"));
    }

    // An object inside the array is neither string nor number, so dialog throws an
    // invalid-argument exception instead of showing anything.
    plat::Dictionary wrong { { "to", R"(["11", {"id": 22}])" } };
    try {
        facebook->dialog("apprequests", wrong, std::weak_ptr<FBDialogDelegate>());
        FAIL() << "an object is no recipient id";
    } catch (const plat::Exception& error) {
        EXPECT_EQ(error.name(), plat::Exception::kInvalidArgument);
        EXPECT_EQ(error.reason(), "items in fbids must be NSString or NSNumber");
    }
}

// Without enableFrictionlessRequests, app requests gain no frictionless parameters and never start
// invisible.
TEST_F(FacebookTest, AppRequestsWithoutFrictionlessRequestsAskForNoRecipients)
{
    plat::Dictionary params { { "to", "11" } };
    facebook->dialog("apprequests", params, std::weak_ptr<FBDialogDelegate>());
    auto dialog = factory->dialog(0);
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->invisible);
    EXPECT_FALSE(params.contains("frictionless"));
    EXPECT_FALSE(params.contains("get_frictionless_recipients"));
    EXPECT_FALSE(params.contains("access_token")) << "signed out";
}

}
