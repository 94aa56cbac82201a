/*
 * Checks that the movie player shows a clip at its own rate and closes itself when the clip ends.
 * The test writes a movie with no sound, presents the player modally from a window's root
 * controller, and advances a virtual clock in half-frame steps, turning the run loop after each.
 * It checks that playback time moved by half a second and that the picture changed. The player may
 * rotate only to landscape.
 */
#include "src/camera/FramewickMoviePlayerViewController.hpp"

#include "platform/ui/Compositor.hpp"
#include "platform/ui/Window.hpp"
#include "tests/platform/media/MovieTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

TEST(FramewickMoviePlayerViewControllerTest, PlaysTheClipOnTheScreenAtItsRateAndClosesAtTheEnd)
{
    auto clip = lctest::testHome() / "Documents" / "Framewick1212135000.m4v";
    std::filesystem::create_directories(clip.parent_path());
    mediatest::TestMovie recipe;
    recipe.audioBuffers = 0;
    ASSERT_TRUE(mediatest::writeTestMovie(clip, recipe));

    lctest::VirtualClock clock;
    auto window = std::make_shared<plat::Window>(plat::Rect { 0, 0, 480, 320 });
    auto review = std::make_shared<plat::ViewController>();
    window->setRootViewController(review);
    window->makeKeyAndVisible();
    auto player = std::make_shared<FramewickMoviePlayerViewController>(clip);
    EXPECT_TRUE(player->shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation::LandscapeLeft));
    EXPECT_TRUE(player->shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation::LandscapeRight));
    EXPECT_FALSE(player->shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation::Portrait));
    EXPECT_FALSE(player->shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation::PortraitUpsideDown));

    review->presentViewController(player, true);
    // Each step is 1/48 s, half a frame at 24 per second, with a run-loop turn after it.
    auto advance = [&](double seconds) {
        for (double passed = 0; passed < seconds; passed += 1.0 / 48) {
            clock.advance(1.0 / 48);
            plat::RunLoop::main().runOnce();
        }
    };
    advance(plat::ViewController::kModalTransitionDuration);
    ASSERT_EQ(review->presentedViewController(), player);
    double startedAt = player->moviePlayer()->currentPlaybackTime();
    auto early = plat::Compositor::snapshot(*window, 1);
    advance(0.5);
    // Allows one frame, 1/24 s, of difference.
    EXPECT_NEAR(player->moviePlayer()->currentPlaybackTime() - startedAt, 0.5, 1.0 / 24 + 1e-6);
    auto later = plat::Compositor::snapshot(*window, 1);
    // The test pattern moves from frame to frame; the middle of the screen shows it.
    int difference = 0;
    // Sums the red, green and blue differences over 40 pixels along row 160, from x = 160 to 316
    // in steps of 4.
    for (int x = 160; x < 320; x += 4) {
        auto a = early.pixelAt(x, 160);
        auto b = later.pixelAt(x, 160);
        difference += std::abs(int(a.red) - b.red) + std::abs(int(a.green) - b.green) + std::abs(int(a.blue) - b.blue);
    }
    EXPECT_GT(difference, 200) << "the picture on screen advanced";

    // Runs one more second plus a transition's length; by then the clip must have ended and the
    // dismissal must be complete.
    advance(1.0 + plat::ViewController::kModalTransitionDuration);
    EXPECT_FALSE(review->presentedViewController()) << "the end of the clip closes the player";
    EXPECT_TRUE(review->isVisible());
}
