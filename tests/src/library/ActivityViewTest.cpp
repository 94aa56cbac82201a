/*
 * Checks the activity view that the controller builds. It must hold 119 distinct frames, each the
 * size of the matching numbered camera picture, and run them over five seconds with a repeat count
 * of 0. It is then started twice, stepped on a virtual clock and stopped, and after the stop it
 * must still show the last frame drawn and stay the topmost subview.
 */
#include "src/library/FramewickActivityViewController.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/ui/ImageView.hpp"
#include "src/camera/CameraPictures.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

TEST(ActivityViewTest, LoopsItsHundredAndNineteenFramesInFiveSecondsAndStopsOnTheLastShown)
{
    lctest::VirtualClock clock;
    auto owner = std::make_shared<FramewickActivityViewController>(plat::Rect { 10, 10, 64, 64 });
    const auto& frames = owner->activityView()->animationImages();
    ASSERT_EQ(frames.size(), 119u);
    for (std::size_t index = 0; index < frames.size(); ++index) {
        const auto name = plat::format("Icon_512_%05d@2x.png", int(index) + 25);
        EXPECT_FALSE(frames[index].isEmpty()) << name;
        EXPECT_EQ(frames[index].pixelSize(), CameraPictures::pictureNamed(name).pixelSize()) << name;
    }
    // A pixel from frame 0 and one from frame 60 must differ, so the frames are not all copies of
    // a single image.
    EXPECT_NE(frames.front().pixelAt(64, 14), frames[60].pixelAt(64, 14)) << "the frames differ";
    EXPECT_EQ(owner->activityView()->animationDuration(), 5.0);
    EXPECT_EQ(owner->activityView()->animationRepeatCount(), 0);
    EXPECT_FALSE(owner->shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation::Portrait));

    EXPECT_TRUE(owner->startAnimatingSequence());
    // A second start while already animating must also report success.
    EXPECT_TRUE(owner->startAnimatingSequence());
    EXPECT_EQ(owner->view()->subviews().back(), owner->activityView());
    EXPECT_TRUE(owner->activityView()->isAnimating());
    // Past one and a half passes, the frames have gone round.
    for (int step = 0; step < 150; ++step) {
        // 150 steps of 0.05 s make 7.5 s, which is one and a half passes of five seconds.
        clock.advance(0.05);
        plat::RunLoop::main().runOnce();
    }
    const auto shown = owner->activityView()->displayedImage();
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_TRUE(owner->stopAnimatingSequence());
    EXPECT_FALSE(owner->activityView()->isAnimating());
    // After the stop, the image on show must match the last frame seen while animating, in size
    // and in the sampled pixel.
    EXPECT_EQ(owner->activityView()->displayedImage().pixelSize(), shown.pixelSize());
    EXPECT_EQ(owner->activityView()->displayedImage().pixelAt(64, 14), shown.pixelAt(64, 14));
    EXPECT_EQ(owner->view()->subviews().back(), owner->activityView());
}
