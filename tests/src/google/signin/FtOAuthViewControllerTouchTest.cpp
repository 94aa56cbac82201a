/*
 * Exercises the touch sign-in screen end to end against an OAuth provider served on loopback.
 * Scene writes the service hosts so the provider's URLs resolve to the test server, then builds a
 * window, navigation controller and HMAC-SHA1 authentication, and makes screens that report to a
 * shared Caller. Each test shows a screen by pushing or presenting it, pumps the main run loop
 * until the provider's page has loaded, and then taps, cancels, pops or dismisses it. Afterwards
 * it checks the Caller's reports, the keychain item, the requests the server logged, and
 * screenshots copied to the artifacts directory. Animated closes finish only after the virtual
 * clock is advanced and the main run loop turns once.
 */
#include "src/google/signin/FtOAuthViewControllerTouch.hpp"
#include "platform/core/Date.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Keychain.hpp"
#include "platform/core/Log.hpp"
#include "platform/net/HTTPCookie.hpp"
#include "platform/net/HTTPCookieStorage.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Compositor.hpp"
#include "platform/ui/KeyCommands.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/NavigationBar.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/NavigationItem.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/WebView.hpp"
#include "platform/ui/Window.hpp"
#include "src/google/fetcher/FtHTTPFetcher.hpp"
#include "src/google/fetcher/FtHTTPFetcherServiceProtocol.hpp"
#include "src/google/signin/FtGoogleHosts.hpp"
#include "src/google/signin/FtOAuthKeychain.hpp"
#include "src/google/signin/FtOAuthSignIn.hpp"

#include "tests/platform/ui/TestImages.hpp"
#include "tests/src/google/signin/OAuthTestProvider.hpp"
#include "tests/src/google/signin/SignInTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using lctest::HttpTestServer;
using signintest::OAuthTestProvider;

namespace {

// The caller of the screen: what it was told, once per line.
struct Caller {
    // One call of the finished callback: the authentication the screen passed, and an error that
    // is empty on success.
    struct Report {
        std::shared_ptr<FtOAuthAuthentication> authentication;
        std::optional<plat::Error> error;
    };
    // Appended in call order, so size() tells whether the screen reported exactly once, or not at
    // all after a cancel.
    std::vector<Report> reports;

    // The closure captures this, so the Caller must outlive every screen given it; Scene keeps it
    // in a shared_ptr and hands that same pointer to the screen as its target.
    FtOAuthViewControllerTouch::FinishedSelector selector()
    {
        return [this](FtOAuthViewControllerTouch&, const std::shared_ptr<FtOAuthAuthentication>& authentication,
                   const std::optional<plat::Error>& error) { reports.push_back({ authentication, error }); };
    }
};

// Overwrites any earlier copy so reruns in the same directory succeed, and returns the name
// unchanged.
std::string copyToArtifacts(const std::filesystem::path& shot, const std::string& name)
{
    std::filesystem::copy_file(shot, lctest::artifactsDir() / name, std::filesystem::copy_options::overwrite_existing);
    return name;
}

// A window with a navigation controller, the Vimeo-like provider on
// loopback named by the service hosts, and the review screen's way of
// making the sign-in screen.
struct Scene {
    // Advanced by finishAnimations and by tests that wait on timed work, so delays pass without
    // real waiting.
    lctest::VirtualClock clock;
    signintest::ReachabilityScript reachability;
    // Declared before provider because members are built in declaration order and provider keeps a
    // reference to this server.
    HttpTestServer server;
    OAuthTestProvider provider { server };
    std::shared_ptr<Caller> caller { std::make_shared<Caller>() };
    std::shared_ptr<plat::Window> window { std::make_shared<plat::Window>(plat::Screen::mainScreen().bounds()) };
    std::shared_ptr<plat::ViewController> root { std::make_shared<plat::ViewController>() };
    std::shared_ptr<plat::NavigationController> navigation { std::make_shared<plat::NavigationController>(root) };
    // Built in the constructor once the hosts are written; every screen a Scene makes shares this
    // one object.
    std::shared_ptr<FtOAuthAuthentication> auth;
    std::string callback;

    // The hosts must be written before anything resolves a provider URL, and the same callback is
    // given to both the authentication and the provider so they agree on where the provider
    // redirects after approval.
    Scene()
    {
        signintest::writeServiceHosts({ { plat::ServiceHosts::kVimeo, server.url("/") } });
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        // The navigation view is sized to the window here so the screen's layout is measured
        // against the full window.
        navigation->view()->setFrame(window->bounds());
        auth = std::make_shared<FtOAuthAuthentication>("HMAC-SHA1", OAuthTestProvider::kConsumerKey,
            OAuthTestProvider::kConsumerSecret);
        auth->setServiceProvider("Vimeo");
        callback = server.url("/vimeo/signed-in");
        auth->setCallback(callback);
        provider.setCallback(callback);
    }

    // Dereferences the lookup without checking it, so a Scene must have written the hosts before
    // this is called.
    static plat::URL vimeo(std::string_view path)
    {
        return *plat::ServiceHosts::sharedInstance().url(plat::ServiceHosts::kVimeo, path);
    }
    // The authorize URL asks for write permission; itemName is the keychain item's name, and an
    // empty or absent name turns the keychain off.
    std::shared_ptr<FtOAuthViewControllerTouch> makeScreen(std::optional<std::string> itemName)
    {
        return FtOAuthViewControllerTouch::create(std::string(), std::nullopt, vimeo("/oauth/request_token"),
            vimeo("/oauth/authorize?permission=write"), vimeo("/oauth/access_token"), auth, std::move(itemName),
            caller, caller->selector());
    }
    // True once the screen has built its request, the web view has stopped loading and the
    // provider's authorize page title is shown; pumpUntil returns false on timeout, which is why
    // callers ASSERT it.
    bool waitForProviderPage(const std::shared_ptr<FtOAuthViewControllerTouch>& screen)
    {
        return lctest::pumpUntil([&] {
            return screen->request() && !screen->webView()->isLoading()
                && screen->webView()->stringByEvaluatingJavaScriptFromString("document.title") == "Authorize Lenscrest";
        });
    }
    bool waitForReport()
    {
        return lctest::pumpUntil([&] { return !caller->reports.empty(); });
    }
    // A person taps the page's first link, at the start of its first line.
    void tapAllowLink(const std::shared_ptr<FtOAuthViewControllerTouch>& screen)
    {
        // The point is 8 points of body margin plus an offset into the link text, converted
        // through nullptr into window coordinates so the touch injector can deliver it.
        auto webView = screen->webView();
        plat::Point point = webView->convertRectToView({ 8 + 30, 8 + 9, 1, 1 }, nullptr).origin;
        plat::TouchInjector(*window).tap(point);
    }
    void finishAnimations()
    {
        // One second covers the close animation; the run-loop turn then runs its completion before
        // the stack is checked.
        clock.advance(1);
        plat::RunLoop::main().runOnce();
    }
    // Scans every logged request and compares the path only, so query strings never affect the
    // match.
    bool serverSaw(const std::string& path) const
    {
        for (const auto& request : server.requests())
            if (request.path == path)
                return true;
        return false;
    }
};

}

TEST(FtOAuthViewControllerTouch, SignsInThroughTheProvidersPagesAndKeepsTheTokenInTheKeychain)
{
    // Captures every log line for the whole test so the end can check that no token text was
    // logged.
    plat::LogCapture log;
    Scene scene;
    const std::string itemName = "Lenscrest: Vimeo";
    auto screen = scene.makeScreen(itemName);
    // The same name is sent to the provider as xoauth_displayname, which the request-token check
    // below confirms.
    EXPECT_EQ(screen->displayName(), "Lenscrest") << "the application's display name";
    EXPECT_FALSE(screen->browserCookiesURL()) << "not Google";
    // Pushed without animation, so the provider's page can be waited for without advancing the
    // clock.
    scene.navigation->pushViewController(screen, false);
    ASSERT_TRUE(scene.waitForProviderPage(screen));

    EXPECT_EQ(screen->request()->url()->path(), "/oauth/authorize");
    EXPECT_EQ(scene.navigation->topViewController(), screen);
    EXPECT_EQ(screen->navigationItem()->rightBarButtonItem(), screen->rightBarButtonItem());
    EXPECT_EQ(screen->rightBarButtonItem()->customView(), screen->navButtonsView());
    // Both arrows start disabled because the web view has no history yet.
    EXPECT_FALSE(screen->backButton()->isEnabled());
    EXPECT_FALSE(screen->forwardButton()->isEnabled());
    EXPECT_EQ(scene.provider.lastParams("/oauth/request_token").at("xoauth_displayname"), "Lenscrest");

    auto shot = lctest::testHome() / "oauth-sign-in-screen.png";
    plat::Error error;
    // Scale 1 keeps screenshot pixels equal to points, so the view rects below index the image
    // directly.
    ASSERT_TRUE(plat::Compositor::writePNG(*scene.window, shot, 1, &error)) << error.code;
    copyToArtifacts(shot, "oauth-sign-in-screen.png");
    auto image = plat::Image::fromFile(shot);
    ASSERT_TRUE(image);
    plat::Rect arrows = screen->navButtonsView()->convertRectToView(screen->navButtonsView()->bounds(), nullptr);
    // The bound takes the bar to be 480 points wide, with the arrows within 100 of its right end
    // and inside the 44-point bar.
    EXPECT_GT(arrows.x(), 480 - 100) << "at the right end of the bar";
    EXPECT_LT(arrows.maxY(), 44);
    // The colour is the disabled arrow title colour checked in TheBuiltScreenFollowsItsTable,
    // without its 0.6 alpha; more than 40 matching pixels means the arrows were drawn.
    EXPECT_GT(uitest::pixelsLike(*image, arrows, plat::Color::withRed(152 / 255.0, 175 / 255.0, 243 / 255.0)), 40)
        << "both arrows, in the disabled colour";
    plat::Rect link = screen->webView()->convertRectToView({ 8, 8, 150, 20 }, nullptr);
    // Pure blue 238 is the usual browser colour for an unvisited link, so these pixels show the
    // allow link was rendered where the tap will land.
    EXPECT_GT(uitest::pixelsLike(*image, link, plat::Color::withRed(0, 0, 238 / 255.0)), 60) << "the allow link";

    // The tap follows the provider's allow link; the report arrives after the access-token
    // exchange, and finishAnimations lets the screen's own close finish.
    scene.tapAllowLink(screen);
    ASSERT_TRUE(scene.waitForReport());
    scene.finishAnimations();

    ASSERT_EQ(scene.caller->reports.size(), 1u);
    EXPECT_FALSE(scene.caller->reports[0].error.has_value());
    // The screen hands back the same authentication object it was given, now able to sign
    // requests.
    EXPECT_EQ(scene.caller->reports[0].authentication, scene.auth);
    EXPECT_TRUE(scene.auth->canAuthorize());
    EXPECT_TRUE(scene.serverSaw("/oauth/allow"));
    // The callback is caught before loading, so the server never receives it.
    EXPECT_FALSE(scene.serverSaw("/vimeo/signed-in")) << "the web view never loads the callback";
    // The provider records each signature check in order; exactly two means no step was retried.
    EXPECT_EQ(scene.provider.checks(),
        (std::vector<std::string> { "/oauth/request_token ok", "/oauth/access_token ok" }));
    EXPECT_EQ(scene.navigation->topViewController(), scene.root) << "the screen closed itself";

    // The token is in the application's keychain file, readable by its owner only.
    auto keychainPath = plat::libraryDirectory() / "Keychain";
    // Owner read and write only: 0600 after masking the permission bits with 0777.
    struct stat info { };
    ASSERT_EQ(stat(keychainPath.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The stored password is the authentication's persistence string, which
    // authorizeFromKeychainForName reads back below.
    EXPECT_EQ(FtOAuthKeychain::defaultKeychain()->passwordForService(itemName, "OAuth"),
        scene.auth->persistenceResponseString());

    // A new authentication restored from it signs a request the provider takes.
    auto restored = std::make_shared<FtOAuthAuthentication>("HMAC-SHA1", OAuthTestProvider::kConsumerKey,
        OAuthTestProvider::kConsumerSecret);
    // A fresh authentication with only the consumer key and secret gains the token from the
    // keychain item alone.
    ASSERT_TRUE(FtOAuthViewControllerTouch::authorizeFromKeychainForName(itemName, *restored));
    auto fetcher = FtHTTPFetcher::fetcherWithURLString(scene.server.url("/api/resource?method=upload.getQuota"));
    fetcher->setAuthorizer(restored);
    std::optional<plat::Error> resourceError;
    bool done = false;
    // The completion runs on the main run loop, which is why the wait pumps until done is set.
    fetcher->beginFetchWithCompletionHandler([&](const std::optional<plat::Data>&, const std::optional<plat::Error>& e) {
        resourceError = e;
        done = true;
    });
    ASSERT_TRUE(lctest::pumpUntil([&] { return done; }));
    EXPECT_FALSE(resourceError.has_value());
    EXPECT_EQ(scene.provider.checks().back(), "/api/resource ok");

    // After removal the same restore fails, and neither keychain call produces a report.
    EXPECT_TRUE(FtOAuthViewControllerTouch::removeParamsFromKeychainForName(itemName));
    EXPECT_FALSE(FtOAuthViewControllerTouch::authorizeFromKeychainForName(itemName, *restored));
    EXPECT_EQ(scene.caller->reports.size(), 1u);

    // Every captured line is checked for the access token and for the percent-encoded secret text.
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.find(OAuthTestProvider::kAccessToken), std::string::npos) << line;
        EXPECT_EQ(line.find("access%2Fsecret"), std::string::npos) << line;
    }
}

TEST(FtOAuthViewControllerTouch, TheBuiltScreenFollowsItsTable)
{
    Scene scene;
    auto screen = scene.makeScreen(std::nullopt);
    // Checked before the screen is shown, so these are the frames as built rather than as laid out
    // under a bar.
    ASSERT_TRUE(screen->view());
    EXPECT_EQ(screen->view()->frame(), plat::Screen::mainScreen().applicationFrame());
    EXPECT_EQ(screen->webView()->frame(), (plat::Rect { { 0, 0 }, screen->view()->frame().size }));
    EXPECT_EQ(screen->webView()->delegate().get(), static_cast<plat::WebViewDelegate*>(screen.get()));
    // Two 30-point arrows with a 6-point gap: 30 + 6 + 30 = 66 wide.
    EXPECT_EQ(screen->navButtonsView()->frame(), (plat::Rect { 0, 0, 66, 30 }));
    EXPECT_EQ(screen->backButton()->superview(), screen->navButtonsView().get());

    struct Arrow {
        std::shared_ptr<plat::Button> button;
        plat::Rect frame;
        const char* title;
    };
    // The back arrow sits at x 0 and the forward arrow at x 36, titled with the left- and
    // right-pointing triangle characters.
    for (const Arrow& arrow : { Arrow { screen->backButton(), { 0, 0, 30, 30 }, "\u25C0" },
             Arrow { screen->forwardButton(), { 36, 0, 30, 30 }, "\u25B6" } }) {
        SCOPED_TRACE(arrow.title);
        EXPECT_EQ(arrow.button->frame(), arrow.frame);
        EXPECT_EQ(arrow.button->buttonType(), plat::Button::Type::Custom);
        EXPECT_EQ(arrow.button->titleForState(plat::Control::Normal), arrow.title);
        EXPECT_EQ(arrow.button->titleColorForState(plat::Control::Normal), plat::Color::whiteColor());
        // The disabled colour carries 0.6 alpha; the screenshot tests match its RGB part.
        EXPECT_EQ(arrow.button->titleColorForState(plat::Control::Disabled),
            plat::Color::withRed(152 / 255.0, 175 / 255.0, 243 / 255.0, 0.6));
        EXPECT_TRUE(arrow.button->titleLabel()->font().isBold());
        EXPECT_EQ(arrow.button->titleLabel()->font().pointSize(), 26);
        EXPECT_EQ(arrow.button->titleLabel()->shadowOffset(), (plat::Size { 0, -2 }));
        EXPECT_FALSE(arrow.button->isEnabled());
    }
    // Only LandscapeRight is accepted; the loop rejects the other three orientations.
    EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation::LandscapeRight));
    for (auto other : { plat::InterfaceOrientation::LandscapeLeft, plat::InterfaceOrientation::Portrait,
             plat::InterfaceOrientation::PortraitUpsideDown })
        EXPECT_FALSE(screen->shouldAutorotateToInterfaceOrientation(other));

    // Under a translucent bar the web view starts below it; the arrows walk
    // the web view's history.
    scene.navigation->navigationBar()->setTranslucent(true);
    scene.navigation->pushViewController(screen, false);
    ASSERT_TRUE(scene.waitForProviderPage(screen));
    double barHeight = scene.navigation->navigationBar()->frame().height();
    EXPECT_EQ(screen->webView()->frame().y(), screen->view()->bounds().y() + barHeight);
    EXPECT_EQ(screen->webView()->frame().height(), screen->view()->bounds().height() - barHeight);

    // A second page gives the web view a history entry, enabling back but not forward.
    screen->webView()->loadRequest(plat::URLRequest(*plat::URL::create(scene.server.url("/oauth/authorize?again=1"))));
    ASSERT_TRUE(lctest::pumpUntil([&] { return screen->backButton()->isEnabled() && !screen->webView()->isLoading(); }));
    EXPECT_FALSE(screen->forwardButton()->isEnabled());
    // Going back returns to the first page, so forward turns on and back turns off.
    screen->backButton()->sendActionsForControlEvents(plat::Control::TouchUpInside);
    ASSERT_TRUE(lctest::pumpUntil([&] { return screen->forwardButton()->isEnabled() && !screen->webView()->isLoading(); }));
    EXPECT_FALSE(screen->backButton()->isEnabled());
    // Stops the sign-in so nothing is left running after the test.
    screen->cancelSigningIn();
}

TEST(FtOAuthViewControllerTouch, AClockBefore2011ShowsTheClockPageInsteadOfTheProvider)
{
    // A clock before the cut-off makes the screen show its own clock page, and the provider is
    // never contacted.
    plat::Date::setNowProvider([] { return plat::Date::fromTimeIntervalSince1970(1275393600); }); // 1 June 2010, 12:00 UTC
    Scene scene;
    auto screen = scene.makeScreen(std::nullopt);
    scene.navigation->pushViewController(screen, false);
    // The page is read only once it has loaded: each script runs in a child
    // process, which the sanitizers make slow enough to starve the load. A
    // child that never gets to run costs a reading several seconds, so the
    // wait leaves room for one more.
    ASSERT_TRUE(lctest::pumpUntil(
        [&] {
            return !screen->webView()->isLoading()
                && screen->webView()->stringByEvaluatingJavaScriptFromString("document.body.innerHTML").find("Clock")
                != std::string::npos;
        },
        45));
    std::string page = screen->webView()->stringByEvaluatingJavaScriptFromString("document.body.innerHTML");
    EXPECT_NE(page.find("System Clock Incorrect"), std::string::npos);
    // The page shows the clock's current time in this format.
    EXPECT_NE(page.find("2010-06-01 12:00:00 +0000"), std::string::npos);
    // No authorize request is built while the clock is wrong.
    EXPECT_FALSE(screen->request().has_value());
    // A short extra turn gives any stray request time to reach the server before the check.
    plat::RunLoop::main().runOnce(0.05);
    EXPECT_FALSE(scene.serverSaw("/oauth/authorize")) << "the provider's page is never asked for";
    EXPECT_TRUE(scene.caller->reports.empty());

    auto shot = lctest::testHome() / "oauth-clock-page.png";
    ASSERT_TRUE(plat::Compositor::writePNG(*scene.window, shot, 1));
    copyToArtifacts(shot, "oauth-clock-page.png");
    auto image = plat::Image::fromFile(shot);
    ASSERT_TRUE(image);
    plat::Rect page_area = screen->webView()->convertRectToView(screen->webView()->bounds(), nullptr);
    EXPECT_GT(uitest::pixelsLike(*image, page_area, plat::Color::blackColor()), 300) << "the page's large text";
    screen->cancelSigningIn();
    // Resets the clock so later tests see the real time again.
    plat::Date::setNowProvider({});
}

TEST(FtOAuthViewControllerTouch, ClosingTheWindowReportsOnceAndAfterSuccessNotAgain)
{
    Scene scene;
    // An in-memory keychain keeps the stored item out of the keychain file.
    plat::Keychain::setDefaultKeychain(plat::Keychain::inMemory());
    // Seeded so the test can see whether a failed or cancelled sign-in touches the existing item.
    FtOAuthKeychain::defaultKeychain()->setPassword("oauth_token=old", "Lenscrest: Vimeo", "OAuth");

    // Taken away before the end: -1000, and the keychain is left alone.
    auto screen = scene.makeScreen("Lenscrest: Vimeo");
    scene.navigation->pushViewController(screen, false);
    ASSERT_TRUE(scene.waitForProviderPage(screen));
    // Popping before a result counts as a closed window: one report with code -1000 in the FtOAuth
    // domain.
    scene.navigation->popViewControllerAnimated(false);
    ASSERT_EQ(scene.caller->reports.size(), 1u);
    ASSERT_TRUE(scene.caller->reports[0].error.has_value());
    EXPECT_EQ(scene.caller->reports[0].error->domain, "org.lenscrest.FtOAuth");
    EXPECT_EQ(scene.caller->reports[0].error->code, -1000);
    EXPECT_EQ(FtOAuthKeychain::defaultKeychain()->passwordForService("Lenscrest: Vimeo", "OAuth"), "oauth_token=old");
    // Showing and closing the same screen again adds no report, because the screen reports at most
    // once.
    scene.navigation->pushViewController(screen, false);
    scene.navigation->popViewControllerAnimated(false);
    EXPECT_EQ(scene.caller->reports.size(), 1u);

    // Presented modally, the screen stays after the result; its dismissal
    // then counts as a closed window, which reports nothing more.
    scene.caller->reports.clear();
    auto modal = scene.makeScreen("Lenscrest: Vimeo");
    scene.navigation->presentViewController(modal, false);
    ASSERT_TRUE(scene.waitForProviderPage(modal));
    // Loading the callback URL with the provider's token and verifier completes the sign-in
    // without a tap, because the screen catches the callback.
    modal->webView()->loadRequest(plat::URLRequest(*plat::URL::create(scene.callback + "?oauth_token="
        + OAuthTestProvider::kRequestToken + "&oauth_verifier=" + OAuthTestProvider::kVerifier)));
    ASSERT_TRUE(scene.waitForReport());
    EXPECT_FALSE(scene.caller->reports[0].error.has_value());
    // A modally presented screen stays on screen after a successful result.
    EXPECT_EQ(scene.navigation->presentedViewController(), modal);
    modal->dismissModalViewControllerAnimated(false);
    plat::RunLoop::main().runOnce(0.05);
    EXPECT_EQ(scene.caller->reports.size(), 1u);
    // The successful sign-in replaced the old item with the new persistence string.
    EXPECT_EQ(FtOAuthKeychain::defaultKeychain()->passwordForService("Lenscrest: Vimeo", "OAuth"),
        scene.auth->persistenceResponseString());
}

TEST(FtOAuthViewControllerTouch, CancelReportsNothingThroughSelectorOrBlock)
{
    // The service hosts are read once: one provider serves both rounds.
    Scene scene;
    // Two rounds share one Scene: one reports through the caller's selector, the other through a
    // block that counts its own calls.
    for (bool useBlock : { false, true }) {
        SCOPED_TRACE(useBlock ? "block" : "selector");
        int blockCalls = 0;
        auto screen = useBlock
            ? FtOAuthViewControllerTouch::create(std::string(), std::nullopt, Scene::vimeo("/oauth/request_token"),
                Scene::vimeo("/oauth/authorize"), Scene::vimeo("/oauth/access_token"), scene.auth, "item",
                [&](FtOAuthViewControllerTouch&, const std::shared_ptr<FtOAuthAuthentication>&,
                    const std::optional<plat::Error>&) { ++blockCalls; })
            : scene.makeScreen("item");
        scene.navigation->presentViewController(screen, false);
        ASSERT_TRUE(scene.waitForProviderPage(screen));
        // A cancel dismisses the screen, reports through neither path and drops the pending fetch.
        screen->cancel();
        scene.finishAnimations();
        EXPECT_EQ(scene.navigation->presentedViewController(), nullptr) << "dismissed";
        EXPECT_TRUE(scene.caller->reports.empty());
        EXPECT_EQ(blockCalls, 0);
        EXPECT_EQ(screen->signIn()->pendingFetcher(), nullptr);
        // Later loads pass untouched, the callback included.
        plat::URLRequest callback(*plat::URL::create(scene.callback));
        // After a cancel the screen no longer intercepts loads, so even the callback is allowed to
        // start.
        EXPECT_TRUE(screen->shouldStartLoadWithRequest(*screen->webView(), callback, plat::WebViewNavigationType::Other));
    }
}

TEST(FtOAuthViewControllerTouch, WithoutAnItemNameTheKeychainIsNeverTouched)
{
    Scene scene;
    // An absent name and an empty name both turn the keychain off.
    for (std::optional<std::string> name : { std::optional<std::string>(), std::optional<std::string>("") }) {
        SCOPED_TRACE(name ? "empty name" : "no name");
        scene.caller->reports.clear();
        auto screen = scene.makeScreen(name);
        EXPECT_FALSE(screen->shouldUseKeychain());
        scene.navigation->pushViewController(screen, false);
        ASSERT_TRUE(scene.waitForProviderPage(screen));
        scene.tapAllowLink(screen);
        ASSERT_TRUE(scene.waitForReport());
        EXPECT_FALSE(scene.caller->reports[0].error.has_value());
        // A successful sign-in without a name never creates the keychain file.
        EXPECT_FALSE(std::filesystem::exists(plat::libraryDirectory() / "Keychain"));
        // Lets this round's screen finish closing before the next round pushes another.
        scene.finishAnimations();
    }
}

TEST(FtOAuthViewControllerTouch, ASuccessThatCannotAuthorizeRemovesTheOldItem)
{
    Scene scene;
    auto store = plat::Keychain::inMemory();
    plat::Keychain::setDefaultKeychain(store);
    FtOAuthKeychain::defaultKeychain()->setPassword("oauth_token=old&oauth_token_secret=s", "item", "OAuth");
    auto screen = scene.makeScreen("item");
    // No token is set, so this authentication cannot authorize.
    auto withoutToken = std::make_shared<FtOAuthAuthentication>("HMAC-SHA1", "key", "secret");
    // A success that cannot authorize deletes the existing item instead of saving a new one, and
    // is still reported with the authentication it had.
    screen->signInFinished(withoutToken, std::nullopt);
    plat::KeychainItem item;
    EXPECT_EQ(store->copyMatching({ "item", "OAuth" }, &item), plat::Keychain::kItemNotFound);
    ASSERT_EQ(scene.caller->reports.size(), 1u);
    EXPECT_EQ(scene.caller->reports[0].authentication, withoutToken);

    // A failed sign-in leaves the item as it was.
    FtOAuthKeychain::defaultKeychain()->setPassword("oauth_token=old", "item", "OAuth");
    auto failing = scene.makeScreen("item");
    // With an error the item is left as it was.
    failing->signInFinished(withoutToken, plat::Error("org.lenscrest.HTTPStatus", 500));
    EXPECT_EQ(FtOAuthKeychain::defaultKeychain()->passwordForService("item", "OAuth"), "oauth_token=old");
}

TEST(FtOAuthViewControllerTouch, ASignInThatCannotStartClosesTheScreenSoon)
{
    // A fetcher service whose fetchers have no request: none can begin.
    struct BrokenService : FtHTTPFetcherServiceProtocol {
        bool fetcherShouldBeginFetching(const std::shared_ptr<FtHTTPFetcher>&) override { return true; }
        void fetcherDidStop(const std::shared_ptr<FtHTTPFetcher>&) override { }
        std::shared_ptr<FtHTTPFetcher> fetcherWithRequest(const plat::URLRequest&) override
        {
            // Builds fetchers without a request, so every sign-in fetch fails to begin.
            return FtHTTPFetcher::fetcherWithRequest(std::nullopt);
        }
        bool isDelayingFetcher(const std::shared_ptr<FtHTTPFetcher>&) override { return false; }
    };
    Scene scene;
    auto screen = scene.makeScreen("item");
    screen->signIn()->setFetcherService(std::make_shared<BrokenService>());
    // The initial HTML is what the web view shows until the provider's page loads, which here
    // never happens.
    screen->setInitialHTMLString("<html><body><p>Connecting to Vimeo</p></body></html>");
    scene.navigation->pushViewController(screen, false);
    EXPECT_TRUE(lctest::pumpUntil([&] {
        return screen->webView()->stringByEvaluatingJavaScriptFromString("document.body.innerHTML").find("Connecting")
            != std::string::npos;
    })) << "the initial page shows while nothing else can";
    // The failure to begin is reported once, with an error, before the screen closes.
    ASSERT_EQ(scene.caller->reports.size(), 1u) << "the failure to begin is the result";
    EXPECT_TRUE(scene.caller->reports[0].error.has_value());
    // At 0.4 seconds the screen is still up; after 0.2 more seconds and finishAnimations it has
    // gone, with no second report for the close.
    scene.clock.advance(0.4);
    EXPECT_EQ(scene.navigation->topViewController(), screen);
    scene.clock.advance(0.2);
    scene.finishAnimations();
    EXPECT_EQ(scene.navigation->topViewController(), scene.root);
    EXPECT_EQ(scene.caller->reports.size(), 1u);
}

TEST(FtOAuthViewControllerTouch, OnGooglesHostTheAccountsCookiesGoWithTheScreen)
{
    HttpTestServer google;
    // The accounts host is pointed at a loopback server, so its URL counts as a Google web host.
    signintest::writeServiceHosts({ { plat::ServiceHosts::kGoogleAccounts, google.url("/") } });
    auto caller = std::make_shared<Caller>();
    // This form takes a scope URL, a language and an item name; the screen builds its own
    // authentication with the Google provider.
    auto screen = FtOAuthViewControllerTouch::create(std::string("https://picasaweb.google.com/data/"),
        std::string("en"), std::string("Lenscrest: Google"), caller, caller->selector());
    ASSERT_TRUE(screen->browserCookiesURL());
    EXPECT_EQ(screen->browserCookiesURL()->absoluteString(), google.url("/accounts"));
    EXPECT_TRUE(screen->signIn()->shouldFetchGoogleUserInfo());
    EXPECT_EQ(screen->authentication()->serviceProvider(), "Google");
    EXPECT_EQ(screen->authentication()->language(), "en");
    // Another server on the same machine is not Google.
    EXPECT_TRUE(FtGoogleHosts::isGoogleWebHost(*plat::URL::create(google.url("/accounts/OAuthAuthorizeToken"))));
    // A loopback URL on another port does not match the configured host.
    EXPECT_FALSE(FtGoogleHosts::isGoogleWebHost(*plat::URL::create(lctest::closedPortURL("/accounts"))));

    auto jar = plat::HTTPCookieStorage::sharedStorage();
    auto accounts = *plat::URL::create(google.url("/accounts"));
    auto elsewhere = *plat::URL::create("http://elsewhere.lenscrest.test/");
    // One cookie matches the accounts URL by host and path; the other belongs to a different host
    // and must survive.
    jar->setCookie(*plat::HTTPCookie::create({ "SID", "1", "127.0.0.1", "/accounts" }));
    jar->setCookie(*plat::HTTPCookie::create({ "other", "2", "elsewhere.lenscrest.test", "/" }));
    ASSERT_EQ(jar->cookiesForURL(accounts).size(), 1u);
    // Disappearing deletes only the cookies for the accounts URL, and because no result came first
    // it also reports -1000.
    screen->viewWillDisappear(false);
    EXPECT_TRUE(jar->cookiesForURL(accounts).empty());
    EXPECT_EQ(jar->cookiesForURL(elsewhere).size(), 1u);
    ASSERT_EQ(caller->reports.size(), 1u);
    EXPECT_EQ(caller->reports[0].error->code, -1000);
}

TEST(FtOAuthViewControllerTouch, PresentedModallyItHasATitledBarAndCancelOrEscapeLeavesSayingNothing)
{
    Scene scene;
    for (bool byEscape : { false, true }) {
        SCOPED_TRACE(byEscape ? "Escape" : "Cancel");
        auto screen = scene.makeScreen("Vimeo");
        screen->setTitle(std::string("Login to Vimeo"));
        // Presented with animation, so the clock must advance before the provider's page is
        // awaited.
        scene.navigation->presentViewController(screen, true);
        scene.finishAnimations();
        ASSERT_TRUE(scene.waitForProviderPage(screen));

        // A modal presentation has no navigation controller, so the screen adds its own bar with
        // the title, the arrows on the right and a cancel item on the left.
        auto bar = screen->modalNavigationBar();
        ASSERT_TRUE(bar) << "no navigation controller gives one";
        EXPECT_EQ(bar->topItem()->title(), "Login to Vimeo");
        EXPECT_EQ(bar->topItem()->rightBarButtonItem(), screen->rightBarButtonItem());
        EXPECT_EQ(bar->topItem()->leftBarButtonItem(), screen->cancelBarButtonItem());
        const plat::Rect barOnScreen = bar->convertRectToView(bar->bounds(), nullptr);
        const plat::Rect page = screen->webView()->convertRectToView(screen->webView()->bounds(), nullptr);
        EXPECT_GE(page.y(), barOnScreen.maxY()) << "the page starts below the bar";

        // An in-memory snapshot feeds the pixel checks; only the first round also writes a PNG
        // artifact.
        auto shot = plat::Compositor::snapshot(*scene.window, 1);
        if (!byEscape) {
            plat::Error error;
            auto path = lctest::testHome() / "oauth-modal-sign-in.png";
            ASSERT_TRUE(plat::Compositor::writePNG(*scene.window, path, 1, &error)) << error.code;
            copyToArtifacts(path, "oauth-modal-sign-in.png");
        }
        const plat::Rect title = bar->convertRectToView(bar->titleRect(), nullptr);
        EXPECT_GT(uitest::pixelsLike(shot, title, plat::Color::whiteColor()), 40) << "the title's letters";
        const plat::Rect arrows = screen->navButtonsView()->convertRectToView(screen->navButtonsView()->bounds(), nullptr);
        EXPECT_GE(arrows.y(), barOnScreen.y());
        EXPECT_LE(arrows.maxY(), barOnScreen.maxY());
        EXPECT_GT(arrows.x(), barOnScreen.maxX() - 100) << "at the right end of the bar";
        EXPECT_GT(uitest::pixelsLike(shot, arrows, plat::Color::withRed(152 / 255.0, 175 / 255.0, 243 / 255.0)), 40);
        const plat::Rect cancel = bar->convertRectToView(bar->leftButtonRect(), nullptr);
        ASSERT_GT(cancel.width(), 0);
        EXPECT_LT(cancel.maxX(), title.x()) << "on the left";

        // Escape and a tap on the cancel item take the same path: dismissed, no report and no
        // pending fetch.
        if (byEscape)
            EXPECT_TRUE(plat::pressEscapeKey(*scene.window));
        else
            plat::TouchInjector(*scene.window).tap(cancel.center());
        scene.finishAnimations();
        EXPECT_EQ(scene.navigation->presentedViewController(), nullptr) << "the caller's screen is back";
        EXPECT_TRUE(scene.caller->reports.empty()) << "a cancel is no result";
        EXPECT_EQ(screen->signIn()->pendingFetcher(), nullptr);
        plat::RunLoop::main().runOnce(0.05);
        EXPECT_TRUE(scene.caller->reports.empty()) << "nor is the window closing after it";
        // Escape returns false once nothing is presented to leave.
        EXPECT_FALSE(plat::pressEscapeKey(*scene.window)) << "nothing more to leave";
    }

    // Pushed on a navigation stack the screen keeps the stack's bar and back button.
    auto pushed = scene.makeScreen(std::nullopt);
    scene.navigation->pushViewController(pushed, false);
    ASSERT_TRUE(scene.waitForProviderPage(pushed));
    // A pushed screen uses the stack's bar and back button, so it has neither its own bar nor a
    // cancel item.
    EXPECT_FALSE(pushed->modalNavigationBar());
    EXPECT_FALSE(pushed->cancelBarButtonItem());
    pushed->cancelSigningIn();
}
