/*
 * Tests NetAuthenticationDialog against a plain-HTTP test server whose paths demand Basic
 * credentials in two realms, lab and vault. The fixture makes a window key and visible and routes
 * those paths. challenged starts a request that may show the dialog, shownFor waits until the
 * shown dialog belongs to a given path, settle lets modal transitions finish on the virtual clock,
 * and keepScreenshot saves the window as a PNG artifact. The tests cover one login answering a
 * realm's waiting requests, cancel failing them, proxy dialogs with keyboard and rotation, footers
 * and sections per scheme, and failure with no key window.
 */
#include "src/http/NetAuthenticationDialog.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/Compositor.hpp"
#include "platform/ui/Device.hpp"
#include "platform/ui/Keyboard.hpp"
#include "platform/ui/NavigationItem.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/Window.hpp"

#include "tests/support/HttpTestHandlers.hpp"
#include "tests/support/HttpTestServer.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

using lctest::HttpTestReply;
using lctest::HttpTestRequest;
using lctest::pumpUntil;

namespace {

class NetAuthenticationDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // TearDown clears the key window again, so the next test does not inherit it.
        window->makeKeyAndVisible();
        auto inside = [](const HttpTestRequest& request) { return HttpTestReply::text("inside " + request.path); };
        for (std::string path : { "/lab/a", "/lab/b", "/lab/c" })
            server.route(path, lctest::requireBasicAuth("lab", "ann", "s3cret", inside));
        server.route("/vault/a", lctest::requireBasicAuth("vault", "bob", "hunter2", inside));
    }
    void TearDown() override { plat::Application::sharedApplication().setKeyWindow(nullptr); }

    std::shared_ptr<NetHTTPRequest> challenged(const std::string& path)
    {
        auto request = NetHTTPRequest::requestWithURL(plat::URL::create(server.url(path)));
        request->setShouldPresentAuthenticationDialog(true);
        request->startAsynchronous();
        return request;
    }

    // Lets the modal transition run its course on the virtual clock.
    void settle()
    {
        // Pumps briefly, advances the virtual clock one second so timed transitions can complete,
        // then pumps again so work queued by that advance runs.
        pumpUntil([] { return false; }, 0.05);
        clock.advance(1);
        pumpUntil([] { return false; }, 0.05);
    }

    bool shownFor(const std::string& path)
    {
        return pumpUntil([&] {
            auto dialog = NetAuthenticationDialog::shownDialog();
            // Matches on the request's URL path only, so a dialog for another path keeps the wait
            // going.
            return dialog && dialog->request()->url()->path() == path;
        });
    }

    void keepScreenshot(const std::string& name)
    {
        auto shot = lctest::testHome() / name;
        ASSERT_TRUE(plat::Compositor::writePNG(*window, shot, 1));
        // Written into the test home first, then copied to the artifacts directory, replacing an
        // earlier file of the same name.
        std::filesystem::copy_file(shot, lctest::artifactsDir() / name, std::filesystem::copy_options::overwrite_existing);
    }

    static void type(const std::shared_ptr<plat::TextField>& field, const std::string& text)
    {
        // An ASSERT in a helper returns only from the helper; the calling test goes on.
        ASSERT_TRUE(field);
        field->setText(text);
    }

    lctest::VirtualClock clock;
    lctest::HttpTestServer server;
    std::shared_ptr<plat::Window> window { std::make_shared<plat::Window>(plat::Screen::mainScreen().bounds()) };
};

}

TEST_F(NetAuthenticationDialogTest, OneLoginAnswersEveryRequestOfTheRealmAndAnotherRealmWaitsItsTurn)
{
    auto first = challenged("/lab/a");
    ASSERT_TRUE(shownFor("/lab/a"));
    auto second = challenged("/lab/b");
    auto otherRealm = challenged("/vault/a");
    // The second lab request and the vault request both queue while the first dialog is shown.
    ASSERT_TRUE(pumpUntil([] { return NetAuthenticationDialog::waitingRequests().size() == 2; }));
    settle();

    auto dialog = NetAuthenticationDialog::shownDialog();
    EXPECT_EQ(dialog->type(), NetAuthenticationDialogServer);
    auto item = dialog->navigationBar()->topItem();
    // The title is the request's host.
    EXPECT_EQ(item->title(), "127.0.0.1");
    EXPECT_EQ(item->rightBarButtonItem()->title(), "Login");
    EXPECT_EQ(item->leftBarButtonItem()->systemItem(), plat::BarButtonItem::SystemItem::Cancel);
    auto& table = *dialog->tableView();
    EXPECT_EQ(dialog->numberOfSectionsInTableView(table), 1);
    EXPECT_EQ(dialog->titleForHeaderInSection(table, 0), "lab");
    // Basic over plain http, so the footer warns that the password goes in the clear.
    EXPECT_EQ(dialog->titleForFooterInSection(table, 0), "Password will be sent in the clear.");
    EXPECT_TRUE(dialog->usernameField()->isFirstResponder());
    EXPECT_TRUE(dialog->passwordField()->isSecureTextEntry());
    EXPECT_FALSE(dialog->domainField());
    EXPECT_EQ(dialog->view()->frame(), window->bounds());

    // The form on screen: a bar across the top, the grouped table below.
    auto shot = plat::Compositor::snapshot(*window, 1);
    // (5,5) lies in the navigation bar and (5,300) in the table; (475,315) must show the same
    // table colour.
    auto bar = shot.pixelAt(5, 5);
    auto below = shot.pixelAt(5, 300);
    EXPECT_NE(bar, below);
    EXPECT_EQ(below, shot.pixelAt(475, 315)) << "the table's background fills the rest";

    type(dialog->usernameField(), "ann");
    type(dialog->passwordField(), "s3cret");
    keepScreenshot("credential-dialog-server.png");
    item->rightBarButtonItem()->press();
    // One Login answers both lab requests; the second never got a dialog of its own.
    ASSERT_TRUE(pumpUntil([&] { return first->isFinished() && second->isFinished(); }));
    EXPECT_FALSE(first->error());
    EXPECT_FALSE(second->error());
    EXPECT_EQ(*second->responseString(), "inside /lab/b");
    EXPECT_EQ(second->username(), "ann");

    // The other realm gets its own dialog once the first has gone.
    settle();
    ASSERT_TRUE(shownFor("/vault/a"));
    // The vault request left the queue when its dialog appeared.
    EXPECT_TRUE(NetAuthenticationDialog::waitingRequests().empty());
    settle();
    auto vault = NetAuthenticationDialog::shownDialog();
    EXPECT_EQ(vault->titleForHeaderInSection(*vault->tableView(), 0), "vault");
    type(vault->usernameField(), "bob");
    type(vault->passwordField(), "hunter2");
    // Calls the login path directly instead of pressing the Login button.
    vault->loginWithCredentialsFromDialog();
    ASSERT_TRUE(pumpUntil([&] { return otherRealm->isFinished(); }));
    EXPECT_FALSE(otherRealm->error());
    settle();
    EXPECT_FALSE(NetAuthenticationDialog::shownDialog());
}

TEST_F(NetAuthenticationDialogTest, CancelFailsEveryWaitingRequestOfTheRealm)
{
    auto first = challenged("/lab/a");
    ASSERT_TRUE(shownFor("/lab/a"));
    auto second = challenged("/lab/b");
    auto third = challenged("/lab/c");
    // Two of the three lab requests are queued behind the shown dialog.
    ASSERT_TRUE(pumpUntil([] { return NetAuthenticationDialog::waitingRequests().size() == 2; }));
    settle();
    NetAuthenticationDialog::shownDialog()->navigationBar()->topItem()->leftBarButtonItem()->press();
    ASSERT_TRUE(pumpUntil([&] { return first->isFinished() && second->isFinished() && third->isFinished(); }));
    for (auto& request : { first, second, third }) {
        ASSERT_TRUE(request->error());
        // The queued requests fail with the same code as the one the dialog was shown for.
        EXPECT_EQ(request->error()->code, NetAuthenticationErrorType);
    }
    settle();
    EXPECT_FALSE(NetAuthenticationDialog::shownDialog());
    EXPECT_TRUE(NetAuthenticationDialog::waitingRequests().empty());
    EXPECT_EQ(window->subviews().size(), 0u) << "the invisible presenter left with the dialog";
}

TEST_F(NetAuthenticationDialogTest, ProxyDialogsFillTheProxyCredentialsAndKeyboardAndTurnsOnPhones)
{
    lctest::HttpTestServer proxy;
    auto page = [](const HttpTestRequest&) { return HttpTestReply::text("via proxy"); };
    // The route answers requests for the origin URL, whose .invalid host resolves nowhere, so the
    // page can only come through the proxy.
    proxy.route("http://origin.invalid/page", lctest::requireBasicAuth("gate", "pat", "pw", page, true));
    plat::Device::currentDevice().setOrientation(plat::Device::Orientation::Portrait);
    auto request = NetHTTPRequest::requestWithURL(plat::URL::create("http://origin.invalid/page"));
    request->setProxyHost("127.0.0.1");
    request->setProxyPort(proxy.port());
    request->startAsynchronous();
    // shownFor compares only the path, so /page matches the origin URL's request.
    ASSERT_TRUE(shownFor("/page"));
    settle();

    auto dialog = NetAuthenticationDialog::shownDialog();
    EXPECT_EQ(dialog->type(), NetAuthenticationDialogProxy);
    auto item = dialog->navigationBar()->topItem();
    // The title is the proxy host, not the origin's.
    EXPECT_EQ(item->title(), "127.0.0.1");
    EXPECT_EQ(item->prompt(), "Login to this secure proxy server.");

    keepScreenshot("credential-dialog-proxy.png");

    // The keyboard raised for the user field takes its height off the table.
    auto& keyboard = plat::Keyboard::sharedInstance();
    ASSERT_TRUE(keyboard.isVisible());
    EXPECT_GT(keyboard.frame().size.height, 0);
    // Both insets equal the keyboard's height, keeping the fields above it.
    EXPECT_EQ(dialog->tableView()->contentInset().bottom, keyboard.frame().size.height);
    EXPECT_EQ(dialog->tableView()->scrollIndicatorInsets().bottom, keyboard.frame().size.height);

    // Turned: the prompt shows in portrait only, and the form is laid out
    // turned a quarter from the landscape screen, over all of it but the
    // status bar.
    plat::Application::sharedApplication().setStatusBarOrientation(plat::InterfaceOrientation::LandscapeRight);
    plat::Device::currentDevice().setOrientation(plat::Device::Orientation::LandscapeRight);
    // The prompt is dropped as soon as the device turns, before any settle.
    EXPECT_FALSE(item->prompt());
    settle();
    // The form spans the full width from y 20 with height 300, leaving the top 20 points to the
    // status bar.
    EXPECT_EQ(dialog->view()->frame(), (plat::Rect { 0, 20, 480, 300 }));
    plat::Application::sharedApplication().setStatusBarOrientation(plat::InterfaceOrientation::Portrait);
    plat::Device::currentDevice().setOrientation(plat::Device::Orientation::Portrait);
    EXPECT_EQ(item->prompt(), "Login to this secure proxy server.");
    settle();
    // EXPECT_NEAR because the frame is computed through the rotation transform and may carry
    // rounding.
    EXPECT_NEAR(dialog->view()->transform().b, -1, 1e-9) << "a quarter turn";
    EXPECT_EQ(dialog->view()->bounds().size, (plat::Size { 300, 480 }));
    auto outline = dialog->view()->frame();
    EXPECT_NEAR(outline.origin.x, 0, 1e-6);
    EXPECT_NEAR(outline.origin.y, 20, 1e-6);
    EXPECT_NEAR(outline.size.width, 480, 1e-6);
    EXPECT_NEAR(outline.size.height, 300, 1e-6);

    type(dialog->usernameField(), "pat");
    type(dialog->passwordField(), "pw");
    item->rightBarButtonItem()->press();
    ASSERT_TRUE(pumpUntil([&] { return request->isFinished(); }));
    ASSERT_FALSE(request->error()) << request->error()->localizedDescription();
    // Proxy credentials go to the proxy fields, leaving the request's own username empty.
    EXPECT_EQ(request->proxyUsername(), "pat");
    EXPECT_FALSE(request->username());
    EXPECT_EQ(*request->responseString(), "via proxy");
}

TEST_F(NetAuthenticationDialogTest, FooterAndSectionsFollowTheSchemeAndNoWindowMeansNoWait)
{
    struct Case {
        const char* url;
        const char* scheme;
        int sections;
        const char* footer;
    };
    for (auto& entry : std::vector<Case> { { "http://h/", "Basic", 1, "Password will be sent in the clear." },
             { "https://h/", "Basic", 1, "Password will be sent securely." },
             { "http://h/", "Digest", 1, "Password will be sent securely." },
             { "http://h/", "NTLM", 2, "Password will be sent securely." } }) {
        auto request = NetHTTPRequest::requestWithURL(plat::URL::create(entry.url));
        request->setAuthenticationScheme(std::string(entry.scheme));
        request->setAuthenticationNeeded(1);
        // Presented directly on a request with the scheme and need set by hand; the dialog is
        // expected at once, without pumping.
        NetAuthenticationDialog::presentAuthenticationDialogForRequest(request);
        auto dialog = NetAuthenticationDialog::shownDialog();
        ASSERT_TRUE(dialog);
        auto& table = *dialog->tableView();
        EXPECT_EQ(dialog->numberOfSectionsInTableView(table), entry.sections) << entry.scheme;
        EXPECT_EQ(dialog->titleForFooterInSection(table, entry.sections - 1), entry.footer) << entry.url << entry.scheme;
        // Only the one-section layout gives section 0 a 30-point footer; with two sections it gets
        // 0.
        EXPECT_EQ(dialog->heightForFooterInSection(table, 0), entry.sections == 1 ? 30 : 0);
        if (entry.sections == 2) {
            ASSERT_TRUE(dialog->domainField());
            type(dialog->usernameField(), "alice");
            type(dialog->domainField(), "CORP");
            settle();
            keepScreenshot("credential-dialog-ntlm.png");
            dialog->loginWithCredentialsFromDialog();
            // The domain is copied into the request at login, with no pump in between.
            EXPECT_EQ(request->domain(), "CORP");
        } else {
            NetAuthenticationDialog::dismissShownDialog();
        }
        settle();
        EXPECT_FALSE(NetAuthenticationDialog::shownDialog());
    }

    // Without a window the form could never be answered: the request fails.
    plat::Application::sharedApplication().setKeyWindow(nullptr);
    auto orphan = challenged("/lab/a");
    ASSERT_TRUE(pumpUntil([&] { return orphan->isFinished(); }));
    ASSERT_TRUE(orphan->error());
    EXPECT_EQ(orphan->error()->code, NetAuthenticationErrorType);
}
