/*
 * Checks the WkCategory image and view helpers by drawing into small bitmaps and reading pixels
 * back. Images are built byte by byte, so each expected pixel comes straight from its position.
 * The loading test changes the main screen's scale, which is shared state, and leaves it at 1.
 * Bundle paths are checked against the main bundle's resource folder.
 */
#include "src/widgets/WkImageCategory.hpp"
#include "src/widgets/WkGlobal.hpp"
#include "src/widgets/WkViewCategory.hpp"

#include "platform/core/Bundle.hpp"
#include "platform/graphics/GraphicsContext.hpp"
#include "platform/ui/ImageContext.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/View.hpp"

#include <gtest/gtest.h>

namespace {

using Pixel = plat::Image::Pixel;
constexpr const char* kArrow = "Widgetry.bundle/Images/calendar/Month Calendar Left Arrow";

// Four columns of four rows, each pixel's red its column and green its row.
plat::Image numberedImage(int width, int height)
{
    // Bytes are row-major RGBA, four per pixel, so pixel (x, y) has red x and green y at any size;
    // numberedImage(4, 3) holds 4 * 3 * 4 = 48 bytes.
    plat::Data bytes;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bytes.insert(bytes.end(), { std::uint8_t(x), std::uint8_t(y), 0, 255 });
    return plat::Image(width, height, plat::PixelLayout::RGBA, std::move(bytes));
}

TEST(WkGlobal, AppendsToTheResourceFolder)
{
    EXPECT_EQ(WkGlobal::fullBundlePath("a/b.png"), plat::Bundle::main().resourcePath() / "a/b.png");
    // A leading slash is dropped rather than read as an absolute path, so both forms land under
    // the resource folder.
    EXPECT_EQ(WkGlobal::fullBundlePath("/a.png"), plat::Bundle::main().resourcePath() / "a.png");
}

TEST(WkImageCategory, LoadsTheVariantForTheScreenScale)
{
    // At scale 2 the double-density variant loads: 96 pixels wide over scale 2 gives the 48-point
    // width, while at scale 1 the plain file's 48 pixels give the same point size.
    plat::Screen::mainScreen().setScale(2);
    plat::Image sharp = WkCategory::imageNamedTK(kArrow);
    ASSERT_FALSE(sharp.isEmpty());
    EXPECT_EQ(sharp.scale(), 2);
    EXPECT_EQ(sharp.pixelWidth(), 96);
    EXPECT_EQ(sharp.size(), (plat::Size { 48, 38 }));

    plat::Screen::mainScreen().setScale(1);
    plat::Image plain = WkCategory::imageNamedTK(kArrow);
    EXPECT_EQ(plain.scale(), 1);
    EXPECT_EQ(plain.pixelWidth(), 48);
    EXPECT_EQ(plain.size(), sharp.size());

    // A missing name yields an empty image rather than an error.
    EXPECT_TRUE(WkCategory::imageNamedTK("Widgetry.bundle/Images/no such image").isEmpty());
}

TEST(WkImageCategory, CropsAndSquares)
{
    plat::Image image = numberedImage(4, 3);
    // The rectangle is in pixels, so the crop's pixel (0, 0) is source pixel (1, 1), and red 1
    // with green 1 shows which pixel it is.
    plat::Image cropped = WkCategory::imageCroppedToRect(image, { 1, 1, 2, 2 });
    ASSERT_EQ(cropped.pixelSize(), (plat::Size { 2, 2 }));
    EXPECT_EQ(cropped.pixelAt(0, 0), (Pixel { 1, 1, 0, 255 }));
    EXPECT_EQ(cropped.pixelAt(1, 1), (Pixel { 2, 2, 0, 255 }));
    // Clipped to the bitmap; nothing when outside it.
    EXPECT_EQ(WkCategory::imageCroppedToRect(image, { 3, 2, 10, 10 }).pixelSize(), (plat::Size { 1, 1 }));
    EXPECT_TRUE(WkCategory::imageCroppedToRect(image, { 5, 0, 2, 2 }).isEmpty());

    // The side is the shorter edge, 3 for 4x3 and 2 for 2x5; pixel (2, 2) still reads red 2 and
    // green 2, so the first three source columns are kept.
    plat::Image square = WkCategory::squareImage(image);
    EXPECT_EQ(square.pixelSize(), (plat::Size { 3, 3 }));
    EXPECT_EQ(square.pixelAt(2, 2), (Pixel { 2, 2, 0, 255 }));
    EXPECT_EQ(WkCategory::squareImage(numberedImage(2, 5)).pixelSize(), (plat::Size { 2, 2 }));
    EXPECT_TRUE(WkCategory::squareImage({}).isEmpty());
}

TEST(WkImageCategory, DrawsThroughMasks)
{
    // A mask opaque on its left half only.
    plat::Data maskBytes;
    // Only column 0 is opaque; stretched over the 20-point rect it paints x below 10, so (1, 10)
    // is red and (18, 10) stays clear.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            maskBytes.insert(maskBytes.end(), { 0, 0, 0, std::uint8_t(x == 0 ? 255 : 0) });
    plat::Image mask(2, 2, plat::PixelLayout::RGBA, std::move(maskBytes));

    // The canvas starts transparent, which the alpha 0 checks rely on.
    plat::ImageContext canvas({ 20, 20 }, false, 1);
    WkCategory::drawMaskedColorInRect(canvas.context(), mask, { 0, 0, 20, 20 }, plat::Color::redColor());
    plat::Image painted = canvas.makeImage();
    EXPECT_EQ(painted.pixelAt(1, 10), (Pixel { 255, 0, 0, 255 }));
    EXPECT_EQ(painted.pixelAt(18, 10).alpha, 0);

    // A grey mask without transparency masks by its level: white shows.
    plat::Data greyBytes { 255, 255, 255, 255, 0, 0, 0, 255 };
    plat::Image greyMask(2, 1, plat::PixelLayout::RGBA, std::move(greyBytes));
    plat::ImageContext second({ 20, 20 }, false, 1);
    // 4 * 4 pixels of 4 bytes; every byte starts at 0, and the loop sets blue and alpha, making
    // each pixel opaque blue.
    plat::Data blue(4 * 4 * 4);
    for (std::size_t i = 0; i < blue.size(); i += 4)
        blue[i + 2] = blue[i + 3] = 255;
    WkCategory::drawInRectWithImageMask(second.context(), plat::Image(4, 4, plat::PixelLayout::RGBA, blue),
        { 0, 0, 20, 20 }, greyMask);
    plat::Image masked = second.makeImage();
    EXPECT_EQ(masked.pixelAt(1, 10), (Pixel { 0, 0, 255, 255 }));
    EXPECT_EQ(masked.pixelAt(18, 10).alpha, 0);
}

TEST(WkViewCategory, RoundsFramesAndDrawsRoundRectangles)
{
    // The expected frame shows truncation toward zero: 10.7 becomes 10, and -3.6 becomes -3 rather
    // than -4.
    auto view = std::make_shared<plat::View>(plat::Rect { 10.7, -3.6, 50.9, 20.2 });
    WkCategory::roundOffFrame(*view);
    EXPECT_EQ(view->frame(), (plat::Rect { 10, -3, 50, 20 }));

    auto front = std::make_shared<plat::View>();
    auto back = std::make_shared<plat::View>();
    view->addSubview(front);
    // The view added to the back goes to the front of subviews(), before the view added earlier.
    WkCategory::addSubviewToBack(*view, back);
    ASSERT_EQ(view->subviews().size(), 2u);
    EXPECT_EQ(view->subviews().front(), back);

    plat::ImageContext canvas({ 40, 40 }, false, 1);
    canvas.context().setFillColor(plat::Color::whiteColor());
    // With radius 10 the corner pixel (0, 0) lies about 14.1 from the arc centre (10, 10) and
    // stays clear, while (5, 5) lies about 7.1 from it and is filled with the white set just
    // above.
    WkCategory::drawRoundRectangleInRect(canvas.context(), { 0, 0, 40, 40 }, 10);
    plat::Image drawn = canvas.makeImage();
    EXPECT_EQ(drawn.pixelAt(0, 0).alpha, 0);
    EXPECT_EQ(drawn.pixelAt(39, 39).alpha, 0);
    EXPECT_EQ(drawn.pixelAt(20, 0), (Pixel { 255, 255, 255, 255 }));
    EXPECT_EQ(drawn.pixelAt(0, 20), (Pixel { 255, 255, 255, 255 }));
    EXPECT_EQ(drawn.pixelAt(5, 5), (Pixel { 255, 255, 255, 255 }));
}

}
