// The sharing roads of the review screen when their services cannot be
// reached: every service's address is a loopback port where nothing listens.

#include "src/library/UploadDialogViewController.hpp"
#include "src/library/VideoViewController.hpp"

#include "src/camera/LenscrestAppDelegate.hpp"
#include "src/google/signin/FtOAuth2ViewControllerTouch.hpp"
#include "src/google/signin/FtOAuthAuthentication.hpp"
#include "src/google/signin/FtOAuthViewControllerTouch.hpp"
#include "src/library/ClipFiles.hpp"
#include "src/library/SharingKeys.hpp"
#include "src/social/facebook/FBDialog.hpp"
#include "src/social/facebook/FBPlatformSessionFactory.hpp"
#include "src/social/facebook/Facebook.hpp"
#include "src/social/twitter/TwOAuthTwitterController.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/PropertyList.hpp"
#include "platform/core/UserDefaults.hpp"
#include "platform/net/CertificateTrust.hpp"
#include "platform/net/ServiceHosts.hpp"
#include "platform/net/URLRequest.hpp"
#include "platform/ui/AlertView.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Compositor.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/WebView.hpp"
#include "platform/ui/Window.hpp"

#include "tests/src/camera/SteppedCameras.hpp"
#include "tests/src/library/LibraryTestSupport.hpp"
#include "tests/support/HttpTestServer.hpp"

#include <gtest/gtest.h>

using namespace librarytest;
using lctest::HttpTestReply;
using lctest::HttpTestRequest;
using lctest::HttpTestServer;

namespace {

constexpr const char* kRefused = "Could not connect to the server.";

const char* const kEveryService[] = { plat::ServiceHosts::kFacebookGraph, plat::ServiceHosts::kFacebookREST,
    plat::ServiceHosts::kFacebookMobile, plat::ServiceHosts::kFacebookLogin, plat::ServiceHosts::kTwitterAPI,
    plat::ServiceHosts::kTwitterWeb, plat::ServiceHosts::kTwitVidFeed, plat::ServiceHosts::kTwitVidUpload,
    plat::ServiceHosts::kTwitVidFeedSecure, plat::ServiceHosts::kTwitVidUploadSecure, plat::ServiceHosts::kVimeo,
    plat::ServiceHosts::kGoogleAccounts, plat::ServiceHosts::kGoogleAPIs, plat::ServiceHosts::kYouTubeData,
    plat::ServiceHosts::kYouTubeUpload };

class SharingOfflineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cameratest::useSteppedCameras();
        plat::Dictionary hosts;
        for (const char* service : kEveryService)
            hosts.set(service, lctest::closedPortURL(""));
        adjustHosts(hosts);
        ASSERT_TRUE(plat::PropertyList::writeFile(hosts, plat::libraryDirectory() / plat::ServiceHosts::kFileName));
        plat::UserDefaults::standardUserDefaults().setObject("firstLaunch", "YES");
        delegate = std::make_shared<LenscrestAppDelegate>(std::make_shared<FBPlatformSessionFactory>());
        app().setDelegate(delegate);
        ASSERT_TRUE(app().launch());
        settle(clock);
    }

    void TearDown() override
    {
        for (auto& alert : plat::AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
    }

    // A test that serves one service for real points it elsewhere here.
    virtual void adjustHosts(plat::Dictionary&) { }

    static plat::Application& app() { return plat::Application::sharedApplication(); }

    void review()
    {
        auto clip = writeClip("Framewick1212180000.m4v", std::string(R"({"filter":"FILTER: PARIS"})"));
        screen = std::make_shared<VideoViewController>(std::string(VideoViewController::kInterfaceName), plat::Image {},
            ClipFiles::fileURLStringForPath(clip));
        delegate->navigationController()->pushViewController(screen, true);
        settle(clock);
    }

    // Steps the virtual clock while loopback replies come in; answers the
    // virtual seconds it took, or nullopt when the condition never held.
    std::optional<double> settleUntil(const std::function<bool()>& condition)
    {
        for (int step = 0; step < 2400; ++step) {
            if (condition())
                return step * 0.05;
            clock.advance(0.05);
            plat::RunLoop::main().runOnce(0.01);
        }
        return std::nullopt;
    }

    // Nothing modal left over the review screen: no sign-in screen, no
    // dialog, no Facebook panel in the window.
    bool nothingOverTheReviewScreen() const
    {
        if (delegate->navigationController()->presentedViewController() || screen->presentedViewController())
            return false;
        auto& login = delegate->facebook()->loginDialog();
        return !login || !login->window();
    }

    static void press(const std::shared_ptr<plat::Button>& button)
    {
        button->sendActionsForControlEvents(plat::Control::TouchUpInside);
    }

    // A tap on the alert's first button where it is drawn, as a person
    // closes it once no screen moves behind it (which takes no tap); the
    // alert asked for meanwhile shows then.
    void tapOK(const plat::AlertView& alert)
    {
        ASSERT_TRUE(settleUntil([] { return !app().isIgnoringInteractionEvents(); }));
        plat::TouchInjector(*delegate->window()).tap(alert.convertPointToView(alert.buttonRects().at(0).center(), nullptr));
        settle(clock, 0.5);
    }

    // Fills in the dialog the share button opened and posts it.
    void postThroughTheDialog(const std::shared_ptr<plat::Button>& shareButton)
    {
        press(shareButton);
        settle(clock, 0.5);
        auto presented = delegate->navigationController()->presentedViewController();
        if (!presented)
            presented = screen->presentedViewController();
        auto dialog = std::dynamic_pointer_cast<UploadDialogViewController>(presented);
        ASSERT_TRUE(dialog);
        dialog->videoTitle()->setText("Sea");
        press(dialog->postButton());
    }

    lctest::VirtualClock clock;
    std::shared_ptr<LenscrestAppDelegate> delegate;
    std::shared_ptr<VideoViewController> screen;
};

struct Road {
    const char* service;
    std::shared_ptr<plat::Button> (*button)(const VideoViewController&);
    const char* title;
    const char* message;
    // An alert whose words are fixed keeps them; the reason goes to the log.
    bool worded { false };
};

std::shared_ptr<plat::Button> facebookButton(const VideoViewController& screen) { return screen.facebookButton(); }
std::shared_ptr<plat::Button> twitterButton(const VideoViewController& screen) { return screen.twitterButton(); }
std::shared_ptr<plat::Button> vimeoButton(const VideoViewController& screen) { return screen.vimeoButton(); }
std::shared_ptr<plat::Button> youTubeButton(const VideoViewController& screen) { return screen.youTubeButton(); }

}

// Signed out of everything: each share button starts its service's sign-in,
// which cannot reach the service. The person gets one alert that names the
// service and the reason (Vimeo's in its own fixed words, the reason logged),
// within the request's time-out, with nothing left over the review screen; a
// second tap goes the same way.
TEST_F(SharingOfflineTest, EverySignInThatCannotReachItsServiceSaysSoOnceAndCanBeTriedAgain)
{
    review();
    for (const Road& road : {
             Road { "Facebook", facebookButton, "Facebook Sign-In Failed", "Framewick could not sign in to Facebook." },
             Road { "Twitter", twitterButton, "Twitter Sign-In Failed", "Framewick could not sign in to Twitter." },
             Road { "Vimeo", vimeoButton, "Error", "There was an error uploading your video to vimeo.", true },
             Road { "YouTube", youTubeButton, "YouTube Sign-In Failed", "Framewick could not sign in to YouTube." },
         }) {
        for (int attempt = 1; attempt <= 2; ++attempt) {
            SCOPED_TRACE(std::string(road.service) + " attempt " + std::to_string(attempt));
            plat::LogCapture log;
            press(road.button(*screen));
            auto took = settleUntil([&] { return !plat::AlertView::visibleAlerts().empty(); });
            ASSERT_TRUE(took) << "no alert";
            EXPECT_LT(*took, plat::URLRequest::kDefaultTimeoutInterval);
            settle(clock, 2);
            const auto alerts = plat::AlertView::visibleAlerts();
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0]->title(), road.title);
            if (road.worded) {
                EXPECT_EQ(alerts[0]->message(), road.message);
                EXPECT_TRUE(log.contains(std::string(road.title) + ": " + kRefused));
            } else {
                EXPECT_EQ(alerts[0]->message(), std::string(road.message) + "\n" + kRefused);
            }
            EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "OK");
            EXPECT_TRUE(nothingOverTheReviewScreen());
            EXPECT_FALSE(delegate->isUploading());
            EXPECT_EQ(screen->runningUploadCount(), 0u);
            alerts[0]->dismissWithClickedButtonIndex(0, true);
            settle(clock, 0.5);
        }
    }
    EXPECT_EQ(delegate->navigationController()->topViewController(), screen);
}

// Signed in to everything: the dialog (or, for Vimeo, the share button
// itself) starts an upload that cannot reach the service. One alert with
// the reason, the upload's task ended and the upload flag down; the next
// try goes the same way.
TEST_F(SharingOfflineTest, EveryUploadThatCannotReachItsServiceSaysSoOnceAndCanBeTriedAgain)
{
    ASSERT_TRUE(delegate->facebook()->handleOpenURL(
        *plat::URL::create("fb240615938107725://authorize#access_token=TOKEN&expires_in=3600")));
    plat::UserDefaults::standardUserDefaults().setObject("authData",
        "oauth_token=1234-ACCESS&oauth_token_secret=acc%2Fsecret&user_id=42&screen_name=lenscrest");
    auto vimeo = std::make_shared<FtOAuthAuthentication>("HMAC-SHA1", SharingKeys::kVimeoConsumerKey,
        SharingKeys::kVimeoConsumerSecret);
    vimeo->setToken(std::string("vimeo-token"));
    vimeo->setTokenSecret(std::string("vimeo-secret"));
    vimeo->setHasAccessToken(true);
    ASSERT_TRUE(FtOAuthViewControllerTouch::saveParamsToKeychainForName(VideoViewController::kVimeoKeychainItem, *vimeo));
    auto youTube = FtOAuth2ViewControllerTouch::authForGoogleFromKeychainForName(VideoViewController::kYouTubeKeychainItem,
        std::string(SharingKeys::kGoogleClientID), std::string(SharingKeys::kGoogleClientSecret));
    youTube->setAccessToken(std::string("ya29.review"));
    youTube->setUserEmail(std::string("maker@example.com"));
    ASSERT_TRUE(FtOAuth2ViewControllerTouch::saveParamsToKeychainForName(VideoViewController::kYouTubeKeychainItem, *youTube));
    review();
    ASSERT_TRUE(screen->signedAuth());
    ASSERT_TRUE(screen->isSignedIn());

    struct Upload {
        const char* service;
        std::shared_ptr<plat::Button> (*button)(const VideoViewController&);
        bool hasDialog;
        const char* title;
        const char* message;
        bool worded { false };
    };
    for (const Upload& upload : {
             Upload { "Facebook", facebookButton, true, "Upload to Facebook Failed", "Framewick could not upload your video to Facebook." },
             Upload { "Twitter", twitterButton, true, "Upload to Twitter Failed",
                 "Framewick encountered an error while uploading your video to Twitter, please check your network "
                 "connection and try again later" },
             Upload { "Vimeo", vimeoButton, false, "Error", "There was an error uploading your video to vimeo.", true },
             Upload { "YouTube", youTubeButton, true, "Upload Failed",
                 "And error occurred while uploading your video.  Please try again.", true },
         }) {
        for (int attempt = 1; attempt <= 2; ++attempt) {
            SCOPED_TRACE(std::string(upload.service) + " attempt " + std::to_string(attempt));
            plat::LogCapture log;
            if (upload.hasDialog)
                postThroughTheDialog(upload.button(*screen));
            else
                press(upload.button(*screen));
            ASSERT_FALSE(HasFatalFailure());
            auto failed = [&] {
                for (auto& alert : plat::AlertView::visibleAlerts())
                    if (alert->title() == upload.title)
                        return true;
                return false;
            };
            // The road's start alert, where it has one, comes first.
            ASSERT_TRUE(settleUntil([] { return plat::AlertView::topAlert() != nullptr; })) << "no alert";
            if (auto start = plat::AlertView::topAlert(); start->title()->starts_with("Uploading To "))
                tapOK(*start);
            // Past the fetcher's retries, which wait on the virtual clock.
            ASSERT_TRUE(settleUntil(failed)) << "no alert";
            settle(clock, 2);
            std::vector<std::shared_ptr<plat::AlertView>> failures;
            for (auto& alert : plat::AlertView::visibleAlerts())
                if (alert->title() == upload.title)
                    failures.push_back(alert);
            ASSERT_EQ(failures.size(), 1u);
            const std::string message = failures[0]->message().value_or("");
            const std::string head = std::string(upload.message) + "\n";
            if (upload.worded) {
                EXPECT_EQ(message, upload.message);
                EXPECT_TRUE(log.contains(std::string(upload.title) + ": " + kRefused));
            } else if (std::string(upload.service) == "Twitter") {
                // The video host's stream may see the refusal as a broken
                // pipe when it meets it while writing the request.
                ASSERT_TRUE(message.starts_with(head)) << message;
                EXPECT_GT(message.size(), head.size()) << "a reason under the message";
            } else {
                EXPECT_EQ(message, head + kRefused);
            }
            EXPECT_TRUE(nothingOverTheReviewScreen());
            EXPECT_FALSE(delegate->isUploading());
            EXPECT_EQ(screen->runningUploadCount(), 0u);
            tapOK(*failures[0]);
            EXPECT_FALSE(plat::AlertView::topAlert()) << "no second alert waits behind it";
        }
    }
}

namespace {

// Twitter's sign-in reached: the request token comes, the authorize page
// never does.
class TwitterPageLoadingTest : public SharingOfflineTest {
protected:
    void adjustHosts(plat::Dictionary& hosts) override
    {
        twitter.route("/oauth/request_token", [](const HttpTestRequest&) {
            return HttpTestReply::text("oauth_token=REQ-token&oauth_token_secret=req%20secret&oauth_callback_confirmed=true");
        });
        twitter.route("/oauth/authorize", [](const HttpTestRequest&) {
            HttpTestReply reply;
            reply.hang = true;
            return reply;
        });
        // The engine speaks https to Twitter's host, whatever the scheme here.
        hosts.set(plat::ServiceHosts::kTwitterWeb, twitter.url(""));
        plat::CertificateTrust::shared().addAnchorCertificate(twitter.certificatePEM());
    }

    void TearDown() override
    {
        SharingOfflineTest::TearDown();
        plat::CertificateTrust::shared().removeAllAnchorCertificates();
    }

    HttpTestServer twitter { true };
};

}

// While Twitter's page loads the sign-in screen is a white page under its
// "Please Login" bar with the "Please Wait…" box in the middle, not a black
// one; a page that never comes ends in the time-out alert.
TEST_F(TwitterPageLoadingTest, TheSignInScreenIsWhiteWithThePleaseWaitBoxWhileThePageLoads)
{
    review();
    press(screen->twitterButton());
    settle(clock, 1);
    auto signIn = std::dynamic_pointer_cast<TwOAuthTwitterController>(delegate->navigationController()->presentedViewController());
    ASSERT_TRUE(signIn);
    ASSERT_TRUE(signIn->webView()->isLoading());
    EXPECT_EQ(signIn->blockerView()->alpha(), 1);

    auto shot = plat::Compositor::snapshot(*delegate->window(), 1);
    plat::Compositor::writePNG(*delegate->window(), lctest::artifactsDir() / "twitter-sign-in-loading.png", 1);
    auto blocker = signIn->blockerView()->convertRectToView(signIn->blockerView()->bounds(), nullptr);
    auto sum = [&](double x, double y) {
        auto pixel = shot.pixelAt(int(x), int(y));
        return int(pixel.red) + pixel.green + pixel.blue;
    };
    EXPECT_GT(sum(20, 150), 750) << "the page beside the box is white";
    EXPECT_GT(sum(460, 300), 750) << "and so is its bottom corner";
    EXPECT_LT(sum(blocker.x() + 20, blocker.maxY() - 6), 200) << "the dark box, black at 80 percent over the page";
    int lightInTheLabel = 0;
    for (double x = blocker.x(); x < blocker.maxX(); ++x)
        for (double y = blocker.y() + 5; y < blocker.y() + 20; ++y)
            lightInTheLabel += sum(x, y) > 600;
    EXPECT_GT(lightInTheLabel, 30) << "white letters of \"Please Wait…\" in the box";

    // The page never comes: past the request's time-out the screen closes
    // with the reason.
    auto took = settleUntil([&] { return !plat::AlertView::visibleAlerts().empty(); });
    ASSERT_TRUE(took);
    EXPECT_LE(*took, plat::URLRequest::kDefaultTimeoutInterval + 5);
    settle(clock, 1);
    const auto alerts = plat::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "Twitter Sign-In Failed");
    EXPECT_EQ(alerts[0]->message(), "Framewick could not sign in to Twitter.\nThe request timed out.");
    EXPECT_TRUE(nothingOverTheReviewScreen());
}

namespace {

// Facebook's sign-in page reached, but Facebook sends the dialog back with
// an error of its own.
class FacebookRefusesTest : public SharingOfflineTest {
protected:
    void adjustHosts(plat::Dictionary& hosts) override
    {
        facebook.route("/dialog/oauth", [](const HttpTestRequest&) {
            return HttpTestReply::redirect(302, "fbconnect://cancel?error_code=2&error_msg=Service%20temporarily%20unavailable");
        });
        hosts.set(plat::ServiceHosts::kFacebookMobile, facebook.url(""));
    }

    HttpTestServer facebook;
};

}

TEST_F(FacebookRefusesTest, AnErrorFacebookSendsBackIsShownInItsOwnWords)
{
    review();
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        press(screen->facebookButton());
        ASSERT_TRUE(settleUntil([&] { return !plat::AlertView::visibleAlerts().empty(); }));
        settle(clock, 1);
        const auto alerts = plat::AlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->title(), "Facebook Sign-In Failed");
        EXPECT_EQ(alerts[0]->message(), "Framewick could not sign in to Facebook.\nService temporarily unavailable");
        EXPECT_TRUE(nothingOverTheReviewScreen());
        alerts[0]->dismissWithClickedButtonIndex(0, true);
        settle(clock, 0.5);
    }
    EXPECT_EQ(facebook.requestCount(), 2u);
    EXPECT_FALSE(delegate->facebook()->isSessionValid());
}
