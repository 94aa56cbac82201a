// The review screen's upload of a clip to Twitter (through TwitVid), and its
// sign-in.
#include "src/library/VideoViewController.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/NotificationCenter.hpp"
#include "platform/core/TextEscaping.hpp"
#include "platform/core/UserDefaults.hpp"
#include "platform/core/Utf16.hpp"
#include "platform/net/ServiceHosts.hpp"
#include "platform/ui/NavigationController.hpp"
#include "src/camera/FramewickMoviePlayerViewController.hpp"
#include "src/camera/LenscrestAppDelegate.hpp"
#include "src/google/signin/FtOAuth2ViewControllerTouch.hpp"
#include "src/google/signin/FtOAuthViewControllerTouch.hpp"
#include "src/library/CarouselExampleViewController.hpp"
#include "src/library/SharingKeys.hpp"
#include "src/library/ThumbNailViewController.hpp"
#include "src/library/UploadDialogViewController.hpp"
#include "src/social/oauthconsumer/OcConsumer.hpp"
#include "src/social/oauthconsumer/OcMutableURLRequest.hpp"
#include "src/social/oauthconsumer/OcToken.hpp"
#include "src/social/twitter/TwOAuthTwitterController.hpp"
#include "src/social/twitter/TwOAuthTwitterEngine.hpp"
#include "src/social/twitvid/TVRequest.hpp"
#include "src/social/twitvid/TwitVid.hpp"

#include <charconv>

// Parses form-encoded text split on '&'. Fields without '=' are skipped, names and values are
// unescaped, and the first oauth_token and the first oauth_token_secret win. Example:
// oauth_token=a&oauth_token_secret=b&oauth_token=c gives (a, b). If either is missing or empty, it
// gives nothing.
std::optional<std::pair<std::string, std::string>> VideoViewController::twitterTokenFromAuthData(const std::string& authData)
{
    std::optional<std::string> token;
    std::optional<std::string> secret;
    std::size_t start = 0;
    // The test is less-or-equal so that a last field after a trailing '&', and an empty input,
    // still get one pass.
    while (start <= authData.size()) {
        // find gives npos past the last '&'; clamping to the size makes the last field run to the
        // end.
        const auto end = std::min(authData.find('&', start), authData.size());
        const std::string_view field(authData.data() + start, end - start);
        const auto equals = field.find('=');
        if (equals != std::string_view::npos) {
            auto name = plat::formUnescape(field.substr(0, equals));
            auto value = plat::formUnescape(field.substr(equals + 1));
            if (name == "oauth_token" && !token)
                token = value;
            else if (name == "oauth_token_secret" && !secret)
                secret = value;
        }
        // After the last field, end equals the size, so start passes it and the loop stops.
        start = end + 1;
    }
    if (!token || !secret || token->empty() || secret->empty())
        return std::nullopt;
    return std::make_pair(*token, *secret);
}

// Lengths count UTF-16 units, with one unit kept for the space. Example: a 20-unit URL leaves
// kLongestTweet minus 21 units for the message, so the result fits the limit exactly. A URL of
// kLongestTweet minus 1 units or more is returned alone.
std::string VideoViewController::tweetText(const std::string& message, const std::string& mediaURL)
{
    const auto linkLength = plat::utf16Length(mediaURL) + 1;
    if (linkLength >= kLongestTweet)
        return mediaURL;
    return plat::utf16Prefix(message, kLongestTweet - linkLength) + " " + mediaURL;
}

void VideoViewController::uploadToTwitter()
{
    // A new engine is made on each call, and later uploads take this one from m_engine.
    m_engine = TwOAuthTwitterEngine::OAuthTwitterEngineWithDelegate(
        std::static_pointer_cast<VideoViewController>(shared_from_this()));
    m_engine->setConsumerKey(SharingKeys::kTwitterConsumerKey);
    m_engine->setConsumerSecret(SharingKeys::kTwitterConsumerSecret);
    auto signIn = TwOAuthTwitterController::controllerToEnterCredentialsWithTwitterEngine(m_engine,
        std::static_pointer_cast<VideoViewController>(shared_from_this()));
    const auto authData = plat::UserDefaults::standardUserDefaults().stringForKey(kTwitterAuthDataKey);
    // Stored auth data that parses to a token and a secret skips sign-in.
    if (authData && twitterTokenFromAuthData(*authData))
        return doTwitterUpload();
    // A cached reply without a usable token: sign in anew.
    if (!signIn)
        signIn = TwOAuthTwitterController::create(m_engine, plat::InterfaceOrientation::LandscapeRight);
    // Without a request token there is no page to sign in on; the failed
    // fetch has already been reported.
    if (!signIn || !m_engine->authorizeURLRequest())
        return;
    // This controller receives the sign-in outcome callbacks below.
    signIn->setDelegate(std::static_pointer_cast<VideoViewController>(shared_from_this()));
    if (auto* navigation = navigationController())
        navigation->presentViewController(signIn, true);
    else
        presentViewController(signIn, true);
}

void VideoViewController::doTwitterUpload()
{
    // Unlike doFbUpload, always presented from this controller itself.
    auto dialog = std::make_shared<TwitterUploadDialogViewController>(m_videoPath,
        std::string(TwitterUploadDialogViewController::kInterfaceName));
    m_openDialogs.insert(static_cast<const UploadDialogViewController*>(dialog.get()));
    dialog->setModalTransitionStyle(ModalTransitionStyle::CrossDissolve);
    presentViewController(dialog, true);
}

void VideoViewController::readyToUploadToTwitter(const plat::Notification& notification)
{
    // The same gate as the Facebook path: notifications from unregistered or already handled
    // dialogs are ignored.
    if (!takeDialogNotification(notification))
        return;
    const auto action = dialogAction(notification);
    auto& defaults = plat::UserDefaults::standardUserDefaults();
    if (action == UploadDialogViewController::kClosedAction) {
        plat::log("cancelled upload");
        return;
    }
    if (action == UploadDialogViewController::kLogoutAction) {
        // An empty string is rejected by twitterTokenFromAuthData, so the next uploadToTwitter
        // signs in again.
        defaults.setObject(kTwitterAuthDataKey, "");
        defaults.synchronize();
        return;
    }
    const std::string title = notification.value.stringValue().value_or(std::string());
    auto self = std::static_pointer_cast<VideoViewController>(shared_from_this());
    // Gathers the engine, the TwitVid client, the trimmed copy and the background task, so each
    // later callback finds them by request or by connection.
    TwitterUpload upload;
    upload.engine = m_engine;
    upload.twitVid = TwitVid::create("Framewick", self);
    upload.copy = sharedCopy(notification);
    showUploadStartAlert("Twitter");
    // The task is started with no copy, so the copy stays in upload. From here on, every ending
    // goes through endTwitterUpload so the task is ended.
    upload.task = beginBackgroundUpload();

    // OAuth Echo: the host checks the user against Twitter with this header.
    const auto token = twitterTokenFromAuthData(defaults.stringForKey(kTwitterAuthDataKey).value_or(std::string()));
    const auto host = plat::ServiceHosts::sharedInstance().host(plat::ServiceHosts::kTwitterAPI).value_or("api.twitter.com");
    const std::string verifyURL = "https://" + host + "/1/account/verify_credentials.xml";
    std::optional<std::string> echo;
    // The header comes from preparing a signed request for the verify URL and reading its
    // Authorization field back. This needs both a stored token and an engine.
    if (token && upload.engine) {
        OcMutableURLRequest request(*plat::URL::create(verifyURL),
            std::make_shared<OcConsumer>(SharingKeys::kTwitterConsumerKey, SharingKeys::kTwitterConsumerSecret),
            std::make_shared<OcToken>(token->first, token->second), std::nullopt, nullptr);
        request.prepare();
        echo = request.valueForHTTPHeaderField("Authorization");
    }
    // Without a header the upload fails before anything is sent, with only the local notification
    // and no alert.
    if (!echo) {
        plat::logWarning("not signed in to Twitter");
        endTwitterUpload(upload, "Upload to Twitter Failed");
        return;
    }

    const auto file = sharedFilePath(notification);
    // An empty title still gives a message: a space followed by #Framewick.
    const std::string message = plat::format("%s #Framewick", title.c_str());
    upload.request = upload.twitVid->uploadWithMediaFileAtPath(file.string(), 0, message, std::nullopt, std::nullopt,
        std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::string("Framewick"), std::nullopt,
        std::string("Shot on Framewick for iOS"), message, echo, verifyURL);
    plat::logf("uploading %s", file.c_str());
    // No request means no callback will come, so the upload is ended here.
    if (!upload.request) {
        endTwitterUpload(upload, "Upload to Twitter Failed");
        return;
    }
    // Keyed by the request's address, which the TwitVid callbacks receive as a reference.
    m_videoHostUploads[upload.request.get()] = upload;
}

// Reports the outcome, ends the background task and clears the uploading flag. Each Twitter path
// that started a task ends through this.
void VideoViewController::endTwitterUpload(const TwitterUpload& upload, const char* outcome)
{
    notifyUploadOutcome(outcome);
    endBackgroundUpload(upload.task);
    setUploading(false);
}

void VideoViewController::requestDidFailWithError(TVRequest& request, const plat::Error& error)
{
    plat::logErrorf("twitvid upload request failed: %s", error.localizedDescription().c_str());
    // An unknown request is only logged. Erasing the entry before the alert means each upload is
    // ended only once.
    auto found = m_videoHostUploads.find(&request);
    if (found == m_videoHostUploads.end())
        return;
    auto upload = found->second;
    m_videoHostUploads.erase(found);
    showFailureAlert("Upload to Twitter Failed", kTwitterUploadFailedMessage, error);
    endTwitterUpload(upload, "Upload to Twitter Failed");
}

void VideoViewController::requestDidReceiveResponse(TVRequest& request, const plat::Dictionary& reply)
{
    plat::logf("twitvid upload request succeeded: %s", plat::describe(plat::Value(reply)).c_str());
    auto found = m_videoHostUploads.find(&request);
    if (found == m_videoHostUploads.end())
        return;
    auto upload = found->second;
    m_videoHostUploads.erase(found);
    auto text = [&](const char* key) { return reply.get(key).stringValue().value_or(std::string()); };
    // Success needs stat to be ok and an engine to tweet with. Anything else gets an alert and a
    // failure notice.
    if (text("stat") == "ok" && upload.engine) {
        plat::log("posted video successfully");
        // The host has the file: a trimmed copy is done with.
        upload.copy.reset();
        // The tweet carries the message, cut to fit, followed by the hosted URL.
        auto connection = upload.engine->sendUpdate(tweetText(text("message"), text("media_url")));
        if (connection) {
            // The upload moves on to m_tweets, keyed by the connection identifier. Its task keeps
            // running until requestSucceeded or requestFailed.
            m_tweets[*connection] = upload;
            return;
        }
        // No connection means no callback will come, so it ends here as a failure without an
        // alert.
        endTwitterUpload(upload, "Upload to Twitter Failed");
        return;
    }
    showAlert("Upload to Twitter Failed", kTwitterUploadFailedMessage);
    endTwitterUpload(upload, "Upload to Twitter Failed");
}

// One key holds the data, whatever the username.
void VideoViewController::storeCachedTwitterOAuthData(const std::string& data, const std::optional<std::string>&)
{
    auto& defaults = plat::UserDefaults::standardUserDefaults();
    defaults.setObject(kTwitterAuthDataKey, data);
    defaults.synchronize();
}

std::optional<std::string> VideoViewController::cachedTwitterOAuthDataForUsername(const std::optional<std::string>&)
{
    return plat::UserDefaults::standardUserDefaults().stringForKey(kTwitterAuthDataKey);
}

void VideoViewController::OAuthTwitterControllerAuthenticatedWithUsername(TwOAuthTwitterController&,
    const std::optional<std::string>& username)
{
    // Only logs; the upload dialog is not opened from here.
    plat::logf("Authenicated for %s", username.value_or("(null)").c_str());
}

void VideoViewController::OAuthTwitterControllerFailed(TwOAuthTwitterController&)
{
    plat::logWarning("Authentication Failed!");
}

void VideoViewController::OAuthTwitterControllerCanceled(TwOAuthTwitterController&)
{
    plat::log("Authentication Canceled.");
}

// Shows the error to the person through showSignInFailure.
void VideoViewController::OAuthTwitterControllerFailedToLoad(TwOAuthTwitterController&, const plat::Error& error)
{
    plat::logf("Twitter sign-in page failed: %s", error.localizedDescription().c_str());
    showSignInFailure("Twitter", error);
}

void VideoViewController::twitterOAuthConnectionFailedWithData(const std::optional<plat::Error>& error)
{
    // The error may be absent. The log then reads "no reply", and the alert has no reason line.
    plat::logf("Twitter token fetch failed: %s", error ? error->localizedDescription().c_str() : "no reply");
    showSignInFailure("Twitter", error);
}

void VideoViewController::requestSucceeded(const std::string& connectionIdentifier)
{
    // Only tweets started by requestDidReceiveResponse are known; any other connection is ignored.
    auto found = m_tweets.find(connectionIdentifier);
    if (found == m_tweets.end())
        return;
    auto upload = found->second;
    m_tweets.erase(found);
    plat::log("successfully posted to twitter");
    endTwitterUpload(upload, "Upload to Twitter Succeeded");
}

void VideoViewController::requestFailed(const std::string& connectionIdentifier, const plat::Error& error)
{
    auto found = m_tweets.find(connectionIdentifier);
    if (found == m_tweets.end())
        return;
    auto upload = found->second;
    m_tweets.erase(found);
    plat::logError("failed to post to twitter");
    // Shown with the reason, then ended as a failure.
    showFailureAlert("Upload to Twitter Failed", kTwitterUploadFailedMessage, error);
    endTwitterUpload(upload, "Upload to Twitter Failed");
}
