// What every way of sharing a clip from the review screen has in common:
// mail, background time, alerts and the upload dialog's notifications.
#include "src/library/VideoViewController.hpp"

#include "platform/core/Files.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/NotificationCenter.hpp"
#include "platform/core/TimeZone.hpp"
#include "platform/media/LeftoverParts.hpp"
#include "platform/ui/AlertView.hpp"
#include "platform/ui/LocalNotification.hpp"
#include "src/camera/FramewickMoviePlayerViewController.hpp"
#include "src/camera/LenscrestAppDelegate.hpp"
#include "src/google/fetcher/FtHTTPFetcher.hpp"
#include "src/library/UploadDialogViewController.hpp"
#include "src/social/facebook/Facebook.hpp"
#include "src/social/twitter/TandleTwitterEngine.hpp"

#include <charconv>

// Checks in order: mail is available, the size from the file's attributes, a successful read. Only
// then does it build the composer. Each failed check ends without presenting anything, and only
// the size check shows an alert.
void VideoViewController::mailVideo()
{
    if (!plat::MailComposeViewController::canSendMail()) {
        plat::logWarning("cannot send email");
        return;
    }
    // The size comes from the file's attributes, so a clip too large to
    // send is never read into memory.
    std::error_code sizeError;
    // The error_code overload does not throw. When it fails, the size check is skipped and no read
    // is tried, so data stays empty and the method logs and returns.
    const auto size = std::filesystem::file_size(m_videoFilePath, sizeError);
    if (!sizeError && size > kLargestMailAttachment) {
        auto alert = std::make_shared<plat::AlertView>(std::string("Video Too Large"),
            std::string("Max filesize for email attachments is 40MB"), std::weak_ptr<plat::AlertViewDelegate>(),
            std::string("OK"));
        alert->show();
        return;
    }
    plat::Error readError;
    auto data = sizeError ? std::nullopt : plat::readFile(m_videoFilePath, &readError);
    // The size is checked again on the bytes read, in case the file grew after its size was taken.
    if (!data || data->size() > kLargestMailAttachment) {
        plat::logErrorf("cannot read %s for mail", m_videoFilePath.c_str());
        return;
    }
    auto composer = std::make_shared<plat::MailComposeViewController>();
    composer->setSubject(kMailSubject);
    composer->setMessageBody(kMailBody, false);
    composer->addAttachmentData(std::move(*data), kMailAttachmentType, kMailAttachmentName);
    composer->setMailComposeDelegate(std::static_pointer_cast<VideoViewController>(shared_from_this()));
    // Held until mailComposeControllerDidFinish resets it.
    m_mailComposer = composer;
    presentViewController(composer, true);
}

void VideoViewController::mailComposeControllerDidFinish(plat::MailComposeViewController& composer, plat::MailComposeResult,
    const std::optional<plat::Error>&)
{
    // A local owner keeps this controller alive for the rest of the call, even if dismissing the
    // composer releases its other owners.
    auto keepAlive = shared_from_this();
    composer.dismissViewControllerAnimated(true);
    m_mailComposer.reset();
}

void VideoViewController::alertViewClickedButtonAtIndex(plat::AlertView& alert, int index)
{
    // Only the button at index 1 opens a link. Tags 10, 20 and 30 pick m_fbURL, m_twURL or
    // m_youTubeURL, and an unknown tag or an unset URL opens nothing.
    if (index == 1) {
        const std::optional<std::string>* url = nullptr;
        switch (alert.tag()) {
        case 10: url = &m_fbURL; break;
        case 20: url = &m_twURL; break;
        case 30: url = &m_youTubeURL; break;
        default: break;
        }
        if (url && *url)
            plat::Application::sharedApplication().openURL(**url);
    }
    plat::logf("clicked button at index %i", index);
}

plat::Application::BackgroundTaskIdentifier VideoViewController::beginBackgroundUpload(std::shared_ptr<plat::TrimmedCopy> copy)
{
    auto& application = plat::Application::sharedApplication();
    // The handler ends the task it was made for, not whichever upload
    // started last; it holds the screen until then.
    auto self = std::static_pointer_cast<VideoViewController>(shared_from_this());
    // The identifier sits in a shared cell because the handler is built before
    // beginBackgroundTaskWithExpirationHandler returns it. The handler reads the cell when it
    // runs, after the assignment below.
    auto task = std::make_shared<plat::Application::BackgroundTaskIdentifier>(plat::Application::kBackgroundTaskInvalid);
    *task = application.beginBackgroundTaskWithExpirationHandler([self, task] {
        plat::logWarning("Background task not completed");
        self->endBackgroundUpload(*task);
    });
    m_runningUploads.insert(*task);
    if (copy)
        m_uploadCopies[*task] = std::move(copy);
    // Tracks only the latest upload; ending an older task leaves it alone.
    m_videoUpload = *task;
    return *task;
}

void VideoViewController::endBackgroundUpload(plat::Application::BackgroundTaskIdentifier task)
{
    // Ends each task only once. An invalid identifier, or one already erased by an earlier call
    // such as the expiration handler, returns here.
    if (task == plat::Application::kBackgroundTaskInvalid || !m_runningUploads.erase(task))
        return;
    m_uploadCopies.erase(task);
    plat::Application::sharedApplication().endBackgroundTask(task);
    if (m_videoUpload == task)
        m_videoUpload = plat::Application::kBackgroundTaskInvalid;
}

void VideoViewController::showUploadStartAlert(const std::string& serviceName)
{
    auto alert = std::make_shared<plat::AlertView>("Uploading To " + serviceName, std::string(kUploadStartMessage),
        std::weak_ptr<plat::AlertViewDelegate>(), std::string("OK"));
    alert->show();
}

// Posts the text as a local notification due now, with no repeat.
void VideoViewController::notifyUploadOutcome(const std::string& text)
{
    plat::LocalNotification notification;
    notification.fireDate = plat::Date::now();
    notification.timeZone = plat::TimeZone::defaultTimeZone();
    notification.repeatInterval = 0;
    notification.alertBody = text;
    plat::Application::sharedApplication().scheduleLocalNotification(std::move(notification));
}

void VideoViewController::setUploading(bool uploading)
{
    // Does nothing without an app delegate.
    if (auto delegate = appDelegate())
        delegate->setIsUploading(uploading);
}

void VideoViewController::showAlert(const std::string& title, const std::string& message)
{
    auto alert = std::make_shared<plat::AlertView>(title, message, std::weak_ptr<plat::AlertViewDelegate>(), std::string("OK"));
    alert->show();
}

// Example: a status-domain error with code 503 gives "The server answered with HTTP status 503." A
// code of 0 or below falls through to error_msg and then to the localized description.
std::string VideoViewController::failureReason(const plat::Error& error)
{
    // Status errors carry the server's answer as their code and no words.
    const bool statusError = error.domain == FtHTTPFetcher::kStatusDomain
        || error.domain == TandleTwitterEngine::kHTTPErrorDomain || error.domain == TVHTTPStatusErrorDomain;
    if (statusError && error.code > 0)
        return plat::format("The server answered with HTTP status %d.", int(error.code));
    // Facebook's own words when it sent an error back to the dialog.
    if (const std::string* message = error.userInfo.get("error_msg").stringIf(); message && !message->empty())
        return *message;
    return error.localizedDescription();
}

void VideoViewController::showAlert(const std::string& title, const std::string& message, const std::optional<plat::Error>& cause)
{
    // Logs the reason but shows the message unchanged. showFailureAlert is the variant that adds
    // the reason to the alert.
    if (cause)
        plat::logWarningf("%s: %s", title.c_str(), failureReason(*cause).c_str());
    showAlert(title, message);
}

void VideoViewController::showFailureAlert(const std::string& title, const std::string& message,
    const std::optional<plat::Error>& cause)
{
    // Example: the message "Could not upload." with a 404 status error shows that message, a line
    // break, then "The server answered with HTTP status 404."
    showAlert(title, cause ? message + "\n" + failureReason(*cause) : message);
}

void VideoViewController::showSignInFailure(const std::string& service, const std::optional<plat::Error>& error)
{
    showFailureAlert(service + " Sign-In Failed", "Framewick could not sign in to " + service + ".", error);
}

std::string VideoViewController::dialogAction(const plat::Notification& notification)
{
    if (notification.userInfo.isDictionary()) {
        if (auto action = notification.userInfo.asDictionary().get(UploadDialogViewController::kActionKey).stringValue())
            return *action;
    }
    // No userInfo dictionary, or no action string in it, means post.
    return UploadDialogViewController::kPostAction;
}

bool VideoViewController::takeDialogNotification(const plat::Notification& notification)
{
    // A notification without a sender is always accepted. One with a sender is accepted only if
    // that dialog is registered, and erasing it makes a repeat notification from it return false.
    if (!notification.object)
        return true;
    return m_openDialogs.erase(notification.object) > 0;
}

std::shared_ptr<plat::TrimmedCopy> VideoViewController::sharedCopy(const plat::Notification& notification)
{
    if (notification.userInfo.isDictionary()) {
        // Wraps the edited clip's path, together with the temporary directory, in a TrimmedCopy.
        // With no edited path there is none.
        if (auto edited = notification.userInfo.asDictionary().get(UploadDialogViewController::kEditedVideoPathKey).stringValue())
            return plat::TrimmedCopy::adopt(*edited, plat::temporaryDirectory());
    }
    return nullptr;
}

std::filesystem::path VideoViewController::sharedFilePath(const plat::Notification& notification) const
{
    if (notification.userInfo.isDictionary()) {
        // Reads the same key as sharedCopy, so the file sent is the one that copy holds. With no
        // edited path, the screen's own clip is used.
        if (auto edited = notification.userInfo.asDictionary().get(UploadDialogViewController::kEditedVideoPathKey).stringValue())
            return *edited;
    }
    return m_videoFilePath;
}
