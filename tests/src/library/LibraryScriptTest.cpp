// apps/lenscrest/library.script, run on the launched application the way
// the host runs it: through the library and the review screen by taps.

#include "src/camera/LenscrestAppDelegate.hpp"
#include "src/camera/LenscrestViewController.hpp"
#include "src/library/ThumbNailViewController.hpp"

#include "platform/core/UserDefaults.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/host/HostScript.hpp"
#include "platform/media/CaptureSession.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/MailComposeViewController.hpp"
#include "src/pipeline/FxVideoCamera.hpp"

#include "tests/src/camera/SteppedCameras.hpp"
#include "tests/src/library/LibraryTestSupport.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace librarytest;

TEST(LibraryScriptTest, APersonOpensPlaysMailsAndDeletesAClipFromTheCameraScreen)
{
    lctest::VirtualClock clock;
    cameratest::useSteppedCameras();
    LenscrestViewController::setGalleryFactory([] { return std::make_shared<ThumbNailViewController>(); });
    plat::UserDefaults::standardUserDefaults().setObject("firstLaunch", plat::Value("NO"));
    plat::UserDefaults::standardUserDefaults().setObject("currentDevice", plat::Value("iPhone Simulator"));
    const auto clip = writeClip("Framewick0101120000.m4v", std::string(R"({"ISO":"ISO 400","fps":"24fps"})"));
    auto delegate = std::make_shared<LenscrestAppDelegate>();
    plat::Application::sharedApplication().setDelegate(delegate);
    ASSERT_TRUE(plat::Application::sharedApplication().launch());
    settle(clock);

    const auto shots = lctest::testHome() / "shots";
    std::filesystem::create_directories(shots);
    ASSERT_EQ(::chdir(shots.c_str()), 0);
    std::string error;
    auto script = plat::HostScript::load(lctest::sourceDir() / "apps/lenscrest/library.script", &error);
    ASSERT_TRUE(script) << error;
    ASSERT_TRUE(script->run(&error)) << error;

    for (const char* shot : { "library-grid.png", "library-review.png", "library-slate.png", "library-playing.png",
             "library-player-controls.png", "library-after-done.png", "library-mail.png", "library-sheet.png", "library-after-delete.png", "library-camera.png" }) {
        auto image = plat::Image::fromFile(shots / shot);
        ASSERT_TRUE(image) << shot;
        EXPECT_FALSE(image->isEmpty()) << shot;
    }
    // The slate was read from the clip, the draft went out, the clip is gone
    // and the camera screen is back on top.
    std::size_t drafts = 0;
    for (const auto& entry : std::filesystem::directory_iterator(plat::MailComposeViewController::outboxDirectory())) {
        EXPECT_NE(readBytes(entry.path()).find("Framewick.m4v"), std::string::npos);
        ++drafts;
    }
    EXPECT_EQ(drafts, 1u);
    EXPECT_FALSE(std::filesystem::exists(clip));
    EXPECT_FALSE(std::filesystem::exists(plat::documentsDirectory() / "Framewick0101120000.jpg"));
    auto camera = LenscrestViewController::sharedInstance();
    EXPECT_FALSE(camera->presentedViewController());
    EXPECT_TRUE(camera->videoCamera()->captureSession()->isRunning());
}
