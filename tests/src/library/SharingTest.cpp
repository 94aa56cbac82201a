// The upload dialogs and the sharing roads of the review screen, against
// loopback servers that play each service.

#include "src/library/UploadDialogViewController.hpp"
#include "src/library/VideoViewController.hpp"

#include "src/camera/LenscrestAppDelegate.hpp"
#include "src/library/ClipFiles.hpp"
#include "src/social/facebook/FBPlatformSessionFactory.hpp"
#include "src/social/facebook/Facebook.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/NotificationCenter.hpp"
#include "platform/core/PropertyList.hpp"
#include "platform/core/UserDefaults.hpp"
#include "platform/net/ServiceHosts.hpp"
#include "platform/ui/AlertView.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Switch.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/VideoEditorController.hpp"

#include "tests/src/camera/SteppedCameras.hpp"
#include "tests/src/library/LibraryTestSupport.hpp"
#include "tests/support/HttpTestServer.hpp"

#include <gtest/gtest.h>

using namespace librarytest;
using lctest::HttpTestReply;
using lctest::HttpTestRequest;
using lctest::HttpTestServer;

namespace {

const char* kRecordedSettings = R"({"aspect":"2.40:1","lens":"50mm","filter":"FILTER: PARIS","ISO":"ISO 400",)"
                                R"("fps":"24fps","wbMode":"WB:LOCK"})";

// The text of one form field of a multipart body.
std::optional<std::string> formField(const std::string& body, const std::string& name)
{
    const std::string head = "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n";
    auto at = body.find(head);
    if (at == std::string::npos)
        return std::nullopt;
    at += head.size();
    return body.substr(at, body.find("\r\n--", at) - at);
}

// The content of the file part named `name`.
std::optional<std::string> filePart(const std::string& body, const std::string& name)
{
    auto at = body.find("Content-Disposition: form-data; filename=\"" + name + "\"\r\n");
    if (at == std::string::npos)
        return std::nullopt;
    at = body.find("\r\n\r\n", at);
    if (at == std::string::npos)
        return std::nullopt;
    at += 4;
    return body.substr(at, body.find("\r\n--", at) - at);
}

class SharingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cameratest::useSteppedCameras();
        plat::Dictionary hosts { { plat::ServiceHosts::kFacebookGraph, server.url("") } };
        ASSERT_TRUE(plat::PropertyList::writeFile(hosts, plat::libraryDirectory() / plat::ServiceHosts::kFileName));
        server.setKeepsRequests(true);
        // Not the very first launch: no tutorial over the camera.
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

    static plat::Application& app() { return plat::Application::sharedApplication(); }

    // The review screen of a freshly recorded clip, pushed over the camera.
    void review(const std::string& name = "Framewick1212180000.m4v")
    {
        clip = writeClip(name, std::string(kRecordedSettings));
        screen = std::make_shared<VideoViewController>(std::string(VideoViewController::kInterfaceName), plat::Image {},
            ClipFiles::fileURLStringForPath(clip));
        delegate->navigationController()->pushViewController(screen, true);
        settle(clock);
    }

    void signInToFacebook()
    {
        ASSERT_TRUE(delegate->facebook()->handleOpenURL(
            *plat::URL::create("fb240615938107725://authorize#access_token=TOKEN&expires_in=3600")));
    }

    // The dialog the navigation controller presents.
    template<typename Dialog> std::shared_ptr<Dialog> presentedDialog()
    {
        return std::dynamic_pointer_cast<Dialog>(delegate->navigationController()->presentedViewController());
    }

    // Steps the virtual clock while loopback replies come in.
    bool settleUntil(const std::function<bool()>& condition)
    {
        for (int step = 0; step < 2000; ++step) {
            if (condition())
                return true;
            clock.advance(0.05);
            plat::RunLoop::main().runOnce(0.01);
        }
        return condition();
    }

    std::vector<HttpTestRequest> requestsTo(const std::string& path) const
    {
        std::vector<HttpTestRequest> found;
        for (auto& request : server.requests())
            if (request.path == path)
                found.push_back(request);
        return found;
    }

    static bool delivered(const std::string& text)
    {
        for (const auto& notification : app().deliveredLocalNotifications())
            if (notification.alertBody == text)
                return true;
        return false;
    }

    static std::shared_ptr<plat::AlertView> alertTitled(const std::string& title)
    {
        for (auto& alert : plat::AlertView::visibleAlerts())
            if (alert->title() == title)
                return alert;
        return nullptr;
    }

    static void press(const std::shared_ptr<plat::Button>& button)
    {
        button->sendActionsForControlEvents(plat::Control::TouchUpInside);
    }

    lctest::VirtualClock clock;
    HttpTestServer server;
    std::shared_ptr<LenscrestAppDelegate> delegate;
    std::filesystem::path clip;
    std::shared_ptr<VideoViewController> screen;
};

}

TEST_F(SharingTest, DialogsPostTheTitleApartFromTheirActionAndCheckTheTitleWhereNeeded)
{
    review();
    std::vector<plat::Notification> heard;
    plat::ScopedObserver observers[3];
    const char* names[] = { FacebookUploadDialogViewController::kNotificationName,
        TwitterUploadDialogViewController::kNotificationName, YouTubeUploadDialogViewController::kNotificationName };
    for (int i = 0; i < 3; ++i)
        observers[i] = plat::ScopedObserver(plat::NotificationCenter::defaultCenter().addObserver(std::string(names[i]),
            [&](const plat::Notification& notification) { heard.push_back(notification); }));
    auto action = [](const plat::Notification& notification) {
        return notification.userInfo.asDictionary().get(UploadDialogViewController::kActionKey).stringValue().value_or("");
    };

    auto show = [&](std::shared_ptr<UploadDialogViewController> dialog) {
        dialog->setModalTransitionStyle(plat::ViewController::ModalTransitionStyle::CrossDissolve);
        screen->presentViewController(dialog, true);
        settle(clock, 0.5);
        EXPECT_EQ(screen->presentedViewController(), dialog);
        return dialog;
    };
    const auto url = ClipFiles::fileURLStringForPath(clip);

    // An empty title is refused where the service needs one; Twitter takes it.
    std::function<std::shared_ptr<UploadDialogViewController>()> titled[] = {
        [&] { return std::make_shared<FacebookUploadDialogViewController>(url, FacebookUploadDialogViewController::kInterfaceName); },
        [&] { return std::make_shared<YouTubeUploadDialogViewController>(url, YouTubeUploadDialogViewController::kInterfaceName); },
    };
    for (const auto& make : titled) {
        heard.clear();
        auto dialog = show(make());
        press(dialog->postButton());
        auto alert = alertTitled("Error: Video Title");
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->message(), "Please enter a title for your video.");
        alert->dismissWithClickedButtonIndex(0, false);
        EXPECT_TRUE(heard.empty());
        EXPECT_EQ(screen->presentedViewController(), dialog);
        // A title that reads like an action is still a title.
        dialog->videoTitle()->setText("logout");
        dialog->textFieldShouldReturn(*dialog->videoTitle());
        settle(clock, 0.5);
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].name, dialog->notificationName());
        EXPECT_EQ(heard[0].value.stringValue(), "logout");
        EXPECT_EQ(action(heard[0]), "post");
        EXPECT_FALSE(screen->presentedViewController());
    }
    heard.clear();
    auto twitter = show(std::make_shared<TwitterUploadDialogViewController>(url, TwitterUploadDialogViewController::kInterfaceName));
    press(twitter->postButton());
    settle(clock, 0.5);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].value.stringValue(), "");
    EXPECT_EQ(action(heard[0]), "post");

    struct Case {
        void (UploadDialogViewController::*press)();
        const char* word;
    };
    for (auto test : { Case { &UploadDialogViewController::cancelledDialog, "closed" },
             Case { &UploadDialogViewController::logout, "logout" } }) {
        heard.clear();
        auto dialog = show(std::make_shared<TwitterUploadDialogViewController>(url, TwitterUploadDialogViewController::kInterfaceName));
        dialog->videoTitle()->setText("Sea");
        ((*dialog).*test.press)();
        settle(clock, 0.5);
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].value.stringValue(), test.word);
        EXPECT_EQ(action(heard[0]), test.word);
        EXPECT_FALSE(screen->presentedViewController());
    }
}

TEST_F(SharingTest, TrimmingOpensTheEditorAndPostsTheTrimmedCopyOnlyWhenSaved)
{
    review();
    std::vector<plat::Notification> heard;
    plat::ScopedObserver observer(plat::NotificationCenter::defaultCenter().addObserver(
        std::string(YouTubeUploadDialogViewController::kNotificationName),
        [&](const plat::Notification& notification) { heard.push_back(notification); }));
    auto dialog = std::make_shared<YouTubeUploadDialogViewController>(ClipFiles::fileURLStringForPath(clip),
        YouTubeUploadDialogViewController::kInterfaceName);
    screen->presentViewController(dialog, true);
    settle(clock, 0.5);
    dialog->videoTitle()->setText("Harbour");
    dialog->editing()->setOn(true);
    press(dialog->postButton());
    settle(clock, 0.5);
    auto editor = std::dynamic_pointer_cast<plat::VideoEditorController>(dialog->presentedViewController());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->videoPath(), clip);

    // Cancelled: back in the dialog with the title kept, nothing posted.
    editor->cancel();
    settle(clock, 0.5);
    EXPECT_FALSE(dialog->presentedViewController());
    EXPECT_EQ(screen->presentedViewController(), dialog);
    EXPECT_EQ(dialog->videoTitle()->text(), "Harbour");
    EXPECT_TRUE(heard.empty());

    press(dialog->postButton());
    settle(clock, 0.5);
    editor = std::dynamic_pointer_cast<plat::VideoEditorController>(dialog->presentedViewController());
    ASSERT_TRUE(editor);
    editor->setTrimRange(0, 1);
    editor->save();
    ASSERT_TRUE(settleUntil([&] { return !heard.empty(); }));
    settle(clock, 0.5);
    EXPECT_FALSE(screen->presentedViewController());
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].value.stringValue(), "Harbour");
    auto edited = heard[0].userInfo.asDictionary().get(UploadDialogViewController::kEditedVideoPathKey).stringValue();
    ASSERT_TRUE(edited);
    EXPECT_NE(*edited, clip.string());
    EXPECT_TRUE(std::filesystem::exists(*edited));
    EXPECT_LT(std::filesystem::file_size(*edited), std::filesystem::file_size(clip));
}

TEST_F(SharingTest, FacebookWithoutASessionAsksToPublishAndShowsNoDialog)
{
    review();
    plat::LogCapture log;
    press(screen->facebookButton());
    settle(clock, 0.5);
    EXPECT_TRUE(log.contains("session not valid"));
    EXPECT_EQ(delegate->facebook()->permissions(), std::vector<std::string> { "publish_stream" });
    EXPECT_FALSE(delegate->navigationController()->presentedViewController());
    EXPECT_TRUE(requestsTo("/me/videos").empty());
}

TEST_F(SharingTest, FacebookPostsTheClipWithTheSlateTextsToMeVideos)
{
    std::string seenBody;
    server.route("/me/videos", [](const HttpTestRequest&) { return HttpTestReply::text(R"({"id":"10150"})"); });
    review();
    signInToFacebook();
    screen->toggleView();
    settle(clock, 1);

    press(screen->facebookButton());
    settle(clock, 0.5);
    auto dialog = presentedDialog<FacebookUploadDialogViewController>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->modalTransitionStyle(), plat::ViewController::ModalTransitionStyle::CrossDissolve);
    EXPECT_EQ(dialog->videoPathToEdit(), screen->videoPath());
    dialog->videoTitle()->setText("closed");
    press(dialog->postButton());
    ASSERT_TRUE(settleUntil([&] { return delivered("Upload to Facebook Succeeded"); }));
    auto start = alertTitled("Uploading To FaceBook");
    ASSERT_TRUE(start);
    EXPECT_EQ(start->message(), VideoViewController::kUploadStartMessage);
    EXPECT_FALSE(delegate->isUploading());

    auto requests = requestsTo("/me/videos");
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/me/videos");
    EXPECT_EQ(filePart(request.body, "video.mov"), readBytes(clip));
    EXPECT_EQ(formField(request.body, "title"), "closed");
    EXPECT_EQ(formField(request.body, "description"), "Shot with Framewick for iOS");
    EXPECT_EQ(formField(request.body, "user_message_prompt"), "Share video to Facebook");
    EXPECT_EQ(formField(request.body, "filter"), "FILTER: PARIS");
    EXPECT_EQ(formField(request.body, "lens"), "Lens: 50mm");
    EXPECT_EQ(formField(request.body, "aspect"), "2.40:1");
    EXPECT_EQ(formField(request.body, "access_token"), "TOKEN");
}

TEST_F(SharingTest, FacebookErrorsAndAnUnreadableClipEndInFailure)
{
    server.route("/me/videos", [](const HttpTestRequest&) {
        return HttpTestReply::text(R"({"error":{"type":"OAuthException","message":"bad"}})", 400);
    });
    review();
    signInToFacebook();
    plat::Notification posted { FacebookUploadDialogViewController::kNotificationName };
    posted.value = "Sea";
    posted.userInfo = plat::Dictionary { { UploadDialogViewController::kActionKey, "post" } };
    plat::NotificationCenter::defaultCenter().post(posted);
    ASSERT_TRUE(settleUntil([&] { return delivered("Upload to Facebook Failed"); }));
    EXPECT_FALSE(delivered("Upload to Facebook Succeeded"));
    EXPECT_FALSE(delegate->isUploading());
    EXPECT_EQ(requestsTo("/me/videos").size(), 1u);

    // The clip is gone: nothing goes out.
    std::filesystem::remove(clip);
    const auto before = app().deliveredLocalNotifications().size();
    plat::NotificationCenter::defaultCenter().post(posted);
    settle(clock, 0.5);
    EXPECT_EQ(requestsTo("/me/videos").size(), 1u);
    EXPECT_TRUE(alertTitled("Upload to Facebook Failed"));
    EXPECT_EQ(app().deliveredLocalNotifications().size(), before + 1);
    EXPECT_FALSE(delegate->isUploading());
    EXPECT_EQ(screen->runningUploadCount(), 0u);

    // Logout from the dialog ends the session.
    posted.value = "logout";
    posted.userInfo = plat::Dictionary { { UploadDialogViewController::kActionKey, "logout" } };
    plat::NotificationCenter::defaultCenter().post(posted);
    EXPECT_FALSE(delegate->facebook()->isSessionValid());
}
