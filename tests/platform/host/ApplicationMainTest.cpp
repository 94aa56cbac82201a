/*
 * Runs the host's applicationMain end to end with a shared test delegate and checks its exit
 * statuses. It returns 0 for a finished run or help and 1 for a failing script step, a fatal error
 * or a refused window. It returns 2 for a bad command line, script or camera, and in those cases
 * the delegate factory is never called. Scripts are first written to the test home, and
 * screenshots are read back with Image. The signal tests post a kill on the main run loop before
 * calling main, so it fires once the loop runs, and then read the settings file back to see what
 * was saved on the way out.
 */
#include "platform/host/ApplicationMain.hpp"
#include "platform/core/Exception.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/UserDefaults.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/host/HostOptions.hpp"
#include "platform/ui/Device.hpp"
#include "tests/platform/host/HostTestScene.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace {

// Builds a C-style argv from the strings. A program name goes first as argv[0], which the
// fatal-error test expects as the prefix of what main prints, and a null pointer ends the array.
// The pointers point into arguments, this call's own by-value copy, so they stay valid for the
// whole call.
int runMain(std::vector<std::string> arguments, const plat::ApplicationDelegateFactory& factory)
{
    arguments.insert(arguments.begin(), "lenscrest");
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return plat::applicationMain(int(arguments.size()), argv.data(), factory);
}

}

TEST(ApplicationMainTest, AScriptRunLaunchesTapsScreenshotsAndTerminates)
{
    lctest::VirtualClock clock;
    auto script = lctest::testHome() / "run.script";
    auto shot = lctest::testHome() / "shot.png";
    // The tap lands at (150, 150), inside the pad at (100, 100, 100, 100), so the pad sees it at
    // (50, 50), as the journal check below expects.
    ASSERT_TRUE(plat::writeFileAtomically(script, "tap 150 150\nwait 1\nscreenshot " + shot.string() + "\n"));
    auto delegate = std::make_shared<hosttest::SceneDelegate>();

    int status = runMain({ "--script", script.string(), "--screen", "640x400", "--scale", "2", "--idiom", "pad" },
        [&] { return delegate; });

    EXPECT_EQ(status, 0);
    EXPECT_EQ(delegate->journal, (std::vector<std::string> { "launched", "terminated" }));
    EXPECT_EQ(delegate->pad->journal, (std::vector<std::string> { "began 50,50", "ended 50,50" }));
    // The --idiom pad option is expected to have set the current device's idiom, and this is
    // checked after main has returned.
    EXPECT_EQ(plat::Device::currentDevice().userInterfaceIdiom(), plat::Device::UserInterfaceIdiom::Pad);
    auto image = plat::Image::fromFile(shot);
    ASSERT_TRUE(image);
    // A 640x400 screen at scale 2 gives 1280 by 800 pixels. Pixel (300, 300) is point (150, 150),
    // which is on the pad and green once the finger lifted.
    EXPECT_EQ(image->pixelWidth(), 1280) << "screenshots are at the screen's scale";
    EXPECT_EQ(image->pixelHeight(), 800);
    EXPECT_EQ(image->pixelAt(300, 300), (plat::Image::Pixel { 0, 255, 0, 255 }));
}

TEST(ApplicationMainTest, AFailingScriptStepEndsTheRunWithStatusOne)
{
    auto script = lctest::testHome() / "bad.script";
    // The folder none is never made, so the screenshot cannot be written; the run still terminates
    // the launched application before returning 1.
    ASSERT_TRUE(plat::writeFileAtomically(script, "screenshot " + (lctest::testHome() / "none" / "x.png").string() + "\n"));
    auto delegate = std::make_shared<hosttest::SceneDelegate>();
    EXPECT_EQ(runMain({ "--script", script.string() }, [&] { return delegate; }), 1);
    EXPECT_EQ(delegate->journal, (std::vector<std::string> { "launched", "terminated" }));
}

TEST(ApplicationMainTest, ABadCommandLineOrScriptStopsBeforeLaunch)
{
    auto script = lctest::testHome() / "wrong.script";
    ASSERT_TRUE(plat::writeFileAtomically(script, "jump 1 2\n"));
    // Each line is wrong on its own terms: an unknown option, an option missing its value, a
    // script with an unknown step, a script that does not exist, --window together with --script,
    // a screen size without a height, a zero scale and an unknown idiom.
    const std::vector<std::vector<std::string>> commandLines {
        { "--bogus" },
        { "--script" },
        { "--script", script.string() },
        { "--script", (lctest::testHome() / "absent.script").string() },
        { "--window", "--script", script.string() },
        { "--screen", "480" },
        { "--scale", "0" },
        { "--idiom", "watch" },
    };
    for (const auto& arguments : commandLines) {
        bool made = false;
        // Status 2 with the factory untouched shows that all of this checking happens before the
        // delegate is made.
        EXPECT_EQ(runMain(arguments, [&] { made = true; return std::make_shared<hosttest::SceneDelegate>(); }), 2) << arguments[0];
        EXPECT_FALSE(made);
    }
    // With a null factory, help still returns 0, so it ends the run without ever asking for a
    // delegate.
    EXPECT_EQ(runMain({ "--help" }, nullptr), 0);
}

TEST(ApplicationMainTest, AWindowWithoutADisplayIsRefused)
{
    // With DISPLAY unset there is no display to open a window on, so the host returns 1 and again
    // never makes the delegate.
    unsetenv("DISPLAY");
    bool made = false;
    EXPECT_EQ(runMain({ "--window" }, [&] { made = true; return std::make_shared<hosttest::SceneDelegate>(); }), 1);
    EXPECT_FALSE(made);
}

namespace {

// Says when the application resigns active (where a take in progress is
// finished) and changes a setting as it terminates.
struct LeavingDelegate : hosttest::SceneDelegate {
    void applicationWillResignActive(plat::Application&) override { journal.push_back("resigned"); }
    // Calls the base first so that "terminated" is journaled, then changes a setting that only
    // reaches disk if the host saves the defaults after this call returns.
    void applicationWillTerminate(plat::Application& application) override
    {
        hosttest::SceneDelegate::applicationWillTerminate(application);
        plat::UserDefaults::standardUserDefaults().setObject("leftAt", plat::Value("terminate"));
    }
};

// Reads the settings file afresh through a second UserDefaults on the same path, so the result
// shows what was written to disk rather than what the shared instance holds in memory.
std::optional<std::string> savedLeftAt()
{
    return plat::UserDefaults(plat::UserDefaults::standardUserDefaults().filePath()).stringForKey("leftAt");
}

}

TEST(ApplicationMainTest, AHeadlessRunEndsOnSIGTERMAsAClosedWindowDoes)
{
    auto delegate = std::make_shared<LeavingDelegate>();
    // With the default disposition, SIGTERM would end the test process. The run returning 0 shows
    // that applicationMain takes the signal over and ends the run as a closed window does.
    std::signal(SIGTERM, SIG_DFL);
    // Raised from the main loop once it runs: the application resigns
    // active, terminates and its settings are saved.
    plat::RunLoop::main().post([] { kill(getpid(), SIGTERM); });
    EXPECT_EQ(runMain({}, [&] { return delegate; }), 0);
    EXPECT_EQ(delegate->journal, (std::vector<std::string> { "launched", "resigned", "terminated" }));
    EXPECT_EQ(savedLeftAt(), "terminate");
}

TEST(ApplicationMainTest, AScriptWaitingOnTheRealClockEndsOnSIGHUPAsAClosedWindowDoes)
{
    auto script = lctest::testHome() / "long.script";
    ASSERT_TRUE(plat::writeFileAtomically(script, "wait 600\ntap 150 150\n"));
    auto delegate = std::make_shared<LeavingDelegate>();
    // As from a terminal, even when the tests run under nohup.
    std::signal(SIGHUP, SIG_DFL);
    plat::RunLoop::main().post([] { kill(getpid(), SIGHUP); });
    // No VirtualClock is set up here, so wait 600 runs on the real clock; the signal arrives
    // during the wait and the tap after it never runs.
    EXPECT_EQ(runMain({ "--script", script.string() }, [&] { return delegate; }), 0);
    // The steps after the signal are not taken.
    EXPECT_EQ(delegate->journal, (std::vector<std::string> { "launched", "resigned", "terminated" }));
    EXPECT_TRUE(delegate->pad->journal.empty());
    EXPECT_EQ(savedLeftAt(), "terminate");
}

TEST(ApplicationMainTest, SettingsChangedAsTheApplicationTerminatesReachTheFile)
{
    // Under the virtual clock, the one-second wait passes on the run loop's clock, and the run
    // ends as soon as the script does.
    lctest::VirtualClock clock;
    struct SavingDelegate : hosttest::SceneDelegate {
        void applicationWillTerminate(plat::Application& application) override
        {
            hosttest::SceneDelegate::applicationWillTerminate(application);
            plat::UserDefaults::standardUserDefaults().setObject("leftAt", plat::Value("terminate"));
        }
    };
    auto script = lctest::testHome() / "short.script";
    ASSERT_TRUE(plat::writeFileAtomically(script, "wait 1\n"));
    auto delegate = std::make_shared<SavingDelegate>();

    EXPECT_EQ(runMain({ "--script", script.string() }, [&] { return delegate; }), 0);

    // No main-loop turn followed the change: the host saved it on the way out.
    plat::UserDefaults onDisk(plat::UserDefaults::standardUserDefaults().filePath());
    EXPECT_EQ(onDisk.stringForKey("leftAt"), "terminate");
}

TEST(ApplicationMainTest, AFatalErrorEndsTheRunWithOneLineAndStatusOne)
{
    struct FailingDelegate : hosttest::SceneDelegate {
        bool applicationDidFinishLaunchingWithOptions(plat::Application&, const plat::Dictionary&) override
        {
            // Because the error is thrown while launching, "launched" is never journaled, and the
            // host does not call terminate afterwards.
            throw plat::FatalError("Filter shader link failed");
        }
    };
    auto delegate = std::make_shared<FailingDelegate>();
    // gtest's internal capture collects what main prints to stderr, so the message is compared
    // exactly, trailing newline included.
    testing::internal::CaptureStderr();
    EXPECT_EQ(runMain({}, [&] { return delegate; }), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "lenscrest: Filter shader link failed\n");
    EXPECT_TRUE(delegate->journal.empty()) << "a broken application is not asked to terminate";
}

TEST(ApplicationMainTest, ACameraThatIsNotThereIsNamedInOneLineAndTheRunStopsWithStatusTwo)
{
    const auto missing = (lctest::testHome() / "video9").string();
    // The second command line gives --camera with no value; it is refused with 2 as well, but its
    // message is not checked.
    for (const auto& arguments : std::vector<std::vector<std::string>> { { "--camera", missing }, { "--camera" } }) {
        bool made = false;
        testing::internal::CaptureStderr();
        const int status = runMain(arguments, [&] { made = true; return std::make_shared<hosttest::SceneDelegate>(); });
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 2);
        EXPECT_FALSE(made);
        if (arguments.size() == 2) {
            EXPECT_EQ(printed, "no camera at " + missing + ": it does not exist\n");
        }
    }
    // The environment names a camera the same way.
    setenv("LENSCREST_CAMERA", missing.c_str(), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(runMain({}, nullptr), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "no camera at " + missing + ": it does not exist\n");
    // Puts the variable back to synthetic so the tests that follow do not all stop on the missing
    // camera.
    setenv("LENSCREST_CAMERA", "synthetic", 1);
}

TEST(ApplicationMainTest, ListingDevicesPrintsOnePerLineAndLaunchesNothing)
{
    bool made = false;
    testing::internal::CaptureStdout();
    // --list-devices prints one device per line to stdout and returns 0 without making the
    // delegate; the camera named on the same command line appears as the back camera.
    EXPECT_EQ(runMain({ "--list-devices", "--camera", "lavfi:testsrc2" }, [&] {
        made = true;
        return std::make_shared<hosttest::SceneDelegate>();
    }),
        0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
        "camera (back): testsrc2 [lavfi testsrc2]\nmicrophone: Microphone [synthetic]\n");
    EXPECT_FALSE(made);
}
