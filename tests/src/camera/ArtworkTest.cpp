/*
 * Checks the bundled artwork the camera code loads. Each named picture must be present, decode and
 * have the expected pixel size. The gradient overlays must fade from a tint to mid grey. Each
 * strip thumbnail must match the sample picture rendered through its look. Pictures are found
 * through the main bundle and decoded by plat::Image. pictureSize folds a missing file and a
 * failed decode into an empty optional, so a size check fails with the file's name instead of
 * dereferencing nothing.
 */
#include "src/camera/AspectTable.hpp"
#include "src/camera/LookCatalogue.hpp"
#include "src/pipeline/FxOutput.hpp"

#include "platform/core/Bundle.hpp"
#include "platform/core/Log.hpp"
#include "platform/graphics/Image.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>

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
    // Both grid settings are checked, and each framing name gets .png appended.
    for (bool grid : { false, true }) {
        for (const auto& name : AspectTable::framingPictureNames(false, grid))
            EXPECT_EQ(pictureSize(name + ".png"), (plat::Size { 480, 253 })) << name;
    }
    for (int page = 1; page <= 4; ++page)
        EXPECT_EQ(pictureSize(plat::format("tutorial%02d.jpg", page)), (plat::Size { 480, 320 })) << page;
    // Each overlay family has sections 0 to 7 formatted into its pattern, as in maui3.jpg, all 640
    // by 360; the next test samples ndGrad pictures at x 320, rows 0 and 359.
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
    // Column 320 is the middle of the 640-wide picture, row 0 its top and row 359 its bottom; the
    // tinted edge needs red below 60, the other edge red within 1 of 128.
    EXPECT_LT(top->pixelAt(320, 0).red, 60);
    EXPECT_NEAR(top->pixelAt(320, 359).red, 128, 1);
    EXPECT_NEAR(bottom->pixelAt(320, 0).red, 128, 1);
    EXPECT_LT(bottom->pixelAt(320, 359).red, 60);
}

TEST(ArtworkTest, EachStripThumbnailIsTheSamplePictureThroughItsOwnLook)
{
    // The first look leaves a picture as it is, so its thumbnail is the
    // sample itself; every other thumbnail is that sample through its look,
    // rendered on the GL context the camera uses.
    constexpr auto names = std::to_array<const char*>({ "Normal", "Portland", "Paris", "Manhattan", "SoCal",
        "Detroit", "Fiji", "Kauai", "KeyWest", "Maui", "Oahu", "Trinidad", "TiltShift", "NDGrad", "DoubleNDGrad",
        "EdgeDetection", "Pixellate", "ProMyst", "WarTime", "RomCom", "SciFi", "Western", "WakingLife" });
    // Ties the hard-coded name list to the catalogue's count, so a look added without a thumbnail
    // name fails to compile.
    static_assert(names.size() == LookCatalogue::kLookCount, "one thumbnail per look");
    auto picture = [](const std::string& name) {
        auto path = plat::Bundle::main().pathForResource(name, "png");
        return path ? plat::Image::fromFile(*path) : std::nullopt;
    };
    // names[0] is both the sample every look is applied to and the first look's thumbnail.
    const auto sample = picture(names[0]);
    ASSERT_TRUE(sample);
    // Mean absolute difference per channel over all pixels. If only red differed, by 3 in every
    // pixel, the total would be 3·W·H and the result 1. It reads the other picture with the
    // sample's size, which the size assert below guarantees.
    auto differenceFromSample = [&](const plat::Image& other) {
        double total = 0;
        for (int y = 0; y < sample->pixelHeight(); ++y)
            for (int x = 0; x < sample->pixelWidth(); ++x) {
                const auto a = sample->pixelAt(x, y);
                const auto b = other.pixelAt(x, y);
                total += std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue);
            }
        return total / (3.0 * sample->pixelWidth() * sample->pixelHeight());
    };
    for (int index = 0; index < LookCatalogue::kLookCount; ++index) {
        SCOPED_TRACE(names[index]);
        const auto thumbnail = picture(names[index]);
        ASSERT_TRUE(thumbnail);
        // Same size is asserted first because the pixel loops below index the thumbnail with the
        // sample's width and height.
        ASSERT_EQ(thumbnail->pixelSize(), sample->pixelSize());
        LookCatalogue::BuildOptions options;
        options.pictureProcessing = LookCatalogue::PictureProcessing::AfterAttaching;
        auto look = LookCatalogue::buildLook(index, options);
        const auto rendered = look.filter->imageByFilteringImage(*sample);
        ASSERT_TRUE(rendered);
        ASSERT_EQ(rendered->pixelSize(), sample->pixelSize());
        // largest is the biggest single-channel difference at any pixel, and at most 3 is allowed.
        double largest = 0;
        for (int y = 0; y < sample->pixelHeight(); ++y)
            for (int x = 0; x < sample->pixelWidth(); ++x) {
                const auto a = rendered->pixelAt(x, y);
                const auto b = thumbnail->pixelAt(x, y);
                largest = std::max({ largest, double(std::abs(a.red - b.red)), double(std::abs(a.green - b.green)),
                    double(std::abs(a.blue - b.blue)) });
            }
        EXPECT_LE(largest, 3) << "the committed thumbnail is what the look makes of the sample";
        // PRO MYST starts at its knobs' neutral values: the picture as it is.
        if (index > 0 && index != 17) {
            EXPECT_GT(differenceFromSample(*thumbnail), 2) << "the look shows";
        }
    }
}
