// The review screen's upload of a clip to Facebook.
#include "src/library/VideoViewController.hpp"

#include "platform/core/Files.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/NotificationCenter.hpp"
#include "platform/net/HTTPURLResponse.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/NavigationController.hpp"
#include "src/camera/FramewickMoviePlayerViewController.hpp"
#include "src/camera/LenscrestAppDelegate.hpp"
#include "src/google/signin/FtOAuth2ViewControllerTouch.hpp"
#include "src/google/signin/FtOAuthViewControllerTouch.hpp"
#include "src/library/CarouselExampleViewController.hpp"
#include "src/library/ThumbNailViewController.hpp"
#include "src/library/UploadDialogViewController.hpp"
#include "src/social/facebook/FBDialog.hpp"
#include "src/social/facebook/FBRequest.hpp"
#include "src/social/facebook/Facebook.hpp"

#include <charconv>

// Without an app delegate or a Facebook object nothing happens. A valid session goes straight to
// the upload dialog. Otherwise sign-in is started and this call returns, so the upload dialog is
// not opened here after signing in.
void VideoViewController::uploadToFacebook()
{
    auto delegate = appDelegate();
    auto facebook = delegate ? delegate->facebook() : nullptr;
    if (!facebook)
        return;
    if (facebook->isSessionValid())
        return doFbUpload();
    plat::log("session not valid");
    // The login dialog is looked up only after authorize, so a dialog that call creates gets this
    // controller as its delegate. When there is none, no delegate is set.
    facebook->authorize({ "publish_stream" });
    // Signing in here goes through the login dialog: a page it cannot load
    // or an error Facebook sends back must reach the person, not just the log.
    if (auto& dialog = facebook->loginDialog())
        dialog->setDelegate(std::static_pointer_cast<VideoViewController>(shared_from_this()));
}

// Reaches the person through showSignInFailure, whose reason uses Facebook's error_msg when the
// error carries a non-empty one.
void VideoViewController::dialogDidFailWithError(FBDialog&, const plat::Error& error)
{
    plat::logf("Facebook sign-in failed: %s", error.localizedDescription().c_str());
    showSignInFailure("Facebook", error);
}

void VideoViewController::doFbUpload()
{
    auto dialog = std::make_shared<FacebookUploadDialogViewController>(m_videoPath,
        std::string(FacebookUploadDialogViewController::kInterfaceName));
    // Recorded by its base-class pointer, the form takeDialogNotification erases, so this dialog's
    // notification is acted on only once.
    m_openDialogs.insert(static_cast<const UploadDialogViewController*>(dialog.get()));
    dialog->setModalTransitionStyle(ModalTransitionStyle::CrossDissolve);
    // Presented through the navigation controller when the screen sits in one, otherwise from this
    // controller.
    if (auto* navigation = navigationController())
        navigation->presentViewController(dialog, true);
    else
        presentViewController(dialog, true);
}

void VideoViewController::readyToUploadToFB(const plat::Notification& notification)
{
    // Drops a notification from a dialog that doFbUpload did not register, or from one already
    // handled.
    if (!takeDialogNotification(notification))
        return;
    // A notification without an action string counts as a post.
    const auto action = dialogAction(notification);
    if (action == UploadDialogViewController::kClosedAction) {
        plat::log("cancelled upload");
        return;
    }
    auto delegate = appDelegate();
    auto facebook = delegate ? delegate->facebook() : nullptr;
    if (!facebook)
        return;
    if (action == UploadDialogViewController::kLogoutAction) {
        facebook->logout();
        return;
    }
    // An absent or non-string value gives an empty title.
    const std::string title = notification.value.stringValue().value_or(std::string());
    showUploadStartAlert("FaceBook");
    // Without the clip there is nothing to post: a request with only the
    // client's own parameters would be reported as a success.
    const auto file = sharedFilePath(notification);
    // Read whole into the request: a trimmed copy goes as this returns.
    const auto copy = sharedCopy(notification);
    auto data = plat::readFile(file);
    // On a failed read the person sees the start alert, then this failure alert and a local
    // notification, and no request is made.
    if (!data) {
        plat::logErrorf("cannot read %s for Facebook", file.c_str());
        showAlert("Upload to Facebook Failed", "Framewick could not read your video.");
        notifyUploadOutcome(FBRequest::kUploadFailedNotice);
        return;
    }
    plat::Dictionary params;
    // The clip's bytes are moved into the parameters, and data is not used after this.
    params.set("video.mov", plat::Value(std::move(*data)));
    params.set("user_message_prompt", "Share video to Facebook");
    params.set("title", title);
    params.set("description", "Shot with Framewick for iOS");
    // A missing label sends an empty string, as does a label with no text.
    params.set("filter", m_FilterLabel ? m_FilterLabel->text().value_or(std::string()) : std::string());
    params.set("lens", m_LensLabel ? m_LensLabel->text().value_or(std::string()) : std::string());
    params.set("aspect", m_AspectLabel ? m_AspectLabel->text().value_or(std::string()) : std::string());
    // This controller is the request's delegate, so the outcome arrives in requestDidLoad,
    // fbRequestDidFailWithError and fbRequestDidReceiveResponse. The uploading flag set next is
    // cleared by the last two.
    facebook->requestWithGraphPath("me/videos", params, "POST",
        std::static_pointer_cast<VideoViewController>(shared_from_this()));
    setUploading(true);
}

bool VideoViewController::requestDidLoad(FBRequest&, const plat::Value& result)
{
    const plat::Value* shown = &result;
    // An empty array is logged as itself, since it has no first element.
    if (result.isArray() && !result.asArray().empty())
        shown = &result.asArray()[0];
    plat::logf("Result of API call: %s", plat::describe(*shown).c_str());
    // Only logs: the uploading flag is cleared by fbRequestDidReceiveResponse, not here.
    return true;
}

bool VideoViewController::fbRequestDidFailWithError(FBRequest&, const plat::Error& error)
{
    plat::logErrorf("Failed with error: %s", error.localizedDescription().c_str());
    setUploading(false);
    // The reason from failureReason goes on its own line under the message.
    showFailureAlert("Upload to Facebook Failed", "Framewick could not upload your video to Facebook.", error);
    return true;
}

void VideoViewController::fbRequestDidReceiveResponse(FBRequest&, const std::shared_ptr<plat::URLResponse>& response)
{
    auto http = std::dynamic_pointer_cast<plat::HTTPURLResponse>(response);
    // Only a 200 is logged, yet the flag is cleared for any response, including other statuses and
    // responses that are not HTTP.
    if (http && http->statusCode() == 200)
        plat::logf("Response OK: %s", http->url().absoluteString().c_str());
    setUploading(false);
}
