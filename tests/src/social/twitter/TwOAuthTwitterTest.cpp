/*
 * Drives the Twitter PIN sign-in end to end against local HTTP routes: SignInServer answers the
 * request-token, authorize and access-token endpoints and records any request whose OAuth
 * signature or token is off, SignInScene presents the PIN screen in a window, and
 * ReviewScreenStandIn logs every delegate callback as a string. Each test opens the scene, taps
 * buttons in the web page or copies text to the pasteboard, pumps the run loop until the logged
 * events appear, then checks the events, the verifier the server received and the "authData" cache
 * in user defaults. Later tests drive the engine directly: its cache handling, its token replies
 * and how signed API calls carry their parameters.
 */
#include "src/social/twitter/TwOAuthTwitterController.hpp"
#include "src/social/twitter/TwOAuthTwitterEngine.hpp"
#include "src/social/twitter/TwitterOAuth.hpp"

#include "platform/core/UserDefaults.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Compositor.hpp"
#include "platform/ui/NavigationBar.hpp"
#include "platform/ui/NavigationItem.hpp"
#include "platform/ui/Pasteboard.hpp"
#include "platform/ui/Toolbar.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/WebView.hpp"
#include "platform/ui/Window.hpp"
#include "tests/src/social/twitter/TwitterReplies.hpp"
#include "tests/src/social/twitter/TwitterServices.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using lctest::HttpTestReply;
using lctest::HttpTestRequest;
using namespace twittertest;

namespace {

// The review screen's part in the Twitter road: it keeps the access-token
// reply under "authData" and hears the engine and the PIN screen.
class ReviewScreenStandIn : public TandleTwitterEngineDelegate,
                            public TwOAuthTwitterEngineDelegate,
                            public TwOAuthTwitterControllerDelegate {
public:
    // Callback log in arrival order; the tests compare it whole, so any extra callback fails them.
    std::vector<std::string> events;
    // One entry per failed token fetch; the entry may hold no error.
    std::vector<std::optional<plat::Error>> tokenFailures;

    // The username is ignored, so a single "authData" entry serves every account; synchronizing
    // lets a new engine in the same test read the reply back at once.
    void storeCachedTwitterOAuthData(const std::string& data, const std::optional<std::string>&) override
    {
        plat::UserDefaults::standardUserDefaults().setObject("authData", data);
        plat::UserDefaults::standardUserDefaults().synchronize();
    }
    // Ignores the username too, so any engine built later restores whatever the last sign-in
    // stored.
    std::optional<std::string> cachedTwitterOAuthDataForUsername(const std::optional<std::string>&) override
    {
        return plat::UserDefaults::standardUserDefaults().stringForKey("authData");
    }
    void twitterOAuthConnectionFailedWithData(const std::optional<plat::Error>& error) override
    {
        tokenFailures.push_back(error);
    }

    void requestSucceeded(const std::string&) override { events.push_back("requestSucceeded"); }
    void requestFailed(const std::string&, const plat::Error& error) override
    {
        events.push_back("requestFailed " + error.domain + " " + std::to_string(error.code));
    }
    void statusesReceived(const plat::Array& statuses, const std::string&) override
    {
        events.push_back("statuses " + std::to_string(statuses.size()));
    }
    void connectionFinished(const std::string&) override { events.push_back("connectionFinished"); }

    void OAuthTwitterControllerAuthenticatedWithUsername(TwOAuthTwitterController&,
        const std::optional<std::string>& username) override
    {
        events.push_back("authenticated " + username.value_or("<none>"));
    }
    void OAuthTwitterControllerFailed(TwOAuthTwitterController&) override { events.push_back("failed"); }
    void OAuthTwitterControllerCanceled(TwOAuthTwitterController&) override { events.push_back("canceled"); }
};

// The page starts with an "oauth_pin" element that holds no digits; the test checks the screen
// does not search it. Each submit button's value is the title that button() matches, and the
// hidden field carries the request token the authorize route expects.
const char* kAuthorizePage = R"(<html><head><title>Authorize Lenscrest</title></head><body>
<h2>Lenscrest would like to use your account.</h2>
<div id="oauth_pin">not yet</div>
<form method="post" action="/oauth/authorize">
<input type="hidden" name="oauth_token" value="REQ-token">
<input type="submit" name="allow" value="Authorize app">
<input type="submit" name="deny" value="No, thanks">
</form>
</body></html>)";

// Twitter's sign-in pages and token endpoints, checking every signature.
struct SignInServer {
    TwitterServices services;
    // The PIN sits between a newline and spaces, so the screen must trim it: the verifier expected
    // is "1234567".
    std::string pinPage { "<html><head><title>Granted</title></head><body><p>You granted access.</p><div id=\"oauth_pin\">\n    1234567\n  </div></body></html>" };
    // Any status but 200 makes the access-token route refuse with a text body.
    int accessTokenStatus { 200 };
    // A label for each request that failed its check; the tests expect it to stay empty.
    std::vector<std::string> problems;

    SignInServer()
    {
        auto& web = services.web;
        // The signature is checked against this base URL, so the engine must sign the same host
        // and port it sends to.
        const std::string base = web.url("");
        web.route("/oauth/request_token", [this, base](const HttpTestRequest& request) {
            auto fields = oauthHeaderFields(request);
            // The request-token call must be a POST signed with an empty token secret and must
            // carry no oauth_token field.
            if (request.method != "POST" || !signatureMatches(request, base, "") || fields.count("oauth_token"))
                problems.push_back("request token request");
            return HttpTestReply::text(std::string("oauth_token=") + kRequestToken + "&oauth_token_secret=req%20secret"
                + "&oauth_callback_confirmed=true");
        });
        web.route("/oauth/authorize", [this](const HttpTestRequest& request) {
            if (request.method == "GET") {
                // The page load must carry only the request token in its query, with no other
                // parameters.
                if (request.query != std::string("oauth_token=") + kRequestToken)
                    problems.push_back("authorize query " + request.query);
                return HttpTestReply::text(kAuthorizePage, 200, "text/html");
            }
            // Any method other than GET (the form post) gets the PIN page.
            return HttpTestReply::text(pinPage, 200, "text/html");
        });
        web.route("/oauth/access_token", [this, base](const HttpTestRequest& request) {
            auto fields = oauthHeaderFields(request);
            // Signed with the request secret and naming the request token; a mismatch is recorded
            // but the reply is still sent.
            if (!signatureMatches(request, base, kRequestSecret) || fields["oauth_token"] != kRequestToken)
                problems.push_back("access token request");
            if (accessTokenStatus != 200)
                return HttpTestReply::text("Invalid / expired Token", accessTokenStatus);
            // The token secret is percent-encoded ("acc%2Fsecret"), and the reply carries the
            // screen name the engine turns into a username.
            return HttpTestReply::text(std::string("oauth_token=") + kAccessToken + "&oauth_token_secret=acc%2Fsecret"
                + "&user_id=42&screen_name=lenscrest");
        });
    }

    // Returns the oauth_verifier of the first access-token request the web service saw, or an
    // empty string if none came.
    std::string verifierSent() const
    {
        for (const auto& request : services.web.requests()) {
            if (request.path == "/oauth/access_token")
                return oauthHeaderFields(request)["oauth_verifier"];
        }
        return {};
    }
};

// The PIN screen presented over a 480 x 320 landscape window.
struct SignInScene {
    SignInServer server;
    lctest::VirtualClock clock;
    std::shared_ptr<ReviewScreenStandIn> review { std::make_shared<ReviewScreenStandIn>() };
    // This initializer reads review, so review must stay declared above engine.
    std::shared_ptr<TwOAuthTwitterEngine> engine { makeEngine(review) };
    std::shared_ptr<plat::Window> window { std::make_shared<plat::Window>(plat::Rect { 0, 0, 480, 320 }) };
    std::shared_ptr<plat::ViewController> root { std::make_shared<plat::ViewController>() };
    std::shared_ptr<TwOAuthTwitterController> controller;

    // Static so tests can build a second engine with its own delegate that reads the same cache.
    static std::shared_ptr<TwOAuthTwitterEngine> makeEngine(const std::shared_ptr<ReviewScreenStandIn>& review)
    {
        auto engine = TwOAuthTwitterEngine::OAuthTwitterEngineWithDelegate(review);
        engine->setConsumerKey(kConsumerKey);
        engine->setConsumerSecret(kConsumerSecret);
        return engine;
    }

    // Asks for the screen, shows it and waits for the authorize page.
    void open()
    {
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        // The application hides the status bar: the screen has all 320 points.
        root->view()->setFrame(window->bounds());
        // Returns null when the engine already has a cached token; the ASSERT then returns from
        // open() only, and the test carries on.
        controller = TwOAuthTwitterController::controllerToEnterCredentialsWithTwitterEngine(engine, review);
        ASSERT_TRUE(controller);
        root->presentViewController(controller, false);
        ASSERT_TRUE(waitForPage());
        // The condition never holds, so this just runs the loop for 0.05 seconds and lets the
        // screen finish its work after the page loads.
        lctest::pumpUntil([] { return false; }, 0.05);
    }

    // The page of that title has loaded and the screen has done its part.
    bool waitForPage(const std::string& title = "Authorize Lenscrest")
    {
        // Ready means both the web view and the controller have stopped loading and the page's
        // title, read through JavaScript, matches.
        return lctest::pumpUntil([&] {
            auto& web = controller->webView();
            return !web->isLoading() && !controller->isLoading()
                && web->stringByEvaluatingJavaScriptFromString("document.title") == title;
        });
    }
    bool waitFor(const std::function<bool()>& condition) { return lctest::pumpUntil(condition); }

    // Matches by exact title and returns null when no button in the page has it.
    std::shared_ptr<plat::Button> button(const std::string& title) const
    {
        for (auto& candidate : controller->webView()->buttons()) {
            if (candidate->currentTitle() == title)
                return candidate;
        }
        return nullptr;
    }
    void tap(const plat::View& view)
    {
        // Converts the view's bounds to window coordinates (a null target view) and taps their
        // center through the window.
        plat::TouchInjector(*window).tap(view.convertRectToView(view.bounds(), nullptr).center());
    }
    void keepScreenshot(const std::string& name)
    {
        // Written at scale 1 under the test home, then copied to the artifacts folder, replacing
        // any earlier file of that name.
        auto shot = lctest::testHome() / name;
        ASSERT_TRUE(plat::Compositor::writePNG(*window, shot, 1));
        std::filesystem::copy_file(shot, lctest::artifactsDir() / name, std::filesystem::copy_options::overwrite_existing);
    }
    // True once nothing is presented over root.
    bool dismissed() const { return root->presentedViewController() == nullptr; }
};

}

TEST(TwitterOAuthString, IsNumeric)
{
    // Only ASCII digits count; the empty string counts as numeric, while a leading space, a letter
    // or non-ASCII bytes do not.
    EXPECT_TRUE(oauthtwitter_isNumeric("0123456"));
    EXPECT_TRUE(oauthtwitter_isNumeric(""));
    EXPECT_FALSE(oauthtwitter_isNumeric("12345a7"));
    EXPECT_FALSE(oauthtwitter_isNumeric(" 123"));
    EXPECT_FALSE(oauthtwitter_isNumeric("\xD9\xA1"));
}

// The whole road: no cached token, the PIN screen gets the request token and
// the authorize page, the person allows, the page shows the PIN, the access
// token is fetched with it as verifier and cached; a new engine restores the
// cache and posts the status, signed so that the server's own check passes.
TEST(TwOAuthTwitter, SignsInWithThePinAndPostsAStatus)
{
    SignInScene scene;
    // The engine's endpoints must point at the local services, and its API domain is the API
    // server's host and port.
    EXPECT_EQ(scene.engine->requestTokenURL()->absoluteString(), scene.server.services.web.url("/oauth/request_token"));
    EXPECT_EQ(scene.engine->authorizeURL()->absoluteString(), scene.server.services.web.url("/oauth/authorize"));
    EXPECT_EQ(scene.engine->APIDomain(), "127.0.0.1:" + std::to_string(scene.server.services.api.port()));
    scene.open();
    // Setup holds once the request token has arrived.
    ASSERT_TRUE(scene.engine->OAuthSetup());
    EXPECT_EQ(scene.engine->requestToken()->key(), kRequestToken);
    EXPECT_TRUE(scene.review->events.empty()) << "the first page is never searched for a PIN";
    // The screen must stay in its first state, titled and with the blocker hidden, until the
    // person acts.
    EXPECT_EQ(scene.controller->navigationBar()->topItem()->title(), "Please Login");
    EXPECT_EQ(scene.controller->webView()->alpha(), 1);
    EXPECT_EQ(scene.controller->blockerView()->alpha(), 0);

    auto allow = scene.button("Authorize app");
    ASSERT_TRUE(allow);
    scene.tap(*allow);
    // The tap is checked at once, with no pumping, so the blocker has to show within the tap
    // itself.
    EXPECT_EQ(scene.controller->blockerView()->alpha(), 1) << "the blocker shows while the next page loads";
    EXPECT_NEAR(scene.controller->webView()->alpha(), 0.1, 1e-9);
    scene.keepScreenshot("twitter-pin-screen-blocker.png");
    auto shot = plat::Compositor::snapshot(*scene.window, 1);
    auto blockerCenter = scene.controller->blockerView()->convertRectToView(scene.controller->blockerView()->bounds(), nullptr).center();
    // A point 80 points left of the blocker's center must still fall inside its dark box; at 51
    // per channel the sum is 153, under the 200 limit.
    auto pixel = shot.pixelAt(int(blockerCenter.x) - 80, int(blockerCenter.y));
    // Black at 80 percent over the white page: 51 in each channel.
    EXPECT_LT(int(pixel.red) + pixel.green + pixel.blue, 200) << "the dark box of the blocker";

    // Pumps until the first callback; the list must then hold just the authentication, with no
    // failure before it.
    ASSERT_TRUE(scene.waitFor([&] { return !scene.review->events.empty(); }));
    EXPECT_EQ(scene.review->events, (std::vector<std::string> { "authenticated lenscrest" }));
    EXPECT_EQ(scene.server.verifierSent(), "1234567");
    // The stored reply is the server's body with "&oauth_verifier=1234567" added, so the PIN is
    // cached along with the token.
    EXPECT_EQ(plat::UserDefaults::standardUserDefaults().stringForKey("authData"),
        "oauth_token=1234-ACCESS&oauth_token_secret=acc%2Fsecret&user_id=42&screen_name=lenscrest&oauth_verifier=1234567");
    EXPECT_FALSE(scene.dismissed());
    // Dismissal needs the dismiss delay and then the modal transition; the check above shows
    // nothing happens before them.
    scene.clock.advance(TwOAuthTwitterController::kDismissDelay);
    scene.clock.advance(plat::ViewController::kModalTransitionDuration);
    EXPECT_TRUE(scene.dismissed()) << "one second later, animated";

    // The next share: a new engine finds the cached reply and signs with it.
    auto review = std::make_shared<ReviewScreenStandIn>();
    auto engine = SignInScene::makeEngine(review);
    // With the reply cached, no PIN screen is offered.
    EXPECT_FALSE(TwOAuthTwitterController::controllerToEnterCredentialsWithTwitterEngine(engine, review));
    // The username comes from the screen_name field of the cached reply.
    EXPECT_EQ(engine->username(), "lenscrest");
    bool signatureChecked = false;
    std::string apiBase = scene.server.services.api.url("");
    scene.server.services.api.route("/statuses/update.xml", [&](const HttpTestRequest& request) {
        signatureChecked = signatureMatches(request, apiBase, kAccessSecret);
        return HttpTestReply::text(kOneStatusReply, 200, "text/xml");
    });
    ASSERT_TRUE(engine->sendUpdate("Look at my clip http://twitvid.example/ABCDE"));
    // Waits for all three callbacks of the post, then checks they arrive in order.
    ASSERT_TRUE(scene.waitFor([&] { return review->events.size() >= 3; }));
    EXPECT_EQ(review->events, (std::vector<std::string> { "requestSucceeded", "statuses 1", "connectionFinished" }));
    EXPECT_TRUE(signatureChecked);
    auto sent = scene.server.services.api.requests().at(0);
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/statuses/update.xml");
    // The status and its URL are percent-encoded in the form body, followed by the engine's source
    // field.
    EXPECT_EQ(sent.body, "status=Look%20at%20my%20clip%20http%3A%2F%2Ftwitvid.example%2FABCDE&source=tandletwitterengine");
    EXPECT_EQ(oauthHeaderFields(sent)["oauth_token"], kAccessToken);
    // The server's checks of the request-token and access-token calls must all have passed.
    EXPECT_TRUE(scene.server.problems.empty()) << scene.server.problems.front();
}

// A page without forms that shows no PIN element gets the copy prompt; a
// copied 7-digit number signs in, other copies do nothing.
TEST(TwOAuthTwitter, PinFromThePasteboardAfterTheCopyPrompt)
{
    SignInScene scene;
    // This page has no PIN element and no form, so the screen has to prompt the person to copy the
    // PIN.
    scene.server.pinPage = "<html><head><title>Granted</title></head><body><p>Your PIN: 7654321</p></body></html>";
    scene.open();
    scene.tap(*scene.button("Authorize app"));
    ASSERT_TRUE(scene.waitForPage("Granted"));
    auto bar = scene.controller->pinCopyPromptBar();
    ASSERT_TRUE(bar->superview());
    // Full width and 44 points high, placed at y 32, the bottom of the navigation bar in this
    // landscape window.
    EXPECT_EQ(bar->frame(), (plat::Rect { 0, 32, 480, 44 })) << "right under the landscape navigation bar";
    EXPECT_EQ(bar->items().at(1)->title(), "Select and Copy the PIN");
    EXPECT_EQ(scene.controller->blockerView()->alpha(), 0);
    scene.keepScreenshot("twitter-pin-screen-copy-prompt.png");
    auto shot = plat::Compositor::snapshot(*scene.window, 1);
    // Row 50 is inside the bar (rows 32 to 76) and row 300 is on the page; out of a possible 765,
    // the bar must sum under 500 and the page over 700.
    auto barPixel = shot.pixelAt(10, 50);
    auto pagePixel = shot.pixelAt(10, 300);
    EXPECT_LT(int(barPixel.red) + barPixel.green + barPixel.blue, 500) << "the dark see-through prompt bar";
    EXPECT_GT(int(pagePixel.red) + pagePixel.green + pagePixel.blue, 700) << "the white page below it";

    auto& pasteboard = plat::Pasteboard::general();
    // Six digits, a letter among seven characters, and eight digits: none of these is taken as a
    // PIN.
    for (const char* copied : { "765432", "76543a1", "76543210" }) {
        pasteboard.setString(copied);
        EXPECT_TRUE(scene.review->events.empty()) << copied;
    }
    // Exactly seven digits signs in; the events are checked with no pumping after the copy.
    pasteboard.setString("7654321");
    EXPECT_EQ(scene.review->events, (std::vector<std::string> { "authenticated lenscrest" }));
    EXPECT_EQ(scene.server.verifierSent(), "7654321");
    // Once the screen has its outcome, later copies send no second request and report nothing.
    pasteboard.setString("1111111");
    EXPECT_EQ(scene.review->events.size(), 1u) << "the screen has its outcome";
}

// A PIN inside a code element of the PIN box is found by the second script.
TEST(TwOAuthTwitter, PinInsideACodeElement)
{
    SignInScene scene;
    // The id uses a hyphen rather than an underscore, and the digits sit in a code element padded
    // with whitespace that must be trimmed.
    scene.server.pinPage = "<html><head><title>Granted</title></head><body><div id=\"oauth-pin\">Enter this PIN:"
                           " <code>\n 9876543 </code></div></body></html>";
    scene.open();
    scene.tap(*scene.button("Authorize app"));
    ASSERT_TRUE(scene.waitFor([&] { return !scene.review->events.empty(); }));
    EXPECT_EQ(scene.review->events, (std::vector<std::string> { "authenticated lenscrest" }));
    EXPECT_EQ(scene.server.verifierSent(), "9876543");
}

// Denying posts a form with "deny=": the screen fails without loading it.
TEST(TwOAuthTwitter, DenyingEndsTheScreenWithoutLoading)
{
    SignInScene scene;
    scene.open();
    // Counted after the page is open so that only requests caused by the tap are compared.
    std::size_t requestsBefore = scene.server.services.web.requestCount();
    scene.tap(*scene.button("No, thanks"));
    // The failure is reported within the tap, before any pumping.
    EXPECT_EQ(scene.review->events, (std::vector<std::string> { "failed" }));
    // Gives the web view 0.1 seconds in which it must not start a load.
    lctest::pumpUntil([] { return false; }, 0.1);
    EXPECT_EQ(scene.server.services.web.requestCount(), requestsBefore);
    EXPECT_FALSE(scene.controller->webView()->isLoading());
    scene.clock.advance(TwOAuthTwitterController::kDismissDelay + plat::ViewController::kModalTransitionDuration);
    EXPECT_TRUE(scene.dismissed());
    EXPECT_FALSE(plat::UserDefaults::standardUserDefaults().stringForKey("authData"));
}

TEST(TwOAuthTwitter, CancelDismissesOnTheNextTurn)
{
    SignInScene scene;
    scene.open();
    // The left bar button is the cancel control; press() returns whether it acted.
    ASSERT_TRUE(scene.controller->navigationBar()->topItem()->leftBarButtonItem()->press());
    EXPECT_EQ(scene.review->events, (std::vector<std::string> { "canceled" }));
    EXPECT_FALSE(scene.dismissed());
    // The cancel callback comes first; the dismissal starts only on the next run-loop turn.
    plat::RunLoop::main().runOnce();
    scene.clock.advance(plat::ViewController::kModalTransitionDuration);
    EXPECT_TRUE(scene.dismissed());
}

// A refused access-token fetch is no sign-in: the delegate hears the HTTP
// error and the screen ends as failed, with nothing cached.
TEST(TwOAuthTwitter, ARefusedAccessTokenFailsTheScreen)
{
    SignInScene scene;
    // The access-token route now answers 401 with a text body instead of the token reply.
    scene.server.accessTokenStatus = 401;
    scene.open();
    scene.tap(*scene.button("Authorize app"));
    ASSERT_TRUE(scene.waitFor([&] { return !scene.review->events.empty(); }));
    EXPECT_EQ(scene.review->events, (std::vector<std::string> { "failed" }));
    ASSERT_EQ(scene.review->tokenFailures.size(), 1u);
    ASSERT_TRUE(scene.review->tokenFailures[0]);
    // The error's domain is "HTTP" and its code is the status the server returned.
    EXPECT_EQ(scene.review->tokenFailures[0]->domain, "HTTP");
    EXPECT_EQ(scene.review->tokenFailures[0]->code, 401);
    EXPECT_FALSE(plat::UserDefaults::standardUserDefaults().stringForKey("authData"));
    EXPECT_FALSE(scene.engine->isAuthorized());
}

// What isAuthorized makes of the cache, and the token replies it keeps.
TEST(TwOAuthTwitterEngine, AuthorizationFromTheCache)
{
    auto review = std::make_shared<ReviewScreenStandIn>();
    auto engine = SignInScene::makeEngine(review);
    // An empty cached string counts as no authorization, yet accessToken() still returns a token
    // whose key and secret are both unset.
    plat::UserDefaults::standardUserDefaults().setObject("authData", "");
    EXPECT_FALSE(engine->isAuthorized());
    ASSERT_TRUE(engine->accessToken());
    EXPECT_FALSE(engine->accessToken()->key());
    EXPECT_FALSE(engine->accessToken()->secret());
    EXPECT_FALSE(engine->OAuthSetup());

    // A reply with no screen_name authorizes but leaves the username unset.
    plat::UserDefaults::standardUserDefaults().setObject("authData", "oauth_token=a&oauth_token_secret=b&user_id=3");
    EXPECT_TRUE(engine->isAuthorized());
    EXPECT_FALSE(engine->username());
    EXPECT_EQ(engine->accessToken()->key(), "a");

    plat::UserDefaults::standardUserDefaults().setObject("authData", "oauth_token=a&user_id=3");
    EXPECT_TRUE(engine->isAuthorized()) << "the loaded token holds";

    // This body yields "ann", so the field "screen_name=a=b" with its extra "=" gives no name and
    // the later field wins.
    EXPECT_EQ(TwOAuthTwitterEngine::extractUsernameFromHTTPBody("screen_name=a=b&screen_name=ann&x=1"), "ann");
    EXPECT_FALSE(TwOAuthTwitterEngine::extractUsernameFromHTTPBody("user_id=1"));
    EXPECT_FALSE(TwOAuthTwitterEngine::extractUsernameFromHTTPBody(std::nullopt));

    // Clearing writes an empty string to the cache rather than removing the entry, and drops the
    // in-memory token.
    engine->clearAccessToken();
    EXPECT_EQ(plat::UserDefaults::standardUserDefaults().stringForKey("authData"), "");
    EXPECT_FALSE(engine->accessToken());
    EXPECT_FALSE(engine->authorizeURLRequest()) << "no request token, no page";
}

TEST(TwOAuthTwitterEngine, AnAccessReplyWithItsOwnVerifierIsKeptAsItStands)
{
    TwitterServices services;
    auto review = std::make_shared<ReviewScreenStandIn>();
    auto engine = SignInScene::makeEngine(review);
    services.web.route("/oauth/request_token", [](const HttpTestRequest&) {
        return HttpTestReply::text("oauth_token=R&oauth_token_secret=S");
    });
    services.web.route("/oauth/access_token", [](const HttpTestRequest&) {
        return HttpTestReply::text("oauth_token=A&oauth_token_secret=B&screen_name=ann&oauth_verifier=0000000");
    });
    // The test calls authorizeURLRequest() right after this with no pumping, so the request token
    // must already be in place.
    engine->requestRequestToken();
    auto authorize = engine->authorizeURLRequest();
    ASSERT_TRUE(authorize);
    // The authorize request carries the request token in its query and is not signed.
    EXPECT_EQ(authorize->url()->absoluteString(), services.web.url("/oauth/authorize?oauth_token=R"));
    EXPECT_FALSE(authorize->valueForHTTPHeaderField("Authorization")) << "a plain page load";
    engine->setPin("1234567");
    // Returns true and stores the reply before it returns, so the cache can be checked right away.
    EXPECT_TRUE(engine->requestAccessToken());
    // Because the reply brings its own oauth_verifier, the PIN set above is not appended, and the
    // token's pin is the reply's value.
    EXPECT_EQ(plat::UserDefaults::standardUserDefaults().stringForKey("authData"),
        "oauth_token=A&oauth_token_secret=B&screen_name=ann&oauth_verifier=0000000");
    EXPECT_EQ(engine->accessToken()->pin(), "0000000");
}

// Through the OAuth engine a GET keeps its query, a POST whose parameters
// were a query sends them as its body, a POST without any sends only the
// source; the server's check of each signature passes.
TEST(TwOAuthTwitterEngine, SignedCallsCarryTheirParameters)
{
    TwitterServices services;
    auto review = std::make_shared<ReviewScreenStandIn>();
    auto engine = SignInScene::makeEngine(review);
    // Seeds the cache with the access token, so isAuthorized() loads it without a sign-in.
    plat::UserDefaults::standardUserDefaults().setObject("authData",
        std::string("oauth_token=") + kAccessToken + "&oauth_token_secret=acc%2Fsecret&screen_name=ann");
    ASSERT_TRUE(engine->isAuthorized());
    std::vector<bool> signaturesMatch;
    const std::string base = services.api.url("");
    auto check = [&](const HttpTestRequest& request) {
        signaturesMatch.push_back(signatureMatches(request, base, kAccessSecret));
        // An empty 304 answer, so the test checks only the signatures and not any parsing.
        return HttpTestReply::text("", 304);
    };
    services.api.route("/statuses/user_timeline/ann.xml", check);
    services.api.route("/statuses/destroy/5000000000.xml", check);
    services.api.route("/account/update_delivery_device.xml", check);
    // With a page of 2 and the other arguments 0, the expected query is "page=2" alone.
    ASSERT_TRUE(engine->getUserTimeline("ann", 0, 2, 0));
    // The id is larger than 2^32 (4294967296), and it must appear whole in the path.
    ASSERT_TRUE(engine->deleteUpdate(5000000000ULL));
    ASSERT_TRUE(engine->setNotificationsDeliveryMethod("sms"));
    // Waits for all three signature checks and for every connection to close.
    ASSERT_TRUE(lctest::pumpUntil([&] { return signaturesMatch.size() == 3 && engine->numberOfConnections() == 0; }));
    EXPECT_EQ(signaturesMatch, (std::vector<bool> { true, true, true }));
    auto requests = services.api.requests();
    // The calls run at once and may finish in any order, so the requests are sorted by target
    // before they are compared.
    std::sort(requests.begin(), requests.end(), [](auto& a, auto& b) { return a.target < b.target; });
    EXPECT_EQ(requests[0].target, "/account/update_delivery_device.xml");
    EXPECT_EQ(requests[0].body, "device=sms&source=tandletwitterengine");
    EXPECT_EQ(requests[1].target, "/statuses/destroy/5000000000.xml");
    EXPECT_EQ(requests[1].body, "source=tandletwitterengine");
    EXPECT_EQ(requests[2].target, "/statuses/user_timeline/ann.xml?page=2");
    EXPECT_EQ(requests[2].body, "");
    // The signed GET must carry no cookie.
    EXPECT_FALSE(requests[2].header("Cookie"));
}
