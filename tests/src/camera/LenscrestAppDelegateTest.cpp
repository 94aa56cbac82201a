/*
 * Drives the application delegate through launches on stepped cameras and a virtual clock. The
 * tests check the window and navigation it builds, the settings it registers and keeps, and the
 * saved Facebook session it restores and updates from opened URLs. They also check the background
 * task it holds and the removal at start of temporaries left by writes killed midway. Each test
 * gets its delegate from launch(), which installs it on the shared application before launching.
 * settle() advances the clock in steps, turning the main run loop each time, so presentations
 * finish. killedWrite() forks a child whose file size limit cuts an atomic write short, leaving a
 * real temporary behind.
 */
#include "src/camera/LenscrestAppDelegate.hpp"

#include "platform/core/Bundle.hpp"
#include "platform/core/Date.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/ProcessInfo.hpp"
#include "platform/core/UserDefaults.hpp"
#include "platform/media/CaptureSession.hpp"
#include "platform/ui/Device.hpp"
#include "platform/ui/MailComposeViewController.hpp"
#include "platform/ui/NavigationBar.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/SavedPhotosAlbum.hpp"
#include "platform/ui/Window.hpp"
#include "src/camera/DeviceHardware.hpp"
#include "src/camera/LenscrestViewController.hpp"
#include "src/camera/TutorialViewController.hpp"
#include "src/pipeline/FxVideoCamera.hpp"
#include "src/social/facebook/Facebook.hpp"
#include "tests/src/camera/SteppedCameras.hpp"
#include "tests/src/social/facebook/RecordingSessionFactory.hpp"
#include "tests/support/TestSupport.hpp"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Shortcuts to the process-wide defaults store and application, which every test here reads and
// changes.
plat::UserDefaults& defaults() { return plat::UserDefaults::standardUserDefaults(); }
plat::Application& app() { return plat::Application::sharedApplication(); }

// Lists only the entries directly inside folder, without recursing, so killedWrite can compare the
// folder before and after the child's write. directory_iterator throws if the folder does not
// exist.
std::set<std::filesystem::path> entriesOf(const std::filesystem::path& folder)
{
    std::set<std::filesystem::path> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        entries.insert(entry.path());
    return entries;
}

// Reads the whole file as bytes. A file that cannot be opened gives an empty string, because its
// buffer yields nothing.
std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What a kill mid-write leaves of a write replacing `path`: a child process
// writes a megabyte there and the kernel kills it 4 KiB in, past its file
// size limit (SIGXFSZ).
std::filesystem::path killedWrite(const std::filesystem::path& path)
{
    // The folder's contents before the fork, so anything new afterwards can only be what the
    // killed write left.
    const auto before = entriesOf(path.parent_path());
    const pid_t child = ::fork();
    // Only the child runs this. A zero RLIMIT_CORE keeps the kill from leaving a core file. The
    // soft file size limit drops to 4096 bytes while the hard limit stays as read.
    if (child == 0) {
        rlimit core {};
        ::setrlimit(RLIMIT_CORE, &core);
        rlimit size {};
        ::getrlimit(RLIMIT_FSIZE, &size);
        size.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &size);
        // SIGXFSZ is set back to its default action, which terminates the process. Going past the
        // limit then kills the child instead of letting the write fail with an error it could
        // handle.
        std::signal(SIGXFSZ, SIG_DFL);
        // One megabyte against a 4096-byte limit, so the kernel signals the child once the
        // temporary reaches 4096 bytes. _exit below is reached only if the write never grows that
        // far.
        plat::writeFileAtomically(path, std::string(1 << 20, 'x'));
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child must have died of SIGXFSZ; any other status means the write was not cut short at
    // the limit.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the write was not cut short: " << status;
    // Entries present now but not before. Exactly one is expected, the temporary, and its path is
    // returned; an empty path is returned when nothing was left.
    std::vector<std::filesystem::path> left;
    for (const auto& entry : entriesOf(path.parent_path()))
        if (!before.contains(entry))
            left.push_back(entry);
    EXPECT_EQ(left.size(), 1u) << "one temporary beside " << path;
    return left.empty() ? std::filesystem::path() : left.front();
}

// Each test runs on stepped cameras and owns a virtual clock, a recording session factory and the
// delegate it launches with that factory.
class LenscrestAppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed before any launch, so the camera screen built during launch uses the stepped
        // cameras.
        cameratest::useSteppedCameras();
    }

    // Launches the application with a new delegate, the way the host does.
    std::shared_ptr<LenscrestAppDelegate> launch()
    {
        // The factory is given to the delegate when it is built, so its events record what the
        // delegate asked of it; the URL scheme test expects none.
        delegate = std::make_shared<LenscrestAppDelegate>(factory);
        app().setDelegate(delegate);
        // launch() returning false fails the test here, but the delegate is still returned for the
        // checks that follow.
        EXPECT_TRUE(app().launch());
        return delegate;
    }

    // Lets the presentations and animations that are under way finish.
    void settle()
    {
        // Forty steps of 0.05 s make two virtual seconds, each followed by one run loop turn, so
        // presentations and animations scheduled within that span run in order.
        for (int step = 0; step < 40; ++step) {
            clock.advance(0.05);
            plat::RunLoop::main().runOnce();
        }
    }

    lctest::VirtualClock clock;
    std::shared_ptr<fbtest::RecordingSessionFactory> factory = std::make_shared<fbtest::RecordingSessionFactory>();
    std::shared_ptr<LenscrestAppDelegate> delegate;
};

}

TEST_F(LenscrestAppDelegateTest, LaunchBuildsTheWindowAroundTheCameraScreenAndRestoresTheSession)
{
    // Values an earlier launch would have left: a device string that launch must overwrite, the
    // tutorial flag off, and a token dated an hour ahead, so the restored session counts as valid.
    defaults().setObject("currentDevice", plat::Value("a device of an earlier launch"));
    defaults().setObject("firstLaunch", plat::Value("off"));
    defaults().setObject("FBToken", plat::Value("SAVED"));
    defaults().setObject("FBDate", plat::Value(plat::Date::now().addingTimeInterval(3600)));
    auto delegate = launch();

    // Launch replaces the stored device with the running hardware's platform string.
    EXPECT_EQ(defaults().stringForKey("currentDevice"), DeviceHardware::platformString());
    // The URL scheme is the Facebook app id checked below with "fb" before it. It depends on the
    // bundle's Info property list, as the test without a URL type shows.
    EXPECT_EQ(delegate->fbURL(), "fb240615938107725");

    ASSERT_TRUE(delegate->window());
    EXPECT_EQ(app().keyWindow(), delegate->window());
    const auto& navigation = delegate->navigationController();
    EXPECT_EQ(delegate->window()->rootViewController(), navigation);
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    EXPECT_EQ(navigation->navigationBar()->barStyle(), plat::BarStyle::BlackTranslucent);
    auto screen = LenscrestViewController::sharedInstance();
    EXPECT_EQ(delegate->viewController(), screen);
    EXPECT_EQ(navigation->topViewController(), screen);
    EXPECT_EQ(screen->interfaceName(), std::optional<std::string>("LenscrestViewController"));
    EXPECT_TRUE(screen->isVisible());
    EXPECT_TRUE(screen->videoCamera()->captureSession()->isRunning());
    // The Info property list hides the status bar: the screen has all of it.
    EXPECT_TRUE(app().isStatusBarHidden());
    // The navigation view covers the whole 480 × 320 landscape screen because the status bar is
    // hidden.
    EXPECT_EQ(navigation->view()->frame(), (plat::Rect { 0, 0, 480, 320 }));
    // Three labels come from the registered default aspect_preference_standard. Without registered
    // defaults the screen lists all six, as the view controller tests show.
    EXPECT_EQ(screen->aspectLabels().size(), 3u) << "the registered aspect preference";

    EXPECT_TRUE(app().isReceivingRemoteControlEvents());
    EXPECT_TRUE(app().isIdleTimerDisabled());

    ASSERT_TRUE(delegate->facebook());
    EXPECT_EQ(delegate->facebook()->appId(), "240615938107725");
    // The delegate is the session's delegate and restored its token from FBToken. FBDate is in the
    // future, so the session is valid.
    EXPECT_EQ(delegate->facebook()->sessionDelegate(), delegate);
    EXPECT_EQ(delegate->facebook()->accessToken(), "SAVED");
    EXPECT_TRUE(delegate->facebook()->isSessionValid());

    // A later launch goes straight to the camera.
    settle();
    // With firstLaunch off, nothing is presented over the navigation controller after two virtual
    // seconds, and no upload is under way.
    EXPECT_FALSE(navigation->presentedViewController());
    EXPECT_FALSE(delegate->isUploading());
}

TEST_F(LenscrestAppDelegateTest, ATabletLoadsTheCameraScreenFromItsOwnInterface)
{
    // The Pad idiom makes the shared screen load from its -Pad interface name instead of its own
    // class name; its view and live view exist right after launch.
    plat::Device::currentDevice().setUserInterfaceIdiom(plat::Device::UserInterfaceIdiom::Pad);
    defaults().setObject("firstLaunch", plat::Value("off"));
    launch();
    auto screen = LenscrestViewController::sharedInstance();
    EXPECT_EQ(screen->interfaceName(), std::optional<std::string>("FramewickMainViewController-Pad"));
    EXPECT_TRUE(screen->isViewLoaded());
    EXPECT_TRUE(screen->liveView());
}

TEST_F(LenscrestAppDelegateTest, DefaultsFillAFreshStoreAndNeverReplaceWhatTheUserSet)
{
    // A value the user set before launch; registration must leave it alone while filling every
    // other key.
    defaults().setObject("grid_preference", plat::Value("YES"));
    launch();
    // What the store answers after launch: registered defaults for untouched keys, and the user's
    // YES for grid_preference.
    const std::pair<const char*, const char*> expected[] = {
        { "camera_roll_preference", "NO" },
        { "audio_meters_preference", "NO" },
        { "grid_preference", "YES" },
        { "histogram_preference", "NO" },
        { "quality_mode", "NO" },
        { "fps_preference", "fps_preference_standard" },
        { "aspect_preference", "aspect_preference_standard" },
        { "swipe_preference", "NO" },
        { "stills_toggle_preference", "YES" },
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(defaults().stringForKey(key), value) << key;

    // The next launch reads the saved store: the user's value is still
    // there, and the defaults come from registration, not from the file.
    plat::UserDefaults relaunched(defaults().filePath());
    // A second store read from the saved file acts as the next launch. It holds the user's grid
    // value and the device string written at launch, but no swipe_preference, so registered
    // defaults never reach the file.
    EXPECT_EQ(relaunched.stringForKey("grid_preference"), "YES");
    EXPECT_EQ(relaunched.stringForKey("currentDevice"), DeviceHardware::platformString());
    EXPECT_TRUE(relaunched.objectForKey("swipe_preference").isNull());
    // Registering on the reloaded store brings the defaults back without touching the saved grid
    // value; boolForKey reads "NO" as false and "YES" as true.
    LenscrestAppDelegate::registerDefaultSettings(relaunched);
    EXPECT_EQ(relaunched.stringForKey("grid_preference"), "YES");
    EXPECT_FALSE(relaunched.boolForKey("swipe_preference"));
    EXPECT_TRUE(relaunched.boolForKey("stills_toggle_preference"));
}

TEST_F(LenscrestAppDelegateTest, ATokenWithoutItsDateGivesNoSession)
{
    // FBToken alone, with no FBDate, is not restored: the session starts with no token and is
    // invalid.
    defaults().setObject("FBToken", plat::Value("SAVED"));
    auto delegate = launch();
    EXPECT_FALSE(delegate->facebook()->accessToken());
    EXPECT_FALSE(delegate->facebook()->isSessionValid());
}

TEST_F(LenscrestAppDelegateTest, TheFirstLaunchShowsTheTutorialAndTheCameraAfterIt)
{
    // No firstLaunch is stored, so this is a first launch. The tutorial is presented with a cross
    // dissolve once settle() lets the presentation finish.
    auto delegate = launch();
    settle();
    auto tutorial = std::dynamic_pointer_cast<TutorialViewController>(delegate->navigationController()->presentedViewController());
    ASSERT_TRUE(tutorial);
    EXPECT_EQ(tutorial->modalTransitionStyle(), plat::ViewController::ModalTransitionStyle::CrossDissolve);
    auto screen = LenscrestViewController::sharedInstance();
    // The chain built when the view loaded; a first launch keeps it while the tutorial covers the
    // screen.
    auto chainAtLoad = screen->filter();

    // Cancelling stores firstLaunch off and dismisses the tutorial. The camera screen appearing
    // again rebuilds its chain, so the filter object differs from the one at load.
    tutorial->cancelTutorial();
    settle();
    EXPECT_EQ(defaults().stringForKey("firstLaunch"), "off");
    EXPECT_FALSE(delegate->navigationController()->presentedViewController());
    // Shown again, the camera screen builds its look chain.
    EXPECT_TRUE(screen->isVisible());
    EXPECT_NE(screen->filter(), chainAtLoad);
}

TEST_F(LenscrestAppDelegateTest, EnteringTheBackgroundHoldsATaskUntilTheMainLoopTurns)
{
    defaults().setObject("firstLaunch", plat::Value("off"));
    auto delegate = launch();
    settle();

    // Entering the background begins a task whose identifier the delegate keeps in videoUpload.
    // The next run loop turn ends it, after which videoUpload is invalid and nothing is left to
    // expire.
    app().enterBackground();
    auto task = delegate->videoUpload();
    ASSERT_NE(task, plat::Application::kBackgroundTaskInvalid);
    EXPECT_TRUE(app().isBackgroundTaskRunning(task));
    EXPECT_EQ(app().backgroundTaskCount(), 1u);
    plat::RunLoop::main().runOnce();
    EXPECT_FALSE(app().isBackgroundTaskRunning(task));
    EXPECT_EQ(delegate->videoUpload(), plat::Application::kBackgroundTaskInvalid);
    EXPECT_EQ(app().expireBackgroundTasks(), 0u);

    // The foreground re-reads the settings changed meanwhile.
    auto screen = LenscrestViewController::sharedInstance();
    ASSERT_EQ(screen->aspectLabels().size(), 3u);
    // A setting written while in the background is read on enterForeground: the full aspect list
    // gives six labels instead of three.
    defaults().setObject("aspect_preference", plat::Value("aspect_preference_all"));
    app().enterForeground();
    EXPECT_EQ(screen->aspectLabels().size(), 6u);

    // Back and forth before the loop turns: the first task is ended before
    // the second begins, and the time running out ends the second once.
    app().enterBackground();
    auto first = delegate->videoUpload();
    app().enterForeground();
    app().enterBackground();
    auto second = delegate->videoUpload();
    EXPECT_NE(second, first);
    EXPECT_FALSE(app().isBackgroundTaskRunning(first));
    EXPECT_EQ(app().backgroundTaskCount(), 1u);
    // Expiring the second task runs its expiry handler, which ends it and clears videoUpload. The
    // pending run loop turn then finds nothing left, so the count reaches zero.
    EXPECT_EQ(app().expireBackgroundTasks(), 0u) << "the expiry handler ends the task";
    EXPECT_EQ(delegate->videoUpload(), plat::Application::kBackgroundTaskInvalid);
    plat::RunLoop::main().runOnce();
    EXPECT_EQ(app().backgroundTaskCount(), 0u);
}

TEST_F(LenscrestAppDelegateTest, OpenedURLsGoToTheSessionWhichKeepsItsToken)
{
    defaults().setObject("firstLaunch", plat::Value("off"));
    auto delegate = launch();
    auto& facebook = *delegate->facebook();

    // Only the fb scheme counts, not the same text in a path. An http URL is still reported
    // handled and leaves the session without a token.
    EXPECT_FALSE(delegate->isFBAuthenticationURL("http://example.com/fb240615938107725"));
    EXPECT_TRUE(app().handleOpenURL("http://example.com/page"));
    EXPECT_FALSE(facebook.accessToken());

    // A sign-in return with access_token and expires_in sets the session token. The delegate then
    // stores it in FBToken and FBDate, the date being the session's expiration date.
    const std::string signIn = "fb240615938107725://authorize#access_token=NEW&expires_in=3600";
    EXPECT_TRUE(delegate->isFBAuthenticationURL(signIn));
    EXPECT_TRUE(app().handleOpenURL(signIn));
    EXPECT_EQ(facebook.accessToken(), "NEW");
    EXPECT_EQ(defaults().stringForKey("FBToken"), "NEW");
    EXPECT_EQ(defaults().objectForKey("FBDate"), plat::Value(*facebook.expirationDate()));
    // The saved token is on disk at once.
    EXPECT_EQ(plat::UserDefaults(defaults().filePath()).stringForKey("FBToken"), "NEW");

    // An error return keeps the session and the stored token.
    EXPECT_TRUE(app().handleOpenURL("fb240615938107725://authorize#error=access_denied"));
    EXPECT_EQ(facebook.accessToken(), "NEW");

    // Logging out removes both stored keys, so the next launch restores no session.
    facebook.logout();
    EXPECT_TRUE(defaults().objectForKey("FBToken").isNull());
    EXPECT_TRUE(defaults().objectForKey("FBDate").isNull());
}

TEST_F(LenscrestAppDelegateTest, WithoutAURLSchemeNoURLIsTakenForASignIn)
{
    // The application's resources with an Info property list that declares no URL type.
    namespace fs = std::filesystem;
    // A resources folder linking every real resource except Info.plist, which is replaced by one
    // declaring only a bundle identifier and no URL types.
    fs::path resources = lctest::testHome() / "resources";
    fs::create_directories(resources);
    for (const auto& entry : fs::directory_iterator(lctest::sourceDir() / "resources"))
        if (entry.path().filename() != "Info.plist")
            fs::create_symlink(entry.path(), resources / entry.path().filename());
    std::ofstream(resources / "Info.plist") << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>CFBundleIdentifier</key><string>org.lenscrest.Lenscrest</string>
</dict></plist>
)";
    // The variable points the main bundle at this folder. The assert fails if the bundle had
    // already been read from elsewhere earlier in the process.
    setenv("LENSCREST_RESOURCES", resources.c_str(), 1);
    ASSERT_EQ(plat::Bundle::main().resourcePath(), resources) << "the bundle was read before the test";

    defaults().setObject("firstLaunch", plat::Value("off"));
    auto delegate = launch();
    // With no URL type, fbURL is empty and no URL matches, not even one with the real scheme. The
    // URL is still reported handled, but it reaches no session and the factory records no events.
    EXPECT_EQ(delegate->fbURL(), "");
    EXPECT_FALSE(delegate->isFBAuthenticationURL("fb240615938107725://authorize#access_token=NEW"));
    EXPECT_FALSE(delegate->isFBAuthenticationURL("anything"));
    EXPECT_TRUE(app().handleOpenURL("fb240615938107725://authorize#access_token=NEW"));
    EXPECT_FALSE(delegate->facebook()->accessToken());
    EXPECT_TRUE(defaults().objectForKey("FBToken").isNull());
    EXPECT_TRUE(factory->events.empty());
}

// A kill mid-write leaves the temporary beside the file it was to replace:
// the next start removes those of every folder written that way, those
// earlier versions named after the file only where it is a file of ours,
// and nothing else there; a person's hidden files of that shape stay, so
// does a link named like one, and what it points to.
TEST_F(LenscrestAppDelegateTest, AStartRemovesWhatWritesCutShortByAKillLeftAndNothingElse)
{
    namespace fs = std::filesystem;
    // Saved before any kill, so the store file exists whole with firstLaunch off; that is what
    // must be read after the start.
    defaults().setObject("firstLaunch", plat::Value("off"));
    ASSERT_TRUE(defaults().synchronize());
    // The cleaned folders, plus one outside all of them that holds the links' target. A clip in
    // documents gives one planted temporary a real file to be named after.
    const auto outbox = plat::MailComposeViewController::outboxDirectory();
    const auto album = plat::savedPhotosAlbumDirectory();
    const auto documents = plat::documentsDirectory();
    const auto outside = lctest::testHome() / "outside";
    for (const auto& folder : { outbox, album, outside })
        fs::create_directories(folder);
    std::ofstream(outside / "person.eml") << "someone else's";
    std::ofstream(documents / "Framewick0101120000.m4v") << "a clip";

    // The mail as Send writes it, and the settings, both cut short.
    const auto mail = killedWrite(outbox / "245DF830-1EC7-4914-B141-DABE875A8D30.eml");
    const auto settings = killedWrite(defaults().filePath());
    for (const auto& temporary : { mail, settings }) {
        ASSERT_EQ(fs::file_size(temporary), 4096u) << temporary;
        EXPECT_TRUE(plat::isAtomicWriteTemporaryName(temporary.filename().string())) << temporary;
    }

    // Each planted entry is a file, a link to person.eml, or a folder with one file inside; goes
    // says whether the start must remove it.
    enum class Kind {
        File,
        Link,
        Folder
    };
    struct Planted {
        fs::path path;
        Kind kind;
        bool goes;
    };
    // A dot, a written file's name, a dot and a suffix are removed only where that name belongs to
    // a file written in that folder. The same shape around any other name stays.
    std::vector<Planted> planted = {
        // Earlier versions' temporaries of the files written in each folder.
        { outbox / ".245DF830-1EC7-4914-B141-DABE875A8D31.eml.Zz09Yy", Kind::File, true },
        { plat::preferencesDirectory() / ("." + defaults().filePath().filename().string() + ".Zz09Yy"), Kind::File, true },
        { plat::libraryDirectory() / ".Keychain.a1B2c3", Kind::File, true },
        { documents / ".Framewick0101120000.jpg.Zz09Yy", Kind::File, true },
        { album / ".Framewick0101120000.m4v.QWERTY", Kind::File, true },
        { album / ".0101120000-2.m4v.QWERTY", Kind::File, true },
        { plat::temporaryDirectory() / ("." + plat::processName() + "-twitvid-4242-a1B2c3D4.jpg.000000"), Kind::File, true },
        // That shape, but not a file written there.
        { outbox / ".notes.eml.ABCDEF", Kind::File, false },
        { plat::preferencesDirectory() / ".notes.plist.ABCDEF", Kind::File, false },
        { plat::libraryDirectory() / ".Services.plist.ABCDEF", Kind::File, false },
        { documents / ".Framewick0101120001.jpg.Zz09Yy", Kind::File, false },
        { album / ".Framewick0101120000.jpg.QWERTY", Kind::File, false },
        { plat::temporaryDirectory() / ".4242-17.jpg.000000", Kind::File, false },
        // Named like ours, but not files.
        { outbox / ".lenscrest-write.LinkAB", Kind::Link, false },
        { plat::libraryDirectory() / ".Keychain.LinkAB", Kind::Link, false },
        { album / ".lenscrest-write.Folder", Kind::Folder, false },
    };
    // Each cleaned folder gets one temporary with the current fixed prefix, which must go. It also
    // gets six hidden files of other shapes, some with a dotted suffix, which must stay.
    for (const auto& folder : { outbox, plat::preferencesDirectory(), plat::libraryDirectory(), documents, album,
             plat::temporaryDirectory() }) {
        // The temporary as named now goes wherever it is; a person's hidden
        // files stay, though shaped like an earlier one.
        planted.push_back({ folder / ".lenscrest-write.a1B2c3", Kind::File, true });
        for (const char* name : { ".holiday.mov.backup", ".notes.txt.v2sync", ".photo.jpg.sync01", ".Trash-1000.xyzabc",
                 ".movie.m4v.ABC123", ".notes.txt" })
            planted.push_back({ folder / name, Kind::File, false });
    }
    for (const auto& file : planted) {
        if (file.kind == Kind::File) {
            // Each file holds its own name, so a kept file can be checked unchanged after the
            // start.
            std::ofstream(file.path) << file.path.filename().string();
        } else if (file.kind == Kind::Folder) {
            fs::create_directories(file.path);
            std::ofstream(file.path / "inside") << "kept";
        } else {
            // Every link points at person.eml outside the cleaned folders; the start must remove
            // neither the link nor its target.
            fs::create_symlink(outside / "person.eml", file.path);
        }
    }

    // The start does the removal. Both killed writes' temporaries are gone. The outbox mail never
    // existed whole, so it is still absent, and the settings read back as saved before the kills.
    launch();
    for (const auto& temporary : { mail, settings })
        EXPECT_FALSE(fs::exists(fs::symlink_status(temporary))) << temporary;
    EXPECT_FALSE(fs::exists(outbox / "245DF830-1EC7-4914-B141-DABE875A8D30.eml"));
    EXPECT_EQ(defaults().stringForKey("firstLaunch"), "off") << "the settings as last saved whole";
    for (const auto& file : planted) {
        SCOPED_TRACE(file.path.string());
        // symlink_status makes exists look at the entry itself, so a link counts as present
        // whatever happens to its target.
        EXPECT_EQ(fs::exists(fs::symlink_status(file.path)), !file.goes);
        if (file.goes)
            continue;
        if (file.kind == Kind::File)
            EXPECT_EQ(readText(file.path), file.path.filename().string());
        else if (file.kind == Kind::Folder)
            EXPECT_EQ(readText(file.path / "inside"), "kept");
        else
            EXPECT_TRUE(fs::is_symlink(file.path));
    }
    // The link target and the clip named by a removed temporary are both untouched.
    EXPECT_EQ(readText(outside / "person.eml"), "someone else's");
    EXPECT_EQ(readText(documents / "Framewick0101120000.m4v"), "a clip");
}
