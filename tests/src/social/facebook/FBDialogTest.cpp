#include "src/social/facebook/FBDialog.hpp"

#include "platform/core/Files.hpp"
#include "platform/core/PropertyList.hpp"
#include "platform/net/ServiceHosts.hpp"
#include "platform/net/URLError.hpp"
#include "platform/ui/ActivityIndicatorView.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Compositor.hpp"
#include "platform/ui/Device.hpp"
#include "platform/ui/Keyboard.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/WebView.hpp"
#include "platform/ui/Window.hpp"
#include "src/social/facebook/FBLoginDialog.hpp"
#include "src/social/facebook/FBPlatformSessionFactory.hpp"
#include "src/social/facebook/FBSessionDefaults.hpp"
#include "src/social/facebook/Facebook.hpp"
#include "tests/src/social/facebook/RecordingSessionFactory.hpp"
#include "tests/support/HttpTestServer.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

using lctest::HttpTestReply;
using lctest::HttpTestRequest;
using lctest::HttpTestServer;

namespace {

// The application id that the session and the sign-in requests carry; the second test also builds
// the own return address from it as fb<id>://authorize.
constexpr const char* kAppId = "240615938107725";

// Delegate for plain dialogs that logs each callback as a string, so a case can compare the whole
// order of calls; it also keeps the last error and the answer it gives about leaving.
class DialogRecorder : public FBDialogDelegate {
public:
    std::vector<std::string> events;
    std::optional<plat::Error> error;
    // The answer returned when a followed link asks to open outside; when left empty, the link
    // test expects the link to open outside anyway.
    std::optional<bool> mayLeave;

    void dialogDidComplete(FBDialog&) override { events.push_back("complete"); }
    void dialogCompleteWithUrl(const plat::URL& url) override { events.push_back("complete " + url.absoluteString()); }
    void dialogDidNotCompleteWithUrl(const std::optional<plat::URL>& url) override
    {
        // An absent URL logs as (none), which keeps an absent URL and an empty one apart in the
        // log.
        events.push_back("not complete " + (url ? url->absoluteString() : std::string("(none)")));
    }
    void dialogDidNotComplete(FBDialog&) override { events.push_back("not complete"); }
    void dialogDidFailWithError(FBDialog&, const plat::Error& failure) override
    {
        // Logged as domain and code, e.g. "fail facebookErrDomain 190"; the whole error is also
        // kept so a case can check its userInfo.
        events.push_back("fail " + failure.domain + " " + std::to_string(failure.code));
        error = failure;
    }
    std::optional<bool> dialogShouldOpenURLInExternalBrowser(FBDialog&, const plat::URL& url) override
    {
        // Logs only the path, so the link test can expect "may leave? /elsewhere" whatever port
        // the test server picked.
        events.push_back("may leave? " + url.path());
        return mayLeave;
    }
};

// Delegate for the sign-in dialog; it logs the token it is given and keeps the expiry, which stays
// empty unless a sign-in worked.
class LoginRecorder : public FBLoginDialogDelegate {
public:
    std::vector<std::string> events;
    std::optional<plat::Date> expiry;
    void fbDialogLogin(const std::string& token, std::optional<plat::Date> expirationDate) override
    {
        events.push_back("login " + token);
        expiry = expirationDate;
    }
    // A refusal or a cancel logs with ", cancelled"; a failed load logs without it.
    void fbDialogNotLogin(bool cancelled) override { events.push_back(cancelled ? "not login, cancelled" : "not login"); }
};

// The session's owner as the application delegate is: it stores the token
// when a sign-in works.
class SavingSessionDelegate : public fbtest::RecordingSessionDelegate {
public:
    // Held weakly; once the session is gone, lock gives null and the save is skipped.
    std::weak_ptr<Facebook> facebook;
    void fbDidLogin() override
    {
        // The base class still records "login", so tests waiting on events see it; then the token
        // is saved, and the first test reads it back from user defaults.
        RecordingSessionDelegate::fbDidLogin();
        if (auto session = facebook.lock())
            FBSessionDefaults().save(*session);
    }
};

// The sign-in page the first test serves: one text field named email and one submit button,
// posting to /dialog/oauth/login, whose route checks that field.
const char* kDialogPage = R"(<html><head><title>Log in to Facebook</title></head><body>
<h1>Lenscrest would like to post for you</h1>
<form method="post" action="/dialog/oauth/login">
<p>Email</p><input type="text" name="email">
<input type="submit" name="login" value="Log In">
</form>
<p><a href="/help">Forgotten your password?</a></p>
</body></html>)";

// Serves html as a 200 reply typed as UTF-8 HTML, so the web view renders it as a page; the movie
// case shows that a reply of another type gives no outcome.
HttpTestReply page(const std::string& html)
{
    return HttpTestReply::text(html, 200, "text/html; charset=utf-8");
}

// A window the size of the screen over which dialogs show, virtual time, a
// phone held in landscape with the status bar showing.
class FBDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The screen and the window share the 480 by 320 size, so the panel sizes and pixel
        // positions checked below follow from these numbers.
        plat::Screen::mainScreen().setBounds({ 0, 0, 480, 320 });
        plat::Device::currentDevice().setUserInterfaceIdiom(plat::Device::UserInterfaceIdiom::Phone);
        auto background = std::make_shared<plat::View>(window->bounds());
        // This blue is what the pixel checks find behind the panel: its 0.1 red and 0.6 blue feed
        // the rim blend and the status bar check.
        background->setBackgroundColor(plat::Color::withRed(0.1, 0.3, 0.6));
        window->addSubview(background);
        // isShown compares a dialog's window with this one, so it is shown before any dialog is.
        window->makeKeyAndVisible();
    }

    void pointServicesAt(const HttpTestServer& server)
    {
        // Both the graph host and the mobile host point at the test server's root, so the sign-in
        // pages and the recipients request reach its routes.
        plat::Dictionary hosts { { plat::ServiceHosts::kFacebookGraph, server.url("") },
            { plat::ServiceHosts::kFacebookMobile, server.url("") } };
        // Written as a property list into the library directory under the service hosts file name;
        // a failed write marks the test failed.
        ASSERT_TRUE(plat::PropertyList::writeFile(hosts, plat::libraryDirectory() / plat::ServiceHosts::kFileName));
    }
    // Lets the page load and the bounce or the fade end.
    bool settle(const std::function<bool()>& condition)
    {
        // Pumps the run loop until the condition holds or pumpUntil gives up; the result is
        // returned only after the extra steps, so callers that ignore it still get time advanced.
        bool met = lctest::pumpUntil(condition);
        // One virtual second then passes, which lets the bounce or fade animations and any delayed
        // timers reach their end.
        clock.advance(1);
        // A condition that is never true makes this run for the full 0.02 seconds, so work made
        // due by the time jump gets to run.
        plat::RunLoop::main().runUntil([] { return false; }, 0.02);
        return met;
    }
    // A dialog counts as shown only while it sits in the fixture window; one that was dismissed,
    // or never shown, has another window or none.
    bool isShown(const FBDialog& dialog) const { return dialog.window() == window.get(); }
    plat::Point centreInWindow(const plat::View& view) const
    {
        // Converting to a null view gives window coordinates, which the touch injector takes; the
        // centre of the converted bounds is the tap point.
        return view.convertRectToView(view.bounds(), nullptr).center();
    }

    // settle and the invisible-dialog test advance this clock to get past animation and show
    // delays.
    lctest::VirtualClock clock;
    std::shared_ptr<plat::Window> window = std::make_shared<plat::Window>(plat::Rect { 0, 0, 480, 320 });
};

}

// generateURL leaves a base with no parameters untouched and percent-encodes each value: ','
// becomes %2C and ' ' becomes %20.
TEST(FBDialogStatic, GeneratesURLsAndFindsValuesOnlyAtTheStartOfAParameter)
{
    EXPECT_EQ(FBDialog::generateURL("https://m.facebook.com/dialog/feed", {}), "https://m.facebook.com/dialog/feed");
    EXPECT_EQ(FBDialog::generateURL("https://m/dialog/feed", { { "display", "touch" }, { "to", "1,2 3" } }),
        "https://m/dialog/feed?display=touch&to=1%2C2%203");

    // The needle matches at the string's start or after #, ? or &, but not inside a longer name
    // such as my_access_token=. Values are percent-decoded, so A%2FB gives A/B. An empty value is
    // "" rather than absent, and a lone %C3, an incomplete UTF-8 sequence, gives no value.
    struct Case {
        const char* url;
        const char* needle;
        std::optional<std::string> value;
    } cases[] = {
        { "fbconnect://success#access_token=A%2FB&expires_in=0", "access_token=", "A/B" },
        { "fbconnect://success#access_token=A&expires_in=0", "expires_in=", "0" },
        { "fbconnect://success?x=1&access_token=T", "access_token=", "T" },
        { "access_token=T&b=1", "access_token=", "T" },
        { "fbconnect://success#my_access_token=T", "access_token=", std::nullopt },
        { "fbconnect://success#a=1", "access_token=", std::nullopt },
        { "fbconnect://success#access_token=", "access_token=", "" },
        { "fbconnect://success#access_token=%C3", "access_token=", std::nullopt },
    };
    // The url and the needle are streamed so a failure names its case.
    for (const auto& c : cases)
        EXPECT_EQ(FBDialog::getStringFromUrl(c.url, c.needle), c.value) << c.url << " " << c.needle;
}

TEST_F(FBDialogTest, SignInFallsBackToTheLoginDialogAndCompletesOnTheWebView)
{
    HttpTestServer server;
    // The hosts file must be written before the session is created, so its requests reach this
    // server.
    pointServicesAt(server);
    server.route("/dialog/oauth", [](const HttpTestRequest&) { return page(kDialogPage); });
    server.route("/dialog/oauth/login", [](const HttpTestRequest& request) {
        // Only a body posted with the typed address gets the token redirect; any other body gets a
        // page titled Wrong, so a lost keystroke shows as no login.
        if (request.body.find("email=ann%40example.com") == std::string::npos)
            return page("<title>Wrong</title>");
        // The token comes in the fragment, percent-encoded; %2B decodes to +, hence the expected
        // DIALOG+TOKEN.
        return HttpTestReply::redirect(302, "fbconnect://success#access_token=DIALOG%2BTOKEN&expires_in=3600");
    });
    server.route("/me/apprequestformerrecipients", [](const HttpTestRequest&) {
        // The recipients answer read after login; its single recipient_id, 5, becomes the allowed
        // recipients checked at the end.
        return HttpTestReply::text(R"({"data":[{"recipient_id":"5"}]})");
    });

    auto sessionDelegate = std::make_shared<SavingSessionDelegate>();
    auto facebook = Facebook::create(kAppId, sessionDelegate, std::make_shared<FBPlatformSessionFactory>());
    // Set after create, so that on login the delegate can reach this session and save it.
    sessionDelegate->facebook = facebook;
    facebook->authorize({ "publish_stream" });

    // Neither the Facebook application nor a browser is there to take the URL.
    auto& application = plat::Application::sharedApplication();
    ASSERT_EQ(application.openedURLs().size(), 2u);
    EXPECT_TRUE(application.openedURLs()[0].starts_with("fbauth://authorize?"));
    EXPECT_TRUE(application.openedURLs()[1].starts_with(server.url("/dialog/oauth?")));
    auto dialog = std::dynamic_pointer_cast<FBLoginDialog>(facebook->loginDialog());
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(isShown(*dialog));
    // The spinner shows while the first page loads and is hidden once it has loaded.
    EXPECT_FALSE(dialog->spinner()->isHidden());

    // Waits for the page's single email field and for loading to end; settle then advances time so
    // the opening bounce ends.
    ASSERT_TRUE(settle([&] { return dialog->webView()->textFields().size() == 1 && !dialog->webView()->isLoading(); }));
    EXPECT_TRUE(dialog->spinner()->isHidden());
    // The server's first request is the dialog page; its query carries the app id, the scope asked
    // for and type=user_agent.
    auto asked = server.requests().at(0);
    auto query = plat::parseURLParameters(asked.query);
    EXPECT_EQ(query.get("client_id"), plat::Value(kAppId));
    EXPECT_EQ(query.get("scope"), plat::Value("publish_stream"));
    EXPECT_EQ(query.get("type"), plat::Value("user_agent"));
    // A transform scale of 1 means the panel is back at full size after its bounce.
    EXPECT_EQ(dialog->transform().a, 1) << "the bounce has ended";
    // For LandscapeRight the page body gets an orientation attribute of 90; the portrait step in a
    // later test finds it empty.
    EXPECT_EQ(dialog->webView()->stringByEvaluatingJavaScriptFromString("document.body.getAttribute('orientation')"),
        "90");

    // Drawn at scale 1, so pixel coordinates match points; a copy goes to the artifacts directory.
    auto shot = lctest::testHome() / "facebook-login-dialog.png";
    plat::Error error;
    ASSERT_TRUE(plat::Compositor::writePNG(*window, shot, 1, &error)) << error.code;
    std::filesystem::copy_file(shot, lctest::artifactsDir() / "facebook-login-dialog.png",
        std::filesystem::copy_options::overwrite_existing);
    auto image = plat::Image::fromFile(shot);
    ASSERT_TRUE(image);
    // The panel's grey rim over the blue screen behind it, and the white page inside.
    auto rim = image->pixelAt(5, 100);
    // At (5, 100) the rim blends grey 0.3 with the blue behind, at weights 0.8 and 0.2: red ≈ 61.2
    // + 5.1 = 66 and blue ≈ 61.2 + 30.6 = 92, each within 4.
    EXPECT_NEAR(rim.red, 0.3 * 255 * 0.8 + 0.1 * 255 * 0.2, 4);
    EXPECT_NEAR(rim.blue, 0.3 * 255 * 0.8 + 0.6 * 255 * 0.2, 4);
    // At (400, 280), inside the panel, the page's white background gives full red.
    auto inside = image->pixelAt(400, 280);
    EXPECT_EQ(inside.red, 255);
    // At y = 10 the point lies in the top 20 points left for the status bar, so the background's
    // 0.6 blue, 153, shows unblended.
    auto behind = image->pixelAt(240, 10);
    EXPECT_NEAR(behind.blue, 0.6 * 255, 2) << "the status bar's strip stays uncovered";

    plat::TouchInjector touches(*window);
    // Tapping the field focuses it, so the typed text goes there; the button tap then posts the
    // form to /dialog/oauth/login.
    auto field = dialog->webView()->textFields().at(0);
    touches.tap(centreInWindow(*field));
    plat::Keyboard::sharedInstance().typeText("ann@example.com");
    touches.tap(centreInWindow(*dialog->webView()->buttons().at(0)));

    ASSERT_TRUE(settle([&] { return !sessionDelegate->events.empty(); }));
    EXPECT_EQ(sessionDelegate->events, std::vector<std::string> { "login" });
    EXPECT_EQ(facebook->accessToken(), "DIALOG+TOKEN");
    EXPECT_TRUE(facebook->isSessionValid());
    // Reading the token back from user defaults shows that the save in SavingSessionDelegate ran
    // with the new token.
    EXPECT_EQ(plat::UserDefaults::standardUserDefaults().stringForKey(FBSessionDefaults::kTokenKey), "DIALOG+TOKEN");
    // After login the session asks for former recipients; this waits until that request is no
    // longer active.
    ASSERT_TRUE(settle([&] { return !facebook->frictionlessRequestSettings()->activeRequest(); }));
    EXPECT_EQ(facebook->frictionlessRequestSettings()->allowedRecipients(), std::vector<std::string> { "5" });
    auto recipients = server.requests().back();
    EXPECT_EQ(recipients.path, "/me/apprequestformerrecipients");
    // The recipients request carries the new token; it is decoded here back to DIALOG+TOKEN.
    EXPECT_EQ(plat::parseURLParameters(recipients.query).get("access_token"), plat::Value("DIALOG+TOKEN"));
    // After success the panel fades and leaves the window, and its modal background loses its
    // superview too.
    EXPECT_FALSE(isShown(*dialog)) << "faded and taken off the screen";
    EXPECT_FALSE(dialog->modalBackgroundView()->superview());
}

// With multitasking the browser is tried first, so the dialog's page is
// told to return to the application's own address. Inside the dialog that
// address cannot be shown: the dialog closes and the session reads it as
// it reads a return from outside.
TEST_F(FBDialogTest, TheOwnReturnAddressInTheDialogFinishesTheSignInThroughTheSession)
{
    HttpTestServer server;
    pointServicesAt(server);
    // What the page sends after the person signs in, after the asked-for return address.
    std::string outcome;
    // Captured by reference, so each case sets these before authorize and the route reads that
    // case's values.
    bool asLink = false;
    server.route("/dialog/oauth", [&](const HttpTestRequest& request) {
        // Sends the browser on to the redirect_uri the request asked for, with the case's fragment
        // or query appended; with asLink it serves a page linking there instead.
        std::string target = plat::parseURLParameters(request.query).get("redirect_uri").stringValue().value_or("")
            + outcome;
        if (asLink)
            return page("<html><body><p><a href=\"" + target + "\">Continue</a></p></body></html>");
        return HttpTestReply::redirect(302, target);
    });
    server.route("/me/apprequestformerrecipients", [](const HttpTestRequest&) { return HttpTestReply::text("{}"); });

    // The return address the session is expected to ask for: fb, then the app id, then
    // ://authorize.
    const std::string ownAddress = std::string("fb") + kAppId + "://authorize";
    // lifetime is the expected expiry in seconds from now; a case with a token and no lifetime
    // expects the distant future instead.
    struct Case {
        const char* name;
        std::string outcome;
        bool asLink;
        std::vector<std::string> events;
        std::optional<std::string> token;
        std::optional<double> lifetime;
        bool signsInAgainInTheDialog;
    } cases[] = {
        { "token and lifetime", "#access_token=BROWSER%2BTOKEN&expires_in=3600", false, { "login" }, "BROWSER+TOKEN",
            3600, false },
        { "token in the query, no lifetime", "?access_token=Q", false, { "login" }, "Q", std::nullopt, false },
        { "followed link", "#access_token=LINKED&expires_in=0", true, { "login" }, "LINKED", std::nullopt, false },
        { "refused", "#error=access_denied&error_reason=user_denied", false, { "not login, cancelled" }, std::nullopt,
            std::nullopt, false },
        { "failed", "#error=server_error&error_code=2", false, { "not login" }, std::nullopt, std::nullopt, false },
        // The service sends the sign-in back to the dialog, whose own
        // redirect then comes back without a token.
        { "service disabled", "#error=service_disabled", false, { "not login, cancelled" }, std::nullopt, std::nullopt,
            true },
    };
    auto& application = plat::Application::sharedApplication();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        outcome = c.outcome;
        asLink = c.asLink;
        // A fresh session and delegate for each case, so events and tokens don't carry over.
        auto sessionDelegate = std::make_shared<fbtest::RecordingSessionDelegate>();
        auto facebook = Facebook::create(kAppId, sessionDelegate, std::make_shared<FBPlatformSessionFactory>());
        auto opened = application.openedURLs().size();
        facebook->authorize({ "publish_stream" });
        // authorize opens two outside URLs, both refused, before the dialog takes over, as in the
        // first test.
        ASSERT_EQ(application.openedURLs().size(), opened + 2) << "the Facebook application and the browser refused";
        auto dialog = std::dynamic_pointer_cast<FBLoginDialog>(facebook->loginDialog());
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->params().get("redirect_uri"), plat::Value(ownAddress));

        if (c.asLink) {
            ASSERT_TRUE(settle([&] { return !dialog->webView()->isLoading() && server.requestCount() > 0; }));
            // Taps a point near the page's top left, where the Continue link sits; 8 is the body's
            // default margin.
            plat::TouchInjector(*window).tap(dialog->webView()->convertPointToView({ 8 + 20, 8 + 9 }, nullptr));
        }
        // Taken before settling, so e.g. expires_in=3600 measures about 3600 seconds from here,
        // checked within 60.
        auto before = plat::Date::now();
        ASSERT_TRUE(settle([&] { return !sessionDelegate->events.empty(); }));
        EXPECT_EQ(sessionDelegate->events, c.events);
        EXPECT_EQ(facebook->accessToken(), c.token);
        if (c.token) {
            ASSERT_TRUE(facebook->expirationDate());
            double lifetime = facebook->expirationDate()->timeIntervalSinceDate(before);
            if (c.lifetime)
                EXPECT_NEAR(lifetime, *c.lifetime, 60);
            else
                EXPECT_EQ(*facebook->expirationDate(), plat::Date::distantFuture());
        }
        // Whatever the outcome, the dialog has ended and has left the window.
        EXPECT_TRUE(dialog->isEnded());
        EXPECT_FALSE(isShown(*dialog)) << "closed, not left over the screen";
        EXPECT_EQ(application.openedURLs().size(), opened + 2) << "the own address is not handed outside";
        // No server request had authorize in its path, so the own address was never fetched from
        // the server.
        for (const auto& request : server.requests())
            EXPECT_EQ(request.path.find("authorize"), std::string::npos);

        auto again = std::dynamic_pointer_cast<FBLoginDialog>(facebook->loginDialog());
        EXPECT_EQ(again != dialog, c.signsInAgainInTheDialog);
        if (again != dialog) {
            ASSERT_TRUE(again);
            EXPECT_EQ(again->params().get("redirect_uri"), plat::Value("fbconnect://success"));
            EXPECT_FALSE(isShown(*again));
        }
    }
}

TEST_F(FBDialogTest, LoginDialogOutcomesReachTheLoginDelegateOnce)
{
    HttpTestServer server;
    server.route("/cancel", [](const HttpTestRequest&) { return HttpTestReply::redirect(302, "fbconnect://cancel"); });
    server.route("/no-expiry", [](const HttpTestRequest&) {
        return HttpTestReply::redirect(302, "fbconnect://success#access_token=T");
    });
    server.route("/forever", [](const HttpTestRequest&) {
        return HttpTestReply::redirect(302, "fbconnect://success#access_token=T&expires_in=0");
    });
    server.route("/empty-token", [](const HttpTestRequest&) {
        return HttpTestReply::redirect(302, "fbconnect://success#access_token=&expires_in=60");
    });
    server.route("/garbled-token", [](const HttpTestRequest&) {
        return HttpTestReply::redirect(302, "fbconnect://success#access_token=%C3&expires_in=60");
    });
    // A reply that is not HTML: the dialog reports no outcome and stays shown.
    server.route("/movie", [](const HttpTestRequest&) { return HttpTestReply::text("not a page", 200, "video/mp4"); });

    // No expires_in and expires_in=0 both expect the distant future. An empty or undecodable token
    // counts as a cancel, and an unreachable page as a plain failure.
    struct Case {
        const char* name;
        std::string url;
        std::vector<std::string> events;
        std::optional<plat::Date> expiry;
        bool ends;
    } cases[] = {
        { "cancel redirect", server.url("/cancel"), { "not login, cancelled" }, std::nullopt, true },
        { "no lifetime", server.url("/no-expiry"), { "login T" }, plat::Date::distantFuture(), true },
        { "lifetime 0", server.url("/forever"), { "login T" }, plat::Date::distantFuture(), true },
        { "empty token", server.url("/empty-token"), { "not login, cancelled" }, std::nullopt, true },
        { "token that does not decode", server.url("/garbled-token"), { "not login, cancelled" }, std::nullopt, true },
        { "unreachable page", lctest::closedPortURL("/dialog"), { "not login" }, std::nullopt, true },
        { "reply that is no page", server.url("/movie"), {}, std::nullopt, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto recorder = std::make_shared<LoginRecorder>();
        // Built straight from the case URL with no params, so the dialog loads the route directly.
        auto dialog = std::make_shared<FBLoginDialog>(c.url, plat::Dictionary {}, recorder);
        dialog->show();
        // Not asserted, because the movie case never logs an event and only stops loading.
        settle([&] { return !recorder->events.empty() || !dialog->webView()->isLoading(); });
        EXPECT_EQ(recorder->events, c.events);
        EXPECT_EQ(recorder->expiry, c.expiry);
        EXPECT_EQ(dialog->isEnded(), c.ends);
        EXPECT_EQ(isShown(*dialog), !c.ends);
        // Called for every case, including those the outcome already ended, so no dialog is left
        // in the window for the next case.
        dialog->dismissWithSuccess(false, false);
    }

    // A load the dialog itself stops is no failure either.
    server.route("/hang", [](const HttpTestRequest&) {
        HttpTestReply reply;
        // The server never answers, so the load stays pending until the web view stops it.
        reply.hang = true;
        return reply;
    });
    auto recorder = std::make_shared<LoginRecorder>();
    auto dialog = std::make_shared<FBLoginDialog>(server.url("/hang"), plat::Dictionary {}, recorder);
    dialog->show();
    ASSERT_TRUE(lctest::pumpUntil([&] { return server.requestCount() > 0 && dialog->webView()->isLoading(); }));
    // A load stopped this way reports neither a login nor a failure, and the dialog stays open.
    dialog->webView()->stopLoading();
    EXPECT_TRUE(recorder->events.empty());
    EXPECT_FALSE(dialog->isEnded());

    // The close button, once the panel has settled, cancels.
    settle([] { return true; });
    // Settling first lets the opening bounce end, so the button is at its final place when tapped.
    plat::TouchInjector(*window).tap(centreInWindow(*dialog->closeButton()));
    // The cancel is reported at once, before the following settle runs the fade.
    EXPECT_EQ(recorder->events, std::vector<std::string> { "not login, cancelled" });
    settle([] { return true; });
    EXPECT_FALSE(isShown(*dialog));
}

TEST_F(FBDialogTest, DialogRedirectsEndItForTheDelegate)
{
    HttpTestServer server;
    server.route("/error", [](const HttpTestRequest&) {
        // error_code becomes the error's code in facebookErrDomain, and error_msg, decoded, goes
        // into its userInfo.
        return HttpTestReply::redirect(302, "fbconnect://cancel?error_code=190&error_msg=Session%20has%20expired");
    });
    server.route("/error-without-message", [](const HttpTestRequest&) {
        return HttpTestReply::redirect(302, "fbconnect://cancel?error_code=4201");
    });
    server.route("/cancel", [](const HttpTestRequest&) { return HttpTestReply::redirect(302, "fbconnect://cancel"); });
    server.route("/done", [](const HttpTestRequest&) {
        // frictionless_recipients decodes to ["11",22]; the string and the number both become the
        // recipients 11 and 22.
        return HttpTestReply::redirect(302, "fbconnect://success?request=9&frictionless_recipients=%5B%2211%22%2C22%5D");
    });

    auto settings = std::make_shared<FBFrictionlessRequestSettings>();
    auto recordingFactory = std::make_shared<fbtest::RecordingSessionFactory>();
    // A session with no delegate and a recording factory, needed only to enable the frictionless
    // settings.
    auto facebook = Facebook::create(kAppId, std::weak_ptr<FBSessionDelegate>(), recordingFactory);
    settings->enableWithFacebook(*facebook);

    // A cancel or a success logs the URL callback before the plain one; an unreachable closed port
    // fails in the URL error domain.
    struct Case {
        const char* name;
        std::string url;
        std::vector<std::string> events;
        std::vector<std::string> recipients;
    } cases[] = {
        { "error", server.url("/error"), { "fail facebookErrDomain 190" }, {} },
        { "error without a message", server.url("/error-without-message"), { "fail facebookErrDomain 4201" }, {} },
        { "cancel", server.url("/cancel"), { "not complete fbconnect://cancel", "not complete" }, {} },
        { "success", server.url("/done"),
            { "complete fbconnect://success?request=9&frictionless_recipients=%5B%2211%22%2C22%5D", "complete" },
            { "11", "22" } },
        { "unreachable page", lctest::closedPortURL("/dialog"), { "fail NSURLErrorDomain -1004" }, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the cache before each case keeps the success case's recipients out of later
        // cases.
        settings->updateRecipientCacheWithRecipients(std::nullopt);
        auto recorder = std::make_shared<DialogRecorder>();
        // Shown at once (false here), as opposed to the invisible dialog, which waits for its
        // page.
        auto dialog = std::make_shared<FBDialog>(c.url, plat::Dictionary {}, false, settings, recorder);
        dialog->show();
        settle([&] { return !recorder->events.empty(); });
        EXPECT_EQ(recorder->events, c.events);
        EXPECT_EQ(settings->allowedRecipients(), c.recipients);
        // Every outcome here, failures included, takes the dialog off the window.
        EXPECT_FALSE(isShown(*dialog));
        if (c.name == std::string("error")) {
            EXPECT_EQ(recorder->error->userInfo, (plat::Dictionary { { "error_msg", "Session has expired" } }));
        }
        if (c.name == std::string("error without a message")) {
            EXPECT_TRUE(recorder->error->userInfo.empty());
        }
    }
}

TEST_F(FBDialogTest, AFollowedLinkOpensOutsideUnlessTheDelegateDeclines)
{
    HttpTestServer server;
    server.route("/dialog/feed", [](const HttpTestRequest&) {
        return page("<html><body><p><a href=\"/elsewhere\">elsewhere</a></p></body></html>");
    });
    auto& application = plat::Application::sharedApplication();

    // Three answers: none, yes and no; only no keeps the link from opening outside.
    for (std::optional<bool> mayLeave : { std::optional<bool>(), std::optional<bool>(true), std::optional<bool>(false) }) {
        SCOPED_TRACE(mayLeave ? (*mayLeave ? "allowed" : "declined") : "not asked");
        auto recorder = std::make_shared<DialogRecorder>();
        recorder->mayLeave = mayLeave;
        auto dialog = std::make_shared<FBDialog>(server.url("/dialog/feed"), plat::Dictionary { { "app_id", "1" } },
            false, nullptr, recorder);
        dialog->show();
        ASSERT_TRUE(settle([&] { return !dialog->webView()->isLoading() && server.requestCount() > 0; }));
        auto opened = application.openedURLs().size();
        auto requests = server.requestCount();

        // Page coordinates converted to window coordinates for the tap; 8 is the body's default
        // margin, and the offsets land on the link text.
        auto onLink = dialog->webView()->convertPointToView({ 8 + 20, 8 + 9 }, nullptr);
        plat::TouchInjector(*window).tap(onLink);
        EXPECT_EQ(recorder->events, std::vector<std::string> { "may leave? /elsewhere" });
        // An empty answer counts as allowing, so leaves is false only for an explicit false.
        bool leaves = !mayLeave || *mayLeave;
        EXPECT_EQ(application.openedURLs().size(), opened + (leaves ? 1 : 0));
        if (leaves) {
            EXPECT_EQ(application.openedURLs().back(), server.url("/elsewhere"));
        }
        EXPECT_FALSE(dialog->webView()->isLoading()) << "the link never loads in the dialog";
        // An unchanged request count shows the link was not fetched from inside the dialog.
        EXPECT_EQ(server.requestCount(), requests);
        EXPECT_TRUE(isShown(*dialog));
        dialog->dismissWithSuccess(false, false);
    }
}

TEST_F(FBDialogTest, ThePanelFitsTheScreenByOrientationAndIdiom)
{
    auto& application = plat::Application::sharedApplication();
    using O = plat::InterfaceOrientation;
    // Phone panels fill the screen less a 20-point status bar strip: a 480 by 320 screen gives 480
    // by 300, centred at (240, 20 + 300 / 2 = 170), swapped to 300 by 480 when turned. Tablet
    // sizes are 0.6 of that area, rounded down: 1024 × 0.6 = 614.4 gives 614, and 748 × 0.6 =
    // 448.8 gives 448.
    struct Case {
        const char* name;
        plat::Rect screen;
        plat::Device::UserInterfaceIdiom idiom;
        O orientation;
        plat::Size size;
        plat::Point centre;
        double angle;
    } cases[] = {
        { "landscape phone screen", { 0, 0, 480, 320 }, plat::Device::UserInterfaceIdiom::Phone, O::LandscapeRight,
            { 480, 300 }, { 240, 170 }, 0 },
        { "landscape phone screen turned upright", { 0, 0, 480, 320 }, plat::Device::UserInterfaceIdiom::Phone,
            O::Portrait, { 300, 480 }, { 240, 170 }, -std::numbers::pi / 2 },
        { "landscape phone screen turned over", { 0, 0, 480, 320 }, plat::Device::UserInterfaceIdiom::Phone,
            O::LandscapeLeft, { 480, 300 }, { 240, 170 }, std::numbers::pi },
        { "tablet", { 0, 0, 1024, 768 }, plat::Device::UserInterfaceIdiom::Pad, O::LandscapeRight, { 614, 448 },
            { 512, 394 }, 0 },
        { "portrait screen", { 0, 0, 320, 480 }, plat::Device::UserInterfaceIdiom::Phone, O::Portrait, { 320, 460 },
            { 160, 250 }, 0 },
        { "portrait screen, landscape right", { 0, 0, 320, 480 }, plat::Device::UserInterfaceIdiom::Phone,
            O::LandscapeRight, { 460, 320 }, { 160, 250 }, std::numbers::pi / 2 },
        { "portrait screen, landscape left", { 0, 0, 320, 480 }, plat::Device::UserInterfaceIdiom::Phone,
            O::LandscapeLeft, { 460, 320 }, { 160, 250 }, std::numbers::pi * 1.5 },
        { "portrait screen, upside down", { 0, 0, 320, 480 }, plat::Device::UserInterfaceIdiom::Phone,
            O::PortraitUpsideDown, { 320, 460 }, { 160, 250 }, -std::numbers::pi },
        { "portrait tablet", { 0, 0, 768, 1024 }, plat::Device::UserInterfaceIdiom::Pad, O::Portrait, { 460, 602 },
            { 384, 522 }, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        plat::Screen::mainScreen().setBounds(c.screen);
        plat::Device::currentDevice().setUserInterfaceIdiom(c.idiom);
        application.setStatusBarOrientation(c.orientation);
        // Sizing is checked without showing, on a dialog built with no URL.
        auto dialog = std::make_shared<FBDialog>();
        dialog->sizeToFitOrientation(true);
        EXPECT_EQ(dialog->bounds().size, c.size);
        EXPECT_EQ(dialog->center(), c.centre);
        EXPECT_EQ(dialog->orientation(), c.orientation);
        auto turn = dialog->transform();
        // Checked as a pure rotation: a and d are the cosine, and b and c are plus and minus the
        // sine, so e.g. pi / 2 gives a = 0, b = 1, c = -1, d = 0.
        EXPECT_NEAR(turn.a, std::cos(c.angle), 1e-9);
        EXPECT_NEAR(turn.b, std::sin(c.angle), 1e-9);
        EXPECT_NEAR(turn.c, -std::sin(c.angle), 1e-9);
        EXPECT_NEAR(turn.d, std::cos(c.angle), 1e-9);
    }
}

TEST_F(FBDialogTest, TheShownPanelPlacesItsPartsAndFollowsTheKeyboardAndTheDevice)
{
    HttpTestServer server;
    server.route("/dialog/feed", [](const HttpTestRequest&) { return page("<title>Feed</title>"); });
    auto& application = plat::Application::sharedApplication();
    application.setStatusBarOrientation(plat::InterfaceOrientation::LandscapeRight);
    auto dialog = std::make_shared<FBDialog>(server.url("/dialog/feed"), plat::Dictionary {}, false, nullptr,
        std::weak_ptr<FBDialogDelegate>());
    dialog->show();
    ASSERT_TRUE(settle([&] { return !dialog->webView()->isLoading() && server.requestCount() > 0; }));
    // On the 480 by 300 panel, the close button sits 2 points in and the web view 11 in: 458 = 480
    // − 2 × 11 wide and 279 tall, ending 10 points above the bottom.
    EXPECT_EQ(dialog->closeButton()->frame(), (plat::Rect { 2, 2, 29, 29 }));
    EXPECT_FALSE(dialog->closeButton()->currentImage().isEmpty()) << "our own close picture";
    EXPECT_EQ(dialog->webView()->frame(), (plat::Rect { 11, 11, 458, 279 }));
    EXPECT_EQ(dialog->modalBackgroundView()->frame(), window->frame());

    auto& notifications = plat::NotificationCenter::defaultCenter();
    // On a phone the keyboard grows the web view to 1 point from the panel's edges: 478 = 480 − 2
    // and 299 = 300 − 1.
    notifications.post(plat::Keyboard::kWillShowNotification);
    EXPECT_TRUE(dialog->isShowingKeyboard());
    EXPECT_EQ(dialog->webView()->frame(), (plat::Rect { 1, 1, 478, 299 }));
    // The device turning while the keyboard shows changes nothing.
    application.setStatusBarOrientation(plat::InterfaceOrientation::Portrait);
    notifications.post(plat::Device::kOrientationDidChangeNotification);
    EXPECT_EQ(dialog->orientation(), plat::InterfaceOrientation::LandscapeRight);
    // Set back before the keyboard hides, so the hide restores the landscape frame.
    application.setStatusBarOrientation(plat::InterfaceOrientation::LandscapeRight);
    notifications.post(plat::Keyboard::kWillHideNotification);
    EXPECT_FALSE(dialog->isShowingKeyboard());
    EXPECT_EQ(dialog->webView()->frame(), (plat::Rect { 11, 11, 458, 279 }));

    application.setStatusBarOrientation(plat::InterfaceOrientation::Portrait);
    // With the keyboard gone, the same change does turn the panel: portrait swaps its size to 300
    // by 480 and clears the page's orientation attribute.
    notifications.post(plat::Device::kOrientationDidChangeNotification);
    EXPECT_EQ(dialog->orientation(), plat::InterfaceOrientation::Portrait);
    EXPECT_EQ(dialog->bounds().size, (plat::Size { 300, 480 }));
    EXPECT_EQ(dialog->webView()->stringByEvaluatingJavaScriptFromString("document.body.getAttribute('orientation')"),
        "");

    // A tablet keeps its web view as it is when the keyboard shows.
    plat::Device::currentDevice().setUserInterfaceIdiom(plat::Device::UserInterfaceIdiom::Pad);
    application.setStatusBarOrientation(plat::InterfaceOrientation::LandscapeRight);
    auto before = dialog->webView()->frame();
    notifications.post(plat::Keyboard::kWillShowNotification);
    EXPECT_EQ(dialog->webView()->frame(), before);

    // Dismissed while the tablet step still marks the keyboard as showing, so the hide notice that
    // follows shows whether the dialog still hears keyboard notices.
    dialog->dismissWithSuccess(true, false);
    EXPECT_FALSE(isShown(*dialog));
    notifications.post(plat::Keyboard::kWillHideNotification);
    EXPECT_TRUE(dialog->isShowingKeyboard()) << "a dismissed dialog listens no more";
}

TEST_F(FBDialogTest, AnInvisibleDialogShowsOnlyOnceItsPageHasLoaded)
{
    HttpTestServer server;
    server.route("/dialog/apprequests", [](const HttpTestRequest&) { return page("<title>Requests</title>"); });
    auto dialog = std::make_shared<FBDialog>(server.url("/dialog/apprequests"), plat::Dictionary {}, true, nullptr,
        std::weak_ptr<FBDialogDelegate>());
    // Shown invisibly: the dialog is not in the window at show, and it stays out even after its
    // page loads.
    dialog->show();
    EXPECT_FALSE(isShown(*dialog));
    ASSERT_TRUE(lctest::pumpUntil([&] { return !dialog->webView()->isLoading() && server.requestCount() > 0; }));
    EXPECT_FALSE(isShown(*dialog));
    // Only after kInvisibleShowDelay has passed on the virtual clock, and the run loop has run,
    // does it join the window.
    clock.advance(FBDialog::kInvisibleShowDelay + 0.01);
    plat::RunLoop::main().runUntil([] { return false; }, 0.02);
    EXPECT_TRUE(isShown(*dialog));
}

// The field a tap focused takes the typing even when frames are drawn
// between the keys, as in a window: the keyboard rising grows the page,
// the page is laid out anew for its new width, and the field stays the one
// the keys reach, with what was typed in it.
TEST_F(FBDialogTest, TypingReachesTheTappedFieldThroughTheNewLayoutTheKeyboardBrings)
{
    HttpTestServer server;
    std::vector<std::string> bodies;
    // The form has two fields, email then pass, and posts to /login, whose route keeps each body.
    server.route("/dialog/oauth", [](const HttpTestRequest&) {
        return page(R"(<html><body><form method="post" action="/login">
<p>Email</p><input type="text" name="email"><p>Password</p><input type="password" name="pass">
<input type="submit" name="login" value="Log In"></form></body></html>)");
    });
    server.route("/login", [&](const HttpTestRequest& request) {
        bodies.push_back(request.body);
        return page("<title>Thanks</title>");
    });
    plat::Application::sharedApplication().setStatusBarOrientation(plat::InterfaceOrientation::LandscapeRight);
    auto recorder = std::make_shared<LoginRecorder>();
    auto dialog = std::make_shared<FBLoginDialog>(server.url("/dialog/oauth"), plat::Dictionary {}, recorder);
    dialog->show();
    ASSERT_TRUE(settle([&] { return dialog->webView()->textFields().size() == 2 && !dialog->webView()->isLoading(); }));

    plat::TouchInjector touches(*window);
    auto& keyboard = plat::Keyboard::sharedInstance();
    // Taps a field, draws a frame, then types one letter per frame, so each key lands after a
    // fresh layout; it returns the web view frame from before the tap.
    auto typeInto = [&](std::size_t index, const std::string& text) {
        const plat::Rect before = dialog->webView()->frame();
        touches.tap(centreInWindow(*dialog->webView()->textFields().at(index)));
        EXPECT_TRUE(keyboard.firstResponder());
        // A frame drawn right after the tap lets the layout the rising keyboard brings happen
        // before the first key.
        plat::Compositor::snapshot(*window, 1);
        for (char letter : text) {
            keyboard.typeText(std::string(1, letter));
            plat::Compositor::snapshot(*window, 1);
        }
        // After all those frames, the tapped field still holds focus.
        EXPECT_EQ(keyboard.firstResponder(), dialog->webView()->textFields().at(index).get());
        return before;
    };
    const plat::Rect pageBefore = typeInto(0, "ann@example.com");
    // The first tap raised the keyboard, which on a phone grows the web view, so the frame
    // differs.
    EXPECT_NE(dialog->webView()->frame(), pageBefore) << "the keyboard grew the page";
    typeInto(1, "s3cret");
    // Typing into the second field left the first field's text intact.
    EXPECT_EQ(dialog->webView()->textFields().at(0)->text(), "ann@example.com");
    // Return submits the form with both fields.
    keyboard.pressReturn();

    ASSERT_TRUE(settle([&] { return !bodies.empty(); }));
    ASSERT_EQ(bodies.size(), 1u);
    // The body starts with both fields encoded in order, with @ as %40, followed by the submit
    // button's pair.
    EXPECT_TRUE(bodies[0].starts_with("email=ann%40example.com&pass=s3cret&")) << bodies[0];
}
