/*
 * The review screen for one clip: it builds its interface in code, decodes a poster still off the
 * main loop, flips in a slate of shooting settings read from the clip's metadata, and offers play,
 * filter, delete, open-in and save. Buttons, the bar item, notification observers, animations and
 * decode callbacks all reach the screen through weak references, so none of them keeps it alive.
 * viewWillAppear puts the poster panel back and starts a decode, and stillArrived applies only the
 * newest request's answer. One file-wide flag records whether a review screen shows its slate:
 * flips set it when they finish, and every appearance clears it. Deleting removes the clip and its
 * poster, posts a reload notification, then pops the screen.
 */
#include "src/library/VideoViewController.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/NotificationCenter.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/media/Asset.hpp"
#include "platform/media/AssetImageGenerator.hpp"
#include "platform/media/AudioSession.hpp"
#include "platform/ui/ActionSheet.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/MoviePlayerController.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/NavigationItem.hpp"
#include "platform/ui/SavedPhotosAlbum.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/ViewAnimation.hpp"
#include "src/camera/FramewickMoviePlayerViewController.hpp"
#include "src/camera/LenscrestAppDelegate.hpp"
#include "src/google/signin/FtOAuth2ViewControllerTouch.hpp"
#include "src/google/signin/FtOAuthViewControllerTouch.hpp"
#include "src/http/json/JsonCodecDeserializing.hpp"
#include "src/library/CarouselExampleViewController.hpp"
#include "src/library/ClipFiles.hpp"
#include "src/library/ThumbNailViewController.hpp"
#include "src/library/UploadDialogViewController.hpp"

#include <charconv>

namespace {

// Whether a review screen shows its slate; one flag for every review
// screen, cleared whenever one appears.
bool g_slateShown = false;

// Indices that actionSheetClickedButtonAtIndex compares against for the sheet openWith builds.
enum SheetButton {
    DeleteButton = 0,
    OpenInButton = 1,
    SaveButton = 2,
    CancelButton = 3
};

// A white bold label 288 points wide and 22 high at height y, added to the slate; the seven
// settings labels use y from 8 to 152, 24 points apart.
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

// The image argument is ignored. The file path comes from the URL string, and when that fails it
// stays empty, which deleteVideo checks before removing anything.
VideoViewController::VideoViewController(std::optional<std::string> interfaceName, plat::Image, const std::string& path)
    : plat::ViewController(std::move(interfaceName))
    , m_videoPath(path)
    , m_videoFilePath(ClipFiles::pathForFileURLString(path).value_or(std::filesystem::path()))
{
    // Only logged: construction goes on with an empty file path.
    if (m_videoFilePath.empty())
        plat::logWarningf("not a clip: %s", path.c_str());
}

VideoViewController::~VideoViewController() = default;

bool VideoViewController::isSlateShown()
{
    return g_slateShown;
}

// A styled button; without an action it is disabled, so it shows its dimmed Disabled title colour
// instead of doing nothing on a tap. The action is moved into the target closure, so the button
// owns it.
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
    // Any other interface name falls back to the base class's loading.
    if (name != kInterfaceName)
        return plat::ViewController::loadInterface(name);
    // 480 by 276 points: on the left a 320 by 180 video panel with the slate over it, below it a
    // small poster with SLATE and MAIL, and on the right a column of share buttons 52 points
    // apart.
    auto view = std::make_shared<plat::View>(plat::Rect { 0, 0, 480, 276 });
    view->setBackgroundColor(plat::Color::blackColor());

    // Weak, so that a button held by the view never keeps the screen alive.
    auto weakSelf = [this] { return std::weak_ptr<VideoViewController>(std::static_pointer_cast<VideoViewController>(shared_from_this())); };
    // Wraps a member function so a tap calls it only while the screen still exists. weakSelf runs
    // here, while wiring, so shared_from_this requires the screen to be owned by a shared_ptr
    // before its interface loads.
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
    // PLAY sits on the video panel over the poster; stillArrived later moves it up or down.
    m_playButton = addButton(*m_videoView, { 120, 70, 80, 40 }, "PLAY", call(&VideoViewController::playVideo));
    m_playButton->setBackgroundColor(plat::Color::withWhite(0, 0.55));

    // The slate takes the video panel's frame and is added after it, so it lies on top;
    // viewDidLoad hides it.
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
    // Made like the other labels, then given a 40-point-high frame, centred text and two lines;
    // readSlate shows it only when no settings were found.
    m_noSettingsLabel = makeSlateLabel(*m_slateView, 70);
    m_noSettingsLabel->setFrame({ 16, 70, 288, 40 });
    m_noSettingsLabel->setTextAlignment(plat::TextAlignment::Center);
    m_noSettingsLabel->setNumberOfLines(2);
    m_noSettingsLabel->setText(std::string(kNoSettingsText));
    m_noSettingsLabel->setHidden(true);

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
    // The Action bar item opens the sheet through a weak reference.
    navigationItem()->setRightBarButtonItem(std::make_shared<plat::BarButtonItem>(plat::BarButtonItem::SystemItem::Action,
        [weakSelf](plat::BarButtonItem&) {
            if (auto self = weakSelf.lock())
                self->openWith();
        }));
    // Held weakly; appDelegate() answers null when the delegate is of another type or is gone.
    m_appDelegate = std::dynamic_pointer_cast<LenscrestAppDelegate>(plat::Application::sharedApplication().delegate());
    // Each observer token is stored in m_dialogObservers for the screen's lifetime; the handler
    // reaches the screen weakly, so a notification arriving after it has gone does nothing.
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
    // Hidden so the poster panel is what shows first.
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
    // A huge clip's frame takes seconds and gigabytes to decode whole: it is
    // decoded off the main loop at the size shown, and the panel keeps what
    // it showed until then.
    for (const auto& imageView : { m_videoImageView, m_smallVideoImageView }) {
        if (imageView)
            imageView->setContentMode(plat::View::ContentMode::ScaleAspectFit);
    }
    // While this is true, playVideo lets the player judge the clip and applyFilter passes no
    // image.
    m_stillPending = true;
    // Each appearance bumps the counter, so an older decode's answer is dropped: two appearances
    // make requests 1 and 2, and only the answer tagged 2 reaches stillArrived.
    const int request = ++m_stillRequest;
    std::weak_ptr<VideoViewController> weakSelf = std::static_pointer_cast<VideoViewController>(shared_from_this());
    // Decoded at the clip's thumbnail time, no larger than the panel's biggest size of 320 by 265
    // points.
    decodeStill(m_videoFilePath, ThumbNailViewController::kThumbnailTime, kLargestStill, [weakSelf, request](plat::Image still, plat::Size clipSize) {
        auto self = weakSelf.lock();
        if (self && self->m_stillRequest == request)
            self->stillArrived(std::move(still), clipSize);
    });
}

void VideoViewController::stillArrived(plat::Image still, plat::Size clipSize)
{
    m_stillPending = false;
    m_videoImage = std::move(still);
    m_clipSize = clipSize;
    // An empty still marks the clip unreadable, and ThumbNailViewController's unreadable-clip
    // picture is shown in its place.
    m_clipReadable = !m_videoImage.isEmpty();
    if (!m_clipReadable)
        m_videoImage = ThumbNailViewController::unreadableClipImage();
    if (m_playButton && m_videoView) {
        // Centred, unless the unreadable picture's word is there: then below it.
        auto frame = m_playButton->frame();
        const auto panel = m_videoView->bounds();
        // Example: a 180-high panel and the 40-high button give y = 70; for an unreadable clip the
        // button goes 12 points below the picture's word.
        frame.origin.y = m_clipReadable ? (panel.height() - frame.height()) / 2
                                        : ThumbNailViewController::kUnreadableWordFrame.maxY() + 12;
        m_playButton->setFrame(frame);
    }
    // The large and the small image view show the same image.
    for (const auto& imageView : { m_videoImageView, m_smallVideoImageView }) {
        if (imageView)
            imageView->setImage(m_videoImage);
    }
}

// Leaked: a still may still be decoded while the process exits.
plat::DispatchQueue& VideoViewController::stillQueue()
{
    // Created on first use; a function-local static is initialised once even if several threads
    // ask at the same time.
    static auto* queue = new plat::DispatchQueue("lc.library.stills");
    return *queue;
}

void VideoViewController::decodeStill(const std::filesystem::path& clip, double seconds, plat::Size shown,
    std::function<void(plat::Image, plat::Size)> done)
{
    // Points become pixels with the main screen's scale: 320 by 265 at scale 2 asks for at most
    // 640 by 530.
    const double scale = plat::Screen::mainScreen().scale();
    stillQueue().async([clip, seconds, pixels = plat::Size { shown.width * scale, shown.height * scale }, done = std::move(done)] {
        plat::AssetImageGenerator generator(clip);
        // With the track's transform applied, the frame comes out upright and the reported full
        // size is turned the same way.
        generator.setAppliesPreferredTrackTransform(true);
        generator.setMaximumSize(pixels);
        plat::Size full;
        auto still = generator.copyImageAtTime(seconds, nullptr, &full);
        // A size reported with a failed decode is dropped, so callers get an empty image together
        // with an empty size.
        if (still.isEmpty())
            full = {};
        // The answer goes back to the main thread; done runs even if its caller has gone, so
        // callers guard with their own weak reference.
        plat::dispatchAsyncMain([done, still = std::move(still), full] { done(still, full); });
    });
}

void VideoViewController::viewDidAppear(bool animated)
{
    plat::ViewController::viewDidAppear(animated);
    // Cleared again once the appearance finishes.
    g_slateShown = false;
    // Saved sign-ins for Vimeo and YouTube are restored on every appearance.
    restoreVimeoSignIn();
    restoreYouTubeSignIn();
}

void VideoViewController::viewDidUnload()
{
    // Only the slate labels are released here, and readSlate dereferences them, so it must not run
    // again before the interface reloads.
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
    // Landscape only, to fit the 480-point-wide layout.
    return plat::isLandscape(orientation);
}

void VideoViewController::playVideo()
{
    // Before the still has come the player finds out itself whether the
    // clip plays, and says so.
    if (!m_clipReadable && !m_stillPending) {
        // Once the decode has found the clip unreadable, an alert shows instead of the player.
        showAlert(kUnplayableTitle, kUnplayableMessage);
        return;
    }
    // The player gets the file path, not the URL string.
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
    // While the still is pending the editor gets an empty image rather than an earlier poster; the
    // clip size is passed only when it is known and the clip was readable.
    auto editor = std::make_shared<CarouselExampleViewController>(std::string(CarouselExampleViewController::kInterfaceName),
        m_stillPending ? plat::Image {} : m_videoImage, m_videoPath);
    if (!m_stillPending && m_clipReadable)
        editor->setClipSize(m_clipSize);
    plat::logf("sending image: %s", m_videoPath.c_str());
    if (auto navigation = navigationController())
        navigation->pushViewController(editor, true);
}

void VideoViewController::readSlate()
{
    auto asset = plat::Asset::createWithURL(m_videoFilePath);
    bool read = false;
    for (const auto& item : asset->commonMetadata()) {
        // The muxer may add tags of its own; only our description counts.
        if (item.key != plat::kMetadataCommonKeyDescription)
            continue;
        // Every description item whose value parses as a JSON object fills all seven labels, so
        // the last such item wins. A missing key gives an empty string: without "lens" the label
        // reads "Lens: ".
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
        read = true;
    }
    // An unreadable clip, or one made elsewhere, would otherwise flip to a
    // blank panel.
    if (m_noSettingsLabel)
        m_noSettingsLabel->setHidden(read);
}

void VideoViewController::showPosterPanel()
{
    // The shared flag is cleared first, even when the views are missing and nothing else changes.
    g_slateShown = false;
    if (!m_slateView || !m_videoView)
        return;
    // A video panel taken out of the hierarchy is put back above the slate, under the slate's
    // parent; if the slate has no parent, nothing is shown or hidden.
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
    // When the slate shows, SLATE flips back instead.
    if (g_slateShown)
        return returnView();
    if (!m_slateView || !m_videoView)
        return;
    // The labels are filled before the slate is unhidden, so the flip reveals them already set.
    readSlate();
    m_slateView->setHidden(false);
    std::weak_ptr<VideoViewController> weakSelf = std::static_pointer_cast<VideoViewController>(shared_from_this());
    // The flag turns true only when the flip completes; after an interrupted flip it stays false,
    // so the next tap flips in again rather than back.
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
    // The poster panel is unhidden before the flip, so it is there to be revealed.
    m_videoView->setHidden(false);
    std::weak_ptr<VideoViewController> weakSelf = std::static_pointer_cast<VideoViewController>(shared_from_this());
    plat::ViewAnimation::transition(m_slateView, m_videoView, kSlateFlipDuration, plat::ViewAnimation::TransitionFlipFromRight,
        [weakSelf](bool finished) {
            auto self = weakSelf.lock();
            if (!self || !finished)
                return;
            // Cleared only on a completed flip, and the slate is hidden then too.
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
    // Tag 0 is the only tag actionSheetClickedButtonAtIndex acts on.
    sheet->setTag(0);
    // Shown over the navigation controller's view when there is one, else over this screen's view.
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
        // Kept in a member so the controller outlives this call while its menu is up.
        m_interactionController = plat::DocumentInteractionController::interactionControllerWithURL(m_videoFilePath);
        m_interactionController->setDelegate(std::static_pointer_cast<VideoViewController>(shared_from_this()));
        m_interactionController->presentOpenInMenuFromRect(view()->frame(), *view(), true);
        return;
    }
    case SaveButton: {
        std::weak_ptr<VideoViewController> weakSelf = std::static_pointer_cast<VideoViewController>(shared_from_this());
        // The save callback reaches the screen weakly; if the screen has gone, an error is still
        // logged.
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
    // An empty path, or a file that is not there (remove answers false without an error code),
    // ends here without touching the poster or the library.
    if (m_videoFilePath.empty() || !std::filesystem::remove(m_videoFilePath, error)) {
        plat::logErrorf("Failed to remove video - %s", error ? error.message().c_str() : "no such file");
        return;
    }
    plat::log("Removed video successfully");
    // The clip is gone, so the library must hear of it even when its
    // poster was never made.
    const auto poster = ClipFiles::posterPathForClip(m_videoFilePath);
    // A missing poster is not a failure: remove answers false with no error code and the steps go
    // on. Only a real error stops before the notification and the pop.
    if (std::filesystem::remove(poster, error))
        plat::log("Removed jpg successfully");
    else if (error) {
        plat::logWarningf("Failed to remove jpg - %s", error.message().c_str());
        return;
    }
    // Keeps the screen alive while the notification is posted and it is popped, since either may
    // drop every other reference to it.
    auto keepAlive = shared_from_this();
    plat::NotificationCenter::defaultCenter().post(kReloadThumbsNotification);
    if (auto* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

// Only a failure is reported; a successful save passes silently.
void VideoViewController::videoDidFinishSaving(const std::filesystem::path&, const std::optional<plat::Error>& error)
{
    if (error)
        plat::logErrorf("Error: %s", error->localizedDescription().c_str());
}
