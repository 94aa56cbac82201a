// The Facebook sign-in dialog in a real window: a person clicks its fields
// and types on the keyboard through the X server (XTest), and the form the
// dialog sends reaches a server on loopback with what was typed.

#include "platform/host/SdlWindowHost.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/ApplicationDelegate.hpp"
#include "platform/ui/Device.hpp"
#include "platform/ui/Keyboard.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/WebView.hpp"
#include "platform/ui/Window.hpp"
#include "src/social/facebook/FBLoginDialog.hpp"
#include "src/social/facebook/FBLoginDialogDelegate.hpp"
#include "tests/support/HttpTestServer.hpp"
#include "tests/support/WindowTestSupport.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

#if LENSCREST_HAVE_SDL2 && LENSCREST_HAVE_XTEST

// A blue screen over which the dialog shows.
class Scene : public plat::ApplicationDelegate {
public:
    // Creates a window the size of the main screen and makes it key and visible, so the dialog has
    // a window to show over.
    bool applicationDidFinishLaunchingWithOptions(plat::Application&, const plat::Dictionary&) override
    {
        window = std::make_shared<plat::Window>(plat::Screen::mainScreen().bounds());
        window->setBackgroundColor(plat::Color::withRed(0.1, 0.3, 0.6));
        window->makeKeyAndVisible();
        return true;
    }
    std::shared_ptr<plat::Window> window;
};

// Ignores both outcomes. The test judges success from what the server receives, not from the
// delegate.
class NoLogin : public FBLoginDialogDelegate {
public:
    void fbDialogLogin(const std::string&, std::optional<plat::Date>) override { }
    void fbDialogNotLogin(bool) override { }
};

// Two inputs give the two text fields the test waits for. The submit input has a name, so the
// posted body carries a pair after `pass`, which is why the check only looks at the body's start
// up to the `&`.
const char* kSignInPage = R"(<html><body><h1>Log in to Facebook</h1>
<form method="post" action="/login">
<p>Email</p><input type="text" name="email">
<p>Password</p><input type="password" name="pass">
<input type="submit" name="login" value="Log In">
</form></body></html>)";

#endif

}

TEST(FBDialogWindow, TypedTextReachesTheFieldsAClickFocusedAndTheFormThatGoesOut)
{
#if !LENSCREST_HAVE_SDL2
    SKIP_OR_FAIL("built without SDL2: the window host is left out");
#elif !LENSCREST_HAVE_XTEST
    SKIP_OR_FAIL("built without the X test extension's headers (libxtst-dev)");
#else
    // Skips or fails when no X display is reachable, before any window is opened.
    SKIP_OR_FAIL_WITHOUT_DISPLAY();

    lctest::HttpTestServer server;
    // The dialog loads its page from this route, and the form's action posts to the `/login` route
    // below.
    server.route("/dialog/oauth", [](const lctest::HttpTestRequest&) {
        return lctest::HttpTestReply::text(kSignInPage, 200, "text/html; charset=utf-8");
    });
    server.route("/login", [](const lctest::HttpTestRequest&) {
        return lctest::HttpTestReply::text("<p>Thanks</p>", 200, "text/html; charset=utf-8");
    });

    // A phone held in landscape: the rising keyboard grows the dialog's page.
    plat::Screen::mainScreen().setBounds({ 0, 0, 480, 320 });
    // Screen, idiom and orientation are set before `launch`, so the window made at launch has the
    // small landscape bounds.
    plat::Device::currentDevice().setUserInterfaceIdiom(plat::Device::UserInterfaceIdiom::Phone);
    auto& application = plat::Application::sharedApplication();
    application.setStatusBarOrientation(plat::InterfaceOrientation::LandscapeRight);
    auto scene = std::make_shared<Scene>();
    application.setDelegate(scene);
    application.launch();

    std::string error;
    // Opened after launch so there is a window to host. On failure `error` explains why and the
    // assert prints it.
    auto host = plat::SdlWindowHost::open(&error);
    ASSERT_TRUE(host) << error;
    lctest::XTestPerson person(1200);
    ASSERT_TRUE(person.attach(*host));

    auto login = std::make_shared<NoLogin>();
    auto dialog = std::make_shared<FBLoginDialog>(server.url("/dialog/oauth"), plat::Dictionary {}, login);
    dialog->show();
    auto& page = *dialog->webView();
    // Waits for both fields, for loading to end and for the transform's horizontal scale `a` to
    // reach 1. Clicks are then aimed where the fields are drawn once any scaling from `show` has
    // ended.
    ASSERT_TRUE(person.stepUntil([&] { return page.textFields().size() == 2 && !page.isLoading() && dialog->transform().a == 1; }));

    auto& keyboard = plat::Keyboard::sharedInstance();
    person.click(*page.textFields().at(0));
    // Focus must move to the field before typing, or the keystrokes would go to whatever held
    // focus before.
    ASSERT_TRUE(person.stepUntil([&] { return keyboard.firstResponder() == page.textFields().at(0).get(); }));
    person.type("ann@example.com");
    // Typing arrives over later steps, so the test waits for the full text rather than reading it
    // at once.
    EXPECT_TRUE(person.stepUntil([&] { return page.textFields().at(0)->text() == "ann@example.com"; })) << page.textFields().at(0)->text();
    EXPECT_EQ(keyboard.firstResponder(), page.textFields().at(0).get()) << "the field on the page is the one typed into";

    person.click(*page.textFields().at(1));
    ASSERT_TRUE(person.stepUntil([&] { return keyboard.firstResponder() == page.textFields().at(1).get(); }));
    person.type("s3cret");
    // Return in the password field submits the form.
    person.pressKey(XK_Return);

    // The first request is the GET for the sign-in page and the second is the form's POST, so at
    // least two are needed.
    ASSERT_TRUE(person.stepUntil([&] { return server.requestCount() >= 2; }));
    const auto sent = server.requests().back();
    EXPECT_EQ(sent.path, "/login");
    // The form body encodes `@` as `%40`, and the order of pairs follows the form's fields.
    EXPECT_TRUE(sent.body.starts_with("email=ann%40example.com&pass=s3cret&")) << sent.body;

    // Teardown order matters: the dialog is dismissed, the XTest person detaches, then the host
    // closes before the application terminates.
    dialog->dismissWithSuccess(false, false);
    person.close();
    host.reset();
    application.terminate();
#endif
}
