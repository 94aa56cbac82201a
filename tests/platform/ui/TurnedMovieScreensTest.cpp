// A phone's portrait movie (stored on its side with a quarter-turn display
// matrix) on the platform's screens: the album list, the trimming screen and
// the full-screen player show it upright, and its trimmed copies keep the turn.

#include "platform/core/Files.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/Compositor.hpp"
#include "platform/ui/ImagePickerController.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/MoviePlayerViewController.hpp"
#include "platform/ui/NavigationBar.hpp"
#include "platform/ui/SavedPhotosAlbum.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/TableViewCell.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/VideoEditorController.hpp"
#include "platform/ui/VideoTrimView.hpp"
#include "platform/ui/VideoTrimViewController.hpp"
#include "platform/ui/Window.hpp"

#include "tests/platform/media/TurnedMovie.hpp"
#include "tests/platform/ui/PresentedScreens.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

using namespace mediatest;

namespace {

// A copy keeps the phone's quarter turn and both readers show it upright.
void expectKeepsTheTurn(const std::filesystem::path& copy)
{
    // ffprobe and GStreamer each report the same quarter turn in their own terms.
    EXPECT_EQ(ffprobeRotation(copy), -90);
    EXPECT_EQ(gstreamerOrientation(copy), "rotate-90");
    // The first frame as each decoder shows it, with the turn applied. ASSERT_TRUE here ends only
    // this helper, not the calling test.
    for (const auto& shown : { firstFrameShownByFFmpeg(copy), firstFrameShownByGStreamer(copy) }) {
        ASSERT_TRUE(shown);
        // The upright size, not the size as stored.
        EXPECT_EQ(shown->pixelSize(), (plat::Size { kTurnedMovieShownWidth, kTurnedMovieShownHeight }));
        EXPECT_TRUE(redAboveBlue(*shown));
    }
}

// Red at the top fifth and blue at the bottom fifth of `rect` in a screenshot.
bool redAboveBlueOnScreen(const plat::Image& shot, const plat::Rect& rect)
{
    // Samples the rect's centre column a fifth and four fifths of the way down. For the player's
    // rect {150, 0, 180, 320} that is x 240 at y 64 and at y 256.
    const auto top = shot.pixelAt(int(rect.center().x), int(rect.y() + rect.height() / 5));
    const auto bottom = shot.pixelAt(int(rect.center().x), int(rect.y() + rect.height() * 4 / 5));
    // Strong red with little blue above and the reverse below; a picture upside down or on its
    // side fails one of the two checks.
    return top.red > 200 && top.blue < 60 && bottom.blue > 200 && bottom.red < 60;
}

// Collects the movies the picker hands out and the way the editor ends.
class Delegates : public plat::ImagePickerControllerDelegate, public plat::VideoEditorControllerDelegate {
public:
    std::vector<std::filesystem::path> movies;
    std::optional<std::filesystem::path> saved;
    std::optional<plat::Error> failed;
    void didFinishPickingMediaWithInfo(plat::ImagePickerController&, const plat::Value& info) override
    {
        // The info must carry the media URL as a string, because the value is dereferenced without
        // a check.
        movies.emplace_back(*info[plat::ImagePickerController::kMediaURLKey].stringValue());
    }
    void didSaveEditedVideoToPath(plat::VideoEditorController&, const std::filesystem::path& path) override { saved = path; }
    void didFailWithError(plat::VideoEditorController&, const plat::Error& error) override { failed = error; }
};

}

TEST(TurnedMovieScreens, TheAlbumListAndTheTrimmingScreenShowAPortraitMovieUprightAndChooseKeepsItsTurn)
{
    if (!turnedMovieToolsInstalled())
        GTEST_SKIP() << "ffmpeg and GStreamer's tools are not installed (scripts/setup installs them)";
    // Placed in the saved photos album directory so that the picker lists it.
    const auto movie = plat::savedPhotosAlbumDirectory() / "portrait.mov";
    std::filesystem::create_directories(movie.parent_path());
    ASSERT_TRUE(makeTurnedMovie(movie, -90, 3));

    uitest::PresentedAlbumPicker<Delegates> screen(true);
    auto& picker = screen.picker;
    auto& delegates = screen.recorder;

    // The list's picture, read off the main loop.
    auto table = picker->albumTableView();
    // A lambda, so each check reads the table's current cell for the first row.
    auto row = [&] { return table->cellForRowAtIndexPath(plat::IndexPath::forRow(0, 0)); };
    // The detail text filling in is taken as the sign that the row is ready; settle then lets its
    // picture show.
    ASSERT_TRUE(lctest::pumpUntil([&] { return !row()->detailTextLabel()->text().value_or("").empty(); }));
    screen.settle();
    EXPECT_TRUE(redAboveBlue(row()->imageView()->image()));

    ASSERT_TRUE(picker->pickItemAtIndex(0));
    screen.settle();
    auto trim = picker->trimViewController();
    ASSERT_TRUE(trim);
    ASSERT_TRUE(lctest::pumpUntil([&] { return !trim->isDecoding(); }));
    screen.settle();
    const auto picture = trim->previewView()->image();
    // Portrait, to the pixel its scaling to the preview's height rounds to.
    EXPECT_NEAR(picture.pixelWidth(), double(picture.pixelHeight()) * kTurnedMovieShownWidth / kTurnedMovieShownHeight, 1.0) << "portrait";
    EXPECT_TRUE(redAboveBlue(picture));
    auto& strip = *trim->trimView();
    ASSERT_GT(strip.numberOfFrames(), 0u);
    for (std::size_t index = 0; index < strip.numberOfFrames(); ++index)
        EXPECT_TRUE(redAboveBlue(strip.frameImage(index))) << "strip frame " << index;
    // And on screen: the preview's picture fills its height, upright.
    const auto shot = plat::Compositor::snapshot(*screen.window, 1);
    const auto preview = trim->previewView()->convertRectToView(trim->previewView()->bounds(), nullptr);
    EXPECT_TRUE(redAboveBlueOnScreen(shot, preview));

    // The start handle dragged in by finger: Choose writes a trimmed copy.
    screen.dragHandle(strip, true, 1.0);
    screen.settle();
    // A finger drag lands only near the time asked for, so the check is loose.
    ASSERT_GT(strip.startTime(), 0.5);
    auto& bar = *picker->navigationBar();
    plat::TouchInjector(*screen.window).tap(screen.centreOf(bar.rightButtonRect(), bar));
    ASSERT_TRUE(lctest::pumpUntil([&] { return !delegates->movies.empty(); }, 60));
    // Different bytes show that a trimmed copy was written rather than the source handed through.
    ASSERT_NE(plat::readFile(delegates->movies[0]), plat::readFile(movie)) << "trimmed, not the movie as it is";
    expectKeepsTheTurn(delegates->movies[0]);
}

TEST(TurnedMovieScreens, TrimFirstKeepsThePortraitMoviesTurn)
{
    if (!turnedMovieToolsInstalled())
        GTEST_SKIP() << "ffmpeg and GStreamer's tools are not installed (scripts/setup installs them)";
    const auto movie = lctest::testHome() / "portrait.mov";
    ASSERT_TRUE(makeTurnedMovie(movie, -90, 3));
    auto delegates = std::make_shared<Delegates>();
    auto editor = std::make_shared<plat::VideoEditorController>();
    editor->setDelegate(delegates);
    editor->setVideoPath(movie);
    // No screen here: the range is set directly and save is called.
    editor->setTrimRange(1.0, 2.0);
    editor->save();
    ASSERT_TRUE(lctest::pumpUntil([&] { return delegates->saved || delegates->failed; }, 60));
    ASSERT_TRUE(delegates->saved);
    expectKeepsTheTurn(*delegates->saved);
}

TEST(TurnedMovieScreens, TheFullScreenPlayerAndItsThumbnailsShowAPortraitMovieUpright)
{
    if (!turnedMovieToolsInstalled())
        GTEST_SKIP() << "ffmpeg and GStreamer's tools are not installed (scripts/setup installs them)";
    const auto movie = lctest::testHome() / "portrait.mov";
    ASSERT_TRUE(makeTurnedMovie(movie, -90, 2));
    uitest::ScreenWindow scene;
    scene.root->view()->setFrame(scene.window->bounds());
    auto screen = std::make_shared<plat::MoviePlayerViewController>(movie);
    scene.root->presentViewController(screen, false);
    // Waits for the first frame on screen, then lets playback run 0.5 s in steps of 1/60 s.
    ASSERT_TRUE(lctest::pumpUntil([&] { return screen->moviePlayer()->isShowingFrame(); }));
    scene.run(0.5, 1.0 / 60);
    ASSERT_EQ(screen->moviePlayer()->playbackState(), plat::MoviePlayerController::PlaybackState::Playing);
    // 90 × 160 fits the 480 × 320 screen 180 points wide, black on either side.
    const auto shot = plat::Compositor::snapshot(*scene.window, 1);
    // The 180-point picture is centred, so its left edge is at (480 − 180) / 2 = 150.
    EXPECT_TRUE(redAboveBlueOnScreen(shot, { 150, 0, 180, 320 }));
    // At mid-height, x 100 and x 380 lie in the black bars, which run from 0 to 150 and from 330
    // to 480.
    EXPECT_EQ(shot.pixelAt(100, 160), (plat::Image::Pixel { 0, 0, 0, 255 }));
    EXPECT_EQ(shot.pixelAt(380, 160), (plat::Image::Pixel { 0, 0, 0, 255 }));

    // A thumbnail taken from the player is upright too, at the shown size.
    const auto thumbnail = screen->moviePlayer()->thumbnailImageAtTime(1, plat::MoviePlayerController::TimeOption::NearestKeyFrame);
    EXPECT_EQ(thumbnail.pixelSize(), (plat::Size { kTurnedMovieShownWidth, kTurnedMovieShownHeight }));
    EXPECT_TRUE(redAboveBlue(thumbnail));
}
