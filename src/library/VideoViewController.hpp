#pragma once

#include "src/social/facebook/FBDialogDelegate.hpp"
#include "src/social/facebook/FBRequestDelegate.hpp"
#include "src/social/twitter/TandleTwitterEngineDelegate.hpp"
#include "src/social/twitter/TwOAuthTwitterControllerDelegate.hpp"
#include "src/social/twitter/TwOAuthTwitterEngineDelegate.hpp"
#include "src/social/twitvid/TVRequestDelegate.hpp"

#include "platform/core/Error.hpp"
#include "platform/core/NotificationCenter.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/net/InputStream.hpp"
#include "platform/net/URLRequest.hpp"
#include "platform/ui/ActionSheetDelegate.hpp"
#include "platform/ui/AlertViewDelegate.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/DocumentInteractionController.hpp"
#include "platform/ui/MailComposeViewController.hpp"
#include "platform/ui/NavigationControllerDelegate.hpp"
#include "platform/ui/ViewController.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class FtHTTPFetcher;
class FtOAuthAuthentication;
class FtOAuthViewControllerTouch;
class FtOAuth2Authentication;
class FtOAuth2ViewControllerTouch;
class GdObject;
class GdServiceGoogleYouTube;
class GdServiceTicketBase;
class LenscrestAppDelegate;
class TVRequest;
class TwitVid;
class TwOAuthTwitterEngine;

namespace plat {
class Button;
class DispatchQueue;
class ImageView;
class Label;
class TrimmedCopy;
class View;
}

// The review screen of one clip: its poster, full-screen play, a slate
// that flips in with the settings the clip was shot with, mail, and an
// action sheet to delete it, open it in another application or copy it to
// the photo album. It also keeps the background-task bookkeeping every
// upload runs under.
class VideoViewController : public plat::ViewController,
                            public plat::NavigationControllerDelegate,
                            public plat::ActionSheetDelegate,
                            public plat::AlertViewDelegate,
                            public plat::DocumentInteractionControllerDelegate,
                            public plat::MailComposeViewControllerDelegate,
                            public FBRequestDelegate,
                            public FBDialogDelegate,
                            public TandleTwitterEngineDelegate,
                            public TwOAuthTwitterEngineDelegate,
                            public TwOAuthTwitterControllerDelegate,
                            public TVRequestDelegate {
public:
    static constexpr const char* kInterfaceName = "VideoViewController";
    static constexpr const char* kTitle = "My Video";
    static constexpr double kSlateFlipDuration = 0.5;
    // Attachments up to this many bytes go by mail.
    static constexpr std::uintmax_t kLargestMailAttachment = 41'900'000;
    static constexpr const char* kMailSubject = "My Framewick Video";
    static constexpr const char* kMailBody = "Checkout this video I shot with Framewick for iOS";
    static constexpr const char* kMailAttachmentName = "Framewick.m4v";
    static constexpr const char* kMailAttachmentType = "video/quicktime";
    static constexpr const char* kUploadStartMessage
        = "Your video will upload in the background.  Feel free to leave and we'll notify you when it's done";
    static constexpr const char* kReloadThumbsNotification = "ReloadThumbs";
    // PLAY on a clip that gives no picture.
    static constexpr const char* kUnplayableTitle = "Cannot Play This Video";
    static constexpr const char* kUnplayableMessage = "The clip cannot be read: it may be damaged or unfinished.";
    // On the slate of a clip whose settings cannot be read.
    static constexpr const char* kNoSettingsText = "This clip has no settings to show.";

    // `path`: the clip as a file URL string. The image is not used: the
    // poster always comes from the clip.
    VideoViewController(std::optional<std::string> interfaceName, plat::Image image, const std::string& path);
    ~VideoViewController() override;
    std::string className() const override { return "VideoViewController"; }

    void loadInterface(const std::string& name) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidUnload() override;
    bool shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation orientation) override;

    void playVideo();
    // Pushes the clip filter editor with the poster and the clip.
    void applyFilter();
    // Facebook: without a valid session asks for "publish_stream" and shows
    // nothing; with one opens the dialog, whose notification posts the clip
    // to "me/videos".
    void uploadToFacebook();
    void doFbUpload();
    void readyToUploadToFB(const plat::Notification& notification);
    bool requestDidLoad(FBRequest& request, const plat::Value& result) override;
    bool fbRequestDidFailWithError(FBRequest& request, const plat::Error& error) override;
    // The sign-in dialog could not show Facebook's page, or Facebook refused.
    void dialogDidFailWithError(FBDialog& dialog, const plat::Error& error) override;
    void fbRequestDidReceiveResponse(FBRequest& request, const std::shared_ptr<plat::URLResponse>& response) override;

    // Twitter: without "authData" the PIN screen; with it the dialog, whose
    // notification uploads the clip to the video host with an OAuth Echo
    // header and then tweets the host's link.
    static constexpr const char* kTwitterAuthDataKey = "authData";
    static constexpr std::size_t kLongestTweet = 140;
    void uploadToTwitter();
    void doTwitterUpload();
    void readyToUploadToTwitter(const plat::Notification& notification);
    // The host's message shortened so that a space and the whole link fit.
    static std::string tweetText(const std::string& message, const std::string& mediaURL);
    // The token and secret of an access-token reply; nullopt when either is
    // missing or empty.
    static std::optional<std::pair<std::string, std::string>> twitterTokenFromAuthData(const std::string& authData);
    void requestDidFailWithError(TVRequest& request, const plat::Error& error) override;
    void requestDidReceiveResponse(TVRequest& request, const plat::Dictionary& reply) override;
    void storeCachedTwitterOAuthData(const std::string& data, const std::optional<std::string>& username) override;
    std::optional<std::string> cachedTwitterOAuthDataForUsername(const std::optional<std::string>& username) override;
    void OAuthTwitterControllerAuthenticatedWithUsername(TwOAuthTwitterController& controller,
        const std::optional<std::string>& username) override;
    void OAuthTwitterControllerFailed(TwOAuthTwitterController& controller) override;
    void OAuthTwitterControllerCanceled(TwOAuthTwitterController& controller) override;
    void OAuthTwitterControllerFailedToLoad(TwOAuthTwitterController& controller, const plat::Error& error) override;
    // A token fetch of the Twitter sign-in failed.
    void twitterOAuthConnectionFailedWithData(const std::optional<plat::Error>& error) override;
    void requestSucceeded(const std::string& connectionIdentifier) override;
    void requestFailed(const std::string& connectionIdentifier, const plat::Error& error) override;
    const std::shared_ptr<TwOAuthTwitterEngine>& twitterEngine() const { return m_engine; }

    // Vimeo: a web sign-in kept in the "Vimeo" keychain item, then six
    // signed calls, each started by the one before: quota, ticket, the
    // streamed PUT of the file, completion, title, description.
    static constexpr const char* kVimeoKeychainItem = "Vimeo";
    // Where the provider sends the browser back; the sign-in screen stops
    // there, so nothing ever serves it.
    static constexpr const char* kVimeoCallback = "http://localhost/FramewickVimeoSignedIn";
    static constexpr const char* kVimeoGenericError = "There was an error uploading your video to vimeo.";
    void uploadToVimeo();
    std::shared_ptr<FtOAuthAuthentication> authForVimeo();
    void vimeoSignInFinished(FtOAuthViewControllerTouch& signIn, const std::shared_ptr<FtOAuthAuthentication>& auth,
        const std::optional<plat::Error>& error);
    void startVimeoUpload();
    const std::shared_ptr<FtOAuthAuthentication>& signedAuth() const { return m_signedAuth; }
    const std::optional<std::string>& currentTicketID() const { return m_currentTicketID; }
    const std::optional<std::string>& currentVideoID() const { return m_currentVideoID; }

    // YouTube: a Google sign-in kept in the keychain and restored on every
    // appearance, then the dialog, then one resumable upload.
    static constexpr const char* kYouTubeKeychainItem = "Framewick: YouTube";
    static constexpr const char* kYouTubeWatchURL = "http://www.youtube.com/watch?v=";
    static constexpr int kYouTubeSucceededAlertTag = 30;
    void uploadToYouTube();
    void signInToYouTube();
    void youTubeSignInFinished(FtOAuth2ViewControllerTouch& signIn, const std::shared_ptr<FtOAuth2Authentication>& auth,
        const std::optional<plat::Error>& error);
    std::optional<std::string> signedInUsername() const;
    bool isSignedIn() const { return signedInUsername().has_value(); }
    void readyToUploadToYouTube(const plat::Notification& notification);
    void uploadTicketFinished(GdServiceTicketBase& ticket, plat::Application::BackgroundTaskIdentifier task,
        const std::shared_ptr<GdObject>& entry, const std::optional<plat::Error>& error);
    // The one data service every review screen shares.
    static std::shared_ptr<GdServiceGoogleYouTube> youTubeService();
    void setAuthentication(std::shared_ptr<FtOAuth2Authentication> auth) { m_youTubeAuth = std::move(auth); }
    const std::shared_ptr<FtOAuth2Authentication>& youTubeAuth() const { return m_youTubeAuth; }
    const std::optional<std::string>& youTubeURL() const { return m_youTubeURL; }
    const std::shared_ptr<GdServiceTicketBase>& uploadTicket() const { return m_uploadTicket; }
    const std::optional<std::string>& uploadLocationURL() const { return m_uploadLocationURL; }

    // The slate: `toggleView` flips it in (or back when it shows).
    void toggleView();
    void returnView();
    // Fills the slate's labels from the clip's "description" item.
    void readSlate();
    static bool isSlateShown();

    void openWith();
    void actionSheetClickedButtonAtIndex(plat::ActionSheet& sheet, int index) override;
    void mailVideo();
    void mailComposeControllerDidFinish(plat::MailComposeViewController& composer, plat::MailComposeResult result,
        const std::optional<plat::Error>& error) override;
    void videoDidFinishSaving(const std::filesystem::path& path, const std::optional<plat::Error>& error);
    void alertViewClickedButtonAtIndex(plat::AlertView& alert, int index) override;

    // Background uploads. Each upload keeps the identifier `beginBackgroundUpload`
    // answers and ends it with its own outcome; expiry ends it too. A
    // trimmed copy given is held until then.
    plat::Application::BackgroundTaskIdentifier beginBackgroundUpload(std::shared_ptr<plat::TrimmedCopy> copy = nullptr);
    void endBackgroundUpload(plat::Application::BackgroundTaskIdentifier task);
    // The last upload's task, or the invalid value.
    plat::Application::BackgroundTaskIdentifier videoUpload() const { return m_videoUpload; }
    std::size_t runningUploadCount() const { return m_runningUploads.size(); }
    void showUploadStartAlert(const std::string& serviceName);
    static constexpr const char* kTwitterUploadFailedMessage = "Framewick encountered an error while uploading your "
                                                               "video to Twitter, please check your network connection "
                                                               "and try again later";
    static constexpr const char* kYouTubeUploadFailedMessage = "And error occurred while uploading your video.  Please try again.";
    // Why a request to a service failed, in a person's words: the
    // transport's own description, or the HTTP status the server answered.
    static std::string failureReason(const plat::Error& error);
    // "<service> Sign-In Failed" with the reason; a sign-in that cannot reach
    // its service says so instead of leaving an empty or black screen.
    void showSignInFailure(const std::string& service, const std::optional<plat::Error>& error);
    void notifyUploadOutcome(const std::string& text);

    const std::string& videoPath() const { return m_videoPath; }
    const std::filesystem::path& videoFilePath() const { return m_videoFilePath; }
    const plat::Image& videoImage() const { return m_videoImage; }
    // Whether the clip gave a poster, and so can be played.
    bool isClipReadable() const { return m_clipReadable; }
    // Whether the poster is still being decoded.
    bool isStillPending() const { return m_stillPending; }

    // The largest a still is shown, in points: the review's panel and the
    // filter editor's preview.
    static constexpr plat::Size kLargestStill { 320, 265 };
    // Where the review screen and the filter editor decode their stills, off
    // the main loop.
    static plat::DispatchQueue& stillQueue();
    // The clip's frame at `seconds`, decoded on the still queue no larger
    // than `shown` points at the screen's scale, handed to `done` on the main
    // thread with the clip's own size (turned, as shown); empty when the
    // clip gives none. The still holds only the pixels shown.
    static void decodeStill(const std::filesystem::path& clip, double seconds, plat::Size shown,
        std::function<void(plat::Image, plat::Size)> done);

    // The interface.
    const std::shared_ptr<plat::View>& videoView() const { return m_videoView; }
    const std::shared_ptr<plat::View>& slateView() const { return m_slateView; }
    const std::shared_ptr<plat::View>& shareView() const { return m_shareView; }
    const std::shared_ptr<plat::ImageView>& videoImageView() const { return m_videoImageView; }
    const std::shared_ptr<plat::ImageView>& smallVideoImageView() const { return m_smallVideoImageView; }
    const std::shared_ptr<plat::Label>& ISOLabel() const { return m_ISOLabel; }
    const std::shared_ptr<plat::Label>& WBLabel() const { return m_WBLabel; }
    const std::shared_ptr<plat::Label>& FPSLabel() const { return m_FPSLabel; }
    const std::shared_ptr<plat::Label>& QualityLabel() const { return m_QualityLabel; }
    const std::shared_ptr<plat::Label>& AspectLabel() const { return m_AspectLabel; }
    const std::shared_ptr<plat::Label>& FilterLabel() const { return m_FilterLabel; }
    const std::shared_ptr<plat::Label>& LensLabel() const { return m_LensLabel; }
    // Shown on the slate instead of the settings when there are none.
    const std::shared_ptr<plat::Label>& noSettingsLabel() const { return m_noSettingsLabel; }
    const std::shared_ptr<plat::Button>& playButton() const { return m_playButton; }
    const std::shared_ptr<plat::Button>& slateButton() const { return m_slateButton; }
    const std::shared_ptr<plat::Button>& mailButton() const { return m_mailButton; }
    const std::shared_ptr<plat::Button>& filterButton() const { return m_filterButton; }
    const std::shared_ptr<plat::Button>& facebookButton() const { return m_facebookButton; }
    const std::shared_ptr<plat::Button>& twitterButton() const { return m_twitterButton; }
    const std::shared_ptr<plat::Button>& vimeoButton() const { return m_vimeoButton; }
    const std::shared_ptr<plat::Button>& youTubeButton() const { return m_youTubeButton; }
    const std::shared_ptr<plat::DocumentInteractionController>& interactionController() const { return m_interactionController; }
    const std::shared_ptr<plat::MailComposeViewController>& mailComposer() const { return m_mailComposer; }
    std::shared_ptr<LenscrestAppDelegate> appDelegate() const { return m_appDelegate.lock(); }

private:
    // The poster panel in place and the slate put away, without a flip.
    void showPosterPanel();
    void deleteVideo();
    // The dialog's choice: its user info's "action", apart from the title.
    static std::string dialogAction(const plat::Notification& notification);
    // Whether the notification comes from a dialog this screen opened (or
    // from no dialog at all); a screen kept alive by its uploads must not
    // answer a newer screen's dialog.
    bool takeDialogNotification(const plat::Notification& notification);
    // The trimmed copy when the dialog made one, else the clip.
    std::filesystem::path sharedFilePath(const plat::Notification& notification) const;
    // The holder of the dialog's trimmed copy, which the upload keeps until
    // it ends; null for the clip itself.
    static std::shared_ptr<plat::TrimmedCopy> sharedCopy(const plat::Notification& notification);
    void setUploading(bool uploading);
    void showAlert(const std::string& title, const std::string& message);
    // An alert whose words are fixed: shown as they stand, and the reason,
    // which they do not give, logged as a warning.
    void showAlert(const std::string& title, const std::string& message, const std::optional<plat::Error>& cause);
    // For a failure that would otherwise pass in silence: the alert's
    // message with the reason on a line of its own.
    void showFailureAlert(const std::string& title, const std::string& message, const std::optional<plat::Error>& cause);
    std::shared_ptr<plat::Button> addButton(plat::View& parent, const plat::Rect& frame, const char* title,
        std::function<void()> action);

    std::weak_ptr<LenscrestAppDelegate> m_appDelegate;
    std::string m_videoPath;
    std::filesystem::path m_videoFilePath;
    plat::Image m_videoImage;
    bool m_clipReadable { true };
    bool m_stillPending { false };
    plat::Size m_clipSize;
    // Which request the still that arrives answers; older ones are dropped.
    int m_stillRequest { 0 };
    void stillArrived(plat::Image still, plat::Size clipSize);
    plat::Application::BackgroundTaskIdentifier m_videoUpload { plat::Application::kBackgroundTaskInvalid };
    std::set<plat::Application::BackgroundTaskIdentifier> m_runningUploads;
    std::map<plat::Application::BackgroundTaskIdentifier, std::shared_ptr<plat::TrimmedCopy>> m_uploadCopies;
    std::optional<std::string> m_youTubeURL;
    std::optional<std::string> m_fbURL;
    std::optional<std::string> m_twURL;

    std::shared_ptr<plat::View> m_videoView;
    std::shared_ptr<plat::View> m_slateView;
    std::shared_ptr<plat::View> m_shareView;
    std::shared_ptr<plat::ImageView> m_videoImageView;
    std::shared_ptr<plat::ImageView> m_smallVideoImageView;
    std::shared_ptr<plat::Label> m_ISOLabel;
    std::shared_ptr<plat::Label> m_WBLabel;
    std::shared_ptr<plat::Label> m_FPSLabel;
    std::shared_ptr<plat::Label> m_QualityLabel;
    std::shared_ptr<plat::Label> m_AspectLabel;
    std::shared_ptr<plat::Label> m_FilterLabel;
    std::shared_ptr<plat::Label> m_LensLabel;
    std::shared_ptr<plat::Label> m_noSettingsLabel;
    std::shared_ptr<plat::Button> m_playButton;
    std::shared_ptr<plat::Button> m_slateButton;
    std::shared_ptr<plat::Button> m_mailButton;
    std::shared_ptr<plat::Button> m_filterButton;
    std::shared_ptr<plat::Button> m_facebookButton;
    std::shared_ptr<plat::Button> m_twitterButton;
    std::shared_ptr<plat::Button> m_vimeoButton;
    std::shared_ptr<plat::Button> m_youTubeButton;
    std::shared_ptr<plat::DocumentInteractionController> m_interactionController;
    std::shared_ptr<plat::MailComposeViewController> m_mailComposer;
    std::vector<plat::ScopedObserver> m_dialogObservers;
    std::set<const void*> m_openDialogs;
    // Each Twitter upload: its task and the engine that will tweet its link,
    // by the video-host request and then by the tweet's connection.
    struct TwitterUpload {
        plat::Application::BackgroundTaskIdentifier task;
        std::shared_ptr<TwOAuthTwitterEngine> engine;
        std::shared_ptr<TwitVid> twitVid;
        std::shared_ptr<TVRequest> request;
        // Read by the host until the request ends, whatever the task does.
        std::shared_ptr<plat::TrimmedCopy> copy;
    };
    std::map<const TVRequest*, TwitterUpload> m_videoHostUploads;
    std::map<std::string, TwitterUpload> m_tweets;
    void endTwitterUpload(const TwitterUpload& upload, const char* outcome);
    std::shared_ptr<TwOAuthTwitterEngine> m_engine;

    using VimeoStep = void (VideoViewController::*)(plat::Application::BackgroundTaskIdentifier task, const plat::Data& reply);
    // Signs and starts one Vimeo call; `next` gets its reply, an error ends the upload.
    void sendVimeoStep(plat::Application::BackgroundTaskIdentifier task, plat::URLRequest request, VimeoStep next,
        std::shared_ptr<plat::InputStream> body = nullptr);
    void sendVimeoMethod(plat::Application::BackgroundTaskIdentifier task, const std::string& method, VimeoStep next);
    void vimeoQuotaReceived(plat::Application::BackgroundTaskIdentifier task, const plat::Data& reply);
    void vimeoTicketReceived(plat::Application::BackgroundTaskIdentifier task, const plat::Data& reply);
    void vimeoFileSent(plat::Application::BackgroundTaskIdentifier task, const plat::Data& reply);
    void vimeoUploadCompleted(plat::Application::BackgroundTaskIdentifier task, const plat::Data& reply);
    void vimeoTitleSet(plat::Application::BackgroundTaskIdentifier task, const plat::Data& reply);
    void vimeoDescriptionSet(plat::Application::BackgroundTaskIdentifier task, const plat::Data& reply);
    void handleVimeoError(plat::Application::BackgroundTaskIdentifier task, const std::optional<std::string>& text,
        const std::optional<plat::Error>& cause = std::nullopt);
    void restoreVimeoSignIn();
    std::shared_ptr<FtOAuthAuthentication> m_signedAuth;
    std::shared_ptr<FtHTTPFetcher> m_vimeoFetcher;
    std::optional<std::string> m_currentTicketID;
    std::optional<std::string> m_currentVideoID;

    void restoreYouTubeSignIn();
    std::shared_ptr<FtOAuth2Authentication> m_youTubeAuth;
    std::shared_ptr<GdServiceTicketBase> m_uploadTicket;
    std::optional<std::string> m_uploadLocationURL;
};
