/*
 * Checks that SdlWindowHost::windowScaleForDisplay picks the largest whole scale at which the
 * screen fits within three quarters of the display's width and height, and falls back to 1, even
 * for a zero display.
 */
#include "platform/host/SdlWindowHost.hpp"

#include <gtest/gtest.h>

TEST(WindowScaleTest, TheWindowTakesTheLargestWholeScaleThatFitsThreeQuartersOfTheDisplay)
{
    struct Case {
        plat::Size screen;
        plat::Size display;
        double scale;
    };
    // For example, 2560x1440 leaves 1920x1080: scale 3 gives 1440x960, which fits, while 4 gives
    // 1920x1280, which is too tall.
    const Case cases[] = {
        { { 480, 320 }, { 1280, 1024 }, 2 },
        { { 480, 320 }, { 1920, 1080 }, 2 },
        { { 480, 320 }, { 2560, 1440 }, 3 },
        // The height limits: 6 would be 1920 pixels tall.
        { { 480, 320 }, { 3840, 2160 }, 5 },
        { { 480, 320 }, { 640, 480 }, 1 },
        // A display smaller than the screen still shows it at 1.
        { { 480, 320 }, { 320, 240 }, 1 },
        { { 1024, 768 }, { 1920, 1080 }, 1 },
        { { 480, 320 }, { 0, 0 }, 1 },
    };
    for (const Case& test : cases)
        EXPECT_EQ(plat::SdlWindowHost::windowScaleForDisplay(test.screen, test.display), test.scale)
            << test.screen.width << "x" << test.screen.height << " on " << test.display.width << "x" << test.display.height;
}
