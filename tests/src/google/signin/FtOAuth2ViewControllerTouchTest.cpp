/*
 * Drives the touch OAuth 2 sign-in screen end to end against a TLS provider on loopback. A Scene
 * builds a window, a navigation controller and a provider set up as both the accounts and the APIs
 * host. It creates screens whose finish callback and load notifications are written in order to
 * one shared Caller, and pumps the run loop until a page title or a report appears. Tests push or
 * present screens and tap the allow link, then check the report, the tokens the provider saw, the
 * keychain item, the screen closing and the log. Other tests call the web view delegate methods
 * directly to check notification pairing, delayed failures, cancel and a second result.
 */
#include "src/google/signin/FtOAuth2ViewControllerTouch.hpp"
#include "platform/core/Date.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Keychain.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/NotificationCenter.hpp"
#include "platform/net/CertificateTrust.hpp"
#include "platform/net/HTTPCookie.hpp"
#include "platform/net/HTTPCookieStorage.hpp"
#include "platform/net/ServiceHosts.hpp"
#include "platform/net/URLError.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/Compositor.hpp"
#include "platform/ui/KeyCommands.hpp"
#include "platform/ui/NavigationBar.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/NavigationItem.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/WebView.hpp"
#include "platform/ui/Window.hpp"
#include "src/google/fetcher/FtHTTPFetcher.hpp"
#include "src/google/signin/FtOAuth2Keychain.hpp"

#include "tests/platform/ui/TestImages.hpp"
#include "tests/src/google/signin/OAuth2TestProvider.hpp"
#include "tests/src/google/signin/SignInTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using lctest::HttpTestReply;
using lctest::HttpTestServer;
using signintest::OAuth2TestProvider;

namespace {

// Keychain item name the screens save under; tests look the item up paired with the generic value
// "OAuth".
const std::string kItemName = "Framewick: YouTube";

// The caller of the screen and what it heard, in order: reports and the
// web view notifications, one line each.
struct Caller {
    // One call of the finish selector, holding the authentication and error exactly as passed; an
    // empty error means success.
    struct Report {
        std::shared_ptr<FtOAuth2Authentication> authentication;
        std::optional<plat::Error> error;
    };
    std::vector<Report> reports;
    // Reports and web view notifications share one log so a test can check their relative order,
    // e.g. "started", "stopped cancelled", "report -1000".
    std::vector<std::string> events;

    // The returned callback captures this raw pointer, so the Caller must outlive every screen
    // that can still report; Scene keeps it in a shared_ptr that is also handed to create.
    FtOAuth2ViewControllerTouch::FinishedSelector selector()
    {
        return [this](FtOAuth2ViewControllerTouch&, const std::shared_ptr<FtOAuth2Authentication>& authentication,
                   const std::optional<plat::Error>& error) {
            reports.push_back({ authentication, error });
            // A failure is logged by its numeric code only, so tests compare codes and not
            // domains.
            events.push_back(error ? "report " + std::to_string(error->code) : "report ok");
        };
    }
};

// Replaces any earlier copy of the same name; std::filesystem throws if the copy fails, which
// fails the test.
std::string copyToArtifacts(const std::filesystem::path& shot, const std::string& name)
{
    std::filesystem::copy_file(shot, lctest::artifactsDir() / name, std::filesystem::copy_options::overwrite_existing);
    return name;
}

// A window with a navigation controller and a Google-shaped provider over
// TLS on loopback, configured as Google's accounts and APIs hosts.
struct Scene {
    // Time the tests move by hand; the screen's delayed failure report and initial-page delay only
    // fire when it is advanced.
    lctest::VirtualClock clock;
    signintest::ReachabilityScript reachability;
    // The true flag serves over TLS; the constructor trusts the server's certificate so the web
    // view and fetchers accept it.
    HttpTestServer server { true };
    OAuth2TestProvider provider { server };
    // Shared so the screen can hold it alongside the selector that points into it.
    std::shared_ptr<Caller> caller { std::make_shared<Caller>() };
    std::shared_ptr<plat::Window> window { std::make_shared<plat::Window>(plat::Screen::mainScreen().bounds()) };
    std::shared_ptr<plat::ViewController> root { std::make_shared<plat::ViewController>() };
    std::shared_ptr<plat::NavigationController> navigation { std::make_shared<plat::NavigationController>(root) };
    // Keeps the subscriptions made in watch alive for as long as the Scene exists.
    std::vector<plat::ScopedObserver> observers;

    // Trust and host overrides are set before any screen is created, so the screens' Google URLs
    // already resolve to the loopback server, as the cookies URL check in the first test shows.
    Scene()
    {
        plat::CertificateTrust::shared().addAnchorCertificate(server.certificatePEM());
        // Both hosts point at the same server, so authorization, token, userinfo, revoke and
        // upload requests all reach one provider and can be inspected in one place.
        signintest::writeServiceHosts({ { plat::ServiceHosts::kGoogleAccounts, server.url("/") },
            { plat::ServiceHosts::kGoogleAPIs, server.url("/") } });
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        // Sizing the navigation view to the window makes web view coordinates convert correctly
        // into window points for screenshots and taps.
        navigation->view()->setFrame(window->bounds());
    }
    // A Google authentication whose redirect comes back to the provider's host.
    std::shared_ptr<FtOAuth2ViewControllerTouch> redirectScreen(std::optional<std::string> itemName)
    {
        // The redirect URI is the server's own /oauth2callback; the first test proves the web view
        // never requests that path, so the screen must catch the redirect before loading it.
        auto auth = FtOAuth2Authentication::authenticationWithServiceProvider("Google",
            FtOAuth2SignIn::googleTokenURL(), server.url("/oauth2callback"), OAuth2TestProvider::kClientID,
            OAuth2TestProvider::kClientSecret);
        auth->setScope("https://yt.example/upload");
        // Wrapped in watch so the screen's start and stop notifications land in the shared event
        // log.
        return watch(FtOAuth2ViewControllerTouch::create(auth, FtOAuth2SignIn::googleAuthorizationURL(),
            std::move(itemName), caller, caller->selector()));
    }
    // The review screen's way: Google's standard out-of-band sign-in.
    std::shared_ptr<FtOAuth2ViewControllerTouch> standardScreen(std::optional<std::string> itemName)
    {
        // This overload takes only a scope, client ID and secret; the second test shows it uses
        // the out-of-band redirect URI and adds the userinfo.email scope.
        return watch(FtOAuth2ViewControllerTouch::create("https://yt.example/upload", OAuth2TestProvider::kClientID,
            OAuth2TestProvider::kClientSecret, std::move(itemName), caller, caller->selector()));
    }
    // Observes only notifications whose sender is this screen and logs "started", or "stopped
    // <kind>" when the stop-kind key is present; the missing key is what marks a start.
    std::shared_ptr<FtOAuth2ViewControllerTouch> watch(std::shared_ptr<FtOAuth2ViewControllerTouch> screen)
    {
        for (const char* name : { FtOAuth2ViewControllerTouch::kWebViewStartedLoadingNotification,
                 FtOAuth2ViewControllerTouch::kWebViewStoppedLoadingNotification }) {
            observers.emplace_back(plat::NotificationCenter::defaultCenter().addObserver(
                std::string(name), screen.get(), [this](const plat::Notification& note) {
                    // stringIf gives null when the entry is absent, which is how a start
                    // notification is told apart.
                    const std::string* kind = note.userInfo["kFtOAuth2WebViewStopKindKey"].stringIf();
                    caller->events.push_back(kind ? "stopped " + *kind : "started");
                }));
        }
        return screen;
    }
    // The tests ASSERT on the result, so a page that never arrives fails at once instead of
    // cascading.
    bool waitForPage(const std::shared_ptr<FtOAuth2ViewControllerTouch>& screen, const std::string& title)
    {
        // Both conditions are needed: a title check alone could match while a new load is still in
        // flight, as with the "Loading" page in the out-of-band test.
        return lctest::pumpUntil([&] {
            return !screen->webView()->isLoading()
                && screen->webView()->stringByEvaluatingJavaScriptFromString("document.title") == title;
        });
    }
    // Waits for the first call of the finish selector, success or failure.
    bool waitForReport()
    {
        return lctest::pumpUntil([&] { return !caller->reports.empty(); });
    }
    // A person taps the page's first link, at the start of its first line.
    void tapAllowLink(const std::shared_ptr<FtOAuth2ViewControllerTouch>& screen)
    {
        // A one-point rect just inside the first link is converted from web view to window
        // coordinates (nullptr target), so the tap lands on the link wherever the screen sits,
        // including below a modal bar.
        plat::Point point = screen->webView()->convertRectToView({ 8 + 30, 8 + 9, 1, 1 }, nullptr).origin;
        plat::TouchInjector(*window).tap(point);
    }
    // One virtual second plus one run loop pass lets transitions and timers such as the screen
    // closing itself complete before the navigation stack is checked.
    void finishAnimations()
    {
        clock.advance(1);
        plat::RunLoop::main().runOnce();
    }
    // Same host and port form as the cookies URL the first test compares against.
    std::string hostAndPort() const { return "127.0.0.1:" + std::to_string(server.port()); }
};

}

// Covers the whole redirect path: page load, screenshot checks, allow tap, token exchange and
// userinfo, self-closing, keychain file, restore and refresh, logout with revocation, and a
// token-free log.
TEST(FtOAuth2ViewControllerTouch, SignsInThroughTheProvidersPagesAndKeepsTheAuthenticationInTheKeychain)
{
    // Created before the Scene so every line logged during the test is captured for the scan at
    // the end.
    plat::LogCapture log;
    Scene scene;
    auto screen = scene.redirectScreen(kItemName);
    EXPECT_EQ(screen->browserCookiesURL()->absoluteString(), "https://" + scene.hostAndPort() + "/");
    EXPECT_EQ(screen->authentication()->redirectURI(), scene.server.url("/oauth2callback"));
    scene.navigation->pushViewController(screen, false);
    ASSERT_TRUE(scene.waitForPage(screen, "Authorize Lenscrest"));
    EXPECT_EQ(screen->request()->url()->path(), "/o/oauth2/auth");
    EXPECT_EQ(scene.provider.lastForm("/o/oauth2/auth").at("client_id"), OAuth2TestProvider::kClientID);
    // One page load gives exactly one start and one stop of kind finished.
    EXPECT_EQ(scene.caller->events, (std::vector<std::string> { "started", "stopped finished" }));

    auto shot = lctest::testHome() / "oauth2-sign-in-screen.png";
    plat::Error error;
    // Scale 1 keeps window points and image pixels one to one, so the rects from convertRectToView
    // address the image directly.
    ASSERT_TRUE(plat::Compositor::writePNG(*scene.window, shot, 1, &error)) << error.code;
    copyToArtifacts(shot, "oauth2-sign-in-screen.png");
    auto image = plat::Image::fromFile(shot);
    ASSERT_TRUE(image);
    plat::Rect link = screen->webView()->convertRectToView({ 8, 8, 150, 20 }, nullptr);
    // pixelsLike counts pixels close to the colour inside the rect; 60 and 40 are minimum counts
    // showing the link and the disabled arrows were drawn.
    EXPECT_GT(uitest::pixelsLike(*image, link, plat::Color::withRed(0, 0, 238 / 255.0)), 60) << "the allow link";
    plat::Rect arrows = screen->navButtonsView()->convertRectToView(screen->navButtonsView()->bounds(), nullptr);
    EXPECT_GT(uitest::pixelsLike(*image, arrows, plat::Color::withRed(152 / 255.0, 175 / 255.0, 243 / 255.0)), 40)
        << "both arrows, in the disabled colour";

    scene.tapAllowLink(screen);
    ASSERT_TRUE(scene.waitForReport());
    scene.finishAnimations();

    ASSERT_EQ(scene.caller->reports.size(), 1u);
    EXPECT_FALSE(scene.caller->reports[0].error.has_value());
    auto auth = scene.caller->reports[0].authentication;
    EXPECT_EQ(auth, screen->authentication());
    EXPECT_EQ(auth->accessToken(), OAuth2TestProvider::kAccessToken);
    EXPECT_EQ(auth->refreshToken(), OAuth2TestProvider::kRefreshToken);
    EXPECT_EQ(auth->userEmail(), OAuth2TestProvider::kEmail);
    EXPECT_EQ(scene.provider.lastForm("/o/oauth2/token").at("code"), OAuth2TestProvider::kCode);
    EXPECT_EQ(scene.provider.lastBearer("/oauth2/v1/userinfo"), OAuth2TestProvider::kAccessToken);
    // Scanning every request the server received proves the screen stopped the navigation to the
    // callback instead of loading it.
    for (const auto& request : scene.server.requests())
        EXPECT_NE(request.path, "/oauth2callback") << "the web view never loads the redirect";
    EXPECT_EQ(scene.navigation->topViewController(), scene.root) << "the screen closed itself";

    // The keychain file, readable by its owner only, holds the refresh
    // token with the default accessibility.
    auto keychainPath = plat::libraryDirectory() / "Keychain";
    struct stat info { };
    ASSERT_EQ(stat(keychainPath.c_str(), &info), 0);
    // Masking with 0777 drops the file-type bits so only the permission bits are compared.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    plat::KeychainItem item;
    ASSERT_EQ(plat::Keychain::atPath(keychainPath)->copyMatching({ kItemName, "OAuth" }, &item), plat::Keychain::kSuccess);
    EXPECT_EQ(item.accessibility, "kSecAttrAccessibleAfterFirstUnlockThisDeviceOnly");
    EXPECT_EQ(item.generic, "OAuth");
    // The stored password is the authentication's persistence string, which is what a later
    // restore parses.
    EXPECT_EQ(FtOAuth2Keychain::defaultKeychain()->passwordForService(kItemName, "OAuth"),
        auth->persistenceResponseString());

    // The review screen's next appearance: a new authentication from the
    // keychain refreshes on its first request and the provider sees the new token.
    auto restored = FtOAuth2ViewControllerTouch::authForGoogleFromKeychainForName(kItemName,
        OAuth2TestProvider::kClientID, OAuth2TestProvider::kClientSecret);
    // A restored authentication can authorize on its refresh token alone: it has no access token
    // until first use, yet the email comes back from the stored string.
    EXPECT_TRUE(restored->canAuthorize());
    EXPECT_EQ(restored->accessToken(), std::nullopt);
    EXPECT_EQ(restored->userEmail(), OAuth2TestProvider::kEmail);
    auto fetcher = FtHTTPFetcher::fetcherWithURLString(scene.server.url("/youtube/upload"));
    fetcher->setAuthorizer(restored);
    bool done = false;
    std::optional<plat::Error> uploadError;
    // The completion flag is what the pump below waits on.
    fetcher->beginFetchWithCompletionHandler([&](const std::optional<plat::Data>&, const std::optional<plat::Error>& e) {
        uploadError = e;
        done = true;
    });
    ASSERT_TRUE(lctest::pumpUntil([&] { return done; }));
    EXPECT_FALSE(uploadError.has_value());
    // The upload caused exactly one refresh grant before the request was signed.
    EXPECT_EQ(scene.provider.tokenRequestCount("refresh_token"), 1);
    EXPECT_EQ(scene.provider.lastBearer("/youtube/upload"), "ya29.refreshed-1");

    // Logout.
    EXPECT_TRUE(FtOAuth2ViewControllerTouch::removeAuthFromKeychainForName(kItemName));
    // Removal comes first so a later keychain lookup finds nothing; revoking clears the in-memory
    // tokens at once while the revoke request goes out asynchronously.
    FtOAuth2ViewControllerTouch::revokeTokenForGoogleAuthentication(*restored);
    EXPECT_FALSE(restored->canAuthorize());
    ASSERT_TRUE(lctest::pumpUntil([&] { return !scene.provider.lastForm("/o/oauth2/revoke").empty(); }));
    EXPECT_EQ(scene.provider.lastForm("/o/oauth2/revoke").at("token"), OAuth2TestProvider::kRefreshToken);
    // After removal a lookup cannot authorize, whatever client ID and secret are given.
    EXPECT_FALSE(FtOAuth2ViewControllerTouch::authForGoogleFromKeychainForName(kItemName, "id", "secret")->canAuthorize());

    // Logout produced no second report.
    EXPECT_EQ(scene.caller->reports.size(), 1u);
    // Token-like text and the refresh form field names must not appear in any log line, so neither
    // tokens nor token request bodies were logged.
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.find("ya29."), std::string::npos) << line;
        EXPECT_EQ(line.find("refresh-token"), std::string::npos) << line;
        EXPECT_EQ(line.find("refresh_token="), std::string::npos) << line;
    }
}

// The out-of-band path: the screen shows the given HTML first, loads the provider only after
// kDelayAfterInitialPage of virtual time, and after the allow tap reads the code from the page
// title, saving with the accessibility set before the push.
TEST(FtOAuth2ViewControllerTouch, TheOutOfBandRoadReadsTheCodeFromThePageTitle)
{
    Scene scene;
    auto screen = scene.standardScreen(kItemName);
    screen->setKeychainItemAccessibility("kSecAttrAccessibleWhenUnlocked");
    screen->setInitialHTMLString("<html><head><title>Loading</title></head><body>Loading Google…</body></html>");
    scene.navigation->pushViewController(screen, false);
    ASSERT_TRUE(scene.waitForPage(screen, "Loading"));
    // The request is already set on the screen, yet the server has had no request: it waits for
    // the delay.
    ASSERT_TRUE(screen->request()) << "handed over, not yet loaded";
    EXPECT_EQ(scene.server.requestCount(), 0u);
    // Advancing by exactly the delay is enough to start the provider load.
    scene.clock.advance(FtOAuth2ViewControllerTouch::kDelayAfterInitialPage);
    ASSERT_TRUE(scene.waitForPage(screen, "Authorize Lenscrest"));
    EXPECT_EQ(scene.provider.lastForm("/o/oauth2/auth").at("redirect_uri"), "urn:ietf:wg:oauth:2.0:oob");

    scene.tapAllowLink(screen);
    ASSERT_TRUE(scene.waitForReport());
    scene.finishAnimations();
    ASSERT_EQ(scene.caller->reports.size(), 1u);
    EXPECT_FALSE(scene.caller->reports[0].error.has_value());
    EXPECT_EQ(screen->authentication()->refreshToken(), OAuth2TestProvider::kRefreshToken);
    EXPECT_EQ(screen->authentication()->userEmail(), OAuth2TestProvider::kEmail);
    EXPECT_EQ(scene.provider.lastForm("/o/oauth2/token").at("redirect_uri"), "urn:ietf:wg:oauth:2.0:oob");
    // The standard flow adds the userinfo.email scope to the one requested.
    EXPECT_NE(screen->authentication()->scope()->find("/auth/userinfo.email"), std::string::npos);

    plat::KeychainItem item;
    // The default keychain is read here, unlike the file-backed keychain opened by path in the
    // first test.
    ASSERT_EQ(plat::Keychain::defaultKeychain()->copyMatching({ kItemName, "OAuth" }, &item), plat::Keychain::kSuccess);
    EXPECT_EQ(item.accessibility, "kSecAttrAccessibleWhenUnlocked");
}

// Checks that starts and stops pair up across overlapping loads, and that closing mid-load reports
// the stop before the failure.
TEST(FtOAuth2ViewControllerTouch, StartAndStopNotificationsAlternate)
{
    Scene scene;
    auto screen = scene.redirectScreen(std::nullopt);
    // Touching view() loads the view so webView exists before the delegate methods are called
    // directly.
    screen->view();
    auto webView = screen->webView();
    // Two loads that overlap: one start, and the stop when the first ends.
    screen->webViewDidStartLoad(*webView);
    // The second start and second finish add nothing, and the trailing cancelled failure with no
    // load pending adds nothing either.
    screen->webViewDidStartLoad(*webView);
    screen->webViewDidFinishLoad(*webView);
    screen->webViewDidFinishLoad(*webView);
    screen->didFailLoadWithError(*webView, plat::Error(plat::URLError::kDomain, plat::URLError::kCancelled));
    EXPECT_EQ(scene.caller->events, (std::vector<std::string> { "started", "stopped finished" }));

    // Closing the screen in the middle of a load: the cancelled stop comes
    // before the sign-in's -1000.
    scene.caller->events.clear();
    // A hanging reply keeps the authorization page load in flight so the pop below happens
    // mid-load.
    scene.provider.overrideReply("/o/oauth2/auth", [] {
        HttpTestReply slow = HttpTestReply::text("<html></html>", 200, "text/html");
        slow.hang = true;
        return slow;
    }());
    auto closing = scene.redirectScreen(std::nullopt);
    scene.navigation->pushViewController(closing, false);
    // Waiting for the server to see the request makes sure the load has really started.
    ASSERT_TRUE(lctest::pumpUntil([&] { return scene.server.requestCount() >= 1; }));
    ASSERT_EQ(scene.caller->events, (std::vector<std::string> { "started" }));
    scene.navigation->popViewControllerAnimated(false);
    // Checked without pumping, so the cancelled stop and the report are both delivered
    // synchronously during the pop.
    EXPECT_EQ(scene.caller->events, (std::vector<std::string> { "started", "stopped cancelled", "report -1000" }));
    // Ends the still-hanging load of the closed screen's web view.
    closing->webView()->stopLoading();
}

// A load failure before the screen appears is held half a second; after it appears a finished
// page's title, a cancel and another failure are each handled differently.
TEST(FtOAuth2ViewControllerTouch, LoadFailuresBeforeAndAfterTheScreenAppears)
{
    Scene scene;
    // The failure carries the authorization page as its failing URL.
    plat::Dictionary failingPage { { plat::URLError::kFailingURLStringKey, scene.server.url("/o/oauth2/auth") } };
    plat::Error offline(plat::URLError::kDomain, -1009, failingPage);

    // Before the screen has appeared, handled half a second later.
    auto early = scene.redirectScreen(std::nullopt);
    // Loads the view without showing the screen, so the failure arrives before appearance.
    early->view();
    early->didFailLoadWithError(*early->webView(), offline);
    EXPECT_TRUE(scene.caller->reports.empty());
    // 0.49 then 0.02 brackets the half second: nothing at 0.49 s, the report by 0.51 s.
    scene.clock.advance(0.49);
    EXPECT_TRUE(scene.caller->reports.empty());
    scene.clock.advance(0.02);
    ASSERT_EQ(scene.caller->reports.size(), 1u);
    EXPECT_EQ(scene.caller->reports[0].error->code, -1009);
    EXPECT_EQ(scene.caller->events, (std::vector<std::string> { "report -1009" }))
        << "no stop without a start";

    // After it appeared: a finished load's title is read, a cancelled load
    // is ignored, another failure ends the sign-in at once.
    scene.caller->reports.clear();
    scene.caller->events.clear();
    auto shown = scene.redirectScreen(std::nullopt);
    scene.navigation->pushViewController(shown, false);
    ASSERT_TRUE(scene.waitForPage(shown, "Authorize Lenscrest"));
    // A finished page whose title carries error=access_denied ends the sign-in with code -1001 and
    // the value under "error" in the user info.
    shown->webView()->loadHTMLString("<html><head><title>Denied error=access_denied</title></head></html>", std::nullopt);
    ASSERT_TRUE(lctest::pumpUntil([&] { return !shown->webView()->isLoading(); }));
    ASSERT_EQ(scene.caller->reports.size(), 1u) << "a finished load's title is read";
    EXPECT_EQ(scene.caller->reports[0].error->code, -1001);
    EXPECT_EQ(scene.caller->reports[0].error->userInfo.get("error"), plat::Value("access_denied"));
    scene.finishAnimations();

    scene.caller->reports.clear();
    auto later = scene.redirectScreen(std::nullopt);
    scene.navigation->pushViewController(later, false);
    ASSERT_TRUE(scene.waitForPage(later, "Authorize Lenscrest"));
    plat::Dictionary cancelledInfo = failingPage;
    // A cancelled load after appearance is ignored.
    later->didFailLoadWithError(*later->webView(), plat::Error(plat::URLError::kDomain, plat::URLError::kCancelled, cancelledInfo));
    EXPECT_TRUE(scene.caller->reports.empty());
    // A non-cancel failure after appearance reports at once, with no clock advance.
    later->didFailLoadWithError(*later->webView(), offline);
    ASSERT_EQ(scene.caller->reports.size(), 1u);
    EXPECT_EQ(scene.caller->reports[0].error->code, -1009);
    // Lets the closing transition finish before the Scene is torn down.
    scene.finishAnimations();
}

// Class-level keychain helpers on an in-memory keychain: argument checks, saving with a custom
// accessibility, restoring, and removal when the authentication cannot authorize.
TEST(FtOAuth2ViewControllerTouch, KeychainClassOperations)
{
    Scene scene;
    plat::Keychain::setDefaultKeychain(plat::Keychain::inMemory());
    auto keychain = FtOAuth2Keychain::defaultKeychain();
    plat::Error error;
    // Empty string arguments are rejected with -1301 in the keychain helper's domain before any
    // lookup, while a well-formed lookup of an absent item reports kItemNotFound.
    EXPECT_FALSE(keychain->setPassword("x", "", std::nullopt, "OAuth", &error));
    EXPECT_EQ(error, plat::Error("org.lenscrest.FtOAuthKeychain", -1301));
    EXPECT_FALSE(keychain->passwordForService("item", "", &error));
    EXPECT_EQ(error.code, -1301);
    EXPECT_FALSE(keychain->passwordForService("item", "OAuth", &error));
    EXPECT_EQ(error.code, plat::Keychain::kItemNotFound);
    EXPECT_FALSE(keychain->setPassword("", "item", std::nullopt, "OAuth", &error));
    EXPECT_EQ(error.code, -1301);

    auto auth = FtOAuth2SignIn::standardGoogleAuthenticationForScope("s", "id", "secret");
    auth->setRefreshToken("1/r");
    // The extra argument is stored verbatim as the item's accessibility.
    EXPECT_TRUE(FtOAuth2ViewControllerTouch::saveParamsToKeychainForName("item", "custom", *auth));
    plat::KeychainItem item;
    ASSERT_EQ(plat::Keychain::defaultKeychain()->copyMatching({ "item", "OAuth" }, &item), plat::Keychain::kSuccess);
    EXPECT_EQ(item.accessibility, "custom");

    // A restore fills in the Google defaults: provider name, token URL and the out-of-band
    // redirect URI.
    auto restored = FtOAuth2ViewControllerTouch::authForGoogleFromKeychainForName("item", "id", "secret");
    EXPECT_EQ(restored->refreshToken(), "1/r");
    EXPECT_EQ(restored->serviceProvider(), "Google");
    EXPECT_EQ(restored->tokenURL(), FtOAuth2SignIn::googleTokenURL());
    EXPECT_EQ(restored->redirectURI(), "urn:ietf:wg:oauth:2.0:oob");

    // Saving one that cannot authorize removes the old item.
    auto empty = FtOAuth2SignIn::standardGoogleAuthenticationForScope("s", "id", "secret");
    // Saving an authentication with no refresh token returns false and deletes the old item, so
    // authorize and remove below both find nothing and restored gains no access token.
    EXPECT_FALSE(FtOAuth2ViewControllerTouch::saveParamsToKeychainForName("item", *empty));
    EXPECT_FALSE(FtOAuth2ViewControllerTouch::authorizeFromKeychainForName("item", *restored));
    EXPECT_EQ(restored->accessToken(), std::nullopt);
    EXPECT_FALSE(FtOAuth2ViewControllerTouch::removeAuthFromKeychainForName("item"));
}

// A cancel reports nothing, and closing a screen that already succeeded adds no second call.
TEST(FtOAuth2ViewControllerTouch, CancelAndASecondResultReportNothing)
{
    Scene scene;
    plat::Keychain::setDefaultKeychain(plat::Keychain::inMemory());
    int blockCalls = 0;
    auto auth = FtOAuth2SignIn::standardGoogleAuthenticationForScope("s", OAuth2TestProvider::kClientID,
        OAuth2TestProvider::kClientSecret);
    // A plain lambda that counts calls, with no Caller behind it.
    auto screen = FtOAuth2ViewControllerTouch::create(auth, FtOAuth2SignIn::googleAuthorizationURL(), kItemName,
        [&](FtOAuth2ViewControllerTouch&, const std::shared_ptr<FtOAuth2Authentication>&,
            const std::optional<plat::Error>&) { ++blockCalls; });
    scene.navigation->presentViewController(screen, false);
    ASSERT_TRUE(scene.waitForPage(screen, "Authorize Lenscrest"));
    // Cancelling dismisses the screen without calling the callback.
    screen->cancel();
    scene.finishAnimations();
    EXPECT_EQ(scene.navigation->presentedViewController(), nullptr) << "dismissed";
    EXPECT_EQ(blockCalls, 0);
    // After cancel the screen lets any request load.
    EXPECT_TRUE(screen->shouldStartLoadWithRequest(*screen->webView(), plat::URLRequest(*plat::URL::create("https://127.0.0.1/any")), plat::WebViewNavigationType::Other));

    // A window closed after the success reports nothing more.
    auto again = FtOAuth2ViewControllerTouch::create(auth, FtOAuth2SignIn::googleAuthorizationURL(), kItemName,
        [&](FtOAuth2ViewControllerTouch&, const std::shared_ptr<FtOAuth2Authentication>&,
            const std::optional<plat::Error>& error) {
            EXPECT_FALSE(error.has_value());
            ++blockCalls;
        });
    scene.navigation->presentViewController(again, false);
    ASSERT_TRUE(scene.waitForPage(again, "Authorize Lenscrest"));
    scene.tapAllowLink(again);
    ASSERT_TRUE(lctest::pumpUntil([&] { return blockCalls == 1; }));
    // Dismissing after success adds no second call and leaves the saved item in place.
    again->dismissModalViewControllerAnimated(false);
    scene.finishAnimations();
    EXPECT_EQ(blockCalls, 1);
    EXPECT_TRUE(FtOAuth2Keychain::defaultKeychain()->passwordForService(kItemName, "OAuth"));
}

// Runs once closing with the Cancel button and once with Escape; both must dismiss with no report
// and no saved item.
TEST(FtOAuth2ViewControllerTouch, PresentedModallyItHasABarAndCancelOrEscapeLeavesSayingNothing)
{
    Scene scene;
    plat::Keychain::setDefaultKeychain(plat::Keychain::inMemory());
    for (bool byEscape : { false, true }) {
        SCOPED_TRACE(byEscape ? "Escape" : "Cancel");
        auto screen = scene.standardScreen(kItemName);
        // Presented with animation, so finishAnimations is needed before the page wait.
        scene.navigation->presentViewController(screen, true);
        scene.finishAnimations();
        ASSERT_TRUE(scene.waitForPage(screen, "Authorize Lenscrest"));
        auto bar = screen->modalNavigationBar();
        ASSERT_TRUE(bar);
        // The modal bar's right item hosts the same back and forward buttons view.
        EXPECT_EQ(bar->topItem()->rightBarButtonItem()->customView(), screen->navButtonsView());
        const plat::Rect barOnScreen = bar->convertRectToView(bar->bounds(), nullptr);
        // The web view's top is at or below the bar's bottom, so the bar covers none of the page.
        EXPECT_GE(screen->webView()->convertRectToView(screen->webView()->bounds(), nullptr).y(), barOnScreen.maxY());
        const plat::Rect cancel = bar->convertRectToView(bar->leftButtonRect(), nullptr);
        ASSERT_GT(cancel.width(), 0);
        auto shot = plat::Compositor::snapshot(*scene.window, 1);
        // At least 20 white pixels in the left button rect show that its title was drawn.
        EXPECT_GT(uitest::pixelsLike(shot, cancel, plat::Color::whiteColor()), 20) << "the word Cancel";
        if (!byEscape) {
            auto path = lctest::testHome() / "oauth2-modal-sign-in.png";
            ASSERT_TRUE(plat::Compositor::writePNG(*scene.window, path, 1));
            copyToArtifacts(path, "oauth2-modal-sign-in.png");
        }

        if (byEscape)
            EXPECT_TRUE(plat::pressEscapeKey(*scene.window));
        else
            plat::TouchInjector(*scene.window).tap(cancel.center());
        scene.finishAnimations();
        // A short extra pass gives any late report a chance to appear before checking that none
        // came.
        plat::RunLoop::main().runOnce(0.05);
        EXPECT_EQ(scene.navigation->presentedViewController(), nullptr);
        EXPECT_TRUE(scene.caller->reports.empty()) << "a cancel is no result, and the closing adds none";
        EXPECT_FALSE(FtOAuth2Keychain::defaultKeychain()->passwordForService(kItemName, "OAuth"));
        // Events are cleared for the next pass; reports need no clearing because they must stay
        // empty.
        scene.caller->events.clear();
    }
}
