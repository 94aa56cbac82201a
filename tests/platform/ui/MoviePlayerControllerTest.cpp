#include "platform/ui/Compositor.hpp"
#include "platform/ui/MoviePlayerViewController.hpp"
#include "platform/ui/Window.hpp"

#include "tests/platform/media/MovieTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

using plat::MoviePlayerController;
using plat::MoviePlayerViewController;

namespace {

struct MovieFixture : ::testing::Test {
    std::filesystem::path movie = lctest::testHome() / "clip.m4v";
    MovieFixture()
    {
        mediatest::TestMovie recipe;
        recipe.audioBuffers = 0;
        EXPECT_TRUE(mediatest::writeTestMovie(movie, recipe));
    }
};

bool samePixels(const plat::Image& a, const plat::Image& b)
{
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight())
        return false;
    for (int y = 0; y < a.pixelHeight(); y += 7)
        for (int x = 0; x < a.pixelWidth(); x += 7)
            if (!(a.pixelAt(x, y) == b.pixelAt(x, y)))
                return false;
    return true;
}

}

TEST_F(MovieFixture, ThumbnailsAreTheFramesShowingAtTheirTimes)
{
    auto player = std::make_shared<MoviePlayerController>(movie);
    EXPECT_NEAR(player->duration(), 1.0, 0.05);
    EXPECT_EQ(player->naturalSize().width, 320);
    auto start = player->thumbnailImageAtTime(0, MoviePlayerController::TimeOption::NearestKeyFrame);
    auto half = player->thumbnailImageAtTime(0.5, MoviePlayerController::TimeOption::Exact);
    auto past = player->thumbnailImageAtTime(5, MoviePlayerController::TimeOption::NearestKeyFrame);
    ASSERT_EQ(start.pixelWidth(), 320);
    ASSERT_EQ(half.pixelHeight(), 180);
    EXPECT_FALSE(samePixels(start, half));
    EXPECT_FALSE(past.isEmpty()) << "past the end: the last frame";

    auto missing = std::make_shared<MoviePlayerController>(lctest::testHome() / "none.m4v");
    EXPECT_TRUE(missing->thumbnailImageAtTime(1, MoviePlayerController::TimeOption::NearestKeyFrame).isEmpty());
}

TEST_F(MovieFixture, APresentedPlayerPlaysOnTheClockShowsItsFramesAndLeavesAtTheEnd)
{
    lctest::VirtualClock clock;
    auto window = std::make_shared<plat::Window>(plat::Rect { 0, 0, 480, 320 });
    auto root = std::make_shared<plat::ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    root->view()->setFrame(window->bounds());
    int finished = 0;
    auto screen = std::make_shared<MoviePlayerViewController>(movie);
    plat::ScopedObserver observer(plat::NotificationCenter::defaultCenter().addObserver(
        MoviePlayerController::kPlaybackDidFinishNotification, screen->moviePlayer().get(), [&](const plat::Notification& note) {
            ++finished;
            EXPECT_EQ(note.userInfo[MoviePlayerController::kPlaybackDidFinishReasonUserInfoKey].integerValue(), 0);
        }));
    root->presentViewController(screen, false);
    auto& player = *screen->moviePlayer();
    EXPECT_EQ(player.playbackState(), MoviePlayerController::PlaybackState::Playing);

    auto advance = [&](double seconds) {
        for (double step = 0; step < seconds; step += 1.0 / 48) {
            clock.advance(1.0 / 48);
            plat::RunLoop::main().runOnce();
        }
    };
    advance(0.5);
    EXPECT_NEAR(player.currentPlaybackTime(), 0.5, 1.0 / 24 + 1e-6);
    auto shown = plat::Compositor::snapshot(*window, 1);
    auto frame = player.thumbnailImageAtTime(player.currentPlaybackTime(), MoviePlayerController::TimeOption::Exact);
    // The 320 × 180 picture fits the 480 × 320 screen at 1.5 times, centred.
    auto onScreen = shown.pixelAt(240, 160);
    auto inFrame = frame.pixelAt(160, 90);
    ASSERT_GT(int(inFrame.red) + inFrame.green + inFrame.blue, 60) << "a lit pixel of the pattern";
    EXPECT_NEAR(onScreen.red, inFrame.red, 24);
    EXPECT_NEAR(onScreen.green, inFrame.green, 24);
    EXPECT_NEAR(onScreen.blue, inFrame.blue, 24);
    EXPECT_EQ(shown.pixelAt(240, 5), (plat::Image::Pixel { 0, 0, 0, 255 })) << "black bars above the picture";

    player.pause();
    double pausedAt = player.currentPlaybackTime();
    advance(2);
    EXPECT_EQ(player.currentPlaybackTime(), pausedAt);
    EXPECT_EQ(finished, 0);
    player.play();
    advance(1);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(player.playbackState(), MoviePlayerController::PlaybackState::Stopped);
    advance(1);
    EXPECT_EQ(root->presentedViewController(), nullptr) << "the player went away by itself";
}
