#include "src/camera/AspectTable.hpp"

#include "platform/core/Bundle.hpp"
#include "platform/core/Log.hpp"
#include "platform/graphics/Image.hpp"

#include <gtest/gtest.h>

namespace {

// The picture's pixel size, or nothing when the bundle lacks it or it does not decode.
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

TEST(ArtworkTest, EveryPictureTheCameraScreenNamesIsInTheBundle)
{
    for (int frame = 0; frame < 25; ++frame)
        EXPECT_EQ(pictureSize(plat::format("Launch-L%05d@2x.png", frame)), (plat::Size { 960, 506 })) << frame;
    EXPECT_EQ(pictureSize("rec@2x.png"), (plat::Size { 120, 120 }));
    EXPECT_EQ(pictureSize("rec_active@2x.png"), (plat::Size { 120, 120 }));
    EXPECT_EQ(pictureSize("bulb.png"), (plat::Size { 30, 30 }));
    EXPECT_EQ(pictureSize("bulbOff.png"), (plat::Size { 30, 30 }));
    // The popover's geometry tests measure against these sizes.
    EXPECT_EQ(pictureSize("popoverBgSimple.png"), (plat::Size { 40, 40 }));
    EXPECT_EQ(pictureSize("popoverArrowUpSimple.png"), (plat::Size { 30, 13 }));
    EXPECT_EQ(pictureSize("popoverArrowDownSimple.png"), (plat::Size { 30, 13 }));
    EXPECT_EQ(pictureSize("popoverArrowLeftSimple.png"), (plat::Size { 13, 30 }));
    EXPECT_EQ(pictureSize("popoverArrowRightSimple.png"), (plat::Size { 13, 30 }));
    for (bool grid : { false, true }) {
        for (const auto& name : AspectTable::framingPictureNames(false, grid))
            EXPECT_EQ(pictureSize(name + ".png"), (plat::Size { 480, 253 })) << name;
    }
    for (int page = 1; page <= 4; ++page)
        EXPECT_EQ(pictureSize(plat::format("tutorial%02d.jpg", page)), (plat::Size { 480, 320 })) << page;
    for (const char* overlay : { "fiji%d.jpg", "kauai%d.jpg", "keyWest%d.jpg", "maui%d.jpg", "oahu%d.jpg",
             "trinidad%d.jpg", "ndGrad%d.png", "doubleND%d.jpg" }) {
        for (int section = 0; section < 8; ++section) {
            auto name = plat::format(overlay, section);
            EXPECT_EQ(pictureSize(name), (plat::Size { 640, 360 })) << name;
        }
    }
}

TEST(ArtworkTest, OverlaysTurnFromTheirTintToNeutralGrey)
{
    // Section 0 tints the top edge; section 4 the bottom edge.
    auto top = plat::Image::fromFile(*plat::Bundle::main().pathForResource("ndGrad0", "png"));
    auto bottom = plat::Image::fromFile(*plat::Bundle::main().pathForResource("ndGrad4", "png"));
    ASSERT_TRUE(top && bottom);
    EXPECT_LT(top->pixelAt(320, 0).red, 60);
    EXPECT_NEAR(top->pixelAt(320, 359).red, 128, 1);
    EXPECT_NEAR(bottom->pixelAt(320, 0).red, 128, 1);
    EXPECT_LT(bottom->pixelAt(320, 359).red, 60);
}
