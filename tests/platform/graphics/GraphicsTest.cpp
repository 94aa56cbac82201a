/*
 * Checks rectangle aspect fitting, PNG and JPEG encoding and decoding, decoding that waits for
 * first use, and drawing images into a BitmapContext. The helper rgbaImage builds each source
 * image from a list of straight RGBA pixels, and kSixColours supplies a 3 × 2 test picture. The
 * file tests write into lctest::testHome() and read back from it. Two of them reuse the name
 * six.png there, each writing the file before reading it.
 */
#include "platform/core/Files.hpp"
#include "platform/graphics/BitmapContext.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/graphics/JpegCodec.hpp"
#include "platform/graphics/Rect.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

using plat::BitmapContext;
using plat::Image;
using plat::PixelLayout;
using plat::Rect;
using plat::Size;

namespace {

using Pixel = Image::Pixel;

// Width × height straight RGBA pixels, row 0 first.
Image rgbaImage(int width, int height, const std::vector<Pixel>& pixels)
{
    // Four bytes go in per pixel, in red, green, blue, alpha order, so the data holds 4 ×
    // pixels.size() bytes. Nothing checks that pixels.size() equals width × height; the caller
    // must pass exactly that many.
    plat::Data bytes;
    for (const Pixel& p : pixels)
        bytes.insert(bytes.end(), { p.red, p.green, p.blue, p.alpha });
    return Image(width, height, PixelLayout::RGBA, std::move(bytes));
}

// Fills a 3 × 2 image row by row. The first five pixels are opaque, and the last, at (2, 1), has
// alpha 128, so premultiplication and alpha loss show up in that pixel alone.
const std::vector<Pixel> kSixColours {
    { 255, 0, 0, 255 },
    { 0, 255, 0, 255 },
    { 0, 0, 255, 255 },
    { 255, 255, 0, 255 },
    { 0, 255, 255, 255 },
    { 40, 80, 120, 128 },
};

}

TEST(Rect, AspectFitCentresTheLargestRectangleOfTheAspect)
{
    struct Case {
        Size aspect;
        Rect bounds, expected;
    };
    // Worked case: 1280 × 720 into 480 × 480 scales by 480 / 1280 = 0.375, giving 480 × 270,
    // centred with (480 − 270) / 2 = 105 above. A zero aspect gives a zero-sized rect at the
    // centre (50, 25).
    const Case cases[] = {
        { { 1280, 720 }, { 0, 0, 480, 480 }, { 0, 105, 480, 270 } },
        { { 720, 1280 }, { 0, 0, 480, 480 }, { 105, 0, 270, 480 } },
        { { 4, 3 }, { 10, 20, 400, 300 }, { 10, 20, 400, 300 } },
        // An aspect without area gives no area.
        { { 0, 0 }, { 0, 0, 100, 50 }, { 50, 25, 0, 0 } },
    };
    for (const auto& c : cases) {
        Rect fitted = Rect::aspectFit(c.aspect, c.bounds);
        // The aspect is streamed into the failure message so a failing row can be told apart.
        EXPECT_EQ(fitted, c.expected) << c.aspect.width << "x" << c.aspect.height;
    }
}

TEST(Image, PngKeepsEveryByteAndSurvivesAFile)
{
    // Scale 2 halves the logical size, so 3 × 2 pixels become 1.5 × 1 points.
    Image image = rgbaImage(3, 2, kSixColours).withScale(2, plat::ImageOrientation::Up);
    auto png = image.pngRepresentation();
    ASSERT_TRUE(png);

    auto path = lctest::testHome() / "six.png";
    ASSERT_TRUE(plat::writeFileAtomically(path, *png));
    // The scale is passed again on reading, because the expected size of 1.5 × 1 comes from it.
    auto decoded = Image::fromFile(path, 2);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixelWidth(), 3);
    EXPECT_EQ(decoded->pixelHeight(), 2);
    EXPECT_EQ(decoded->size(), (Size { 1.5, 1 }));
    // A byte-for-byte match, including the alpha of 128, shows the PNG round trip loses nothing.
    EXPECT_EQ(decoded->pixels(), image.pixels());
}

TEST(Image, DamagedOrForeignBytesDecodeToNothing)
{
    auto png = rgbaImage(3, 2, kSixColours).pngRepresentation();
    ASSERT_TRUE(png);
    // Keeps the first half of the encoded bytes. The cast gives the iterator offset the signed
    // type that iterator arithmetic takes.
    plat::Data truncated(png->begin(), png->begin() + static_cast<long>(png->size() / 2));
    EXPECT_FALSE(Image::fromData(truncated));
    EXPECT_FALSE(Image::fromData({ 'G', 'I', 'F', '8', '9', 'a' }));
    EXPECT_FALSE(Image::fromData({ 0xFF, 0xD8, 0xFF, 0xE0, 0, 0 }));
    EXPECT_FALSE(Image::fromFile(lctest::testHome() / "missing.png"));
    // A default-constructed Image has no pixels, so it has no PNG form.
    EXPECT_FALSE(Image().pngRepresentation());
}

TEST(Image, PictureDecodedOnFirstUseHasItsSizeAtOnceAndItsPixelsOnceForAllCopies)
{
    const Image original = rgbaImage(3, 2, kSixColours);
    auto png = original.pngRepresentation();
    ASSERT_TRUE(png);
    auto path = lctest::testHome() / "six.png";
    ASSERT_TRUE(plat::writeFileAtomically(path, *png));

    auto deferred = Image::fromFileDecodedOnFirstUse(path, 2);
    ASSERT_TRUE(deferred);
    // Size, point size and layout are available straight away, before any pixels are decoded.
    EXPECT_EQ(deferred->pixelSize(), (Size { 3, 2 }));
    EXPECT_EQ(deferred->size(), (Size { 1.5, 1 }));
    EXPECT_EQ(deferred->layout(), PixelLayout::RGBA);
    // Its bytes were read with it: the file may go.
    std::filesystem::remove(path);
    // The stretchable copy is taken before anything has asked for pixels.
    const Image copy = deferred->stretchableImage(1, 1);
    EXPECT_EQ(copy.pixels(), original.pixels());
    // Equal data pointers mean the deferred image and its copy share one decoded buffer, so the
    // decode ran once.
    EXPECT_EQ(deferred->pixels().data(), copy.pixels().data()) << "one decode for the copies";
    // The translucent pixel reads back in straight form, with alpha 128 and unchanged colours.
    EXPECT_EQ(deferred->pixelAt(2, 1), kSixColours[5]);
    EXPECT_EQ(deferred->convertedTo(PixelLayout::BGRAPremultiplied).pixels(),
        original.convertedTo(PixelLayout::BGRAPremultiplied).pixels());
}

TEST(Image, PictureDecodedOnFirstUseThatIsNoPictureIsNothingAndOneDamagedLaterIsTransparent)
{
    auto png = rgbaImage(3, 2, kSixColours).pngRepresentation();
    ASSERT_TRUE(png);
    // A sound header and damaged picture data, found only when decoding.
    plat::Data damaged = *png;
    const std::string_view bytes(reinterpret_cast<const char*>(damaged.data()), damaged.size());
    // Finds the picture-data chunk's four-byte type name in the encoded PNG.
    const auto pictureData = bytes.find("IDAT");
    ASSERT_NE(pictureData, std::string_view::npos);
    // Flips a byte two bytes past the chunk type, inside the chunk's data. The header still reads,
    // but the picture data no longer decodes.
    damaged[pictureData + 6] ^= 0xFF;
    auto jpeg = rgbaImage(3, 2, kSixColours).jpegRepresentation(1);
    ASSERT_TRUE(jpeg);
    // EXPECT is used rather than ASSERT, because gtest's ASSERT macros only work in functions that
    // return void, and this lambda returns the path.
    auto write = [](const char* name, const plat::Data& data) {
        auto path = lctest::testHome() / name;
        EXPECT_TRUE(plat::writeFileAtomically(path, data));
        return path;
    };

    auto late = Image::fromFileDecodedOnFirstUse(write("damaged.png", damaged));
    ASSERT_TRUE(late);
    EXPECT_EQ(late->pixelSize(), (Size { 3, 2 }));
    // A late decode failure still gives an image of the right size, with 3 × 2 × 4 = 24 zero
    // bytes: fully transparent black.
    EXPECT_EQ(late->pixels(), plat::Data(3 * 2 * 4, 0));
    auto photo = Image::fromFileDecodedOnFirstUse(write("six.jpg", *jpeg));
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->pixelSize(), (Size { 3, 2 }));
    // The deferred JPEG decodes to exactly the pixels an eager decode gives.
    EXPECT_EQ(photo->pixels(), Image::fromData(*jpeg)->pixels());
    // Cut to 20 bytes, the PNG header is incomplete, so creation fails at once instead of leaving
    // an empty picture.
    plat::Data headerCut(png->begin(), png->begin() + 20);
    EXPECT_FALSE(Image::fromFileDecodedOnFirstUse(write("cut.png", headerCut)));
    plat::Data jpegHeaderCut(jpeg->begin(), jpeg->begin() + 8);
    EXPECT_FALSE(Image::fromFileDecodedOnFirstUse(write("cut.jpg", jpegHeaderCut)));
    EXPECT_FALSE(Image::fromFileDecodedOnFirstUse(write("foreign.png", { 'G', 'I', 'F', '8', '9', 'a' })));
    EXPECT_FALSE(Image::fromFileDecodedOnFirstUse(lctest::testHome() / "missing.png"));
}

TEST(Image, JpegRoundTripKeepsColoursCloseAndDropsAlpha)
{
    // The left half is reddish and the right half bluish, split at x = 8, so each colour fills
    // whole 8 × 8 JPEG blocks.
    std::vector<Pixel> blocks;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            blocks.push_back(x < 8 ? Pixel { 200, 30, 30, 255 } : Pixel { 20, 40, 220, 255 });
    auto jpeg = rgbaImage(16, 16, blocks).jpegRepresentation(1.0);
    ASSERT_TRUE(jpeg);
    ASSERT_TRUE(plat::JpegCodec::isJpeg(*jpeg));
    auto decoded = Image::fromData(*jpeg);
    ASSERT_TRUE(decoded);
    // The samples (2, 2) and (13, 13) lie well inside each half, away from the seam where
    // compression blends the colours. That is why a tolerance of 6 suffices.
    for (auto [x, y] : { std::pair { 2, 2 }, std::pair { 13, 13 } }) {
        Pixel got = decoded->pixelAt(x, y);
        Pixel want = blocks[y * 16 + x];
        EXPECT_NEAR(got.red, want.red, 6);
        EXPECT_NEAR(got.green, want.green, 6);
        EXPECT_NEAR(got.blue, want.blue, 6);
        // JPEG stores no alpha, so every decoded pixel is opaque.
        EXPECT_EQ(got.alpha, 255);
    }
    auto small = rgbaImage(16, 16, blocks).jpegRepresentation(0.1);
    ASSERT_TRUE(small);
    // Quality 0.1 must encode the same picture in fewer bytes than quality 1.0.
    EXPECT_LT(small->size(), jpeg->size());
}

TEST(BitmapContext, DrawsAnImageAsPremultipliedBgraRowZeroOnTop)
{
    BitmapContext bitmap(3, 2);
    bitmap.drawImage(rgbaImage(3, 2, kSixColours), Rect(0, 0, 3, 2));
    const std::uint8_t* bytes = bitmap.data();
    // Opaque red first: blue, green, red, alpha in memory.
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[2], 255);
    EXPECT_EQ(bytes[3], 255);
    // The half-transparent pixel is stored premultiplied.
    const std::uint8_t* last = bytes + bitmap.bytesPerRow() + 2 * 4;
    EXPECT_EQ(last[3], 128);
    // Premultiplied expectations: 40 × 128 / 255 = 20 and 120 × 128 / 255 = 60 in integer
    // arithmetic, each allowed ±1 for rounding.
    EXPECT_NEAR(last[2], 40 * 128 / 255, 1);
    EXPECT_NEAR(last[0], 120 * 128 / 255, 1);

    Image image = bitmap.makeImage();
    EXPECT_EQ(image.layout(), PixelLayout::BGRAPremultiplied);
    // The five opaque pixels come back exactly from the premultiplied image.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(image.pixelAt(i % 3, i / 3), kSixColours[i]) << i;
    Pixel translucent = image.pixelAt(2, 1);
    // Unpremultiplying 20 and 60 at alpha 128 rounds, so the original 40 and 120 are matched
    // within 2.
    EXPECT_NEAR(translucent.red, 40, 2);
    EXPECT_NEAR(translucent.blue, 120, 2);
}

TEST(BitmapContext, StretchesAnImageOverTheWholeRectWithoutFadingEdges)
{
    // Top row red, bottom row blue, stretched from 1 × 2 to 4 × 4.
    BitmapContext bitmap(4, 4);
    bitmap.drawImage(rgbaImage(1, 2, { { 255, 0, 0, 255 }, { 0, 0, 255, 255 } }), Rect(0, 0, 4, 4));
    Image image = bitmap.makeImage();
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(image.pixelAt(x, 0), (Pixel { 255, 0, 0, 255 })) << x;
        EXPECT_EQ(image.pixelAt(x, 3), (Pixel { 0, 0, 255, 255 })) << x;
        // The middle row being fully opaque shows the stretch does not blend towards transparency
        // at the edges. Rows 0 and 3 must keep the pure source colours.
        EXPECT_EQ(image.pixelAt(x, 1).alpha, 255);
    }
}

TEST(BitmapContext, EmptyImagesAndRectsDrawNothing)
{
    BitmapContext bitmap(2, 2);
    // An empty image and then a zero-width rect must leave all four pixels as the zero Pixel.
    bitmap.drawImage(Image(), Rect(0, 0, 2, 2));
    bitmap.drawImage(rgbaImage(1, 1, { { 255, 255, 255, 255 } }), Rect(0, 0, 0, 2));
    Image image = bitmap.makeImage();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(image.pixelAt(i % 2, i / 2), (Pixel {})) << i;
    // A 0 × 0 context yields an image that reports itself empty.
    BitmapContext empty(0, 0);
    EXPECT_TRUE(empty.makeImage().isEmpty());
}
