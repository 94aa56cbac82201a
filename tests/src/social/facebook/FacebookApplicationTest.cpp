/*
 * Launches the whole application against a local test server that stands in for the graph, REST
 * and mobile hosts, with stepped cameras and a virtual clock. A token saved in standard defaults
 * must be restored at launch and extended through the access-token extension route before the
 * first graph reply arrives. With no handler for the native sign-in scheme, authorize shows the
 * login dialog in the application's window over the camera, and the test captures that window to a
 * PNG. With a handler that calls straight back with a token, authorize sets the token and stores
 * it.
 */
#include "src/camera/LenscrestAppDelegate.hpp"

#include "platform/core/Files.hpp"
#include "platform/core/PropertyList.hpp"
#include "platform/core/UserDefaults.hpp"
#include "platform/net/ServiceHosts.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Compositor.hpp"
#include "platform/ui/WebView.hpp"
#include "platform/ui/Window.hpp"
#include "src/social/facebook/FBLoginDialog.hpp"
#include "src/social/facebook/FBPlatformSessionFactory.hpp"
#include "src/social/facebook/Facebook.hpp"
#include "tests/src/camera/SteppedCameras.hpp"
#include "tests/support/HttpTestServer.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <filesystem>

using lctest::HttpTestReply;
using lctest::HttpTestRequest;
using lctest::HttpTestServer;

namespace {

// Only requestDidLoad is overridden; each parsed reply is collected in order.
class ReplyRecorder : public FBRequestDelegate {
public:
    std::vector<plat::Value> results;
    bool requestDidLoad(FBRequest&, const plat::Value& result) override
    {
        results.push_back(result);
        return true;
    }
};

}

// The application as the host starts it: its delegate with the session's
// real factory, over the camera screen, against loopback Facebook hosts.
TEST(FacebookApplicationTest, TheRestoredSessionRequestsAndSignsInThroughTheLoginDialogOverTheCamera)
{
    lctest::VirtualClock clock;
    cameratest::useSteppedCameras();
    HttpTestServer server;
    // All three service hosts point at the one server, and the hosts file is written before
    // launch.
    plat::Dictionary hosts { { plat::ServiceHosts::kFacebookGraph, server.url("") },
        { plat::ServiceHosts::kFacebookREST, server.url("") }, { plat::ServiceHosts::kFacebookMobile, server.url("") } };
    ASSERT_TRUE(plat::PropertyList::writeFile(hosts, plat::libraryDirectory() / plat::ServiceHosts::kFileName));
    server.route("/method/auth.extendSSOAccessToken", [](const HttpTestRequest&) {
        return HttpTestReply::text(R"({"access_token":"EXTENDED","expires_at":2000000000})");
    });
    server.route("/me", [](const HttpTestRequest&) { return HttpTestReply::text(R"({"id":"4","name":"Ann"})"); });
    server.route("/dialog/oauth", [](const HttpTestRequest&) {
        return HttpTestReply::text("<html><head><title>Log in</title></head><body><h1>Log in to use Lenscrest</h1>"
                                   "<form action=\"/login\"><p>Email</p><input type=\"text\" name=\"email\">"
                                   "<input type=\"submit\" value=\"Log In\"></form></body></html>",
            200, "text/html");
    });
    // Answers the former-recipients call with an empty object.
    server.route("/me/apprequestformerrecipients", [](const HttpTestRequest&) { return HttpTestReply::text("{}"); });

    auto& defaults = plat::UserDefaults::standardUserDefaults();
    defaults.setObject("firstLaunch", plat::Value("off"));
    defaults.setObject("FBToken", plat::Value("SAVED"));
    // A stored token whose date is one hour ahead is what launch is expected to restore.
    defaults.setObject("FBDate", plat::Value(plat::Date::now().addingTimeInterval(3600)));
    auto& application = plat::Application::sharedApplication();
    auto delegate = std::make_shared<LenscrestAppDelegate>(std::make_shared<FBPlatformSessionFactory>());
    application.setDelegate(delegate);
    ASSERT_TRUE(application.launch());
    // Each call runs 40 steps of 0.05 seconds, which is 2 virtual seconds, with one run-loop turn
    // per step.
    auto settle = [&] {
        for (int step = 0; step < 40; ++step) {
            clock.advance(0.05);
            plat::RunLoop::main().runOnce();
        }
    };
    settle();
    auto facebook = delegate->facebook();
    ASSERT_TRUE(facebook);
    ASSERT_EQ(facebook->accessToken(), "SAVED");

    // The restored token is extended before the first request goes.
    auto recorder = std::make_shared<ReplyRecorder>();
    facebook->requestWithGraphPath("me", recorder);
    // Waits for both the graph reply and the token swap, because the two are seen through separate
    // state.
    ASSERT_TRUE(lctest::pumpUntil([&] { return !recorder->results.empty() && facebook->accessToken() == "EXTENDED"; }));
    EXPECT_EQ(recorder->results[0], plat::Value(plat::Dictionary { { "id", "4" }, { "name", "Ann" } }));

    // Nothing takes the sign-in outside: the login dialog shows over the camera.
    facebook->authorize({ "publish_stream" });
    ASSERT_EQ(application.openedURLs().size(), 2u);
    auto dialog = std::dynamic_pointer_cast<FBLoginDialog>(facebook->loginDialog());
    ASSERT_TRUE(dialog);
    // Waits until the server has seen at least three requests and the dialog's page has finished
    // loading, then lets layout settle before inspecting it.
    ASSERT_TRUE(lctest::pumpUntil([&] { return server.requestCount() >= 3 && !dialog->webView()->isLoading(); }));
    settle();
    EXPECT_EQ(dialog->window(), delegate->window().get());
    EXPECT_EQ(dialog->webView()->stringByEvaluatingJavaScriptFromString("document.title"), "Log in");

    auto shot = lctest::testHome() / "facebook-login-over-camera.png";
    plat::Error error;
    // Renders the window at scale 1 into the test home, reporting the error code on failure, and
    // then copies the image to the artifacts directory.
    ASSERT_TRUE(plat::Compositor::writePNG(*delegate->window(), shot, 1, &error)) << error.code;
    std::filesystem::copy_file(shot, lctest::artifactsDir() / "facebook-login-over-camera.png",
        std::filesystem::copy_options::overwrite_existing);
    dialog->cancel();
    settle();
    // Once cancelled, the dialog no longer belongs to a window.
    EXPECT_FALSE(dialog->window());

    // With a Facebook application that takes the sign-in and comes back
    // through the application's own address, the token is stored.
    application.setURLHandler("fbauth", [&](const std::string&) {
        // The handler answers at once with the callback address. The token in it is
        // percent-decoded, so FROM%20APP becomes FROM APP.
        application.handleOpenURL("fb240615938107725://authorize#access_token=FROM%20APP&expires_in=7200");
        return true;
    });
    facebook->authorize({ "publish_stream" });
    EXPECT_EQ(facebook->accessToken(), "FROM APP");
    // The token is already in standard defaults under FBToken when authorize returns.
    EXPECT_EQ(defaults.stringForKey("FBToken"), "FROM APP");
    EXPECT_TRUE(application.openedURLs().back().starts_with("fbauth://authorize?"));
    // Clears the handler so that nothing later on the shared application picks it up.
    application.setURLHandler("fbauth", nullptr);
}
