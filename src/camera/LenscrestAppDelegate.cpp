#include "src/camera/LenscrestAppDelegate.hpp"

#include "platform/core/Bundle.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Keychain.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/ProcessInfo.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/core/UserDefaults.hpp"
#include "platform/media/LeftoverParts.hpp"
#include "platform/media/UnfinishedMovies.hpp"
#include "platform/net/URL.hpp"
#include "platform/ui/Device.hpp"
#include "platform/ui/MailComposeViewController.hpp"
#include "platform/ui/NavigationBar.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/SavedPhotosAlbum.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/Window.hpp"
#include "src/camera/DeviceHardware.hpp"
#include "src/camera/LenscrestViewController.hpp"
#include "src/pipeline/FxMovieRender.hpp"
#include "src/social/facebook/FBSessionDefaults.hpp"
#include "src/social/facebook/Facebook.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

namespace {

plat::UserDefaults& standardDefaults() { return plat::UserDefaults::standardUserDefaults(); }

// The first scheme of the first URL type; empty when the list declares none.
std::string firstURLScheme(const plat::Dictionary& info)
{
    const plat::Value& scheme = info.get("CFBundleURLTypes")[std::size_t(0)]["CFBundleURLSchemes"][std::size_t(0)];
    return scheme.isString() ? scheme.asString() : std::string();
}

bool isDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An album copy of a clip the application named: a take or a render,
// "Framewick" and a ten-digit stamp, or an import, the stamp alone; the
// album adds "-N" when the name is taken. A person's clip of another name
// may be copied in too, but a hidden name of theirs is not taken for it.
bool isAlbumCopyOfAClipOfOurs(std::string_view name)
{
    constexpr std::string_view kExtension = ".m4v";
    constexpr std::string_view kTakePrefix = "Framewick";
    if (!name.ends_with(kExtension))
        return false;
    name.remove_suffix(kExtension.size());
    if (const auto dash = name.find('-'); dash != std::string_view::npos) {
        const auto number = name.substr(dash + 1);
        if (!isDigits(number) || number.front() == '0')
            return false;
        name = name.substr(0, dash);
    }
    if (name.starts_with(kTakePrefix))
        name.remove_prefix(kTakePrefix.size());
    return name.size() == 10 && isDigits(name);
}

// A picture the video host's client scaled for upload:
// "<process>-twitvid-<process id>-<request id>.jpg".
bool isScaledPictureForUpload(std::string_view name)
{
    constexpr std::string_view kExtension = ".jpg";
    const std::string prefix = plat::processName() + "-twitvid-";
    if (!name.starts_with(prefix) || !name.ends_with(kExtension))
        return false;
    name = name.substr(prefix.size(), name.size() - prefix.size() - kExtension.size());
    const auto dash = name.find('-');
    const auto request = dash == std::string_view::npos ? std::string_view() : name.substr(dash + 1);
    return dash != std::string_view::npos && isDigits(name.substr(0, dash)) && request.size() == 8
        && std::all_of(request.begin(), request.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// Every folder a file is replaced in with writeFileAtomically, and which
// names are replaced there.
std::vector<plat::AtomicWriteFolder> foldersOfAtomicWrites()
{
    namespace fs = std::filesystem;
    const auto settings = standardDefaults().filePath();
    const auto keychain = plat::Keychain::defaultKeychain()->path();
    return {
        { plat::MailComposeViewController::outboxDirectory(),
            [](const fs::path& target) { return plat::MailComposeViewController::isOutboxMailName(target.filename().string()); } },
        { plat::preferencesDirectory(), [settings](const fs::path& target) { return target == settings; } },
        { plat::libraryDirectory(), [keychain](const fs::path& target) { return keychain && target == *keychain; } },
        // A clip's poster, beside the clip.
        { plat::documentsDirectory(),
            [](const fs::path& target) {
                std::error_code error;
                return target.extension() == ".jpg" && fs::is_regular_file(fs::path(target).replace_extension(".m4v"), error);
            } },
        { plat::savedPhotosAlbumDirectory(), [](const fs::path& target) { return isAlbumCopyOfAClipOfOurs(target.filename().string()); } },
        { plat::temporaryDirectory(), [](const fs::path& target) { return isScaledPictureForUpload(target.filename().string()); } },
    };
}

}

LenscrestAppDelegate::LenscrestAppDelegate(std::shared_ptr<FBSessionFactory> facebookFactory)
    : m_facebookFactory(std::move(facebookFactory))
{
}

LenscrestAppDelegate::~LenscrestAppDelegate() = default;

void LenscrestAppDelegate::registerDefaultSettings(plat::UserDefaults& defaults)
{
    defaults.registerDefaults({
        { "camera_roll_preference", "NO" },
        { "audio_meters_preference", "NO" },
        { "grid_preference", "NO" },
        { "histogram_preference", "NO" },
        { "quality_mode", "NO" },
        { "fps_preference", "fps_preference_standard" },
        { "aspect_preference", "aspect_preference_standard" },
        { "swipe_preference", "NO" },
        { "stills_toggle_preference", "YES" },
    });
    defaults.synchronize();
}

bool LenscrestAppDelegate::applicationDidFinishLaunchingWithOptions(plat::Application& application, const plat::Dictionary&)
{
    auto& defaults = standardDefaults();
    defaults.setObject("currentDevice", plat::Value(DeviceHardware::platformString()));
    // Before the window: the camera screen loads and appears as the window
    // shows, and reads the user settings then.
    registerDefaultSettings(defaults);
    // Imports, renders and trims cut off by a crash or a kill are nobody's
    // yet: they go.
    plat::removeLeftoverParts(plat::documentsDirectory(), plat::temporaryDirectory());
    // So are the temporaries of files being replaced: the mail, settings,
    // keychain, thumbnails, the album's copies and pictures for upload.
    plat::removeUnfinishedWrites(foldersOfAtomicWrites());
    // A take cut off the same way: kept when it plays, before the library
    // first lists the clips.
    plat::recoverUnfinishedMovies(plat::documentsDirectory());

    m_fbURL = firstURLScheme(plat::Bundle::main().infoDictionary());
    if (m_fbURL.empty())
        plat::logWarning("no URL scheme in the Info property list: Facebook sign-in cannot return to the application");

    m_window = std::make_shared<plat::Window>(plat::Screen::mainScreen().bounds());

    bool pad = plat::Device::currentDevice().userInterfaceIdiom() == plat::Device::UserInterfaceIdiom::Pad;
    m_viewController = LenscrestViewController::sharedInstance();
    m_viewController->setInterfaceName(
        std::string(pad ? LenscrestViewController::kPadInterfaceName : LenscrestViewController::kInterfaceName));

    m_navigationController = std::make_shared<plat::NavigationController>(m_viewController);
    m_navigationController->navigationBar()->setBarStyle(plat::BarStyle::BlackTranslucent);
    m_navigationController->setNavigationBarHidden(true);
    m_window->setRootViewController(m_navigationController);
    m_window->makeKeyAndVisible();

    application.beginReceivingRemoteControlEvents();

    m_facebook = Facebook::create(kFacebookAppId, weak_from_this(), m_facebookFactory);
    FBSessionDefaults(defaults).restore(*m_facebook);

    application.setIdleTimerDisabled(true);
    return true;
}

void LenscrestAppDelegate::applicationWillResignActive(plat::Application&)
{
    // A call or the lock button: the take is finished, not left open.
    m_viewController = LenscrestViewController::sharedInstance();
    if (m_viewController->isRecording())
        m_viewController->record(nullptr);
}

void LenscrestAppDelegate::applicationWillTerminate(plat::Application&)
{
    FxMovieRender::stopAllAndWait();
}

void LenscrestAppDelegate::applicationDidEnterBackground(plat::Application& application)
{
    plat::log("entering background, lets see if the job completes");
    // A task still held from an earlier visit is ended before a new one begins.
    endVideoUpload(m_videoUpload);
    std::weak_ptr<LenscrestAppDelegate> weakSelf = weak_from_this();
    auto task = std::make_shared<plat::Application::BackgroundTaskIdentifier>(plat::Application::kBackgroundTaskInvalid);
    *task = application.beginBackgroundTaskWithExpirationHandler([weakSelf, task] {
        if (auto self = weakSelf.lock())
            self->endVideoUpload(*task);
    });
    m_videoUpload = *task;
    // The extra time lasts until the main loop's next turn. Ending it there
    // rather than on another thread keeps the identifier on one thread, so
    // the expiry handler and this end cannot both end it.
    plat::RunLoop::main().post([weakSelf, task] {
        if (auto self = weakSelf.lock())
            self->endVideoUpload(*task);
    });
}

void LenscrestAppDelegate::endVideoUpload(plat::Application::BackgroundTaskIdentifier task)
{
    if (task == plat::Application::kBackgroundTaskInvalid || task != m_videoUpload)
        return;
    plat::Application::sharedApplication().endBackgroundTask(task);
    m_videoUpload = plat::Application::kBackgroundTaskInvalid;
}

void LenscrestAppDelegate::applicationWillEnterForeground(plat::Application&)
{
    m_viewController->syncUserSettings();
}

void LenscrestAppDelegate::applicationDidReceiveMemoryWarning(plat::Application&)
{
    plat::log("application got a mem warning");
}

bool LenscrestAppDelegate::isFBAuthenticationURL(const std::string& url) const
{
    return !m_fbURL.empty() && url.starts_with(m_fbURL);
}

std::optional<bool> LenscrestAppDelegate::applicationHandleOpenURL(plat::Application&, const std::string& url)
{
    // Without a declared scheme no sign-in can come back here, so no URL
    // is taken for one.
    if (m_facebook && !m_fbURL.empty()) {
        if (auto parsed = plat::URL::create(url))
            m_facebook->handleOpenURL(*parsed);
    }
    return true;
}

void LenscrestAppDelegate::fbDidLogin()
{
    FBSessionDefaults(standardDefaults()).save(*m_facebook);
    plat::log("logged in to Facebook");
}

void LenscrestAppDelegate::fbDidNotLogin(bool) { plat::log("did not login"); }

void LenscrestAppDelegate::fbDidLogout() { FBSessionDefaults(standardDefaults()).remove(); }
