#include "src/library/VideoViewController.hpp"

#include "src/camera/FramewickMoviePlayerViewController.hpp"
#include "src/camera/LenscrestAppDelegate.hpp"
#include "src/http/json/JSONDecoder.hpp"
#include "src/http/json/JsonCodecDeserializing.hpp"
#include "src/library/CarouselExampleViewController.hpp"
#include "src/library/ClipFiles.hpp"
#include "src/library/ThumbNailViewController.hpp"
#include "src/library/UploadDialogViewController.hpp"
#include "src/social/facebook/FBDialog.hpp"
#include "src/social/facebook/FBRequest.hpp"
#include "src/social/facebook/Facebook.hpp"
#include "src/library/SharingKeys.hpp"
#include "src/google/fetcher/FtHTTPFetcher.hpp"
#include "src/google/signin/FtOAuthAuthentication.hpp"
#include "src/google/signin/FtOAuthViewControllerTouch.hpp"
#include "src/google/data/GdEntryYouTube.hpp"
#include "src/google/data/GdServiceGoogleYouTube.hpp"
#include "src/google/data/GdUtilities.hpp"
#include "src/google/data/GdYouTubeClasses.hpp"
#include "src/google/data/GdYouTubeElements.hpp"
#include "src/google/fetcher/FtHTTPUploadFetcher.hpp"
#include "src/google/signin/FtOAuth2Authentication.hpp"
#include "src/google/signin/FtOAuth2SignIn.hpp"
#include "src/google/signin/FtOAuth2ViewControllerTouch.hpp"
#include "platform/core/FileHandle.hpp"
#include "src/http/json/JsonCodecDeserializing.hpp"
#include "src/social/oauthconsumer/OcConsumer.hpp"
#include "src/social/oauthconsumer/OcMutableURLRequest.hpp"
#include "src/social/oauthconsumer/OcToken.hpp"
#include "src/social/twitter/TwOAuthTwitterController.hpp"
#include "src/social/twitter/TwOAuthTwitterEngine.hpp"
#include "src/social/twitvid/TVErrors.hpp"
#include "src/social/twitvid/TVRequest.hpp"
#include "src/social/twitvid/TwitVid.hpp"

#include "platform/core/Files.hpp"
#include "platform/core/TextEscaping.hpp"
#include "platform/core/UserDefaults.hpp"
#include "platform/core/Utf16.hpp"
#include "platform/net/ServiceHosts.hpp"
#include "platform/net/HTTPURLResponse.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/NotificationCenter.hpp"
#include "platform/core/TimeZone.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/media/Asset.hpp"
#include "platform/media/AudioSession.hpp"
#include "platform/ui/ActionSheet.hpp"
#include "platform/ui/AlertView.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/LocalNotification.hpp"
#include "platform/ui/MoviePlayerController.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/NavigationItem.hpp"
#include "platform/ui/SavedPhotosAlbum.hpp"
#include "platform/ui/ViewAnimation.hpp"

#include <charconv>

namespace {

// A reply is only read: looked at through views, never made a tree.
std::optional<JsonDocument> parseReply(const plat::Data& reply)
{
    return JSONDecoder().documentWithData(reply);
}

// Text of a reply field at a dotted key path ("ticket.id"), numbers written
// out; empty when absent.
std::string textAtKeyPath(const std::optional<JsonDocument>& reply, std::string_view path)
{
    const JsonView value = reply ? reply->root().atKeyPath(path) : JsonView();
    if (auto text = value.stringValue())
        return *text;
    return {};
}

// Vimeo writes sizes as numbers or as decimal text.
std::optional<std::uint64_t> sizeAtKeyPath(const std::optional<JsonDocument>& reply, std::string_view path)
{
    const JsonView value = reply ? reply->root().atKeyPath(path) : JsonView();
    if (!value.exists())
        return std::nullopt;
    if (auto text = value.stringValue()) {
        std::uint64_t size = 0;
        auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), size);
        if (error != std::errc() || end != text->data() + text->size())
            return std::nullopt;
        return size;
    }
    if (value.type() == plat::Value::Type::Int || value.type() == plat::Value::Type::UInt)
        return value.unsignedValue();
    return std::nullopt;
}

// Whether a review screen shows its slate; one flag for every review
// screen, cleared whenever one appears.
bool g_slateShown = false;

enum SheetButton { DeleteButton = 0, OpenInButton = 1, SaveButton = 2, CancelButton = 3 };

std::shared_ptr<plat::Label> makeSlateLabel(plat::View& slate, double y)
{
    auto label = std::make_shared<plat::Label>(plat::Rect { 16, y, 288, 22 });
    label->setTextColor(plat::Color::whiteColor());
    label->setBackgroundColor(plat::Color::clearColor());
    label->setFont(plat::Font::boldSystemFont(15));
    slate.addSubview(label);
    return label;
}

}

VideoViewController::VideoViewController(std::optional<std::string> interfaceName, plat::Image, const std::string& path)
    : plat::ViewController(std::move(interfaceName))
    , m_videoPath(path)
    , m_videoFilePath(ClipFiles::pathForFileURLString(path).value_or(std::filesystem::path()))
{
    if (m_videoFilePath.empty())
        plat::logWarningf("not a clip: %s", path.c_str());
}

VideoViewController::~VideoViewController() = default;

bool VideoViewController::isSlateShown()
{
    return g_slateShown;
}

std::shared_ptr<plat::Button> VideoViewController::addButton(plat::View& parent, const plat::Rect& frame, const char* title,
    std::function<void()> action)
{
    auto button = std::make_shared<plat::Button>(frame);
    button->setTitle(std::string(title), plat::Control::Normal);
    button->setTitleColor(plat::Color::whiteColor(), plat::Control::Normal);
    button->setTitleColor(plat::Color::withWhite(0.4), plat::Control::Disabled);
    button->titleLabel()->setFont(plat::Font::boldSystemFont(13));
    button->setBackgroundColor(plat::Color::withWhite(0.18));
    button->layer()->setCornerRadius(6);
    if (action) {
        button->addTarget([action = std::move(action)](plat::Control&, const plat::Event*) { action(); },
            plat::Control::TouchUpInside);
    } else {
        button->setEnabled(false);
    }
    parent.addSubview(button);
    return button;
}

void VideoViewController::loadInterface(const std::string& name)
{
    if (name != kInterfaceName)
        return plat::ViewController::loadInterface(name);
    auto view = std::make_shared<plat::View>(plat::Rect { 0, 0, 480, 276 });
    view->setBackgroundColor(plat::Color::blackColor());

    // Weak, so that a button held by the view never keeps the screen alive.
    auto weakSelf = [this] { return std::weak_ptr<VideoViewController>(std::static_pointer_cast<VideoViewController>(shared_from_this())); };
    auto call = [weakSelf](void (VideoViewController::*method)()) {
        return [self = weakSelf(), method] {
            if (auto screen = self.lock())
                ((*screen).*method)();
        };
    };

    m_videoView = std::make_shared<plat::View>(plat::Rect { 8, 8, 320, 180 });
    m_videoView->setBackgroundColor(plat::Color::withWhite(0.1));
    view->addSubview(m_videoView);
    m_videoImageView = std::make_shared<plat::ImageView>(m_videoView->bounds());
    m_videoView->addSubview(m_videoImageView);
    m_playButton = addButton(*m_videoView, { 120, 70, 80, 40 }, "PLAY", call(&VideoViewController::playVideo));
    m_playButton->setBackgroundColor(plat::Color::withWhite(0, 0.55));

    m_slateView = std::make_shared<plat::View>(m_videoView->frame());
    m_slateView->setBackgroundColor(plat::Color::withWhite(0.12));
    view->addSubview(m_slateView);
    m_ISOLabel = makeSlateLabel(*m_slateView, 8);
    m_WBLabel = makeSlateLabel(*m_slateView, 32);
    m_FPSLabel = makeSlateLabel(*m_slateView, 56);
    m_QualityLabel = makeSlateLabel(*m_slateView, 80);
    m_AspectLabel = makeSlateLabel(*m_slateView, 104);
    m_FilterLabel = makeSlateLabel(*m_slateView, 128);
    m_LensLabel = makeSlateLabel(*m_slateView, 152);

    m_smallVideoImageView = std::make_shared<plat::ImageView>(plat::Rect { 8, 196, 128, 72 });
    view->addSubview(m_smallVideoImageView);
    m_slateButton = addButton(*view, { 144, 204, 88, 32 }, "SLATE", call(&VideoViewController::toggleView));
    m_mailButton = addButton(*view, { 240, 204, 88, 32 }, "MAIL", call(&VideoViewController::mailVideo));

    m_shareView = std::make_shared<plat::View>(plat::Rect { 336, 8, 136, 260 });
    view->addSubview(m_shareView);
    m_filterButton = addButton(*m_shareView, { 0, 0, 136, 40 }, "FILTER", call(&VideoViewController::applyFilter));
    m_facebookButton = addButton(*m_shareView, { 0, 52, 136, 40 }, "FACEBOOK", call(&VideoViewController::uploadToFacebook));
    m_twitterButton = addButton(*m_shareView, { 0, 104, 136, 40 }, "TWITTER", call(&VideoViewController::uploadToTwitter));
    m_vimeoButton = addButton(*m_shareView, { 0, 156, 136, 40 }, "VIMEO", call(&VideoViewController::uploadToVimeo));
    m_youTubeButton = addButton(*m_shareView, { 0, 208, 136, 40 }, "YOUTUBE", call(&VideoViewController::uploadToYouTube));
    setView(view);
}

void VideoViewController::viewDidLoad()
{
    plat::ViewController::viewDidLoad();
    setTitle(std::string(kTitle));
    std::weak_ptr<VideoViewController> weakSelf = std::static_pointer_cast<VideoViewController>(shared_from_this());
    navigationItem()->setRightBarButtonItem(std::make_shared<plat::BarButtonItem>(plat::BarButtonItem::SystemItem::Action,
        [weakSelf](plat::BarButtonItem&) {
            if (auto self = weakSelf.lock())
                self->openWith();
        }));
    m_appDelegate = std::dynamic_pointer_cast<LenscrestAppDelegate>(plat::Application::sharedApplication().delegate());
    auto observe = [&](const char* name, void (VideoViewController::*handler)(const plat::Notification&)) {
        m_dialogObservers.emplace_back(plat::NotificationCenter::defaultCenter().addObserver(std::string(name),
            [weakSelf, handler](const plat::Notification& notification) {
                if (auto self = weakSelf.lock())
                    ((*self).*handler)(notification);
            }));
    };
    observe(FacebookUploadDialogViewController::kNotificationName, &VideoViewController::readyToUploadToFB);
    observe(TwitterUploadDialogViewController::kNotificationName, &VideoViewController::readyToUploadToTwitter);
    observe(YouTubeUploadDialogViewController::kNotificationName, &VideoViewController::readyToUploadToYouTube);
    if (m_slateView)
        m_slateView->setHidden(true);
}

void VideoViewController::viewWillAppear(bool animated)
{
    plat::ViewController::viewWillAppear(animated);
    // Every appearance clears the slate flag, so the screen comes back on
    // its poster: a slate left up under the editor would otherwise stay, and
    // SLATE would flip from a panel that is no longer there.
    showPosterPanel();
    plat::MoviePlayerController player(m_videoFilePath);
    m_videoImage = player.thumbnailImageAtTime(ThumbNailViewController::kThumbnailTime,
        plat::MoviePlayerController::TimeOption::NearestKeyFrame);
    m_clipReadable = !m_videoImage.isEmpty();
    if (!m_clipReadable)
        m_videoImage = ThumbNailViewController::unreadableClipImage();
    if (m_playButton && m_videoView) {
        // Centred, unless the unreadable picture's word is there: then below it.
        auto frame = m_playButton->frame();
        const auto panel = m_videoView->bounds();
        frame.origin.y = m_clipReadable ? (panel.height() - frame.height()) / 2
                                        : ThumbNailViewController::kUnreadableWordFrame.maxY() + 12;
        m_playButton->setFrame(frame);
    }
    for (const auto& imageView : { m_videoImageView, m_smallVideoImageView }) {
        if (!imageView)
            continue;
        imageView->setImage(m_videoImage);
        imageView->setContentMode(plat::View::ContentMode::ScaleAspectFit);
    }
}

void VideoViewController::viewDidAppear(bool animated)
{
    plat::ViewController::viewDidAppear(animated);
    g_slateShown = false;
    restoreVimeoSignIn();
    restoreYouTubeSignIn();
}

void VideoViewController::viewDidUnload()
{
    m_ISOLabel.reset();
    m_WBLabel.reset();
    m_FPSLabel.reset();
    m_QualityLabel.reset();
    m_AspectLabel.reset();
    m_FilterLabel.reset();
    m_LensLabel.reset();
    plat::ViewController::viewDidUnload();
}

bool VideoViewController::shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation orientation)
{
    return plat::isLandscape(orientation);
}

void VideoViewController::playVideo()
{
    if (!m_clipReadable) {
        showAlert(kUnplayableTitle, kUnplayableMessage);
        return;
    }
    auto player = std::make_shared<FramewickMoviePlayerViewController>(m_videoFilePath);
    const auto& movie = player->moviePlayer();
    movie->setShouldAutoplay(true);
    movie->setAllowsAirPlay(true);
    movie->setScalingMode(plat::MoviePlayerController::ScalingMode::AspectFit);
    movie->setControlStyle(plat::MoviePlayerController::ControlStyle::Fullscreen);
    plat::AudioSession::sharedInstance().setCategory(plat::AudioSession::kCategoryPlayback);
    presentViewController(player, true);
    plat::logf("Playing: %s", m_videoPath.c_str());
}

void VideoViewController::applyFilter()
{
    auto editor = std::make_shared<CarouselExampleViewController>(
        std::string(CarouselExampleViewController::kInterfaceName), m_videoImage, m_videoPath);
    plat::logf("sending image: %s", m_videoPath.c_str());
    if (auto navigation = navigationController())
        navigation->pushViewController(editor, true);
}

void VideoViewController::readSlate()
{
    auto asset = plat::Asset::createWithURL(m_videoFilePath);
    for (const auto& item : asset->commonMetadata()) {
        // The muxer may add tags of its own; only our description counts.
        if (item.key != plat::kMetadataCommonKeyDescription)
            continue;
        auto parsed = objectFromJSONString(item.value);
        if (!parsed || !parsed->isDictionary())
            continue;
        const auto& settings = parsed->asDictionary();
        auto text = [&](const char* key) { return settings.get(key).stringValue().value_or(std::string()); };
        m_ISOLabel->setText(text("ISO"));
        m_WBLabel->setText("White Balance: " + text("wbMode"));
        m_FPSLabel->setText("Frame Rate: " + text("fps"));
        m_QualityLabel->setText(text("quality"));
        m_AspectLabel->setText(text("aspect"));
        m_FilterLabel->setText(text("filter"));
        m_LensLabel->setText("Lens: " + text("lens"));
    }
}

void VideoViewController::showPosterPanel()
{
    g_slateShown = false;
    if (!m_slateView || !m_videoView)
        return;
    if (!m_videoView->superview()) {
        plat::View* parent = m_slateView->superview();
        if (!parent)
            return;
        parent->insertSubviewAboveSubview(m_videoView, m_slateView.get());
    }
    m_videoView->setHidden(false);
    m_slateView->setHidden(true);
}

void VideoViewController::toggleView()
{
    if (g_slateShown)
        return returnView();
    if (!m_slateView || !m_videoView)
        return;
    readSlate();
    m_slateView->setHidden(false);
    std::weak_ptr<VideoViewController> weakSelf = std::static_pointer_cast<VideoViewController>(shared_from_this());
    plat::ViewAnimation::transition(m_videoView, m_slateView, kSlateFlipDuration, plat::ViewAnimation::TransitionFlipFromLeft,
        [weakSelf](bool finished) {
            auto self = weakSelf.lock();
            if (!self || !finished)
                return;
            g_slateShown = true;
            if (self->m_videoView)
                self->m_videoView->setHidden(true);
        });
}

void VideoViewController::returnView()
{
    if (!m_slateView || !m_videoView)
        return;
    m_videoView->setHidden(false);
    std::weak_ptr<VideoViewController> weakSelf = std::static_pointer_cast<VideoViewController>(shared_from_this());
    plat::ViewAnimation::transition(m_slateView, m_videoView, kSlateFlipDuration, plat::ViewAnimation::TransitionFlipFromRight,
        [weakSelf](bool finished) {
            auto self = weakSelf.lock();
            if (!self || !finished)
                return;
            g_slateShown = false;
            if (self->m_slateView)
                self->m_slateView->setHidden(true);
        });
}

void VideoViewController::openWith()
{
    auto sheet = std::make_shared<plat::ActionSheet>(std::nullopt,
        std::static_pointer_cast<VideoViewController>(shared_from_this()), std::string("Cancel"),
        std::string("Delete This Video"), std::vector<std::string> { "Open With...", "Save to camera roll" });
    sheet->setActionSheetStyle(plat::ActionSheet::Style::BlackTranslucent);
    sheet->setTag(0);
    if (auto* navigation = navigationController())
        sheet->showInView(*navigation->view());
    else
        sheet->showInView(*view());
}

void VideoViewController::actionSheetClickedButtonAtIndex(plat::ActionSheet& sheet, int index)
{
    if (sheet.tag() != 0)
        return;
    switch (index) {
    case DeleteButton:
        return deleteVideo();
    case OpenInButton: {
        m_interactionController = plat::DocumentInteractionController::interactionControllerWithURL(m_videoFilePath);
        m_interactionController->setDelegate(std::static_pointer_cast<VideoViewController>(shared_from_this()));
        m_interactionController->presentOpenInMenuFromRect(view()->frame(), *view(), true);
        return;
    }
    case SaveButton: {
        std::weak_ptr<VideoViewController> weakSelf = std::static_pointer_cast<VideoViewController>(shared_from_this());
        plat::saveVideoAtPathToSavedPhotosAlbum(m_videoFilePath,
            [weakSelf](const std::filesystem::path& path, const std::optional<plat::Error>& error) {
                if (auto self = weakSelf.lock())
                    self->videoDidFinishSaving(path, error);
                else if (error)
                    plat::logErrorf("Error: %s", error->localizedDescription().c_str());
            });
        return;
    }
    case CancelButton:
        plat::log("Delete sheet cancelled");
        return;
    default:
        return;
    }
}

void VideoViewController::deleteVideo()
{
    std::error_code error;
    if (m_videoFilePath.empty() || !std::filesystem::remove(m_videoFilePath, error)) {
        plat::logErrorf("Failed to remove video - %s", error ? error.message().c_str() : "no such file");
        return;
    }
    plat::log("Removed video successfully");
    // The clip is gone, so the library must hear of it even when its
    // poster was never made.
    const auto poster = ClipFiles::posterPathForClip(m_videoFilePath);
    if (std::filesystem::remove(poster, error))
        plat::log("Removed jpg successfully");
    else if (error) {
        plat::logWarningf("Failed to remove jpg - %s", error.message().c_str());
        return;
    }
    auto keepAlive = shared_from_this();
    plat::NotificationCenter::defaultCenter().post(kReloadThumbsNotification);
    if (auto* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void VideoViewController::videoDidFinishSaving(const std::filesystem::path&, const std::optional<plat::Error>& error)
{
    if (error)
        plat::logErrorf("Error: %s", error->localizedDescription().c_str());
}

void VideoViewController::mailVideo()
{
    if (!plat::MailComposeViewController::canSendMail()) {
        plat::logWarning("cannot send email");
        return;
    }
    // The size comes from the file's attributes, so a clip too large to
    // send is never read into memory.
    std::error_code sizeError;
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
    if (!data || data->size() > kLargestMailAttachment) {
        plat::logErrorf("cannot read %s for mail", m_videoFilePath.c_str());
        return;
    }
    auto composer = std::make_shared<plat::MailComposeViewController>();
    composer->setSubject(kMailSubject);
    composer->setMessageBody(kMailBody, false);
    composer->addAttachmentData(std::move(*data), kMailAttachmentType, kMailAttachmentName);
    composer->setMailComposeDelegate(std::static_pointer_cast<VideoViewController>(shared_from_this()));
    m_mailComposer = composer;
    presentViewController(composer, true);
}

void VideoViewController::mailComposeControllerDidFinish(plat::MailComposeViewController& composer, plat::MailComposeResult,
    const std::optional<plat::Error>&)
{
    auto keepAlive = shared_from_this();
    composer.dismissViewControllerAnimated(true);
    m_mailComposer.reset();
}

void VideoViewController::alertViewClickedButtonAtIndex(plat::AlertView& alert, int index)
{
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

plat::Application::BackgroundTaskIdentifier VideoViewController::beginBackgroundUpload()
{
    auto& application = plat::Application::sharedApplication();
    // The handler ends the task it was made for, not whichever upload
    // started last; it holds the screen until then.
    auto self = std::static_pointer_cast<VideoViewController>(shared_from_this());
    auto task = std::make_shared<plat::Application::BackgroundTaskIdentifier>(plat::Application::kBackgroundTaskInvalid);
    *task = application.beginBackgroundTaskWithExpirationHandler([self, task] {
        plat::logWarning("Background task not completed");
        self->endBackgroundUpload(*task);
    });
    m_runningUploads.insert(*task);
    m_videoUpload = *task;
    return *task;
}

void VideoViewController::endBackgroundUpload(plat::Application::BackgroundTaskIdentifier task)
{
    if (task == plat::Application::kBackgroundTaskInvalid || !m_runningUploads.erase(task))
        return;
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
    if (auto delegate = appDelegate())
        delegate->setIsUploading(uploading);
}

void VideoViewController::showAlert(const std::string& title, const std::string& message)
{
    auto alert = std::make_shared<plat::AlertView>(title, message, std::weak_ptr<plat::AlertViewDelegate>(), std::string("OK"));
    alert->show();
}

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

void VideoViewController::showFailureAlert(const std::string& title, const std::string& message,
    const std::optional<plat::Error>& cause)
{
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
    return UploadDialogViewController::kPostAction;
}

bool VideoViewController::takeDialogNotification(const plat::Notification& notification)
{
    if (!notification.object)
        return true;
    return m_openDialogs.erase(notification.object) > 0;
}

std::filesystem::path VideoViewController::sharedFilePath(const plat::Notification& notification) const
{
    if (notification.userInfo.isDictionary()) {
        if (auto edited = notification.userInfo.asDictionary().get(UploadDialogViewController::kEditedVideoPathKey).stringValue())
            return *edited;
    }
    return m_videoFilePath;
}

void VideoViewController::uploadToFacebook()
{
    auto delegate = appDelegate();
    auto facebook = delegate ? delegate->facebook() : nullptr;
    if (!facebook)
        return;
    if (facebook->isSessionValid())
        return doFbUpload();
    plat::log("session not valid");
    facebook->authorize({ "publish_stream" });
    // Signing in here goes through the login dialog: a page it cannot load
    // or an error Facebook sends back must reach the person, not just the log.
    if (auto& dialog = facebook->loginDialog())
        dialog->setDelegate(std::static_pointer_cast<VideoViewController>(shared_from_this()));
}

void VideoViewController::dialogDidFailWithError(FBDialog&, const plat::Error& error)
{
    plat::logf("Facebook sign-in failed: %s", error.localizedDescription().c_str());
    showSignInFailure("Facebook", error);
}

void VideoViewController::doFbUpload()
{
    auto dialog = std::make_shared<FacebookUploadDialogViewController>(m_videoPath,
        std::string(FacebookUploadDialogViewController::kInterfaceName));
    m_openDialogs.insert(static_cast<const UploadDialogViewController*>(dialog.get()));
    dialog->setModalTransitionStyle(ModalTransitionStyle::CrossDissolve);
    if (auto* navigation = navigationController())
        navigation->presentViewController(dialog, true);
    else
        presentViewController(dialog, true);
}

void VideoViewController::readyToUploadToFB(const plat::Notification& notification)
{
    if (!takeDialogNotification(notification))
        return;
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
    const std::string title = notification.value.stringValue().value_or(std::string());
    showUploadStartAlert("FaceBook");
    // Without the clip there is nothing to post: a request with only the
    // client's own parameters would be reported as a success.
    const auto file = sharedFilePath(notification);
    auto data = plat::readFile(file);
    if (!data) {
        plat::logErrorf("cannot read %s for Facebook", file.c_str());
        showAlert("Upload to Facebook Failed", "Framewick could not read your video.");
        notifyUploadOutcome(FBRequest::kUploadFailedNotice);
        return;
    }
    plat::Dictionary params;
    params.set("video.mov", plat::Value(std::move(*data)));
    params.set("user_message_prompt", "Share video to Facebook");
    params.set("title", title);
    params.set("description", "Shot with Framewick for iOS");
    params.set("filter", m_FilterLabel ? m_FilterLabel->text().value_or(std::string()) : std::string());
    params.set("lens", m_LensLabel ? m_LensLabel->text().value_or(std::string()) : std::string());
    params.set("aspect", m_AspectLabel ? m_AspectLabel->text().value_or(std::string()) : std::string());
    facebook->requestWithGraphPath("me/videos", params, "POST",
        std::static_pointer_cast<VideoViewController>(shared_from_this()));
    setUploading(true);
}

bool VideoViewController::requestDidLoad(FBRequest&, const plat::Value& result)
{
    const plat::Value* shown = &result;
    if (result.isArray() && !result.asArray().empty())
        shown = &result.asArray()[0];
    plat::logf("Result of API call: %s", plat::describe(*shown).c_str());
    return true;
}

bool VideoViewController::fbRequestDidFailWithError(FBRequest&, const plat::Error& error)
{
    plat::logErrorf("Failed with error: %s", error.localizedDescription().c_str());
    setUploading(false);
    showFailureAlert("Upload to Facebook Failed", "Framewick could not upload your video to Facebook.", error);
    return true;
}

void VideoViewController::fbRequestDidReceiveResponse(FBRequest&, const std::shared_ptr<plat::URLResponse>& response)
{
    auto http = std::dynamic_pointer_cast<plat::HTTPURLResponse>(response);
    if (http && http->statusCode() == 200)
        plat::logf("Response OK: %s", http->url().absoluteString().c_str());
    setUploading(false);
}

std::optional<std::pair<std::string, std::string>> VideoViewController::twitterTokenFromAuthData(const std::string& authData)
{
    std::optional<std::string> token;
    std::optional<std::string> secret;
    std::size_t start = 0;
    while (start <= authData.size()) {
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
        start = end + 1;
    }
    if (!token || !secret || token->empty() || secret->empty())
        return std::nullopt;
    return std::make_pair(*token, *secret);
}

std::string VideoViewController::tweetText(const std::string& message, const std::string& mediaURL)
{
    const auto linkLength = plat::utf16Length(mediaURL) + 1;
    if (linkLength >= kLongestTweet)
        return mediaURL;
    return plat::utf16Prefix(message, kLongestTweet - linkLength) + " " + mediaURL;
}

void VideoViewController::uploadToTwitter()
{
    m_engine = TwOAuthTwitterEngine::OAuthTwitterEngineWithDelegate(
        std::static_pointer_cast<VideoViewController>(shared_from_this()));
    m_engine->setConsumerKey(SharingKeys::kTwitterConsumerKey);
    m_engine->setConsumerSecret(SharingKeys::kTwitterConsumerSecret);
    auto signIn = TwOAuthTwitterController::controllerToEnterCredentialsWithTwitterEngine(m_engine,
        std::static_pointer_cast<VideoViewController>(shared_from_this()));
    const auto authData = plat::UserDefaults::standardUserDefaults().stringForKey(kTwitterAuthDataKey);
    if (authData && twitterTokenFromAuthData(*authData))
        return doTwitterUpload();
    // A cached reply without a usable token: sign in anew.
    if (!signIn)
        signIn = TwOAuthTwitterController::create(m_engine, plat::InterfaceOrientation::LandscapeRight);
    // Without a request token there is no page to sign in on; the failed
    // fetch has already been reported.
    if (!signIn || !m_engine->authorizeURLRequest())
        return;
    signIn->setDelegate(std::static_pointer_cast<VideoViewController>(shared_from_this()));
    if (auto* navigation = navigationController())
        navigation->presentViewController(signIn, true);
    else
        presentViewController(signIn, true);
}

void VideoViewController::doTwitterUpload()
{
    auto dialog = std::make_shared<TwitterUploadDialogViewController>(m_videoPath,
        std::string(TwitterUploadDialogViewController::kInterfaceName));
    m_openDialogs.insert(static_cast<const UploadDialogViewController*>(dialog.get()));
    dialog->setModalTransitionStyle(ModalTransitionStyle::CrossDissolve);
    presentViewController(dialog, true);
}

void VideoViewController::readyToUploadToTwitter(const plat::Notification& notification)
{
    if (!takeDialogNotification(notification))
        return;
    const auto action = dialogAction(notification);
    auto& defaults = plat::UserDefaults::standardUserDefaults();
    if (action == UploadDialogViewController::kClosedAction) {
        plat::log("cancelled upload");
        return;
    }
    if (action == UploadDialogViewController::kLogoutAction) {
        defaults.setObject(kTwitterAuthDataKey, "");
        defaults.synchronize();
        return;
    }
    const std::string title = notification.value.stringValue().value_or(std::string());
    auto self = std::static_pointer_cast<VideoViewController>(shared_from_this());
    TwitterUpload upload;
    upload.engine = m_engine;
    upload.twitVid = TwitVid::create("Framewick", self);
    showUploadStartAlert("Twitter");
    upload.task = beginBackgroundUpload();

    // OAuth Echo: the host checks the user against Twitter with this header.
    const auto token = twitterTokenFromAuthData(defaults.stringForKey(kTwitterAuthDataKey).value_or(std::string()));
    const auto host = plat::ServiceHosts::sharedInstance().host(plat::ServiceHosts::kTwitterAPI).value_or("api.twitter.com");
    const std::string verifyURL = "https://" + host + "/1/account/verify_credentials.xml";
    std::optional<std::string> echo;
    if (token && upload.engine) {
        OcMutableURLRequest request(*plat::URL::create(verifyURL),
            std::make_shared<OcConsumer>(SharingKeys::kTwitterConsumerKey, SharingKeys::kTwitterConsumerSecret),
            std::make_shared<OcToken>(token->first, token->second), std::nullopt, nullptr);
        request.prepare();
        echo = request.valueForHTTPHeaderField("Authorization");
    }
    if (!echo) {
        plat::logWarning("not signed in to Twitter");
        endTwitterUpload(upload, "Upload to Twitter Failed");
        return;
    }

    const auto file = sharedFilePath(notification);
    const std::string message = plat::format("%s #Framewick", title.c_str());
    upload.request = upload.twitVid->uploadWithMediaFileAtPath(file.string(), 0, message, std::nullopt, std::nullopt,
        std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::string("Framewick"), std::nullopt,
        std::string("Shot on Framewick for iOS"), message, echo, verifyURL);
    plat::logf("uploading %s", file.c_str());
    if (!upload.request) {
        endTwitterUpload(upload, "Upload to Twitter Failed");
        return;
    }
    m_videoHostUploads[upload.request.get()] = upload;
}

void VideoViewController::endTwitterUpload(const TwitterUpload& upload, const char* outcome)
{
    notifyUploadOutcome(outcome);
    endBackgroundUpload(upload.task);
    setUploading(false);
}

void VideoViewController::requestDidFailWithError(TVRequest& request, const plat::Error& error)
{
    plat::logErrorf("twitvid upload request failed: %s", error.localizedDescription().c_str());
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
    if (text("stat") == "ok" && upload.engine) {
        plat::log("posted video successfully");
        auto connection = upload.engine->sendUpdate(tweetText(text("message"), text("media_url")));
        if (connection) {
            m_tweets[*connection] = upload;
            return;
        }
        endTwitterUpload(upload, "Upload to Twitter Failed");
        return;
    }
    showAlert("Upload to Twitter Failed", kTwitterUploadFailedMessage);
    endTwitterUpload(upload, "Upload to Twitter Failed");
}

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

void VideoViewController::OAuthTwitterControllerFailedToLoad(TwOAuthTwitterController&, const plat::Error& error)
{
    plat::logf("Twitter sign-in page failed: %s", error.localizedDescription().c_str());
    showSignInFailure("Twitter", error);
}

void VideoViewController::twitterOAuthConnectionFailedWithData(const std::optional<plat::Error>& error)
{
    plat::logf("Twitter token fetch failed: %s", error ? error->localizedDescription().c_str() : "no reply");
    showSignInFailure("Twitter", error);
}

void VideoViewController::requestSucceeded(const std::string& connectionIdentifier)
{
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
    showFailureAlert("Upload to Twitter Failed", kTwitterUploadFailedMessage, error);
    endTwitterUpload(upload, "Upload to Twitter Failed");
}

std::shared_ptr<FtOAuthAuthentication> VideoViewController::authForVimeo()
{
    auto auth = std::make_shared<FtOAuthAuthentication>("HMAC-SHA1", SharingKeys::kVimeoConsumerKey,
        SharingKeys::kVimeoConsumerSecret);
    auth->setServiceProvider(std::string("Vimeo"));
    auth->setCallback(std::string(kVimeoCallback));
    return auth;
}

void VideoViewController::restoreVimeoSignIn()
{
    if (m_signedAuth)
        return;
    auto auth = authForVimeo();
    if (FtOAuthViewControllerTouch::authorizeFromKeychainForName(kVimeoKeychainItem, *auth) && auth->canAuthorize())
        m_signedAuth = auth;
}

void VideoViewController::uploadToVimeo()
{
    if (m_signedAuth)
        return startVimeoUpload();
    auto vimeo = [](std::string_view path) {
        return *plat::ServiceHosts::sharedInstance().url(plat::ServiceHosts::kVimeo, path);
    };
    auto self = std::static_pointer_cast<VideoViewController>(shared_from_this());
    std::weak_ptr<VideoViewController> weakSelf = self;
    auto signIn = FtOAuthViewControllerTouch::create(std::string(), std::nullopt, vimeo("/oauth/request_token"),
        vimeo("/oauth/authorize?permission=write"), vimeo("/oauth/access_token"), authForVimeo(),
        std::string(kVimeoKeychainItem), self,
        [weakSelf](FtOAuthViewControllerTouch& screen, const std::shared_ptr<FtOAuthAuthentication>& auth,
            const std::optional<plat::Error>& error) {
            if (auto me = weakSelf.lock())
                me->vimeoSignInFinished(screen, auth, error);
        });
    if (!signIn)
        return;
    signIn->setTitle(std::string("Login to Vimeo"));
    presentViewController(signIn, true);
}

void VideoViewController::vimeoSignInFinished(FtOAuthViewControllerTouch& signIn,
    const std::shared_ptr<FtOAuthAuthentication>& auth, const std::optional<plat::Error>& error)
{
    auto keepAlive = shared_from_this();
    signIn.dismissViewControllerAnimated(true);
    if (error || !auth) {
        showFailureAlert("Error", kVimeoGenericError, error);
        return;
    }
    m_signedAuth = auth;
    startVimeoUpload();
}

void VideoViewController::startVimeoUpload()
{
    setUploading(true);
    const auto task = beginBackgroundUpload();
    sendVimeoMethod(task, "vimeo.videos.upload.getQuota", &VideoViewController::vimeoQuotaReceived);
}

void VideoViewController::sendVimeoStep(plat::Application::BackgroundTaskIdentifier task, plat::URLRequest request,
    VimeoStep next, std::shared_ptr<plat::InputStream> body)
{
    if (!m_signedAuth || !request.url()) {
        handleVimeoError(task, std::nullopt);
        return;
    }
    m_signedAuth->authorizeRequest(request);
    auto fetcher = FtHTTPFetcher::fetcherWithRequest(request);
    if (body)
        fetcher->setPostStream(std::move(body));
    m_vimeoFetcher = fetcher;
    auto self = std::static_pointer_cast<VideoViewController>(shared_from_this());
    const bool started = fetcher->beginFetchWithDelegate(self,
        [self, task, next](FtHTTPFetcher& finished, const std::optional<plat::Data>& data, const std::optional<plat::Error>& error) {
            // The next step replaces the screen's fetcher: keep this one until it has returned.
            auto hold = finished.shared_from_this();
            if (error) {
                self->handleVimeoError(task, std::nullopt, error);
                plat::logErrorf("error %s", error->localizedDescription().c_str());
                return;
            }
            ((*self).*next)(task, data.value_or(plat::Data()));
        });
    if (!started)
        handleVimeoError(task, std::nullopt);
}

void VideoViewController::sendVimeoMethod(plat::Application::BackgroundTaskIdentifier task, const std::string& method,
    VimeoStep next)
{
    auto url = plat::ServiceHosts::sharedInstance().url(plat::ServiceHosts::kVimeo,
        "/api/rest/v2?format=json&method=" + method);
    plat::URLRequest request;
    if (url)
        request.setURL(*url);
    sendVimeoStep(task, std::move(request), next);
}

void VideoViewController::vimeoQuotaReceived(plat::Application::BackgroundTaskIdentifier task, const plat::Data& reply)
{
    const auto max = sizeAtKeyPath(parseReply(reply), "user.upload_space.max");
    std::error_code sizeError;
    const std::uint64_t size = std::filesystem::file_size(m_videoFilePath, sizeError);
    if (!max || sizeError) {
        handleVimeoError(task, std::nullopt);
        return;
    }
    if (size > *max) {
        showAlert("Error",
            "Framewick could not upload your video to Vimeo.  Please check your Vimeo quota and try again later");
        m_vimeoFetcher.reset();
        setUploading(false);
        endBackgroundUpload(task);
        return;
    }
    sendVimeoMethod(task, "vimeo.videos.upload.getTicket&upload_method=streaming", &VideoViewController::vimeoTicketReceived);
}

void VideoViewController::vimeoTicketReceived(plat::Application::BackgroundTaskIdentifier task, const plat::Data& reply)
{
    const auto parsed = parseReply(reply);
    const auto endpoint = textAtKeyPath(parsed, "ticket.endpoint");
    const auto ticket = textAtKeyPath(parsed, "ticket.id");
    m_currentTicketID = ticket;
    auto endpointURL = plat::URL::create(endpoint);
    std::error_code sizeError;
    const std::uint64_t size = std::filesystem::file_size(m_videoFilePath, sizeError);
    auto body = sizeError ? nullptr : plat::InputStream::createWithFile(m_videoFilePath);
    if (endpoint.empty() || ticket.empty() || !endpointURL || !body) {
        handleVimeoError(task, std::nullopt);
        return;
    }
    // The file goes up as a stream: a clip need not fit in memory.
    plat::URLRequest put;
    put.setURL(*endpointURL);
    put.setHTTPMethod("PUT");
    put.setValue(std::to_string(size), "Content-Length");
    put.setValue(std::string("video/mp4"), "Content-Type");
    sendVimeoStep(task, std::move(put), &VideoViewController::vimeoFileSent, std::move(body));
}

void VideoViewController::vimeoFileSent(plat::Application::BackgroundTaskIdentifier task, const plat::Data& reply)
{
    plat::logf("completed upload, now the rest state %i, %s", m_vimeoFetcher ? m_vimeoFetcher->statusCode() : 0,
        std::string(reply.begin(), reply.end()).c_str());
    sendVimeoMethod(task,
        plat::format("vimeo.videos.upload.complete&ticket_id=%s&filename=%s",
            plat::percentEncodeUnreserved(m_currentTicketID.value_or("")).c_str(), "movie.mov"),
        &VideoViewController::vimeoUploadCompleted);
}

void VideoViewController::vimeoUploadCompleted(plat::Application::BackgroundTaskIdentifier task, const plat::Data& reply)
{
    plat::logf("result %s", std::string(reply.begin(), reply.end()).c_str());
    const auto videoID = textAtKeyPath(parseReply(reply), "ticket.video_id");
    m_currentVideoID = videoID;
    if (videoID.empty()) {
        handleVimeoError(task, std::nullopt);
        return;
    }
    sendVimeoMethod(task,
        plat::format("vimeo.videos.setTitle&video_id=%s&title=Framewick", plat::percentEncodeUnreserved(videoID).c_str()),
        &VideoViewController::vimeoTitleSet);
}

void VideoViewController::vimeoTitleSet(plat::Application::BackgroundTaskIdentifier task, const plat::Data&)
{
    sendVimeoMethod(task,
        plat::format("vimeo.videos.setDescription&video_id=%s&description=%s",
            plat::percentEncodeUnreserved(m_currentVideoID.value_or("")).c_str(),
            plat::percentEncodeUnreserved("Video created with Framewick for iOS.").c_str()),
        &VideoViewController::vimeoDescriptionSet);
}

void VideoViewController::vimeoDescriptionSet(plat::Application::BackgroundTaskIdentifier task, const plat::Data&)
{
    auto keepAlive = shared_from_this();
    showAlert("Upload complete", "Your movie was uploaded to Vimeo.");
    m_vimeoFetcher.reset();
    setUploading(false);
    if (auto* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
    endBackgroundUpload(task);
}

void VideoViewController::handleVimeoError(plat::Application::BackgroundTaskIdentifier task,
    const std::optional<std::string>& text, const std::optional<plat::Error>& cause)
{
    showFailureAlert("Error", text.value_or(kVimeoGenericError), cause);
    m_vimeoFetcher.reset();
    setUploading(false);
    endBackgroundUpload(task);
}

void VideoViewController::restoreYouTubeSignIn()
{
    setAuthentication(FtOAuth2ViewControllerTouch::authForGoogleFromKeychainForName(kYouTubeKeychainItem,
        std::string(SharingKeys::kGoogleClientID), std::string(SharingKeys::kGoogleClientSecret)));
    youTubeService()->setAuthorizer(m_youTubeAuth);
}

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
    service->setYouTubeDeveloperKey(std::string(SharingKeys::kYouTubeDeveloperKey));
    return service;
}

std::optional<std::string> VideoViewController::signedInUsername() const
{
    if (m_youTubeAuth && m_youTubeAuth->canAuthorize())
        return m_youTubeAuth->userEmail();
    return std::nullopt;
}

void VideoViewController::uploadToYouTube()
{
    if (!isSignedIn())
        return signInToYouTube();
    auto dialog = std::make_shared<YouTubeUploadDialogViewController>(m_videoPath,
        std::string(YouTubeUploadDialogViewController::kInterfaceName));
    m_openDialogs.insert(static_cast<const UploadDialogViewController*>(dialog.get()));
    dialog->setModalTransitionStyle(ModalTransitionStyle::CrossDissolve);
    presentViewController(dialog, true);
}

void VideoViewController::signInToYouTube()
{
    auto self = std::static_pointer_cast<VideoViewController>(shared_from_this());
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
    auto keepAlive = shared_from_this();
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
    if (!takeDialogNotification(notification))
        return;
    const auto action = dialogAction(notification);
    if (action == UploadDialogViewController::kClosedAction) {
        plat::log("cancelled upload");
        return;
    }
    if (action == UploadDialogViewController::kLogoutAction) {
        FtOAuth2ViewControllerTouch::removeAuthFromKeychainForName(kYouTubeKeychainItem);
        if (m_youTubeAuth)
            FtOAuth2ViewControllerTouch::revokeTokenForGoogleAuthentication(*m_youTubeAuth);
        return;
    }
    const std::string title = notification.value.stringValue().value_or(std::string());
    showUploadStartAlert("YouTube");
    setUploading(true);
    const auto task = beginBackgroundUpload();
    auto fail = [&](const std::string& why) {
        plat::logErrorf("Upload to youtube failed with error %s", why.c_str());
        notifyUploadOutcome("Upload to YouTube Failed");
        endBackgroundUpload(task);
        setUploading(false);
        showAlert("Upload Failed", kYouTubeUploadFailedMessage);
    };

    auto service = youTubeService();
    const auto feedURL = GdServiceGoogleYouTube::youTubeUploadURLForUserID("default");
    const auto file = sharedFilePath(notification);
    plat::Error openError;
    auto handle = plat::FileHandle::openForReading(file, &openError);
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
    const auto type = GdUtilities::MIMETypeForFileAtPath(file.string(), "video/mp4");
    auto entry = GdEntryYouTubeUpload::uploadEntryWithMediaGroup(group, handle, type, file.filename().string());

    service->setServiceUploadProgressSelector([](GdServiceTicketBase&, std::uint64_t delivered, std::uint64_t) {
        plat::logf("%llu bytes delivered", static_cast<unsigned long long>(delivered));
    });
    auto self = std::static_pointer_cast<VideoViewController>(shared_from_this());
    // The callback holds the screen until its upload has ended.
    auto ticket = service->fetchEntryByInsertingEntry(entry, *feedURL,
        [self, task](GdServiceTicketBase& finished, const std::shared_ptr<GdObject>& object, const std::optional<plat::Error>& error) {
            self->uploadTicketFinished(finished, task, object, error);
        });
    if (!ticket)
        return fail("the upload did not start");
    m_uploadTicket = ticket;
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
    if (m_uploadTicket.get() == &ticket)
        m_uploadTicket.reset();
    setUploading(false);
    auto entry = std::dynamic_pointer_cast<GdEntryBase>(object);
    if (error || !entry) {
        plat::logErrorf("Upload to youtube failed with error %s",
            error ? error->localizedDescription().c_str() : "no entry in the reply");
        notifyUploadOutcome("Upload to YouTube Failed");
        endBackgroundUpload(task);
        showFailureAlert("Upload Failed", kYouTubeUploadFailedMessage, error);
        return;
    }
    plat::log("successfully posted to YouTube");
    notifyUploadOutcome("Upload to YouTube Succeeded");
    endBackgroundUpload(task);
    const auto self = entry->selfLink();
    const std::string href = self ? self->href().value_or(std::string()) : std::string();
    std::string code = href.substr(href.find_last_of('/') + 1);
    plat::logf("video's code is: %s", code.c_str());
    m_youTubeURL = std::string(kYouTubeWatchURL) + code;
    auto alert = std::make_shared<plat::AlertView>(std::string("Upload Succeeded"),
        std::string("Your video has been successfully posted to YouTube."),
        std::static_pointer_cast<VideoViewController>(shared_from_this()), std::string("OK"));
    alert->setTag(kYouTubeSucceededAlertTag);
    alert->show();
}
