// The upload dialogs and the sharing roads of the review screen, against
// loopback servers that play each service.

#include "src/library/UploadDialogViewController.hpp"
#include "src/library/VideoViewController.hpp"

#include "platform/net/CertificateTrust.hpp"
#include "src/camera/LenscrestAppDelegate.hpp"
#include "src/google/signin/FtOAuth2Authentication.hpp"
#include "src/google/signin/FtOAuth2ViewControllerTouch.hpp"
#include "src/google/signin/FtOAuthAuthentication.hpp"
#include "src/google/signin/FtOAuthViewControllerTouch.hpp"
#include "src/library/ClipFiles.hpp"
#include "src/library/SharingKeys.hpp"
#include "src/social/facebook/FBPlatformSessionFactory.hpp"
#include "src/social/facebook/Facebook.hpp"
#include "src/social/twitter/TwOAuthTwitterController.hpp"

#include "platform/core/Files.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/NotificationCenter.hpp"
#include "platform/core/PropertyList.hpp"
#include "platform/core/UserDefaults.hpp"
#include "platform/net/ServiceHosts.hpp"
#include "platform/ui/AlertView.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Compositor.hpp"
#include "platform/ui/KeyCommands.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/LocalNotificationBanner.hpp"
#include "platform/ui/NavigationBar.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/NavigationItem.hpp"
#include "platform/ui/Switch.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/VideoEditorController.hpp"
#include "platform/ui/VideoTrimViewController.hpp"
#include "platform/ui/WebView.hpp"
#include "platform/ui/Window.hpp"

#include "tests/src/camera/SteppedCameras.hpp"
#include "tests/src/google/signin/OAuthTestProvider.hpp"
#include "tests/src/library/LibraryTestSupport.hpp"
#include "tests/src/social/twitter/TwitterReplies.hpp"
#include "tests/src/social/twitter/TwitterServices.hpp"
#include "tests/src/social/twitvid/FakeVideoHost.hpp"
#include "tests/support/HttpTestServer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>

using namespace librarytest;
using lctest::HttpTestReply;
using lctest::HttpTestRequest;
using lctest::HttpTestServer;

namespace {

// The settings JSON that review() writes beside each clip. The Facebook test expects parts of it
// back as form fields: "filter" and "aspect" word for word, and "lens" as "Lens: 50mm".
const char* kRecordedSettings = R"({"aspect":"2.40:1","lens":"50mm","filter":"FILTER: PARIS","ISO":"ISO 400",)"
                                R"("fps":"24fps","wbMode":"WB:LOCK"})";

// The text of one form field of a multipart body.
std::optional<std::string> formField(const std::string& body, const std::string& name)
{
    // Only a plain field matches here: its Content-Disposition ends right after name="…", then
    // comes the blank line. A file part, which carries filename= in the same header, never
    // matches. For "…name=\"title\"\r\n\r\nclosed\r\n--B…" the answer is "closed".
    const std::string head = "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n";
    auto at = body.find(head);
    if (at == std::string::npos)
        return std::nullopt;
    at += head.size();
    // If no "\r\n--" follows, find gives npos, and substr clamps the length, so the rest of the
    // body is answered.
    return body.substr(at, body.find("\r\n--", at) - at);
}

// The content of the file part named `name`.
std::optional<std::string> filePart(const std::string& body, const std::string& name)
{
    // The part header must carry filename= straight after form-data; with no name= before it. A
    // part written in any other form is not found, and the caller gets nullopt.
    auto at = body.find("Content-Disposition: form-data; filename=\"" + name + "\"\r\n");
    if (at == std::string::npos)
        return std::nullopt;
    // Skips any other headers of the part, such as its Content-Type, up to the blank line that
    // opens the content.
    at = body.find("\r\n\r\n", at);
    if (at == std::string::npos)
        return std::nullopt;
    // The length of "\r\n\r\n", so that `at` lands on the first byte of the file.
    at += 4;
    return body.substr(at, body.find("\r\n--", at) - at);
}

// The fixture plays every service with a loopback server. The delegate and the screen are declared
// after the servers, so C++ destroys them first.
class SharingTest : public ::testing::Test {
protected:
    // The order matters: routes and the hosts file must be ready before app().launch(), because
    // the app reads the hosts file to find each service.
    void SetUp() override
    {
        // The stepped cameras stand in for real capture hardware while the app launches.
        cameratest::useSteppedCameras();
        // Google accounts, YouTube data and YouTube upload all point at one server. That is why
        // the revocation route sits beside the upload routes in playYouTube().
        plat::Dictionary hosts { { plat::ServiceHosts::kFacebookGraph, server.url("") },
            { plat::ServiceHosts::kTwitterWeb, twitter.web.url("") }, { plat::ServiceHosts::kTwitterAPI, twitter.api.url("") },
            { plat::ServiceHosts::kVimeo, vimeoServer.url("") }, { plat::ServiceHosts::kYouTubeUpload, youTube.url("") },
            { plat::ServiceHosts::kYouTubeData, youTube.url("") }, { plat::ServiceHosts::kGoogleAccounts, youTube.url("") } };
        // The YouTube server is built with `true` and hands out its own certificate. Adding that
        // certificate as an anchor lets connections to it be accepted. TearDown removes it again.
        plat::CertificateTrust::shared().addAnchorCertificate(youTube.certificatePEM());
        // All four video-host names, plain and secure, feed and upload, lead to the same fake
        // host. Its posts() and storedFile() therefore see every Twitter video upload.
        for (const char* name : { plat::ServiceHosts::kTwitVidUpload, plat::ServiceHosts::kTwitVidUploadSecure,
                 plat::ServiceHosts::kTwitVidFeed, plat::ServiceHosts::kTwitVidFeedSecure })
            hosts.set(name, videoHost.server().url(""));
        // These routes capture `this` and touch fixture members from the server threads. Those
        // members are declared in the fixture, so they exist before any request can come.
        playTwitterSignIn();
        playVimeo();
        playYouTube();
        // The hosts file goes into the library directory under the name the app looks for. If it
        // cannot be written, the test stops here, before anything launches.
        ASSERT_TRUE(plat::PropertyList::writeFile(hosts, plat::libraryDirectory() / plat::ServiceHosts::kFileName));
        // Without kept requests, requestsTo() would always be empty.
        server.setKeepsRequests(true);
        // Not the very first launch: no tutorial over the camera.
        plat::UserDefaults::standardUserDefaults().setObject("firstLaunch", "YES");
        // The session factory is handed in at construction, so the Facebook sign-in state lives in
        // the delegate for the whole test.
        delegate = std::make_shared<LenscrestAppDelegate>(std::make_shared<FBPlatformSessionFactory>());
        app().setDelegate(delegate);
        ASSERT_TRUE(app().launch());
        // Lets the launch and its first screens finish on the virtual clock before the test acts.
        settle(clock);
    }

    // Alert views are a global list, so they are closed here without animation. Otherwise they
    // would be counted by the next test's visibleAlerts().
    void TearDown() override
    {
        for (auto& alert : plat::AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        // Anchors are process-wide, so the YouTube certificate must not stay trusted into later
        // tests.
        plat::CertificateTrust::shared().removeAllAnchorCertificates();
    }

    static plat::Application& app() { return plat::Application::sharedApplication(); }

    // The review screen of a freshly recorded clip, pushed over the camera.
    void review(const std::string& name = "Framewick1212180000.m4v")
    {
        // Each call writes a fresh clip and keeps its path in `clip`. Later checks such as
        // readBytes(clip) always refer to the clip most recently reviewed.
        clip = writeClip(name, std::string(kRecordedSettings));
        screen = std::make_shared<VideoViewController>(std::string(VideoViewController::kInterfaceName), plat::Image {},
            ClipFiles::fileURLStringForPath(clip));
        delegate->navigationController()->pushViewController(screen, true);
        settle(clock);
    }

    // Hands the app the redirect a Facebook login would send back. "TOKEN" is what the Graph
    // upload must then carry as access_token, and the session lasts 3600 seconds.
    void signInToFacebook()
    {
        ASSERT_TRUE(delegate->facebook()->handleOpenURL(
            *plat::URL::create("fb240615938107725://authorize#access_token=TOKEN&expires_in=3600")));
    }

    // The dialog the navigation controller presents.
    template<typename Dialog>
    std::shared_ptr<Dialog> presentedDialog()
    {
        // Only the navigation controller's presented screen is looked at. Tests read Twitter and
        // YouTube dialogs from screen->presentedViewController() instead, because those are
        // presented over the review screen.
        return std::dynamic_pointer_cast<Dialog>(delegate->navigationController()->presentedViewController());
    }

    // Steps the virtual clock while loopback replies come in.
    bool settleUntil(const std::function<bool()>& condition)
    {
        // At most 2000 steps of 0.05 virtual seconds, so 100 virtual seconds. Each step also gives
        // the main loop up to 0.01 real seconds to take in loopback replies.
        for (int step = 0; step < 2000; ++step) {
            if (condition())
                return true;
            clock.advance(0.05);
            plat::RunLoop::main().runOnce(0.01);
        }
        // One last check after the final step, so a condition that comes true on that step still
        // counts.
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

    // Matches the notification's body word for word. "Upload to Facebook Failed" does not match
    // "Upload to Facebook".
    static bool delivered(const std::string& text)
    {
        for (const auto& notification : app().deliveredLocalNotifications())
            if (notification.alertBody == text)
                return true;
        return false;
    }

    // The first visible alert with that exact title, or null. Callers rely on null to mean that no
    // such alert is shown yet.
    static std::shared_ptr<plat::AlertView> alertTitled(const std::string& title)
    {
        for (auto& alert : plat::AlertView::visibleAlerts())
            if (alert->title() == title)
                return alert;
        return nullptr;
    }

    // Sends the control event straight to the button, with no hit testing. It works even while the
    // button is covered or its screen is moving, which the tap helpers do not.
    static void press(const std::shared_ptr<plat::Button>& button)
    {
        button->sendActionsForControlEvents(plat::Control::TouchUpInside);
    }

    // Closes the alert in front by a tap on its first button where it is
    // drawn, as a person does, until the one titled `title` shows (the
    // alerts asked for meanwhile wait their turn); null when none does.
    std::shared_ptr<plat::AlertView> tapThroughAlertsTo(const std::string& title)
    {
        // Each pass closes the top alert and looks again. An alert queued behind it shows only
        // after a settle, which tapOK provides, so alerts are met in the order they were asked
        // for.
        while (auto top = plat::AlertView::topAlert()) {
            if (top->title() == title)
                return top;
            tapOK(*top);
        }
        return nullptr;
    }
    // A real tap at the first button's centre in window coordinates (nullptr means the window).
    // Then 0.5 virtual seconds let the dismissal end and the next queued alert come up.
    void tapOK(const plat::AlertView& alert)
    {
        plat::TouchInjector(*delegate->window()).tap(alert.convertPointToView(alert.buttonRects().at(0).center(), nullptr));
        settle(clock, 0.5);
    }

    // Twitter's request token, authorize page with its PIN, and access token.
    void playTwitterSignIn()
    {
        // Kept so tests can read the tweets posted to the API server and the sign-in requests.
        twitter.web.setKeepsRequests(true);
        twitter.api.setKeepsRequests(true);
        // The reply, in form encoding, that starts the sign-in. The test's request token is
        // "REQ-token".
        twitter.web.route("/oauth/request_token", [](const HttpTestRequest&) {
            return HttpTestReply::text("oauth_token=REQ-token&oauth_token_secret=req%20secret&oauth_callback_confirmed=true");
        });
        // A GET gets the page whose "Authorize app" submit posts back to this same path. The POST
        // that follows gets the page with the PIN in its oauth_pin element, and the sign-in screen
        // reads that PIN.
        twitter.web.route("/oauth/authorize", [](const HttpTestRequest& request) {
            if (request.method == "GET")
                return HttpTestReply::text(R"(<html><head><title>Authorize Framewick</title></head><body>
<form method="post" action="/oauth/authorize"><input type="hidden" name="oauth_token" value="REQ-token">
<input type="submit" name="allow" value="Authorize app"></form></body></html>)",
                    200, "text/html");
            return HttpTestReply::text(R"(<html><head><title>Granted</title></head><body>)"
                                       R"(<div id="oauth_pin">1234567</div></body></html>)",
                200, "text/html");
        });
        // These fields end up in the "authData" user default. The Twitter test checks it starts
        // with the token, the secret (still percent-encoded) and user_id.
        twitter.web.route("/oauth/access_token", [](const HttpTestRequest&) {
            return HttpTestReply::text("oauth_token=1234-ACCESS&oauth_token_secret=acc%2Fsecret&user_id=42&screen_name=lenscrest");
        });
        // Every tweet succeeds here unless a test routes this path again, as the failure test does
        // with a 403.
        twitter.api.route("/statuses/update.xml", [](const HttpTestRequest&) {
            return HttpTestReply::text(twittertest::kOneStatusReply, 200, "text/xml");
        });
    }

    // Taps "Authorize app" on the PIN screen and waits until it has gone.
    void signInOnThePinScreen()
    {
        // The PIN screen is presented by the navigation controller, not by the review screen.
        auto signIn = std::dynamic_pointer_cast<TwOAuthTwitterController>(delegate->navigationController()->presentedViewController());
        ASSERT_TRUE(signIn);
        std::shared_ptr<plat::Button> allow;
        // Once it has come in: a screen still moving takes no tap.
        ASSERT_TRUE(settleUntil([&] {
            // Both the web view and the controller must have stopped loading. A tap at a button
            // that has not been laid out would miss it.
            if (!signIn->isVisible() || signIn->webView()->isLoading() || signIn->isLoading())
                return false;
            for (auto& candidate : signIn->webView()->buttons())
                if (candidate->currentTitle() == "Authorize app")
                    allow = candidate;
            return allow != nullptr;
        }));
        // The button's bounds centre, in window coordinates, goes through the window's hit testing
        // as a finger would.
        plat::TouchInjector(*delegate->window()).tap(allow->convertRectToView(allow->bounds(), nullptr).center());
        // The PIN screen closing is the sign that the access token came back and was stored.
        ASSERT_TRUE(settleUntil([&] { return !delegate->navigationController()->presentedViewController(); }));
    }

    // Vimeo's REST endpoint and streaming upload, beside its OAuth provider.
    // Each call is checked for a signature made with the access token.
    void playVimeo()
    {
        // Kept so that the Vimeo calls can be counted through the server's requests, including in
        // requestCount().
        vimeoServer.setKeepsRequests(true);
        // The provider sends the person back to the address the review screen listens for, which
        // ends its OAuth flow.
        vimeoProvider.setCallback(VideoViewController::kVimeoCallback);
        // Handlers run on the server's thread, so every shared Vimeo member is touched only under
        // vimeoMutex.
        vimeoServer.route("/api/rest/v2", [this](const HttpTestRequest& request) {
            std::lock_guard lock(vimeoMutex);
            // The check uses the consumer secret and the provider's access secret. A call signed
            // with any other token secret is recorded with " (bad signature)".
            const bool signedWell = signintest::OAuthTestProvider::verifySignature(request,
                SharingKeys::kVimeoConsumerSecret, signintest::OAuthTestProvider::kAccessSecret);
            vimeoCalls.push_back(request.method + " " + request.query + (signedWell ? "" : " (bad signature)"));
            // The reply key is the query up to the '&' after "method=". For
            // "format=json&method=vimeo.videos.upload.getTicket&upload_method=streaming" the key
            // is "format=json&method=vimeo.videos.upload.getTicket". With no such '&' the whole
            // query is the key. A method with no reply set gets {"stat":"ok"}.
            auto reply = vimeoReplies.find(request.query.substr(0, request.query.find('&', request.query.find("method="))));
            return HttpTestReply::text(reply != vimeoReplies.end() ? reply->second : R"({"stat":"ok"})", 200, "application/json");
        });
        vimeoServer.route("/upload", [this](const HttpTestRequest& request) {
            std::lock_guard lock(vimeoMutex);
            // Records, for example, "PUT /upload?ticket_id=T1 <bytes> video/mp4". A missing header
            // shows as "-", so its absence is visible in the list of calls.
            vimeoCalls.push_back(request.method + " " + request.target + " " + request.header("Content-Length").value_or("-")
                + " " + request.header("Content-Type").value_or("-"));
            // Only the last upload body is kept; the Vimeo test compares it with the clip's bytes.
            vimeoUploaded = request.body;
            return HttpTestReply::text("");
        });
    }
    // The key is built the same way the REST route builds it from a query, so the method name
    // alone picks the reply.
    void setVimeoReply(const std::string& method, std::string json)
    {
        std::lock_guard lock(vimeoMutex);
        vimeoReplies["format=json&method=" + method] = std::move(json);
    }
    // Taking and clearing under one lock means each check sees only the calls made since the one
    // before.
    std::vector<std::string> takeVimeoCalls()
    {
        std::lock_guard lock(vimeoMutex);
        return std::exchange(vimeoCalls, {});
    }

    // YouTube's resumable upload feed: the entry's POST opens a session,
    // PUTs fill it at their Content-Range, the last one gets the video entry.
    // Google's revocation endpoint sits on the same server.
    static constexpr const char* kYouTubeFeedPath = "/resumable/feeds/api/users/default/uploads";
    // Requests are kept so that youTubeRequestsTo() can count the feed posts, sessions and
    // revocations.
    void playYouTube()
    {
        youTube.setKeepsRequests(true);
        // When rejecting, the feed answers 403 with a GData error body, so no session is opened.
        // Otherwise it starts a new session: the received bytes are cleared and the expected total
        // is taken from X-Upload-Content-Length (0 when that header is missing).
        youTube.route(kYouTubeFeedPath, [this](const HttpTestRequest& request) {
            std::lock_guard lock(youTubeMutex);
            if (youTubeRejects)
                return HttpTestReply::text("<errors><error><code>Forbidden</code></error></errors>", 403, "application/vnd.google.gdata.error+xml");
            youTubeReceived.clear();
            youTubeTotal = std::stoull(request.header("X-Upload-Content-Length").value_or("0"));
            return HttpTestReply::text("", 200).header("Location", youTube.url("/upload/session?upload_id=AEnB2U"));
        });
        // The gate has its own mutex, so a held PUT does not keep the test from taking
        // youTubeMutex. Tests do that when they change youTubeRejects.
        youTube.route("/upload/session", [this](const HttpTestRequest& request) {
            {
                // Held until the test has seen the session's location on the screen.
                std::unique_lock gate(youTubeGateMutex);
                // The wait gives up after 20 real seconds and goes on. A gate that is never opened
                // slows a test but cannot hang it.
                youTubeGateChanged.wait_for(gate, std::chrono::seconds(20), [this] { return youTubeGateOpen; });
            }
            std::lock_guard lock(youTubeMutex);
            // Parses the "bytes 500-…" form of Content-Range. A chunk that starts at or before the
            // bytes already held cuts them back to its start and appends. With 1000 bytes held, a
            // chunk at 500 leaves 500 plus its body. A chunk that would leave a gap is dropped.
            unsigned long long first = 0;
            if (std::sscanf(request.header("Content-Range").value_or("").c_str(), "bytes %llu-", &first) == 1
                && first <= youTubeReceived.size()) {
                youTubeReceived.resize(first);
                youTubeReceived += request.body;
            }
            // Only a non-zero total that has been met exactly ends the upload. The 201 entry
            // carries the video id, which the review screen turns into youTubeURL().
            if (youTubeTotal > 0 && youTubeReceived.size() == youTubeTotal) {
                return HttpTestReply::text("<?xml version='1.0' encoding='UTF-8'?><entry xmlns='http://www.w3.org/2005/Atom' "
                                           "xmlns:media='http://search.yahoo.com/mrss/' xmlns:yt='http://gdata.youtube.com/schemas/2007'>"
                                           "<id>tag:youtube.com,2008:video:Vd7Qm3xYbZ0</id><title>Harbour</title>"
                                           "<link rel='self' type='application/atom+xml' href='"
                        + youTube.url("/feeds/api/users/default/uploads/Vd7Qm3xYbZ0")
                        + "'/><media:group><yt:videoid>Vd7Qm3xYbZ0</yt:videoid></media:group></entry>",
                    201,
                    "application/atom+xml; charset=UTF-8");
            }
            // A 308 tells the client where to resume. With 4096 bytes held, Range is
            // "bytes=0-4095". When nothing is held, no Range is sent, since size() - 1 would wrap
            // around.
            auto reply = HttpTestReply::text("", 308);
            if (!youTubeReceived.empty())
                reply.header("Range", "bytes=0-" + std::to_string(youTubeReceived.size() - 1));
            return reply;
        });
        // Logout's revocation only needs a 200. The test reads the token from the kept request's
        // body.
        youTube.route("/o/oauth2/revoke", [](const HttpTestRequest&) { return HttpTestReply::text(""); });
    }

    // The keychain item a finished Google sign-in leaves.
    static void saveYouTubeSignIn()
    {
        // Reads the keychain item under the app's Google client id and secret, gives it a token
        // and an email, and saves it back. It must run before review(), because the review screen
        // reads the item when it is made. An ASSERT here returns only from this helper.
        auto saved = FtOAuth2ViewControllerTouch::authForGoogleFromKeychainForName(VideoViewController::kYouTubeKeychainItem,
            std::string(SharingKeys::kGoogleClientID), std::string(SharingKeys::kGoogleClientSecret));
        saved->setAccessToken(std::string("ya29.review"));
        saved->setUserEmail(std::string("maker@example.com"));
        ASSERT_TRUE(FtOAuth2ViewControllerTouch::saveParamsToKeychainForName(VideoViewController::kYouTubeKeychainItem, *saved));
    }

    // Like requestsTo(), but over the YouTube server, which also serves the Google account routes.
    std::vector<HttpTestRequest> youTubeRequestsTo(const std::string& path) const
    {
        std::vector<HttpTestRequest> found;
        for (auto& request : youTube.requests())
            if (request.path == path)
                found.push_back(request);
        return found;
    }

    // Keeps what YouTube dialogs post in `heard` while the observer lives.
    static plat::ScopedObserver hearYouTubePosts(std::vector<plat::Notification>& heard)
    {
        // The handler holds a reference to `heard`, so `heard` must outlive the returned observer.
        // The subscription lasts as long as the caller keeps that observer.
        return plat::ScopedObserver(plat::NotificationCenter::defaultCenter().addObserver(
            std::string(YouTubeUploadDialogViewController::kNotificationName),
            [&heard](const plat::Notification& notification) { heard.push_back(notification); }));
    }

    // A YouTube dialog for the reviewed clip, presented over its screen.
    std::shared_ptr<YouTubeUploadDialogViewController> presentYouTubeDialog()
    {
        // Made directly instead of through the YouTube button, so no review screen has opened it.
        // Tests rely on that to see what happens when nobody takes the post.
        auto dialog = std::make_shared<YouTubeUploadDialogViewController>(ClipFiles::fileURLStringForPath(clip),
            YouTubeUploadDialogViewController::kInterfaceName);
        screen->presentViewController(dialog, true);
        settle(clock, 0.5);
        return dialog;
    }

    // Titles the clip, turns "Trim first" on in the dialog and posts: the
    // trimming screen that opens, or null.
    std::shared_ptr<plat::VideoEditorController> openTrimmingScreen(UploadDialogViewController& dialog)
    {
        // With editing on, the POST press opens the trimming screen, presented by the dialog,
        // instead of posting. A null answer means it did not open.
        dialog.videoTitle()->setText("Harbour");
        dialog.editing()->setOn(true);
        press(dialog.postButton());
        settle(clock, 0.5);
        return std::dynamic_pointer_cast<plat::VideoEditorController>(dialog.presentedViewController());
    }

    // Keeps the first second in the trimming screen and saves it; the copy
    // is written off the main loop and then posted.
    std::shared_ptr<plat::VideoEditorController> startTrimmedPost(UploadDialogViewController& dialog)
    {
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        // The null answer lets the caller ASSERT instead.
        auto editor = openTrimmingScreen(dialog);
        EXPECT_TRUE(editor);
        if (!editor)
            return nullptr;
        // Keeps 0 to 1 second. save() hands the writing to the editor's queue, so the copy appears
        // only later.
        editor->setTrimRange(0, 1);
        editor->save();
        return editor;
    }

    // The trimming screen's copies in tmp/.
    static std::vector<std::filesystem::path> trimmedCopies()
    {
        // Copies are found by their "trim." name prefix in the temporary directory. The error_code
        // forms end the walk quietly instead of throwing, so an unreadable directory gives an
        // empty list.
        std::vector<std::filesystem::path> found;
        std::error_code error;
        for (std::filesystem::directory_iterator it(plat::temporaryDirectory(), error), end; !error && it != end; it.increment(error))
            if (it->path().filename().string().starts_with("trim."))
                found.push_back(it->path());
        return found;
    }

    static std::size_t deliveredCount(const std::string& text)
    {
        // Counts, where delivered() only answers yes or no. Tests that see the same outcome twice
        // compare counts taken before and after.
        const auto& all = app().deliveredLocalNotifications();
        return std::size_t(std::count_if(all.begin(), all.end(), [&](const auto& notification) { return notification.alertBody == text; }));
    }

    // settle() and settleUntil() move this clock forward, which drives the app's timers and the
    // fetchers' retry waits.
    lctest::VirtualClock clock;
    HttpTestServer youTube { true };
    // Guards youTubeReceived, youTubeTotal and youTubeRejects, which the server thread and the
    // test both touch.
    std::mutex youTubeMutex;
    std::string youTubeReceived;
    std::uint64_t youTubeTotal { 0 };
    bool youTubeRejects { false };
    std::mutex youTubeGateMutex;
    std::condition_variable youTubeGateChanged;
    // Starts open, so sessions run at once unless a test closes the gate to hold a PUT.
    bool youTubeGateOpen { true };
    HttpTestServer vimeoServer;
    // Declared after vimeoServer, which it is built on. Members are initialised in the order they
    // are declared.
    signintest::OAuthTestProvider vimeoProvider { vimeoServer, SharingKeys::kVimeoConsumerSecret };
    // Guards vimeoReplies, vimeoCalls and vimeoUploaded between the server thread and the test.
    std::mutex vimeoMutex;
    std::map<std::string, std::string> vimeoReplies;
    std::vector<std::string> vimeoCalls;
    std::string vimeoUploaded;
    HttpTestServer server;
    twittertest::TwitterServices twitter;
    twitvidtest::FakeVideoHost videoHost;
    std::shared_ptr<LenscrestAppDelegate> delegate;
    std::filesystem::path clip;
    std::shared_ptr<VideoViewController> screen;
};

}

// All three dialog kinds post to their own notification name. One list gathers them, so a check on
// its size catches any extra post.
TEST_F(SharingTest, DialogsPostTheTitleApartFromTheirActionAndCheckTheTitleWhereNeeded)
{
    review();
    std::vector<plat::Notification> heard;
    // The observers are made empty and then assigned, so they can live in an array that lasts
    // until the test ends.
    plat::ScopedObserver observers[3];
    const char* names[] = { FacebookUploadDialogViewController::kNotificationName,
        TwitterUploadDialogViewController::kNotificationName, YouTubeUploadDialogViewController::kNotificationName };
    // The three names come in the same order as the observers.
    for (int i = 0; i < 3; ++i)
        observers[i] = plat::ScopedObserver(plat::NotificationCenter::defaultCenter().addObserver(std::string(names[i]),
            [&](const plat::Notification& notification) { heard.push_back(notification); }));
    // An empty string when the notification carries no action key.
    auto action = [](const plat::Notification& notification) {
        return notification.userInfo.asDictionary().get(UploadDialogViewController::kActionKey).stringValue().value_or("");
    };

    // Cross dissolve is set here to match what the share buttons use, as the Facebook test
    // expects.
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
    // Facebook first, then YouTube. Each dialog is new and closes itself after its post.
    for (const auto& make : titled) {
        heard.clear();
        auto dialog = show(make());
        press(dialog->postButton());
        // Looked up with no settle, so the empty-title alert must already be up when press()
        // returns.
        auto alert = alertTitled("Error: Video Title");
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->message(), "Please enter a title for your video.");
        alert->dismissWithClickedButtonIndex(0, false);
        EXPECT_TRUE(heard.empty());
        EXPECT_EQ(screen->presentedViewController(), dialog);
        // A title that reads like an action is still a title.
        dialog->videoTitle()->setText("logout");
        // The return key posts just as the POST button does. The title travels as the
        // notification's value, and the action stays "post".
        dialog->textFieldShouldReturn(*dialog->videoTitle());
        settle(clock, 0.5);
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].name, dialog->notificationName());
        EXPECT_EQ(heard[0].value.stringValue(), "logout");
        EXPECT_EQ(action(heard[0]), "post");
        EXPECT_FALSE(screen->presentedViewController());
    }
    // Twitter's empty title goes through: one post with the value "".
    heard.clear();
    auto twitter = show(std::make_shared<TwitterUploadDialogViewController>(url, TwitterUploadDialogViewController::kInterfaceName));
    press(twitter->postButton());
    settle(clock, 0.5);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].value.stringValue(), "");
    EXPECT_EQ(action(heard[0]), "post");

    // `press` is a pointer to a dialog member function, so each case can run a different dialog
    // action.
    struct Case {
        void (UploadDialogViewController::*press)();
        const char* word;
    };
    // Closing and logging out both send the word itself as the value, replacing the title "Sea",
    // and the same word as the action.
    for (auto test : { Case { &UploadDialogViewController::cancelledDialog, "closed" },
             Case { &UploadDialogViewController::logout, "logout" } }) {
        heard.clear();
        auto dialog = show(std::make_shared<TwitterUploadDialogViewController>(url, TwitterUploadDialogViewController::kInterfaceName));
        dialog->videoTitle()->setText("Sea");
        ((*dialog).*test.press)();
        // Half a second lets the dialog's dismissal finish before the presented screen is checked.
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
    // The copy's size as the notification is handled: the copy is there then.
    std::optional<std::uintmax_t> heardSize;
    // One observer records both the notification and the copy's size while the copy still exists.
    plat::ScopedObserver observer(plat::NotificationCenter::defaultCenter().addObserver(
        std::string(YouTubeUploadDialogViewController::kNotificationName), [&](const plat::Notification& notification) {
            heard.push_back(notification);
            // Only a post made after trimming carries the edited path. A plain post leaves
            // heardSize empty.
            if (auto edited = notification.userInfo.asDictionary().get(UploadDialogViewController::kEditedVideoPathKey).stringValue()) {
                std::error_code error;
                if (const auto size = std::filesystem::file_size(*edited, error); !error)
                    heardSize = size;
            }
        }));
    auto dialog = presentYouTubeDialog();
    auto editor = openTrimmingScreen(*dialog);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->videoPath(), clip);

    // Cancelled: back in the dialog with the title kept, nothing posted.
    editor->cancel();
    // Lets the trimming screen's dismissal end.
    settle(clock, 0.5);
    EXPECT_FALSE(dialog->presentedViewController());
    EXPECT_EQ(screen->presentedViewController(), dialog);
    EXPECT_EQ(dialog->videoTitle()->text(), "Harbour");
    EXPECT_TRUE(heard.empty());

    // The switch is still on, so POST opens the trimming screen again instead of posting.
    press(dialog->postButton());
    settle(clock, 0.5);
    editor = std::dynamic_pointer_cast<plat::VideoEditorController>(dialog->presentedViewController());
    ASSERT_TRUE(editor);
    editor->setTrimRange(0, 1);
    editor->save();
    // Saving writes the copy off the main loop, so the post arrives only after several turns.
    ASSERT_TRUE(settleUntil([&] { return !heard.empty(); }));
    settle(clock, 0.5);
    EXPECT_FALSE(screen->presentedViewController());
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].value.stringValue(), "Harbour");
    auto edited = heard[0].userInfo.asDictionary().get(UploadDialogViewController::kEditedVideoPathKey).stringValue();
    ASSERT_TRUE(edited);
    // The post names a copy, not the clip. The copy is smaller because only the first second was
    // kept.
    EXPECT_NE(*edited, clip.string());
    ASSERT_TRUE(heardSize);
    EXPECT_LT(*heardSize, std::filesystem::file_size(clip));
    // No review screen opened this dialog, so none uploads the copy: it went.
    EXPECT_FALSE(std::filesystem::exists(*edited));
}

TEST_F(SharingTest, ATrimThatCannotBeWrittenEndsInOneAlertNamingTheClipAndPostsNothing)
{
    review();
    std::vector<plat::Notification> heard;
    auto observer = hearYouTubePosts(heard);
    auto dialog = presentYouTubeDialog();
    auto editor = openTrimmingScreen(*dialog);
    ASSERT_TRUE(editor);
    // The clip is no movie any more by the time Save is tapped.
    writeBytes(clip, "no longer a movie");
    // The range is set after the clip was overwritten, so the write fails on a file that is no
    // longer a movie.
    editor->setTrimRange(0, 1);
    editor->save();
    // The failure is reported on the main loop, so the test waits for it.
    ASSERT_TRUE(settleUntil([&] { return !plat::AlertView::visibleAlerts().empty(); }));
    settle(clock, 0.5);
    ASSERT_EQ(plat::AlertView::visibleAlerts().size(), 1u);
    auto alert = alertTitled(UploadDialogViewController::kTrimFailedTitle);
    ASSERT_TRUE(alert);
    const auto said = alert->message().value_or("");
    // The alert must name the clip's file name but leave out its directory.
    EXPECT_NE(said.find(clip.filename().string()), std::string::npos) << said;
    EXPECT_EQ(said.find(clip.parent_path().string()), std::string::npos) << "the clip by its name, not its path: " << said;
    // A failed trim sends no post at all.
    EXPECT_TRUE(heard.empty());
}

TEST_F(SharingTest, FacebookWithoutASessionAsksToPublishAndShowsNoDialog)
{
    review();
    plat::LogCapture log;
    press(screen->facebookButton());
    settle(clock, 0.5);
    // With no Facebook session, the button asks for publishing rights instead of opening a dialog.
    EXPECT_TRUE(log.contains("session not valid"));
    // The only permission asked for is "publish_stream".
    EXPECT_EQ(delegate->facebook()->permissions(), std::vector<std::string> { "publish_stream" });
    EXPECT_FALSE(delegate->navigationController()->presentedViewController());
    // Nothing reaches the Graph server.
    EXPECT_TRUE(requestsTo("/me/videos").empty());
}

TEST_F(SharingTest, FacebookPostsTheClipWithTheSlateTextsToMeVideos)
{
    std::string seenBody;
    server.route("/me/videos", [](const HttpTestRequest&) { return HttpTestReply::text(R"({"id":"10150"})"); });
    review();
    signInToFacebook();
    // The share is checked after the review screen's toggleView has run and settled.
    screen->toggleView();
    settle(clock, 1);

    // An earlier review screen, still alive, hears the dialog too but does not answer it.
    auto earlier = std::make_shared<VideoViewController>(std::string(VideoViewController::kInterfaceName), plat::Image {},
        ClipFiles::fileURLStringForPath(clip));
    // The earlier screen's view is loaded. The single /me/videos request checked below shows that
    // it did not answer the dialog.
    ASSERT_TRUE(earlier->view());
    press(screen->facebookButton());
    settle(clock, 0.5);
    auto dialog = presentedDialog<FacebookUploadDialogViewController>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->modalTransitionStyle(), plat::ViewController::ModalTransitionStyle::CrossDissolve);
    EXPECT_EQ(dialog->videoPathToEdit(), screen->videoPath());
    // A title that is also an action word; the form field "title" below shows it is still sent as
    // the title.
    dialog->videoTitle()->setText("closed");
    settle(clock, 0.5);
    // Written under the test home first, then copied to the artifacts directory, replacing any
    // earlier file.
    const auto shot = lctest::testHome() / "facebook-upload-dialog.png";
    ASSERT_TRUE(plat::Compositor::writePNG(*delegate->window(), shot, 1));
    std::filesystem::copy_file(shot, lctest::artifactsDir() / "facebook-upload-dialog.png", std::filesystem::copy_options::overwrite_existing);
    press(dialog->postButton());
    // The local notification is the mark that the upload has ended.
    ASSERT_TRUE(settleUntil([&] { return delivered("Upload to Facebook Succeeded"); }));
    // The promised notice shows, across the top of the window, above the alert.
    auto banner = std::dynamic_pointer_cast<plat::LocalNotificationBanner>(delegate->window()->overlayView());
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->messageLabel()->text(), "Upload to Facebook Succeeded");
    // The last subview is the frontmost, so the banner covers the window's other views, alerts
    // included.
    EXPECT_EQ(delegate->window()->subviews().back(), banner);
    auto start = alertTitled("Uploading To FaceBook");
    ASSERT_TRUE(start);
    const auto alerts = plat::AlertView::visibleAlerts();
    // Exactly one start alert, even with the earlier review screen alive.
    EXPECT_EQ(std::count_if(alerts.begin(), alerts.end(), [](const auto& alert) { return alert->title() == "Uploading To FaceBook"; }), 1);
    EXPECT_EQ(start->message(), VideoViewController::kUploadStartMessage);
    // The upload flag is down as soon as the success notice is delivered.
    EXPECT_FALSE(delegate->isUploading());

    auto requests = requestsTo("/me/videos");
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/me/videos");
    // The file part carries the clip byte for byte. The slate fields come from kRecordedSettings,
    // with "50mm" given the "Lens: " prefix.
    EXPECT_EQ(filePart(request.body, "video.mov"), readBytes(clip));
    EXPECT_EQ(formField(request.body, "title"), "closed");
    EXPECT_EQ(formField(request.body, "description"), "Shot with Framewick for iOS");
    EXPECT_EQ(formField(request.body, "user_message_prompt"), "Share video to Facebook");
    EXPECT_EQ(formField(request.body, "filter"), "FILTER: PARIS");
    EXPECT_EQ(formField(request.body, "lens"), "Lens: 50mm");
    EXPECT_EQ(formField(request.body, "aspect"), "2.40:1");
    // The token from signInToFacebook(), sent as a form field.
    EXPECT_EQ(formField(request.body, "access_token"), "TOKEN");
}

TEST_F(SharingTest, FacebookErrorsAndAnUnreadableClipEndInFailure)
{
    // Every Graph upload is refused with a 400 OAuth error body.
    server.route("/me/videos", [](const HttpTestRequest&) {
        return HttpTestReply::text(R"({"error":{"type":"OAuthException","message":"bad"}})", 400);
    });
    review();
    signInToFacebook();
    // Posts the notification the Facebook dialog would send, skipping its screen: the title "Sea"
    // with the action "post".
    plat::Notification posted { FacebookUploadDialogViewController::kNotificationName, nullptr, {}, {} };
    posted.value = "Sea";
    posted.userInfo = plat::Dictionary { { UploadDialogViewController::kActionKey, "post" } };
    plat::NotificationCenter::defaultCenter().post(posted);
    // The failure notice is delivered once the 400 comes back.
    ASSERT_TRUE(settleUntil([&] { return delivered("Upload to Facebook Failed"); }));
    EXPECT_FALSE(delivered("Upload to Facebook Succeeded"));
    EXPECT_FALSE(delegate->isUploading());
    EXPECT_EQ(requestsTo("/me/videos").size(), 1u);
    // The start alert comes before the failure alert, so the test taps through it first.
    auto failed = tapThroughAlertsTo("Upload to Facebook Failed");
    ASSERT_TRUE(failed);
    tapOK(*failed);

    // The clip is gone: nothing goes out.
    std::filesystem::remove(clip);
    // The number of notices before the second try, so exactly one new notice can be checked.
    const auto before = app().deliveredLocalNotifications().size();
    plat::NotificationCenter::defaultCenter().post(posted);
    settle(clock, 0.5);
    // Still one request: a missing clip fails before anything is sent.
    EXPECT_EQ(requestsTo("/me/videos").size(), 1u);
    EXPECT_TRUE(tapThroughAlertsTo("Upload to Facebook Failed"));
    // A missing clip still ends with exactly one notice and its failure alert.
    EXPECT_EQ(app().deliveredLocalNotifications().size(), before + 1);
    EXPECT_FALSE(delegate->isUploading());
    EXPECT_EQ(screen->runningUploadCount(), 0u);

    // Logout from the dialog ends the session.
    posted.value = "logout";
    // A logout notification ends the session without a settle, so it acts while the notification
    // is being posted.
    posted.userInfo = plat::Dictionary { { UploadDialogViewController::kActionKey, "logout" } };
    plat::NotificationCenter::defaultCenter().post(posted);
    EXPECT_FALSE(delegate->facebook()->isSessionValid());
}

TEST_F(SharingTest, TwitterSignsInOnThePinScreenThenUploadsInTheBackgroundAndTweetsTheLink)
{
    review();
    press(screen->twitterButton());
    signInOnThePinScreen();
    // The access token reply stored as authData. Only its first three fields are checked.
    const auto authData = plat::UserDefaults::standardUserDefaults().stringForKey("authData");
    ASSERT_TRUE(authData);
    EXPECT_TRUE(authData->starts_with("oauth_token=1234-ACCESS&oauth_token_secret=acc%2Fsecret&user_id=42"));

    // Signed in: the next tap opens the dialog over the review screen.
    press(screen->twitterButton());
    // Now signed in, the button presents the dialog over the review screen, not over the
    // navigation controller.
    settle(clock, 0.5);
    auto dialog = std::dynamic_pointer_cast<TwitterUploadDialogViewController>(screen->presentedViewController());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->modalTransitionStyle(), plat::ViewController::ModalTransitionStyle::CrossDissolve);
    dialog->videoTitle()->setText("Sea");
    // In the background the upload runs as a background task. Its handle must be back to invalid
    // once the upload ends.
    app().enterBackground();
    press(dialog->postButton());
    ASSERT_TRUE(settleUntil([&] { return delivered("Upload to Twitter Succeeded"); }));
    EXPECT_TRUE(alertTitled("Uploading To Twitter"));
    EXPECT_EQ(screen->runningUploadCount(), 0u);
    EXPECT_EQ(screen->videoUpload(), plat::Application::kBackgroundTaskInvalid);

    auto posts = videoHost.posts();
    ASSERT_FALSE(posts.empty());
    // The fake host stores the whole clip, so the file went up unchanged.
    EXPECT_EQ(videoHost.storedFile(), readBytes(clip));
    const auto& form = posts.back().body;
    // A field's content, or nullopt when the form has no such part.
    auto field = [&](const char* name) { return form.part(name) ? std::optional(form.part(name)->content) : std::nullopt; };
    // The title has " #Framewick" added both as the message and as the title.
    EXPECT_EQ(field("message"), "Sea #Framewick");
    EXPECT_EQ(field("title"), "Sea #Framewick");
    EXPECT_EQ(field("tags"), "Framewick");
    EXPECT_EQ(field("description"), "Shot on Framewick for iOS");
    EXPECT_EQ(field("source"), "Framewick");
    // Built from the API host in the hosts file, with the https scheme and the verify_credentials
    // path.
    EXPECT_EQ(field("x_auth_service_provider"), "https://" + *plat::ServiceHosts::sharedInstance().host(plat::ServiceHosts::kTwitterAPI) + "/1/account/verify_credentials.xml");
    // The Echo header signs for the signed-in user with the application's key.
    HttpTestRequest echo;
    // The Echo value is wrapped as an Authorization header, so the same parser that reads tweet
    // headers can read it.
    echo.headers.emplace_back("Authorization", field("x_verify_credentials_authorization").value_or(""));
    auto echoFields = twittertest::oauthHeaderFields(echo);
    EXPECT_EQ(echoFields["oauth_token"], "1234-ACCESS");
    EXPECT_EQ(echoFields["oauth_consumer_key"], SharingKeys::kTwitterConsumerKey);
    EXPECT_EQ(echoFields["oauth_signature_method"], "HMAC-SHA1");

    std::vector<HttpTestRequest> tweets;
    for (auto& request : twitter.api.requests())
        if (request.path == "/statuses/update.xml")
            tweets.push_back(request);
    ASSERT_EQ(tweets.size(), 1u);
    EXPECT_EQ(tweets[0].method, "POST");
    // The tweet is "Clip up" plus the host's link, percent-encoded, as tweetText("Clip up", link)
    // builds it in TweetText below.
    EXPECT_TRUE(tweets[0].body.starts_with("status=Clip%20up%20http%3A%2F%2Ftwitvid.test%2Ftv8Q2x&")) << tweets[0].body;
    EXPECT_EQ(twittertest::oauthHeaderFields(tweets[0])["oauth_token"], "1234-ACCESS");

    // Logout from the dialog: the next share asks for the PIN again.
    press(screen->twitterButton());
    // Lets the dialog come up before it is taken from the review screen.
    settle(clock, 0.5);
    dialog = std::dynamic_pointer_cast<TwitterUploadDialogViewController>(screen->presentedViewController());
    ASSERT_TRUE(dialog);
    press(dialog->logoutButton());
    settle(clock, 0.5);
    // Logging out leaves authData empty.
    EXPECT_EQ(plat::UserDefaults::standardUserDefaults().stringForKey("authData"), "");
    press(screen->twitterButton());
    settle(clock, 0.5);
    // With authData empty, the next tap opens the PIN screen again.
    EXPECT_TRUE(std::dynamic_pointer_cast<TwOAuthTwitterController>(delegate->navigationController()->presentedViewController()));
}

TEST_F(SharingTest, TwitterFailuresEndTheirTaskAndAShortAuthDataMeansSignedOut)
{
    review();
    // One character is no sign-in.
    plat::UserDefaults::standardUserDefaults().setObject("authData", "x");
    // With authData this short the app counts as signed out, so the tap opens the PIN screen.
    press(screen->twitterButton());
    settle(clock, 0.5);
    EXPECT_TRUE(std::dynamic_pointer_cast<TwOAuthTwitterController>(delegate->navigationController()->presentedViewController()));
    signInOnThePinScreen();

    // The host refuses every retry.
    for (int attempt = 1; attempt <= 4; ++attempt)
        videoHost.failAttemptWithStatus(attempt, 500);
    // Posted straight to the Twitter name, the same way the dialog would post.
    plat::Notification posted { TwitterUploadDialogViewController::kNotificationName, nullptr, {}, {} };
    posted.value = "Sea";
    posted.userInfo = plat::Dictionary { { UploadDialogViewController::kActionKey, "post" } };
    plat::NotificationCenter::defaultCenter().post(posted);
    ASSERT_TRUE(settleUntil([&] { return delivered("Upload to Twitter Failed"); }));
    // The failed upload ended its task: no upload is left running.
    EXPECT_EQ(screen->runningUploadCount(), 0u);
    EXPECT_FALSE(delivered("Upload to Twitter Succeeded"));

    // A tweet the API refuses.
    twitter.api.route("/statuses/update.xml", [](const HttpTestRequest&) { return HttpTestReply::text("<error/>", 403, "text/xml"); });
    // "Failed" was already delivered once, so only a rise in the count can show the second
    // outcome.
    const auto before = app().deliveredLocalNotifications().size();
    plat::NotificationCenter::defaultCenter().post(posted);
    ASSERT_TRUE(settleUntil([&] { return app().deliveredLocalNotifications().size() > before; }));
    // A refused tweet also ends the whole share as failed.
    EXPECT_EQ(app().deliveredLocalNotifications().back().alertBody, "Upload to Twitter Failed");
    EXPECT_EQ(screen->runningUploadCount(), 0u);
}

TEST(TweetText, TheMessageGivesWayToTheWholeLinkCountedInUtf16Units)
{
    // The link is 26 units; one space joins it to the message.
    const std::string link = "http://twitvid.test/tv8Q2x"; // 26 units
    EXPECT_EQ(VideoViewController::tweetText("Clip up", link), "Clip up " + link);
    // 140 - 27 = 113 units of message are kept.
    std::string longMessage(200, 'a');
    // 140 - 26 - 1 = 113, so 113 of the 200 'a's are kept.
    EXPECT_EQ(VideoViewController::tweetText(longMessage, link), std::string(113, 'a') + " " + link);
    // A character outside the basic plane counts two units and is not split.
    std::string emoji = std::string(112, 'b') + "\xF0\x9F\x8E\xAC" + "tail";
    // 112 'b's plus the four-byte character, which is 2 units, make 114, over the 113 allowed. The
    // character is dropped whole, and "tail" with it.
    EXPECT_EQ(VideoViewController::tweetText(emoji, link), std::string(112, 'b') + " " + link);
}

// The authData text is read as a form.
TEST(TwitterAuthData, IsReadAsAFormAndNeedsBothTokenAndSecret)
{
    using Token = std::optional<std::pair<std::string, std::string>>;
    struct Case {
        const char* authData;
        Token token;
    };
    for (const auto& test : {
             // Order does not matter, "%2F" decodes to "/", and extra fields are ignored. A
             // missing secret, an empty token, "" and "x" all give nullopt.
             Case { "oauth_token=1234-ACCESS&oauth_token_secret=acc%2Fsecret&user_id=42&screen_name=ann", Token({ "1234-ACCESS", "acc/secret" }) },
             Case { "oauth_token_secret=s&oauth_token=t&oauth_verifier=1234567", Token({ "t", "s" }) },
             Case { "oauth_token=t&user_id=42", std::nullopt },
             Case { "oauth_token=&oauth_token_secret=s", std::nullopt },
             Case { "", std::nullopt },
             Case { "x", std::nullopt },
         })
        EXPECT_EQ(VideoViewController::twitterTokenFromAuthData(test.authData), test.token) << test.authData;
}

TEST_F(SharingTest, TheVimeoAndYouTubeSignInsCanBeLeftByCancelOrEscapeWithoutAWord)
{
    // Captured before review(), so that everything the sign-ins log is in it.
    plat::LogCapture log;
    review();
    plat::TouchInjector touches(*delegate->window());
    // Taps the area's centre in window coordinates, then settles past the screen's move.
    auto tapAt = [&](const plat::View& view, const plat::Rect& area) {
        touches.tap(view.convertRectToView(area, nullptr).center());
        settle(clock, 0.6);
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "Vimeo, Cancel" : "YouTube, Escape");
        // Round 0 leaves Vimeo's sign-in by its bar's Cancel; round 1 leaves YouTube's by Escape.
        const auto& button = round == 0 ? screen->vimeoButton() : screen->youTubeButton();
        tapAt(*button, button->bounds());
        // Both sign-in screens are read through FtSignInScreen, to look at their bar.
        auto signIn = std::dynamic_pointer_cast<FtSignInScreen>(delegate->navigationController()->presentedViewController());
        ASSERT_TRUE(signIn);
        auto bar = signIn->modalNavigationBar();
        ASSERT_TRUE(bar) << "presented bare, it brings its own bar";
        if (round == 0) {
            EXPECT_EQ(bar->topItem()->title(), "Login to Vimeo");
            // Cancel is tapped only once the page has a request and has stopped loading, so the
            // cancel meets a loaded page.
            ASSERT_TRUE(settleUntil([&] { return signIn->request() && !signIn->webView()->isLoading(); }));
            // The bar's left button is its Cancel.
            tapAt(*bar, bar->leftButtonRect());
        } else {
            // Escape must be taken by the window, hence the check on pressEscapeKey's answer.
            EXPECT_TRUE(plat::pressEscapeKey(*delegate->window()));
            settle(clock, 0.6);
        }
        EXPECT_FALSE(delegate->navigationController()->presentedViewController()) << "the review screen is back";
        EXPECT_TRUE(screen->isVisible());
        EXPECT_TRUE(plat::AlertView::visibleAlerts().empty()) << "a cancel is not a failure";
        EXPECT_FALSE(delegate->isUploading());
        EXPECT_EQ(screen->runningUploadCount(), 0u);
    }
    // No Vimeo calls were made, because the sign-in never finished.
    EXPECT_TRUE(takeVimeoCalls().empty());
    // A cancelled YouTube sign-in is not logged as a failure.
    EXPECT_FALSE(log.contains("could not authenticate with YouTube"));
    EXPECT_FALSE(screen->signedAuth());
    EXPECT_FALSE(screen->isSignedIn());

    // The road is open again: the next tap asks for the sign-in anew.
    tapAt(*screen->vimeoButton(), screen->vimeoButton()->bounds());
    // A new tap presents the Vimeo sign-in again.
    auto again = std::dynamic_pointer_cast<FtOAuthViewControllerTouch>(delegate->navigationController()->presentedViewController());
    ASSERT_TRUE(again);
    // Cancelled directly to leave the test on the review screen.
    again->cancel();
    settle(clock, 0.6);
}

TEST_F(SharingTest, VimeoSignsInOnceThenMakesItsSixSignedCallsAndGoesBack)
{
    review();
    // The clip's size as text, used both for the quota and for the expected PUT line.
    const auto size = std::to_string(std::filesystem::file_size(clip));
    // A clip exactly as large as the quota still goes.
    setVimeoReply("vimeo.videos.upload.getQuota", R"({"user":{"upload_space":{"max":")" + size + R"("}}})");
    // The ticket points the PUT at this server's /upload with the id T1.
    setVimeoReply("vimeo.videos.upload.getTicket", R"({"ticket":{"endpoint":")" + vimeoServer.url("/upload?ticket_id=T1") + R"(","id":"T1"}})");
    setVimeoReply("vimeo.videos.upload.complete", R"({"ticket":{"video_id":"4242"}})");

    press(screen->vimeoButton());
    auto signIn = std::dynamic_pointer_cast<FtOAuthViewControllerTouch>(delegate->navigationController()->presentedViewController());
    ASSERT_TRUE(signIn);
    EXPECT_EQ(signIn->title(), "Login to Vimeo");
    ASSERT_TRUE(settleUntil([&] {
        return signIn->isVisible() && signIn->request() && !signIn->webView()->isLoading()
            && signIn->webView()->stringByEvaluatingJavaScriptFromString("document.title") == "Authorize Lenscrest";
    }));
    // A person taps the allow link at the start of the page's first line.
    plat::TouchInjector(*delegate->window()).tap(signIn->webView()->convertRectToView({ 38, 17, 1, 1 }, nullptr).origin);
    // The "Upload complete" alert is where the Vimeo road ends.
    auto done = [&] { return alertTitled("Upload complete") != nullptr; };
    ASSERT_TRUE(settleUntil(done));
    settle(clock, 1);
    EXPECT_EQ(alertTitled("Upload complete")->message(), "Your movie was uploaded to Vimeo.");
    EXPECT_FALSE(delegate->navigationController()->presentedViewController());
    // After the upload the review screen is popped off the navigation stack.
    EXPECT_NE(delegate->navigationController()->topViewController(), screen) << "the review screen went back";
    EXPECT_EQ(screen->runningUploadCount(), 0u);
    EXPECT_FALSE(delegate->isUploading());
    // The Vimeo road delivers no local notification.
    EXPECT_TRUE(app().deliveredLocalNotifications().empty()) << "Vimeo ends in an alert only";
    EXPECT_EQ(vimeoUploaded, readBytes(clip));
    // The six calls, in order, none marked with a bad signature. The PUT's Content-Length equals
    // the clip's size.
    EXPECT_EQ(takeVimeoCalls(), (std::vector<std::string> {
                                    "GET format=json&method=vimeo.videos.upload.getQuota",
                                    "GET format=json&method=vimeo.videos.upload.getTicket&upload_method=streaming",
                                    "PUT /upload?ticket_id=T1 " + size + " video/mp4",
                                    "GET format=json&method=vimeo.videos.upload.complete&ticket_id=T1&filename=movie.mov",
                                    "GET format=json&method=vimeo.videos.setTitle&video_id=4242&title=Framewick",
                                    "GET format=json&method=vimeo.videos.setDescription&video_id=4242&description=Video%20created%20with%20Framewick%20for%20iOS.",
                                }));

    // A new review screen finds the sign-in in the keychain: no screen, and
    // one byte over the quota ends at its own alert with the task ended.
    for (auto& alert : plat::AlertView::visibleAlerts())
        alert->dismissWithClickedButtonIndex(0, false);
    // This time the quota is a number, one byte less than the next clip.
    setVimeoReply("vimeo.videos.upload.getQuota", R"({"user":{"upload_space":{"max":)" + std::to_string(std::stoull(size) - 1) + "}}}");
    // The new screen reads the saved sign-in, so no sign-in screen comes.
    review("Framewick1212180100.m4v");
    ASSERT_TRUE(screen->signedAuth());
    press(screen->vimeoButton());
    EXPECT_FALSE(delegate->navigationController()->presentedViewController());
    ASSERT_TRUE(settleUntil([&] { return alertTitled("Error") != nullptr; }));
    EXPECT_EQ(alertTitled("Error")->message(),
        "Framewick could not upload your video to Vimeo.  Please check your Vimeo quota and try again later");
    // Only getQuota went out; the upload stopped there.
    EXPECT_EQ(takeVimeoCalls().size(), 1u);
    EXPECT_EQ(screen->runningUploadCount(), 0u);
    EXPECT_FALSE(delegate->isUploading());
}

TEST_F(SharingTest, AVimeoTicketWithoutAnIdEndsInTheGenericError)
{
    // Signed in before: the keychain item the sign-in writes.
    auto saved = std::make_shared<FtOAuthAuthentication>("HMAC-SHA1", SharingKeys::kVimeoConsumerKey, SharingKeys::kVimeoConsumerSecret);
    // The provider's access token and secret, so that every later call passes its signature check.
    saved->setToken(std::string(signintest::OAuthTestProvider::kAccessToken));
    saved->setTokenSecret(std::string(signintest::OAuthTestProvider::kAccessSecret));
    saved->setHasAccessToken(true);
    ASSERT_TRUE(FtOAuthViewControllerTouch::saveParamsToKeychainForName(VideoViewController::kVimeoKeychainItem, *saved));
    review();
    setVimeoReply("vimeo.videos.upload.getQuota", R"({"user":{"upload_space":{"max":"1000000000"}}})");
    // The ticket has an endpoint but no id.
    setVimeoReply("vimeo.videos.upload.getTicket", R"({"ticket":{"endpoint":")" + vimeoServer.url("/upload") + R"("}})");
    press(screen->vimeoButton());
    ASSERT_TRUE(settleUntil([&] { return alertTitled("Error") != nullptr; }));
    EXPECT_EQ(alertTitled("Error")->message(), VideoViewController::kVimeoGenericError);
    auto calls = takeVimeoCalls();
    // getQuota and getTicket only: the upload stops before the PUT.
    ASSERT_EQ(calls.size(), 2u);
    for (const auto& call : calls)
        EXPECT_EQ(call.find("bad signature"), std::string::npos) << call;
    EXPECT_EQ(screen->runningUploadCount(), 0u);
    EXPECT_FALSE(delegate->isUploading());
    // On this error the review screen stays on top.
    EXPECT_EQ(delegate->navigationController()->topViewController(), screen);
}

TEST_F(SharingTest, AnUploadWhoseTaskExpiresLogsItAndEndsTheTask)
{
    // A saved Vimeo sign-in, so the button starts the upload with no sign-in screen.
    auto saved = std::make_shared<FtOAuthAuthentication>("HMAC-SHA1", SharingKeys::kVimeoConsumerKey, SharingKeys::kVimeoConsumerSecret);
    saved->setToken(std::string(signintest::OAuthTestProvider::kAccessToken));
    saved->setTokenSecret(std::string(signintest::OAuthTestProvider::kAccessSecret));
    saved->setHasAccessToken(true);
    ASSERT_TRUE(FtOAuthViewControllerTouch::saveParamsToKeychainForName(VideoViewController::kVimeoKeychainItem, *saved));
    // The quota call never gets its answer.
    vimeoServer.route("/api/rest/v2", [](const HttpTestRequest&) {
        // A hung reply leaves the quota call waiting, so the background task is still open when it
        // is expired.
        HttpTestReply reply;
        reply.hang = true;
        return reply;
    });
    review();
    // The app is in the background before the tap, so the upload runs as a background task.
    app().enterBackground();
    press(screen->vimeoButton());
    // The request has been made, so the task has begun.
    ASSERT_TRUE(settleUntil([&] { return vimeoServer.requestCount() >= 1; }));
    const auto task = screen->videoUpload();
    ASSERT_NE(task, plat::Application::kBackgroundTaskInvalid);
    EXPECT_TRUE(app().isBackgroundTaskRunning(task));
    // Captured after the tap, so the check below sees only what the expiry logs.
    plat::LogCapture log;
    // Expiring the tasks runs their expiration handlers at once.
    app().expireBackgroundTasks();
    EXPECT_TRUE(log.contains("Background task not completed"));
    EXPECT_FALSE(app().isBackgroundTaskRunning(task));
    EXPECT_EQ(screen->runningUploadCount(), 0u);
}

TEST_F(SharingTest, YouTubeRestoresItsSignInUploadsTheClipResumablyAndLogsOut)
{
    // The keychain item is saved before review(), so the new screen finds the signed-in user.
    saveYouTubeSignIn();
    review();
    ASSERT_EQ(screen->signedInUsername(), "maker@example.com");
    press(screen->youTubeButton());
    settle(clock, 0.5);
    auto dialog = std::dynamic_pointer_cast<YouTubeUploadDialogViewController>(screen->presentedViewController());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->modalTransitionStyle(), plat::ViewController::ModalTransitionStyle::CrossDissolve);
    dialog->videoTitle()->setText("Harbour");
    // In the background the upload has a task, which must end afterwards.
    app().enterBackground();
    {
        // Closed before POST, so the first PUT waits until the screen has shown the session's
        // location.
        std::lock_guard gate(youTubeGateMutex);
        youTubeGateOpen = false;
    }
    press(dialog->postButton());
    // The screen follows the resumable session's location while it runs.
    std::optional<std::string> seenLocation;
    // The first location seen is kept and the gate opened; notify_all wakes the waiting PUT.
    ASSERT_TRUE(settleUntil([&] {
        if (screen->uploadLocationURL() && !seenLocation) {
            seenLocation = screen->uploadLocationURL();
            std::lock_guard gate(youTubeGateMutex);
            youTubeGateOpen = true;
            youTubeGateChanged.notify_all();
        }
        return delivered("Upload to YouTube Succeeded");
    }));
    settle(clock, 0.5);
    EXPECT_TRUE(alertTitled("Uploading To YouTube"));
    // Taps through the start alert to the success alert.
    auto succeeded = tapThroughAlertsTo("Upload Succeeded");
    ASSERT_TRUE(succeeded);
    EXPECT_EQ(succeeded->message(), "Your video has been successfully posted to YouTube.");
    // The alert carries the screen's success tag.
    EXPECT_EQ(succeeded->tag(), VideoViewController::kYouTubeSucceededAlertTag);
    EXPECT_EQ(screen->youTubeURL(), "http://www.youtube.com/watch?v=Vd7Qm3xYbZ0");
    EXPECT_EQ(seenLocation, youTube.url("/upload/session?upload_id=AEnB2U"));
    EXPECT_EQ(screen->runningUploadCount(), 0u);
    EXPECT_FALSE(delegate->isUploading());
    // The chunks, put back together, match the clip byte for byte.
    EXPECT_EQ(youTubeReceived, readBytes(clip));

    // One POST opened the resumable session.
    auto posts = youTubeRequestsTo(kYouTubeFeedPath);
    ASSERT_EQ(posts.size(), 1u);
    const auto& post = posts[0];
    EXPECT_EQ(post.method, "POST");
    // The file name goes as Slug. The token is the saved one, and the developer key and content
    // type go as headers.
    EXPECT_EQ(post.header("Slug"), clip.filename().string());
    EXPECT_EQ(post.header("Authorization"), "Bearer ya29.review");
    EXPECT_EQ(post.header("X-GData-Key"), std::string("key=") + SharingKeys::kYouTubeDeveloperKey);
    EXPECT_EQ(post.header("X-Upload-Content-Type"), "video/mp4");
    for (const char* part : { "Harbour</media:title>", "Shot with Framewick for iOS</media:description>",
             "scheme=\"http://gdata.youtube.com/schemas/2007/categories.cat\">Film</media:category>",
             "Framewick, iOS, Film, filters, cinematography, lomography, videography</media:keywords>" })
        EXPECT_NE(post.body.find(part), std::string::npos) << part << " in " << post.body;
    // The entry does not mark the video private.
    EXPECT_EQ(post.body.find("yt:private"), std::string::npos) << post.body;

    // Logout from the dialog forgets the sign-in: the next share asks again.
    for (auto& alert : plat::AlertView::visibleAlerts())
        alert->dismissWithClickedButtonIndex(0, false);
    // The dialog is opened again, to log out from it.
    press(screen->youTubeButton());
    settle(clock, 0.5);
    dialog = std::dynamic_pointer_cast<YouTubeUploadDialogViewController>(screen->presentedViewController());
    ASSERT_TRUE(dialog);
    press(dialog->logoutButton());
    // Logout revokes the token at Google's endpoint.
    ASSERT_TRUE(settleUntil([&] { return !youTubeRequestsTo("/o/oauth2/revoke").empty(); }));
    EXPECT_EQ(youTubeRequestsTo("/o/oauth2/revoke")[0].body, "token=ya29.review");
    EXPECT_FALSE(screen->isSignedIn());
    // The keychain item no longer authorizes.
    EXPECT_FALSE(FtOAuth2ViewControllerTouch::authForGoogleFromKeychainForName(VideoViewController::kYouTubeKeychainItem,
        std::string(SharingKeys::kGoogleClientID), std::string(SharingKeys::kGoogleClientSecret))
                     ->canAuthorize());
    settle(clock, 0.5);
    press(screen->youTubeButton());
    settle(clock, 0.5);
    // Signed out, the button presents the Google sign-in over the review screen.
    EXPECT_TRUE(std::dynamic_pointer_cast<FtOAuth2ViewControllerTouch>(screen->presentedViewController()));
}

TEST_F(SharingTest, AFailedYouTubeUploadEndsItsTaskWithTheFailureNoticeAndAlert)
{
    // The sign-in is saved and refusal is on before review(), so no upload is running yet.
    saveYouTubeSignIn();
    youTubeRejects = true;
    review();
    press(screen->youTubeButton());
    settle(clock, 0.5);
    auto dialog = std::dynamic_pointer_cast<YouTubeUploadDialogViewController>(screen->presentedViewController());
    ASSERT_TRUE(dialog);
    dialog->videoTitle()->setText("Harbour");
    // Capturing starts before POST. The capture is taken before the ASSERT, so it ends even when
    // no failure notice comes.
    testing::internal::CaptureStderr();
    press(dialog->postButton());
    const bool failureDelivered = settleUntil([&] { return delivered("Upload to YouTube Failed"); });
    settle(clock, 0.5);
    const std::string logged = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(failureDelivered);
    auto failed = tapThroughAlertsTo("Upload Failed");
    ASSERT_TRUE(failed);
    // The alert's own words, and the server's refusal in the log.
    EXPECT_EQ(failed->message(), "And error occurred while uploading your video.  Please try again.");
    // The log line gives the server's 403.
    EXPECT_NE(logged.find("lenscrest: warning: Upload Failed: The server answered with HTTP status 403.\n"), std::string::npos)
        << logged;
    EXPECT_FALSE(delivered("Upload to YouTube Succeeded"));
    // A failed upload leaves no YouTube link.
    EXPECT_FALSE(screen->youTubeURL());
    EXPECT_EQ(screen->runningUploadCount(), 0u);
    EXPECT_FALSE(delegate->isUploading());
    // Rejected at the feed, so no session was ever opened.
    EXPECT_TRUE(youTubeRequestsTo("/upload/session").empty());
}

// Each road that takes a trimmed copy, each way its upload ends: the copy
// goes up in place of the clip and is gone from tmp/ once the upload has
// ended; the clip stays.
TEST_F(SharingTest, ATrimmedCopyIsGoneFromTmpOnceItsUploadEndsEitherWay)
{
    // Signed in to YouTube, Twitter and Facebook, so every button opens its dialog.
    saveYouTubeSignIn();
    plat::UserDefaults::standardUserDefaults().setObject("authData",
        "oauth_token=1234-ACCESS&oauth_token_secret=acc%2Fsecret&user_id=42&screen_name=lenscrest");
    review();
    signInToFacebook();
    // The clip's bytes before any case, to check at the end that the clip is unchanged.
    const auto clipBytes = readBytes(clip);
    // The host refuses the first upload and its retries.
    for (int attempt = 1; attempt <= 4; ++attempt)
        videoHost.failAttemptWithStatus(attempt, 500);

    // Twitter's failing case runs before its succeeding one, so the refused attempts fall to it.
    struct Case {
        const char* service;
        bool succeeds;
    };
    for (const Case test : { Case { "Facebook", false }, Case { "Facebook", true }, Case { "Twitter", false }, Case { "Twitter", true },
             Case { "YouTube", false }, Case { "YouTube", true } }) {
        const std::string service = test.service;
        SCOPED_TRACE(service + (test.succeeds ? " sent" : " failed"));
        // For example "Upload to YouTube Succeeded". Each outcome comes twice across the cases, so
        // counts are compared, not delivered().
        const std::string outcome = "Upload to " + service + (test.succeeds ? " Succeeded" : " Failed");
        const auto before = deliveredCount(outcome);
        std::shared_ptr<UploadDialogViewController> dialog;
        if (service == "Facebook") {
            // `succeeds` is captured by value, because the route outlives this loop pass.
            server.route("/me/videos", [succeeds = test.succeeds](const HttpTestRequest&) {
                return succeeds ? HttpTestReply::text(R"({"id":"10150"})") : HttpTestReply::text(R"({"error":{"message":"bad"}})", 400);
            });
            press(screen->facebookButton());
            settle(clock, 0.5);
            dialog = presentedDialog<FacebookUploadDialogViewController>();
        } else {
            if (service == "YouTube") {
                // The lock is needed because the server thread reads youTubeRejects.
                std::lock_guard lock(youTubeMutex);
                youTubeRejects = !test.succeeds;
            }
            press(service == "Twitter" ? screen->twitterButton() : screen->youTubeButton());
            settle(clock, 0.5);
            // Twitter's and YouTube's dialogs are presented over the review screen.
            dialog = std::dynamic_pointer_cast<UploadDialogViewController>(screen->presentedViewController());
        }
        ASSERT_TRUE(dialog);
        // Only a successful YouTube upload is held, so its copy can be seen in tmp/ while it runs.
        if (service == "YouTube" && test.succeeds) {
            std::lock_guard gate(youTubeGateMutex);
            youTubeGateOpen = false;
        }
        ASSERT_TRUE(startTrimmedPost(*dialog));
        if (service == "YouTube" && test.succeeds) {
            // Held while the upload runs.
            ASSERT_TRUE(settleUntil([&] { return screen->uploadLocationURL().has_value(); }));
            // While the upload is held, exactly one copy exists.
            EXPECT_EQ(trimmedCopies().size(), 1u);
            std::lock_guard gate(youTubeGateMutex);
            youTubeGateOpen = true;
            youTubeGateChanged.notify_all();
        }
        // The case's own outcome has arrived.
        ASSERT_TRUE(settleUntil([&] { return deliveredCount(outcome) > before; }));
        settle(clock, 0.5);
        // The copy is removed whichever way the upload ended.
        EXPECT_EQ(trimmedCopies(), std::vector<std::filesystem::path> {});
        EXPECT_EQ(screen->runningUploadCount(), 0u);
        // Alerts are closed so the next case's tap is not blocked.
        for (auto& alert : plat::AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        settle(clock, 0.5);
    }
    // What went up was the first second, not the whole clip.
    const auto facebook = filePart(requestsTo("/me/videos").back().body, "video.mov");
    // The last /me/videos request is the successful Facebook case, and its file part is smaller
    // than the clip.
    ASSERT_TRUE(facebook);
    EXPECT_LT(facebook->size(), clipBytes.size());
    EXPECT_FALSE(videoHost.storedFile().empty());
    EXPECT_LT(videoHost.storedFile().size(), clipBytes.size());
    EXPECT_FALSE(youTubeReceived.empty());
    EXPECT_LT(youTubeReceived.size(), clipBytes.size());
    // No case changed the clip itself.
    EXPECT_EQ(readBytes(clip), clipBytes);
}

// A copy no upload takes goes too: one whose dialog no review screen
// opened (the screen gone), one finished after its dialog has gone, and one
// whose upload's background time runs out.
TEST_F(SharingTest, ATrimmedCopyNoUploadTakesOrWhoseTimeRunsOutIsGoneFromTmp)
{
    // Signed in first, so the button's dialog in the last part can upload.
    saveYouTubeSignIn();
    review();
    std::vector<plat::Notification> heard;
    auto observer = hearYouTubePosts(heard);

    // Posted with no screen to take it.
    {
        // A dialog no screen opened, so its post starts no upload.
        auto dialog = presentYouTubeDialog();
        ASSERT_TRUE(startTrimmedPost(*dialog));
        ASSERT_TRUE(settleUntil([&] { return !heard.empty(); }));
        settle(clock, 0.5);
        EXPECT_TRUE(youTubeRequestsTo(kYouTubeFeedPath).empty()) << "no upload started";
        // The copy made for it is removed anyway.
        EXPECT_EQ(trimmedCopies(), std::vector<std::filesystem::path> {});
    }

    // The dialog gone while the copy is written: nothing is posted.
    heard.clear();
    {
        // A second directly presented dialog, which is then closed during the write.
        auto dialog = presentYouTubeDialog();
        std::weak_ptr<plat::VideoEditorController> editor = startTrimmedPost(*dialog);
        std::weak_ptr<UploadDialogViewController> gone = dialog;
        // Both the dialog and the review screen's presentation are dismissed, with no animation.
        dialog->dismissViewControllerAnimated(false);
        screen->dismissViewControllerAnimated(false);
        dialog.reset();
        // A dismissed screen lives until the turn that dismissed it ends.
        plat::RunLoop::main().runOnce();
        // The dialog has gone, but the editor is still held by the write.
        ASSERT_TRUE(gone.expired());
        ASSERT_FALSE(editor.expired()) << "the writing holds the editor";
        // The editor is released once the write ends.
        ASSERT_TRUE(settleUntil([&] { return editor.expired(); }));
        settle(clock, 0.5);
        EXPECT_TRUE(heard.empty());
        // A copy finished after its dialog has gone is removed as well.
        EXPECT_EQ(trimmedCopies(), std::vector<std::filesystem::path> {});
    }

    // The upload's background time runs out while the service holds it.
    {
        // Closed, so the upload is held by the service while its time runs out.
        std::lock_guard gate(youTubeGateMutex);
        youTubeGateOpen = false;
    }
    press(screen->youTubeButton());
    settle(clock, 0.5);
    auto dialog = std::dynamic_pointer_cast<YouTubeUploadDialogViewController>(screen->presentedViewController());
    ASSERT_TRUE(dialog);
    // In the background the upload gets a background task that can expire.
    app().enterBackground();
    ASSERT_TRUE(startTrimmedPost(*dialog));
    ASSERT_TRUE(settleUntil([&] { return screen->uploadLocationURL().has_value(); }));
    // While the upload is held, one copy exists.
    EXPECT_EQ(trimmedCopies().size(), 1u);
    app().expireBackgroundTasks();
    // Expiry removes the copy with no settle needed.
    EXPECT_EQ(trimmedCopies(), std::vector<std::filesystem::path> {});
    {
        std::lock_guard gate(youTubeGateMutex);
        // Reopened so the held upload can finish.
        youTubeGateOpen = true;
        youTubeGateChanged.notify_all();
    }
    // The upload still reads what it opened.
    ASSERT_TRUE(settleUntil([&] { return delivered("Upload to YouTube Succeeded"); }));
    // Fewer bytes than the clip show that the trimmed copy went up even though it was removed.
    EXPECT_LT(youTubeReceived.size(), readBytes(clip).size());
    EXPECT_TRUE(std::filesystem::exists(clip));
}

namespace {

// Holds the queue movies are written on until released, so that a test
// can act while a trimmed copy waits to be written.
class HeldMovieWriting {
public:
    // The queued block waits on the promise's future. share() gives a copyable future, so the
    // lambda that holds it is copyable.
    HeldMovieWriting()
    {
        plat::VideoEditorController::writingQueue().async([held = m_release.get_future().share()] { held.wait(); });
    }
    // Released on destruction, so the queue is freed even when an ASSERT leaves the scope early.
    ~HeldMovieWriting() { release(); }
    HeldMovieWriting(const HeldMovieWriting&) = delete;
    HeldMovieWriting& operator=(const HeldMovieWriting&) = delete;
    // Calling release twice is harmless. A second set_value would throw std::future_error, and the
    // flag prevents that.
    void release()
    {
        if (!m_released)
            m_release.set_value();
        m_released = true;
    }

private:
    std::promise<void> m_release;
    bool m_released { false };
};

// Taps, as a person makes them, on the dialogs and the trimming screen.
class SharingByTapsTest : public SharingTest {
protected:
    // A tap at the view's centre in window coordinates. Unlike press(), it goes through hit
    // testing, so a covered or moving view does not get it.
    void tap(const plat::View& view)
    {
        plat::TouchInjector(*delegate->window()).tap(view.convertRectToView(view.bounds(), nullptr).center());
    }
    // The trimming screen's Cancel (left) or Save (right).
    void tapBar(plat::VideoEditorController& editor, bool right)
    {
        // The left rect is Cancel and the right rect is Save.
        auto& bar = *editor.navigationBar();
        const plat::Rect rect = right ? bar.rightButtonRect() : bar.leftButtonRect();
        plat::TouchInjector(*delegate->window()).tap(bar.convertRectToView(rect, nullptr).center());
    }
    // The dialog a share button opened, over the review screen.
    std::shared_ptr<UploadDialogViewController> openDialogBy(const std::shared_ptr<plat::Button>& button)
    {
        // Facebook's dialog comes over the navigation controller and the others over the review
        // screen, so both are tried.
        tap(*button);
        settle(clock, 0.5);
        auto dialog = std::dynamic_pointer_cast<UploadDialogViewController>(delegate->navigationController()->presentedViewController());
        if (!dialog)
            dialog = std::dynamic_pointer_cast<UploadDialogViewController>(screen->presentedViewController());
        return dialog;
    }
    // Titles the clip, turns "Trim first" on and taps POST: the trimming
    // screen, once it has read the clip's length.
    std::shared_ptr<plat::VideoEditorController> tapToTrimFirst(UploadDialogViewController& dialog)
    {
        // The title is set directly; the switch and POST are tapped.
        dialog.videoTitle()->setText("Harbour");
        tap(*dialog.editing());
        // The tap must have turned the switch on.
        EXPECT_TRUE(dialog.editing()->isOn());
        tap(*dialog.postButton());
        settle(clock, 0.5);
        auto editor = std::dynamic_pointer_cast<plat::VideoEditorController>(dialog.presentedViewController());
        if (editor) {
            // Waits until the trimming screen has read the clip's length.
            EXPECT_TRUE(lctest::pumpUntil([&] { return !editor->trimViewController()->isReadingLength(); }));
        }
        settle(clock, 0.2);
        return editor;
    }
    // Every request the services' servers have had.
    std::size_t requestsToServices() const
    {
        // Counts requests to Facebook, to the video host, to the tweet API and to YouTube. Vimeo's
        // server is not counted.
        return server.requests().size() + std::size_t(videoHost.attempts()) + twitter.api.requests().size()
            + youTube.requests().size();
    }
    // Turns the loop for about as long as an upload takes to reach a
    // service over loopback.
    void waitForServices()
    {
        // 50 steps of 0.05 make 2.5 virtual seconds of turns.
        for (int step = 0; step < 50; ++step) {
            clock.advance(0.05);
            plat::RunLoop::main().runOnce(0.01);
        }
    }
    // Waits, without turning the main loop (so no outcome is handed over),
    // until the writer has begun writing a trimmed copy in tmp/.
    static bool copyBeingWritten()
    {
        // Polls every 10 ms for up to 1000 tries, about 10 real seconds, sleeping instead of
        // turning the loop.
        for (int tries = 0; tries < 1000; ++tries) {
            if (!trimmedCopies().empty())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

}

// Cancel or Escape while "Trim first" writes the copy: the writing stops,
// the copy goes, nothing is posted to the service, and the dialog is back;
// the wheel turns meanwhile. For each service that trims first.
TEST_F(SharingByTapsTest, CancelWhileTrimFirstWritesTheCopyPostsNothingAndReturnsToTheDialog)
{
    // Signed in to all three services, and the Graph route answers, so a stray post would show as
    // a request.
    saveYouTubeSignIn();
    plat::UserDefaults::standardUserDefaults().setObject("authData",
        "oauth_token=1234-ACCESS&oauth_token_secret=acc%2Fsecret&user_id=42&screen_name=lenscrest");
    review();
    signInToFacebook();
    server.route("/me/videos", [](const HttpTestRequest&) { return HttpTestReply::text(R"({"id":"10150"})"); });
    std::vector<plat::Notification> heard;
    // One list gathers the posts from all three dialog names.
    plat::ScopedObserver observers[3];
    const char* names[] = { FacebookUploadDialogViewController::kNotificationName,
        TwitterUploadDialogViewController::kNotificationName, YouTubeUploadDialogViewController::kNotificationName };
    for (int i = 0; i < 3; ++i)
        observers[i] = plat::ScopedObserver(plat::NotificationCenter::defaultCenter().addObserver(std::string(names[i]),
            [&](const plat::Notification& notification) { heard.push_back(notification); }));

    // The trace prints a case's When as its number: 0 Waiting, 1 Written, 2 Running.
    enum class When {
        Waiting, // the copy waits for the writer
        Written, // written, not yet handed to the dialog
        Running, // the writer left to run
    };
    struct Case {
        const char* service;
        When when;
        bool escape;
    };
    for (const Case test : { Case { "Facebook", When::Waiting, false }, Case { "Twitter", When::Waiting, true },
             Case { "YouTube", When::Waiting, false }, Case { "Facebook", When::Written, false },
             Case { "YouTube", When::Running, true } }) {
        const std::string service = test.service;
        SCOPED_TRACE(service + (test.escape ? ", Escape" : ", Cancel") + " " + std::to_string(int(test.when)));
        heard.clear();
        const auto& button = service == "Facebook" ? screen->facebookButton()
            : service == "Twitter"                 ? screen->twitterButton()
                                                   : screen->youTubeButton();
        auto dialog = openDialogBy(button);
        ASSERT_TRUE(dialog);
        auto editor = tapToTrimFirst(*dialog);
        ASSERT_TRUE(editor);
        // Requests made before the save. Any rise after the cancel means the service received
        // something.
        const auto requestsBefore = requestsToServices();
        {
            // The writing is held for the scope. Its destructor frees the queue after the cancel.
            HeldMovieWriting writing;
            // In Running cases the write is freed before Save, so the writer really runs.
            if (test.when == When::Running)
                writing.release();
            // Tapping Save starts the write.
            tapBar(*editor, true);
            // Saving has begun and the wheel exists.
            ASSERT_TRUE(editor->isSaving());
            ASSERT_TRUE(editor->busyWheel());
            if (test.when == When::Running) {
                // The copy appears while the main loop is not turned.
                EXPECT_TRUE(copyBeingWritten());
            } else {
                // While the write is held, the wheel shows after a settle.
                settle(clock, 0.2);
                EXPECT_TRUE(editor->busyWheel()->isShown()) << "a wheel turns while the copy is written";
            }
            EXPECT_TRUE(editor->busyWheel()->isShown());
            // Released, then an empty sync block waits for the queue. The loop is not turned, so
            // the written copy is not yet handed to the dialog.
            if (test.when == When::Written) {
                writing.release();
                plat::VideoEditorController::writingQueue().sync([] {});
                EXPECT_EQ(trimmedCopies().size(), 1u);
            }
            if (test.escape)
                EXPECT_TRUE(plat::pressEscapeKey(*delegate->window()));
            else
                tapBar(*editor, false);
            // The cancel stops the saving and hides the wheel at once.
            EXPECT_FALSE(editor->isSaving());
            EXPECT_FALSE(editor->busyWheel()->isShown());
        }
        // Waits for the queue and settles, so a late hand-over would be seen.
        plat::VideoEditorController::writingQueue().sync([] {});
        settle(clock, 1);
        EXPECT_EQ(dialog->presentedViewController(), nullptr) << "the trimming screen has gone";
        // The dialog is still open, not ended.
        EXPECT_FALSE(dialog->hasEnded());
        EXPECT_TRUE(dialog->isViewLoaded() && dialog->view()->window()) << "back at the dialog";
        EXPECT_EQ(dialog->videoTitle()->text(), "Harbour");
        EXPECT_TRUE(heard.empty());
        EXPECT_FALSE(alertTitled("Uploading To FaceBook") || alertTitled("Uploading To Twitter") || alertTitled("Uploading To YouTube"));
        EXPECT_EQ(trimmedCopies(), std::vector<std::filesystem::path> {});
        EXPECT_EQ(screen->runningUploadCount(), 0u);
        // Waits long enough that any upload would have reached its server.
        waitForServices();
        EXPECT_EQ(requestsToServices(), requestsBefore) << "the service received nothing";
        // Cancelling the dialog gives one "closed" post.
        tap(*dialog->cancelButton());
        settle(clock, 0.5);
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].value.stringValue(), "closed");
    }
    // No case sent anything to any service.
    EXPECT_TRUE(requestsTo("/me/videos").empty());
    EXPECT_TRUE(videoHost.storedFile().empty());
    EXPECT_TRUE(youTubeRequestsTo(kYouTubeFeedPath).empty());
}

// A second tap while a dialog or its trimming screen leaves (a double tap,
// or one a moment later) ends nothing again: one notification, and the
// program goes on.
TEST_F(SharingByTapsTest, TheDialogAndItsTrimmingScreenEndOnceWhenTappedTwice)
{
    // Each case uses a new dialog and closes what is left of it.
    review();
    std::vector<plat::Notification> heard;
    auto observer = hearYouTubePosts(heard);
    auto action = [](const plat::Notification& notification) {
        return notification.userInfo.asDictionary().get(UploadDialogViewController::kActionKey).stringValue().value_or("");
    };
    enum class Button {
        Cancel,
        Logout,
        Post,
        TrimCancel,
        TrimSave,
    };
    struct Case {
        const char* what;
        Button button;
        // With 0 the second tap comes with no settle, as in a double tap.
        double apart; // seconds between the taps
        const char* posted; // the action heard, or none
        bool dialogStays;
    };
    // Only the trimming screen's Cancel keeps the dialog and posts nothing.
    for (const Case test : { Case { "CANCEL", Button::Cancel, 0.1, "closed", false },
             Case { "CANCEL, double tap", Button::Cancel, 0, "closed", false },
             Case { "LOGOUT", Button::Logout, 0.15, "logout", false },
             Case { "POST", Button::Post, 0.3, "post", false },
             Case { "the trimming screen's Cancel", Button::TrimCancel, 0.1, nullptr, true },
             Case { "the trimming screen's Save", Button::TrimSave, 0.1, "post", false } }) {
        SCOPED_TRACE(test.what);
        heard.clear();
        auto dialog = presentYouTubeDialog();
        std::shared_ptr<plat::VideoEditorController> editor;
        std::function<void()> tapIt;
        // Each button is set up so it can be tapped twice in the same way.
        switch (test.button) {
        case Button::Cancel:
            tapIt = [&] { tap(*dialog->cancelButton()); };
            break;
        case Button::Logout:
            tapIt = [&] { tap(*dialog->logoutButton()); };
            break;
        case Button::Post:
            dialog->videoTitle()->setText("Harbour");
            tapIt = [&] { tap(*dialog->postButton()); };
            break;
        case Button::TrimCancel:
        case Button::TrimSave:
            editor = tapToTrimFirst(*dialog);
            ASSERT_TRUE(editor);
            // Right means Save, left means Cancel.
            tapIt = [&] { tapBar(*editor, test.button == Button::TrimSave); };
            break;
        }
        // Both taps must end in one outcome, with no crash.
        tapIt();
        if (test.apart > 0)
            settle(clock, test.apart);
        tapIt();
        // Waits for any write, then settles.
        plat::VideoEditorController::writingQueue().sync([] {});
        settle(clock, 1);
        if (test.posted) {
            ASSERT_EQ(heard.size(), 1u);
            EXPECT_EQ(action(heard[0]), test.posted);
        } else {
            EXPECT_TRUE(heard.empty());
        }
        // The dialog stays only when the case says it should.
        EXPECT_EQ(screen->presentedViewController() == dialog, test.dialogStays);
        EXPECT_FALSE(dialog->presentedViewController());
        if (test.dialogStays) {
            // The dialog that stayed is closed, so the check below holds.
            tap(*dialog->cancelButton());
            settle(clock, 0.5);
        }
        EXPECT_FALSE(screen->presentedViewController());
        // No copy is left after any case.
        EXPECT_EQ(trimmedCopies(), std::vector<std::filesystem::path> {});
    }
}
