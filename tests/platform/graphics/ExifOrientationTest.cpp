/*
 * Checks jpegExifOrientation, imageOrientationFromExif and decodeJpegWithOrientation on JPEGs
 * built by the test support header, which encodes a red-and-blue picture and splices in a minimal
 * EXIF block. Reading must accept both byte orders and ignore a block whose only entry has another
 * tag. It must also give no value for a block that is cut short or points outside itself.
 */
#include "platform/graphics/ExifOrientation.hpp"
#include "tests/platform/graphics/ExifTestSupport.hpp"

#include <gtest/gtest.h>

using namespace plat;

TEST(ExifOrientationTest, TheOrientationTagIsReadInEitherByteOrder)
{
    // A freshly encoded JPEG carries no EXIF block, so it has no orientation.
    Data plain = graphicstest::quarteredJpeg(16, 8);
    EXPECT_EQ(jpegExifOrientation(plain), std::nullopt);
    for (bool bigEndian : { false, true }) {
        for (int value = 1; value <= 8; ++value) {
            SCOPED_TRACE(testing::Message() << "value " << value << (bigEndian ? " big" : " little"));
            EXPECT_EQ(jpegExifOrientation(graphicstest::withExifOrientation(plain, value, bigEndian)), value);
        }
    }
    // The same block with its entry tagged 0x0110 instead of the orientation tag 0x0112 yields no
    // value.
    EXPECT_EQ(jpegExifOrientation(graphicstest::withExifOrientation(plain, 6, false, 0x0110)), std::nullopt);
}

TEST(ExifOrientationTest, DamagedBlocksGiveNoOrientation)
{
    Data tagged = graphicstest::withExifOrientation(graphicstest::quarteredJpeg(16, 8), 6);
    // Cut inside the block, then a segment length running past the end, then a directory offset past the block.
    Data cut(tagged.begin(), tagged.begin() + 20);
    EXPECT_EQ(jpegExifOrientation(cut), std::nullopt);
    Data longSegment = tagged;
    // Byte 4 is the high byte of the APP1 length, after the start marker and FF E1; 0x7F makes the
    // length at least 0x7F00, far past this file's end.
    longSegment[4] = 0x7F;
    EXPECT_EQ(jpegExifOrientation(longSegment), std::nullopt);
    Data farDirectory = tagged;
    // The TIFF data starts at byte 12, after 6 marker and length bytes and 6 of "Exif\0\0". In
    // little-endian order byte 16 is the low byte of the offset 8, so the offset becomes 240 while
    // the TIFF data is only 26 bytes.
    farDirectory[12 + 4] = 0xF0; // the first directory offset, after "Exif" and the TIFF header start
    EXPECT_EQ(jpegExifOrientation(farDirectory), std::nullopt);
    EXPECT_EQ(jpegExifOrientation(Data { 'G', 'I', 'F' }), std::nullopt);
    EXPECT_EQ(jpegExifOrientation(Data {}), std::nullopt);
}

TEST(ExifOrientationTest, ValuesMapToPictureOrientationsAndUnknownOnesToUp)
{
    // 0, 9 and 65535 lie outside 1–8 and fall back to Up.
    const std::pair<int, ImageOrientation> table[] = {
        { 1, ImageOrientation::Up },
        { 2, ImageOrientation::UpMirrored },
        { 3, ImageOrientation::Down },
        { 4, ImageOrientation::DownMirrored },
        { 5, ImageOrientation::LeftMirrored },
        { 6, ImageOrientation::Right },
        { 7, ImageOrientation::RightMirrored },
        { 8, ImageOrientation::Left },
        { 0, ImageOrientation::Up },
        { 9, ImageOrientation::Up },
        { 65535, ImageOrientation::Up },
    };
    for (auto [value, orientation] : table)
        EXPECT_EQ(imageOrientationFromExif(value), orientation) << value;

    // Orientation 8 is Left, yet pixelWidth stays 16, so decoding records the orientation without
    // rotating the stored pixels.
    auto decoded = decodeJpegWithOrientation(graphicstest::quarteredJpeg(16, 8, 8));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->orientation(), ImageOrientation::Left);
    EXPECT_EQ(decoded->pixelWidth(), 16);
    EXPECT_EQ(decodeJpegWithOrientation(graphicstest::quarteredJpeg(16, 8))->orientation(), ImageOrientation::Up);
    // A start marker followed by a bare APP1 marker and nothing else does not decode.
    EXPECT_FALSE(decodeJpegWithOrientation(Data { 0xFF, 0xD8, 0xFF, 0xE1 }));
}
