/*
 * Checks the control pictures loaded from the main bundle. Each named picture must exist and load
 * with a fixed pixel size. These are the wheel segment, its eight section icons, the wheel
 * backgrounds and centre button, the filter thumbnails and their borders, and the pack pictures.
 * The wheel background and segment pictures are also probed for alpha at a few points. This shows
 * that the background is transparent over the ring of segments while the segment is opaque only on
 * the ring.
 */
#include "platform/core/Bundle.hpp"
#include "platform/core/Log.hpp"
#include "platform/graphics/Image.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Returns nullopt when the bundle has no such file or it fails to load. A missing picture then
// compares unequal to its expected size, and the failure message names it.
std::optional<plat::Size> pictureSize(const std::string& fileName)
{
    auto path = plat::Bundle::main().pathForResource(fileName, "");
    if (!path)
        return std::nullopt;
    auto image = plat::Image::fromFile(*path);
    if (!image)
        return std::nullopt;
    return image->pixelSize();
}

}

TEST(ControlPicturesTest, TheWheelKnobAndStripPicturesAreInTheBundle)
{
    EXPECT_EQ(pictureSize("segment.png"), (plat::Size { 100, 70 }));
    // Eight section icons are checked, icon0.png to icon7.png, each 40×40.
    for (int section = 0; section < 8; ++section)
        EXPECT_EQ(pictureSize(plat::format("icon%d.png", section)), (plat::Size { 40, 40 })) << section;
    EXPECT_EQ(pictureSize("bg.png"), (plat::Size { 200, 200 }));
    EXPECT_EQ(pictureSize("bg2.png"), (plat::Size { 200, 200 }));
    EXPECT_EQ(pictureSize("centerButton.png"), (plat::Size { 58, 58 }));
    // Each filter thumbnail is 112×112, the same size as the two border pictures drawn over it.
    for (const char* name : { "Normal", "Portland", "Paris", "Manhattan", "SoCal", "Detroit", "Fiji", "Kauai", "KeyWest",
             "Maui", "Oahu", "Trinidad", "TiltShift", "NDGrad", "DoubleNDGrad", "EdgeDetection", "Pixellate", "ProMyst",
             "WarTime", "RomCom", "SciFi", "Western", "WakingLife" })
        EXPECT_EQ(pictureSize(std::string(name) + ".png"), (plat::Size { 112, 112 })) << name;
    EXPECT_EQ(pictureSize("image_border.png"), (plat::Size { 112, 112 }));
    EXPECT_EQ(pictureSize("selected_border.png"), (plat::Size { 112, 112 }));
    // The pack pictures are 50×84, matching the header width and strip height used for sections
    // elsewhere.
    for (const char* name : { "stockFilters", "sunsetPack", "tiltPack", "proFilters", "filmStudio" })
        EXPECT_EQ(pictureSize(std::string(name) + ".png"), (plat::Size { 50, 84 })) << name;
}

TEST(ControlPicturesTest, TheWheelBackgroundLeavesTheSegmentsToShowThrough)
{
    auto background = plat::Image::fromFile(*plat::Bundle::main().pathForResource("bg.png", ""));
    auto segment = plat::Image::fromFile(*plat::Bundle::main().pathForResource("segment.png", ""));
    ASSERT_TRUE(background && segment);
    EXPECT_EQ(background->pixelAt(30, 100).alpha, 0); // over the ring of segments
    EXPECT_GT(background->pixelAt(2, 100).alpha, 0); // the pointer at the left
    // The segment covers the ring left of its pin and nothing inside 40 points.
    EXPECT_EQ(segment->pixelAt(30, 35).alpha, 255);
    EXPECT_EQ(segment->pixelAt(80, 35).alpha, 0);
}
