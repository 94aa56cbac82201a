// The review screen's upload of a clip to YouTube: sign-in, the service and
// the upload ticket.
#include "src/library/VideoViewController.hpp"

#include "platform/core/FileHandle.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/NotificationCenter.hpp"
#include "platform/ui/AlertView.hpp"
#include "src/camera/FramewickMoviePlayerViewController.hpp"
#include "src/google/data/GdEntryYouTube.hpp"
#include "src/google/data/GdServiceGoogleYouTube.hpp"
#include "src/google/data/GdUtilities.hpp"
#include "src/google/data/GdYouTubeClasses.hpp"
#include "src/google/data/GdYouTubeElements.hpp"
#include "src/google/fetcher/FtHTTPFetcher.hpp"
#include "src/google/fetcher/FtHTTPUploadFetcher.hpp"
#include "src/google/signin/FtOAuth2Authentication.hpp"
#include "src/google/signin/FtOAuth2SignIn.hpp"
#include "src/google/signin/FtOAuth2ViewControllerTouch.hpp"
#include "src/google/signin/FtOAuthAuthentication.hpp"
#include "src/google/signin/FtOAuthViewControllerTouch.hpp"
#include "src/library/CarouselExampleViewController.hpp"
#include "src/library/SharingKeys.hpp"
#include "src/library/ThumbNailViewController.hpp"
#include "src/library/UploadDialogViewController.hpp"
#include "src/social/facebook/FBRequest.hpp"

#include <charconv>

void VideoViewController::restoreYouTubeSignIn()
{
    // Passes the keychain result through setAuthentication, then gives the shared service
    // m_youTubeAuth as its authorizer, so the two lines must stay in this order.
    setAuthentication(FtOAuth2ViewControllerTouch::authForGoogleFromKeychainForName(kYouTubeKeychainItem,
        std::string(SharingKeys::kGoogleClientID), std::string(SharingKeys::kGoogleClientSecret)));
    youTubeService()->setAuthorizer(m_youTubeAuth);
}

// One service is made for the process on the first call. The function-local static is initialised
// once even under concurrent calls, and class registration runs just before it is created.
std::shared_ptr<GdServiceGoogleYouTube> VideoViewController::youTubeService()
{
    static const std::shared_ptr<GdServiceGoogleYouTube> service = [] {
        registerYouTubeClasses();
        auto created = GdServiceGoogleYouTube::create();
        created->setShouldCacheResponseData(true);
        created->setServiceShouldFollowNextLinks(true);
        created->setIsServiceRetryEnabled(true);
        return created;
    }();
    // Re-applied on every call, with the same constant each time.
    service->setYouTubeDeveloperKey(std::string(SharingKeys::kYouTubeDeveloperKey));
    return service;
}

std::optional<std::string> VideoViewController::signedInUsername() const
{
    // Gives an email only while an auth exists and can still authorize. Otherwise nullopt.
    if (m_youTubeAuth && m_youTubeAuth->canAuthorize())
        return m_youTubeAuth->userEmail();
    return std::nullopt;
}

void VideoViewController::uploadToYouTube()
{
    // When signed out, this call only starts sign-in. The dialog appears on a later call, since
    // youTubeSignInFinished does not come back here.
    if (!isSignedIn())
        return signInToYouTube();
    auto dialog = std::make_shared<YouTubeUploadDialogViewController>(m_videoPath,
        std::string(YouTubeUploadDialogViewController::kInterfaceName));
    // Recorded by address among the dialogs this screen has opened.
    m_openDialogs.insert(static_cast<const UploadDialogViewController*>(dialog.get()));
    dialog->setModalTransitionStyle(ModalTransitionStyle::CrossDissolve);
    presentViewController(dialog, true);
}

void VideoViewController::signInToYouTube()
{
    auto self = std::static_pointer_cast<VideoViewController>(shared_from_this());
    // The sign-in completion holds a weak reference, so a released screen drops the result.
    std::weak_ptr<VideoViewController> weakSelf = self;
    auto signIn = FtOAuth2ViewControllerTouch::create(GdServiceGoogleYouTube::authorizationScope(),
        std::string(SharingKeys::kGoogleClientID), std::string(SharingKeys::kGoogleClientSecret),
        std::string(kYouTubeKeychainItem), self,
        [weakSelf](FtOAuth2ViewControllerTouch& screen, const std::shared_ptr<FtOAuth2Authentication>& auth,
            const std::optional<plat::Error>& error) {
            if (auto me = weakSelf.lock())
                me->youTubeSignInFinished(screen, auth, error);
        });
    if (signIn)
        presentViewController(signIn, true);
}

void VideoViewController::youTubeSignInFinished(FtOAuth2ViewControllerTouch& signIn,
    const std::shared_ptr<FtOAuth2Authentication>& auth, const std::optional<plat::Error>& error)
{
    // Keeps this screen alive through the dismissal and the alert.
    auto keepAlive = shared_from_this();
    // On error the current authentication is left as it was.
    if (error)
        plat::logWarning("could not authenticate with YouTube");
    else
        setAuthentication(auth);
    signIn.dismissViewControllerAnimated(true);
    // A window the person closed needs no word; anything else (Google's
    // page unreachable, access refused) would otherwise end in silence.
    if (error && !(error->domain == FtOAuth2SignIn::kErrorDomain && error->code == FtOAuth2SignIn::kErrorWindowClosed))
        showSignInFailure("YouTube", error);
}

void VideoViewController::readyToUploadToYouTube(const plat::Notification& notification)
{
    // Notifications that takeDialogNotification does not accept are ignored.
    if (!takeDialogNotification(notification))
        return;
    const auto action = dialogAction(notification);
    // Closing the dialog ends the flow with no upload and no alert.
    if (action == UploadDialogViewController::kClosedAction) {
        plat::log("cancelled upload");
        return;
    }
    if (action == UploadDialogViewController::kLogoutAction) {
        // Logging out removes the saved keychain item, then revokes the token held in
        // m_youTubeAuth.
        FtOAuth2ViewControllerTouch::removeAuthFromKeychainForName(kYouTubeKeychainItem);
        if (m_youTubeAuth)
            FtOAuth2ViewControllerTouch::revokeTokenForGoogleAuthentication(*m_youTubeAuth);
        return;
    }
    // The dialog's value is the title. A non-string value gives an empty title.
    const std::string title = notification.value.stringValue().value_or(std::string());
    showUploadStartAlert("YouTube");
    setUploading(true);
    // A trimmed copy stays until the task ends, with the upload or by expiry.
    const auto task = beginBackgroundUpload(sharedCopy(notification));
    // Used only before this method returns, so capturing the locals by reference holds.
    auto fail = [&](const std::string& why) {
        plat::logErrorf("Upload to youtube failed with error %s", why.c_str());
        notifyUploadOutcome("Upload to YouTube Failed");
        endBackgroundUpload(task);
        setUploading(false);
        showAlert("Upload Failed", kYouTubeUploadFailedMessage);
    };

    auto service = youTubeService();
    // The upload feed for user id "default".
    const auto feedURL = GdServiceGoogleYouTube::youTubeUploadURLForUserID("default");
    const auto file = sharedFilePath(notification);
    plat::Error openError;
    auto handle = plat::FileHandle::openForReading(file, &openError);
    // A missing feed URL or an unopened file fails before any metadata is built.
    if (!feedURL || !handle)
        return fail(openError.localizedDescription());

    auto group = GdYouTubeMediaGroup::mediaGroup();
    group->setMediaTitle(GdTextConstruct::textConstructWithString<GdMediaTitle>(title));
    group->setMediaDescription(GdTextConstruct::textConstructWithString<GdMediaDescription>(std::string("Shot with Framewick for iOS")));
    auto category = GdMediaCategory::mediaCategoryWithString(std::string("Film"));
    category->setScheme(std::string(kGdNamespaceYouTube) + "/categories.cat");
    group->addMediaCategory(category);
    group->setMediaKeywords(GdMediaKeywords::keywordsWithString(
        std::string("Framewick, iOS, Film, filters, cinematography, lomography, videography")));
    group->setIsPrivate(false);
    // Guesses the MIME type from the file path, falling back to "video/mp4".
    const auto type = GdUtilities::MIMETypeForFileAtPath(file.string(), "video/mp4");
    auto entry = GdEntryYouTubeUpload::uploadEntryWithMediaGroup(group, handle, type, file.filename().string());

    // Progress is only logged, with the bytes sent so far.
    service->setServiceUploadProgressSelector([](GdServiceTicketBase&, std::uint64_t delivered, std::uint64_t) {
        plat::logf("%llu bytes delivered", static_cast<unsigned long long>(delivered));
    });
    auto self = std::static_pointer_cast<VideoViewController>(shared_from_this());
    // The callback holds the screen until its upload has ended.
    auto ticket = service->fetchEntryByInsertingEntry(entry, *feedURL,
        [self, task](GdServiceTicketBase& finished, const std::shared_ptr<GdObject>& object, const std::optional<plat::Error>& error) {
            self->uploadTicketFinished(finished, task, object, error);
        });
    // No ticket means nothing was sent, so fail ends the task and alerts.
    if (!ticket)
        return fail("the upload did not start");
    // Kept so uploadTicketFinished can tell its own ticket from any later one.
    m_uploadTicket = ticket;
    // Only an upload fetcher reports location changes. Each change is stored in
    // m_uploadLocationURL, and a nullopt location clears it.
    if (auto upload = std::dynamic_pointer_cast<FtHTTPUploadFetcher>(ticket->objectFetcher())) {
        std::weak_ptr<VideoViewController> weakSelf = self;
        upload->setLocationChangeBlock([weakSelf](const std::optional<plat::URL>& location) {
            if (auto me = weakSelf.lock())
                me->m_uploadLocationURL = location ? std::optional<std::string>(location->absoluteString()) : std::nullopt;
        });
    }
}

void VideoViewController::uploadTicketFinished(GdServiceTicketBase& ticket, plat::Application::BackgroundTaskIdentifier task,
    const std::shared_ptr<GdObject>& object, const std::optional<plat::Error>& error)
{
    auto keepAlive = shared_from_this();
    // Clears the member only when it still points at this ticket, so a newer upload's ticket
    // survives.
    if (m_uploadTicket.get() == &ticket)
        m_uploadTicket.reset();
    setUploading(false);
    auto entry = std::dynamic_pointer_cast<GdEntryBase>(object);
    // Fails on a transport error or on a reply object that is not an entry.
    if (error || !entry) {
        plat::logErrorf("Upload to youtube failed with error %s",
            error ? error->localizedDescription().c_str() : "no entry in the reply");
        notifyUploadOutcome("Upload to YouTube Failed");
        endBackgroundUpload(task);
        showAlert("Upload Failed", kYouTubeUploadFailedMessage, error);
        return;
    }
    plat::log("successfully posted to YouTube");
    notifyUploadOutcome("Upload to YouTube Succeeded");
    endBackgroundUpload(task);
    // The code is the text after the last '/' of the self link. An href ending "/videos/abc" gives
    // "abc". An href with no '/' gives the whole href, because npos + 1 wraps to 0. A missing link
    // gives an empty code.
    const auto self = entry->selfLink();
    const std::string href = self ? self->href().value_or(std::string()) : std::string();
    std::string code = href.substr(href.find_last_of('/') + 1);
    plat::logf("video's code is: %s", code.c_str());
    m_youTubeURL = std::string(kYouTubeWatchURL) + code;
    auto alert = std::make_shared<plat::AlertView>(std::string("Upload Succeeded"),
        std::string("Your video has been successfully posted to YouTube."),
        std::static_pointer_cast<VideoViewController>(shared_from_this()), std::string("OK"));
    // The tag lets the alert's delegate, this screen, recognise the success alert.
    alert->setTag(kYouTubeSucceededAlertTag);
    alert->show();
}
