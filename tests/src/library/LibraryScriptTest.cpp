// The scripts of apps/lenscrest that go through the library, run on the
// launched application the way the host runs them, by taps:
// library.script (review, play, mail, delete), import.script (a movie from
// the album) and upload-trim.script (a clip trimmed by hand on its way to
// Facebook, played by a loopback server).

#include "src/camera/LenscrestAppDelegate.hpp"
#include "src/camera/LenscrestViewController.hpp"
#include "src/library/ThumbNailViewController.hpp"

#include "platform/core/PropertyList.hpp"
#include "platform/core/UserDefaults.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/host/HostScript.hpp"
#include "platform/media/Asset.hpp"
#include "platform/media/CaptureSession.hpp"
#include "platform/net/ServiceHosts.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/MailComposeViewController.hpp"
#include "platform/ui/SavedPhotosAlbum.hpp"
#include "platform/ui/VideoEditorController.hpp"
#include "src/library/ClipFiles.hpp"
#include "src/pipeline/FxVideoCamera.hpp"
#include "src/social/facebook/FBPlatformSessionFactory.hpp"
#include "src/social/facebook/FBSessionDefaults.hpp"

#include "tests/src/camera/SteppedCameras.hpp"
#include "tests/src/library/LibraryTestSupport.hpp"
#include "tests/support/HttpTestServer.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace librarytest;

namespace {

// Launches the application into its camera screen as main() does.
// The application holds its delegate weakly: the caller keeps it.
std::shared_ptr<LenscrestAppDelegate> launch(lctest::VirtualClock& clock)
{
    cameratest::useSteppedCameras();
    LenscrestViewController::setGalleryFactory([] { return std::make_shared<ThumbNailViewController>(); });
    plat::UserDefaults::standardUserDefaults().setObject("firstLaunch", plat::Value("NO"));
    plat::UserDefaults::standardUserDefaults().setObject("currentDevice", plat::Value("iPhone Simulator"));
    auto delegate = std::make_shared<LenscrestAppDelegate>(std::make_shared<FBPlatformSessionFactory>());
    plat::Application::sharedApplication().setDelegate(delegate);
    EXPECT_TRUE(plat::Application::sharedApplication().launch());
    settle(clock);
    return delegate;
}

// Runs apps/lenscrest/NAME in a folder of its own and checks that each
// screenshot it names was written; answers the folder.
std::filesystem::path runScript(const std::string& name, std::initializer_list<const char*> shots)
{
    std::string error;
    auto script = plat::HostScript::load(lctest::sourceDir() / "apps/lenscrest" / name, &error);
    EXPECT_TRUE(script) << error;
    const auto folder = lctest::testHome() / "shots";
    std::filesystem::create_directories(folder);
    EXPECT_EQ(::chdir(folder.c_str()), 0);
    if (script) {
        EXPECT_TRUE(script->run(&error)) << error;
    }
    for (const char* shot : shots) {
        auto image = plat::Image::fromFile(folder / shot);
        EXPECT_TRUE(image && !image->isEmpty()) << shot;
    }
    return folder;
}

}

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

TEST(LibraryScriptTest, APersonImportsTheAlbumsMovieWithPlusAndSeesItInTheLibrary)
{
    lctest::VirtualClock clock;
    std::filesystem::create_directories(plat::savedPhotosAlbumDirectory());
    const auto album = plat::savedPhotosAlbumDirectory() / "holiday.m4v";
    std::filesystem::rename(writeClip("source.m4v"), album);
    auto delegate = launch(clock);
    runScript("import.script", { "import-empty-library.png", "import-album.png", "import-trim.png", "import-library.png" });
    // The copy is written off the main loop, which the script's waits on the
    // virtual clock do not wait for: let it finish and come in.
    plat::VideoEditorController::writingQueue().sync([] {});
    settle(clock);

    const auto clips = ClipFiles::listClips(plat::documentsDirectory());
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(readBytes(clips[0]), readBytes(album)) << "chosen whole, the movie comes in as it is";
    EXPECT_TRUE(std::filesystem::exists(album)) << "the album keeps its movie";
    auto camera = LenscrestViewController::sharedInstance();
    auto libraryScreen = camera->presentedViewController();
    ASSERT_TRUE(libraryScreen) << "the library is still showing";
    EXPECT_FALSE(libraryScreen->presentedViewController()) << "the picker is gone";
}

TEST(LibraryScriptTest, APersonTrimsAClipByHandOnItsWayToFacebook)
{
    lctest::VirtualClock clock;
    lctest::HttpTestServer graph;
    graph.setKeepsRequests(true);
    graph.route("/me/videos", [](const lctest::HttpTestRequest&) { return lctest::HttpTestReply::text(R"({"id":"10150"})"); });
    ASSERT_TRUE(plat::PropertyList::writeFile(plat::Dictionary { { plat::ServiceHosts::kFacebookGraph, graph.url("") } },
        plat::libraryDirectory() / plat::ServiceHosts::kFileName));
    auto& defaults = plat::UserDefaults::standardUserDefaults();
    defaults.setObject(FBSessionDefaults::kTokenKey, plat::Value("TOKEN"));
    defaults.setObject(FBSessionDefaults::kDateKey, plat::Value(plat::Date::now().addingTimeInterval(30 * 86400)));
    // A four-second clip, as recorded.
    mediatest::TestMovie movie;
    movie.frames = 96;
    movie.audioBuffers = 0;
    movie.metadata.push_back({ plat::kMetadataKeySpaceCommon, plat::kMetadataCommonKeyDescription, R"({"ISO":"ISO 400"})" });
    const auto clip = plat::documentsDirectory() / "Framewick1212180000.m4v";
    ASSERT_TRUE(mediatest::writeTestMovie(clip, movie));
    auto delegate = launch(clock);
    runScript("upload-trim.script", { "upload-trim-dialog.png", "upload-trim-editor.png", "upload-trim-dragged.png", "upload-trim-posted.png" });

    // The upload runs on the main loop's turns and timers.
    for (int step = 0; step < 2000 && graph.requestCount() == 0; ++step) {
        clock.advance(0.05);
        plat::RunLoop::main().runOnce(0.01);
    }
    auto requests = graph.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/me/videos");
    const auto& body = requests[0].body;
    auto title = body.find("name=\"title\"\r\n\r\nHarbour\r\n");
    EXPECT_NE(title, std::string::npos) << "the title typed in the dialog";
    // The movie part, read back as a movie: shorter than the clip.
    auto at = body.find("filename=\"video.mov\"");
    ASSERT_NE(at, std::string::npos);
    at = body.find("\r\n\r\n", at) + 4;
    const auto posted = lctest::testHome() / "posted.mov";
    writeBytes(posted, body.substr(at, body.find("\r\n--", at) - at));
    const double length = plat::Asset::createWithURL(posted)->duration().seconds();
    EXPECT_GT(length, 0.5);
    EXPECT_LT(length, 3.0);
    EXPECT_NEAR(plat::Asset::createWithURL(clip)->duration().seconds(), 4.0, 0.1) << "the clip itself stays whole";
    // Posted, the trimmed copy is gone from tmp/.
    for (const auto& entry : std::filesystem::directory_iterator(plat::temporaryDirectory()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("trim.")) << entry.path();
}
