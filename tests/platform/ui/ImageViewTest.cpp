/*
 * Checks what ImageView displays: its still picture at its own size, the highlighted picture,
 * animation frames stepped on a virtual clock for a repeat count, and how stopping and a second
 * start behave. The Frames helper holds four solid 4x4 images of distinct colours and maps the
 * view's displayed pixels back to an index. Each test can then compare plain index sequences
 * instead of images.
 */
#include "platform/ui/ImageView.hpp"
#include "tests/platform/ui/TestImages.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

using plat::Color;
using plat::Image;
using plat::ImageView;

namespace {

struct Frames {
    std::vector<Image> images { uitest::solidImage({ 4, 4 }, Color::redColor()), uitest::solidImage({ 4, 4 }, Color::greenColor()),
        uitest::solidImage({ 4, 4 }, Color::blueColor()), uitest::solidImage({ 4, 4 }, Color::whiteColor()) };

    // Matches by pixel data, not identity, so the four colours must differ; returns the first
    // matching index, or -1 when none matches.
    int shown(const ImageView& view) const
    {
        for (std::size_t i = 0; i < images.size(); ++i)
            if (view.displayedImage().pixels() == images[i].pixels())
                return int(i);
        return -1;
    }
};

TEST(ImageView, ShowsItsImageAtItsSizeOrTheHighlightedOne)
{
    Frames frames;
    // Image 0 is the normal picture and image 1 the highlighted one; the frame takes the 4x4 image
    // size at the origin.
    auto view = std::make_shared<ImageView>(frames.images[0], frames.images[1]);
    EXPECT_EQ(view->frame(), (plat::Rect { 0, 0, 4, 4 }));
    EXPECT_EQ(frames.shown(*view), 0);
    view->setHighlighted(true);
    EXPECT_EQ(frames.shown(*view), 1);
    EXPECT_FALSE(view->isUserInteractionEnabled());
}

TEST(ImageView, PlaysFramesOnTheClockForItsRepeatCountThenShowsItsImage)
{
    lctest::VirtualClock clock;
    Frames frames;
    auto view = std::make_shared<ImageView>();
    view->setImage(frames.images[3]);
    view->setAnimationImages({ frames.images[0], frames.images[1], frames.images[2] });
    view->setAnimationDuration(0.3);
    view->setAnimationRepeatCount(2);
    view->startAnimating();
    // The first entry is the frame shown before any time passes, followed by one entry after each
    // of seven steps.
    std::vector<int> shown { frames.shown(*view) };
    for (int i = 0; i < 7; ++i) {
        // Each step is one frame's time (0.3 s over 3 frames); the tiny extra moves the clock just
        // past each boundary so rounding cannot leave the previous frame showing.
        clock.advance(0.1 + 1e-9);
        shown.push_back(frames.shown(*view));
    }
    // Three frames times two repeats gives six entries 0,1,2,0,1,2 over 0.6 s, after which the
    // still image 3 returns.
    EXPECT_EQ(shown, (std::vector<int> { 0, 1, 2, 0, 1, 2, 3, 3 }));
    EXPECT_FALSE(view->isAnimating());

    // Without a still picture the last frame stays.
    auto bare = std::make_shared<ImageView>();
    bare->setAnimationImages({ frames.images[0], frames.images[1] });
    bare->setAnimationDuration(0.2);
    bare->setAnimationRepeatCount(1);
    bare->startAnimating();
    // 0.3 s is longer than the single 0.2 s pass, so the animation has finished.
    clock.advance(0.3);
    EXPECT_FALSE(bare->isAnimating());
    EXPECT_EQ(frames.shown(*bare), 1);
}

TEST(ImageView, StoppingKeepsTheFrameShownAndStartingTwiceDoesNotRestart)
{
    lctest::VirtualClock clock;
    Frames frames;
    auto view = std::make_shared<ImageView>();
    view->setAnimationImages({ frames.images[0], frames.images[1], frames.images[2] });
    view->setAnimationDuration(0.3); // repeat count 0: for ever
    view->startAnimating();
    clock.advance(0.1 + 1e-9);
    // A second start must not reset to frame 0, which the next check would catch.
    view->startAnimating();
    EXPECT_EQ(frames.shown(*view), 1);
    // Ten whole cycles land on the same frame again, and with no repeat limit the view is still
    // animating.
    clock.advance(10 * 0.3);
    EXPECT_TRUE(view->isAnimating());
    EXPECT_EQ(frames.shown(*view), 1);
    view->stopAnimating();
    clock.advance(1);
    EXPECT_EQ(frames.shown(*view), 1);
    // Setting a still image while stopped replaces the kept frame.
    view->setImage(frames.images[3]);
    EXPECT_EQ(frames.shown(*view), 3);
}

}
