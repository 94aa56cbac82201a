/*
 * Checks that converting between RGBA and I420 in bands of rows gives the same bytes as converting
 * a whole frame at once, in both directions. The reference for I420 to BGRA calls swscale directly
 * on the whole frame. Further tests show that the buffer's YCbCr encoding chooses the range and
 * the matrix. Finally, a PixelBuffer wrapping borrowed I420 planes must read like a copy of them
 * and keep its owner alive only while it exists. planeBytes compares planes by their picture bytes
 * alone, so buffers with different strides can be compared.
 */
#include "platform/media/PixelConversion.hpp"

#include "platform/core/Exception.hpp"
#include "platform/media/FFmpegLibraries.hpp"

#include <gtest/gtest.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <vector>

using plat::PixelBuffer;
using plat::YCbCrEncoding;

namespace {

// Bands are 16 rows, an even number, so each band after the first starts on an even row. A band
// that starts on an odd row is refused at the end of this file.
constexpr int kRowsPerBand = 16;

// A linear congruential step that keeps each state's top byte. The same seed always gives the same
// bytes, so a failing case can be repeated.
std::vector<std::uint8_t> noise(std::size_t size, unsigned seed)
{
    std::vector<std::uint8_t> bytes(size);
    for (auto& byte : bytes) {
        seed = seed * 1103515245u + 12345u;
        byte = std::uint8_t(seed >> 24);
    }
    return bytes;
}

std::vector<std::uint8_t> planeBytes(const PixelBuffer& buffer, int plane)
{
    // Chroma planes are half size, rounded up: a width of 51 gives 26 chroma bytes per row, and 38
    // rows give 19.
    const int rows = plane == 0 ? buffer.height() : (buffer.height() + 1) / 2;
    const int width = plane == 0 ? buffer.width() : (buffer.width() + 1) / 2;
    std::vector<std::uint8_t> bytes;
    for (int row = 0; row < rows; ++row) {
        const std::uint8_t* start = buffer.planeAddress(plane) + buffer.bytesPerRowOfPlane(plane) * std::size_t(row);
        bytes.insert(bytes.end(), start, start + width);
    }
    return bytes;
}

// The whole frame through swscale in one go, the way frames were converted
// before they were cut into bands.
std::vector<std::uint8_t> wholeFrameToBGRA(const PixelBuffer& i420, YCbCrEncoding encoding)
{
    const int width = i420.width();
    const int height = i420.height();
    // Source and destination are the same size, so swscale only converts the colours.
    SwsContext* scale = sws_getContext(
        width, height, AV_PIX_FMT_YUV420P, width, height, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
    const int* coefficients = sws_getCoefficients(encoding.itu709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT);
    // The source range follows the encoding, and the output is always full range. Brightness is 0,
    // and contrast and saturation are 1 << 16, which is 1.0 in swscale's 16.16 fixed point.
    sws_setColorspaceDetails(scale, coefficients, encoding.fullRange, coefficients, 1, 0, 1 << 16, 1 << 16);
    const std::uint8_t* planes[3];
    int strides[3];
    for (int plane = 0; plane < 3; ++plane) {
        planes[plane] = i420.planeAddress(plane);
        strides[plane] = int(i420.bytesPerRowOfPlane(plane));
    }
    // Rows with room for swscale's whole blocks of pixels, cut to the width.
    const int paddedRow = (width + 16) * 4;
    std::vector<std::uint8_t> drawn(std::size_t(paddedRow) * height);
    std::uint8_t* destination[1] = { drawn.data() };
    const int destinationStrides[1] = { paddedRow };
    sws_scale(scale, planes, strides, 0, height, destination, destinationStrides);
    sws_freeContext(scale);
    std::vector<std::uint8_t> bgra;
    for (int row = 0; row < height; ++row)
        bgra.insert(bgra.end(), drawn.begin() + std::ptrdiff_t(paddedRow) * row, drawn.begin() + std::ptrdiff_t(paddedRow) * row + width * 4);
    return bgra;
}

// One converter is reused across all bands. For a height of 36 the bands are rows 0–15, 16–31 and
// a last short band of 4 rows.
std::vector<std::uint8_t> bandsToBGRA(const PixelBuffer& i420)
{
    plat::I420RowsToBGRA convert;
    const std::size_t bytesPerRow = std::size_t(i420.width()) * 4;
    std::vector<std::uint8_t> bgra(bytesPerRow * i420.height());
    for (int row = 0; row < i420.height(); row += kRowsPerBand)
        convert.convert(i420, row, std::min(kRowsPerBand, i420.height() - row), bgra.data() + bytesPerRow * row, bytesPerRow);
    return bgra;
}

}

TEST(PixelConversion, BandsOfRowsGiveTheBytesOfAWholeFrameConversionEachWay)
{
    struct Case {
        int width;
        int height;
        YCbCrEncoding encoding;
    };
    const Case cases[] = {
        { 50, 36, {} }, // a shorter last band
        { 64, 32, { true, false } }, // whole bands only, BT.709
        { 30, 10, { false, true } }, // one band shorter than the rest, full range
        { 51, 38, { true, true } }, // an odd width
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(::testing::Message() << test.width << " x " << test.height);
        // Seeding with width × height gives each case its own picture.
        const auto rgba = noise(std::size_t(test.width) * 4 * test.height, unsigned(test.width * test.height));
        auto inBands = PixelBuffer::create(test.width, test.height, 0, plat::PixelFormat::I420);
        auto whole = PixelBuffer::create(test.width, test.height, 0, plat::PixelFormat::I420);
        plat::PixelBufferLock bandsLock(*inBands);
        plat::PixelBufferLock wholeLock(*whole);
        // The banded copy and the whole copy start from the same RGBA bytes, so each of their
        // three planes must match byte for byte.
        for (int row = 0; row < test.height; row += kRowsPerBand)
            plat::copyRGBARowsIntoI420(rgba.data() + std::size_t(test.width) * 4 * row, std::size_t(test.width) * 4, row,
                std::min(kRowsPerBand, test.height - row), *inBands);
        plat::copyRGBARowsIntoI420(rgba.data(), std::size_t(test.width) * 4, 0, test.height, *whole);
        for (int plane = 0; plane < 3; ++plane)
            EXPECT_EQ(planeBytes(*inBands, plane), planeBytes(*whole, plane)) << "plane " << plane;

        // The encoding is set only after the planes are filled. The reference is given the same
        // encoding, so both sides decode alike.
        inBands->setYCbCrEncoding(test.encoding);
        EXPECT_EQ(bandsToBGRA(*inBands), wholeFrameToBGRA(*inBands, test.encoding));
    }
}

TEST(PixelConversion, TheBuffersEncodingDecidesTheColours)
{
    // Flat planes of one Y, Cb, Cr; the blue, green, red of the first pixel.
    const auto bgraOf = [](std::uint8_t y, std::uint8_t cb, std::uint8_t cr, YCbCrEncoding encoding) {
        // A 4 × 2 picture has 8 luma bytes and one chroma row of 2 bytes in each chroma plane,
        // which is what fill_n writes.
        auto i420 = PixelBuffer::create(4, 2, 0, plat::PixelFormat::I420);
        plat::PixelBufferLock lock(*i420);
        for (int plane = 0; plane < 3; ++plane)
            std::fill_n(i420->planeAddress(plane), plane == 0 ? 8 : 2, plane == 0 ? y : plane == 1 ? cb
                                                                                                   : cr);
        i420->setYCbCrEncoding(encoding);
        const auto bgra = bandsToBGRA(*i420);
        // The bytes are in blue, green, red, alpha order, so index 2 is red.
        return std::vector<int> { bgra[0], bgra[1], bgra[2], bgra[3] };
    };
    // In limited range, luma 235 decodes to white and 16 to black. In full range only 255 reaches
    // white.
    EXPECT_EQ(bgraOf(235, 128, 128, {}), (std::vector<int> { 255, 255, 255, 255 }));
    EXPECT_EQ(bgraOf(16, 128, 128, {}), (std::vector<int> { 0, 0, 0, 255 }));
    EXPECT_EQ(bgraOf(255, 128, 128, { false, true }), (std::vector<int> { 255, 255, 255, 255 }));
    EXPECT_LT(bgraOf(235, 128, 128, { false, true })[0], 245) << "full range keeps 235 short of white";
    // BT.709 gives red more of Cr than BT.601 does.
    EXPECT_GT(bgraOf(128, 128, 170, { true, false })[2], bgraOf(128, 128, 170, {})[2] + 4);
}

TEST(PixelConversion, LentPlanesReadAsTheirCopyWouldAndHoldTheirOwnerOnlyWhileLent)
{
    const int width = 50;
    const int height = 36;
    // Rows longer than the picture, as a decoder's are.
    const std::array<std::size_t, 3> strides { 64, 32, 32 };
    // One block holds all three planes: 64 × 36 bytes of luma, then two chroma planes of 32 × 18
    // bytes each.
    auto owner = std::make_shared<std::vector<std::uint8_t>>(noise(strides[0] * height + 2 * strides[1] * (height / 2), 7));
    const std::array<std::uint8_t*, 3> planes { owner->data(), owner->data() + strides[0] * height,
        owner->data() + strides[0] * height + strides[1] * (height / 2) };
    // The weak pointer shows whether the buffer still keeps the owner alive, without keeping it
    // alive itself.
    std::weak_ptr<void> watched = owner;
    auto lent = PixelBuffer::wrapI420(width, height, planes, strides, std::move(owner));
    // A wrapping buffer reports no bytes of its own.
    EXPECT_EQ(lent->dataSize(), 0u);
    EXPECT_EQ(lent->planeAddress(0), nullptr) << "reachable only while locked";

    auto copy = PixelBuffer::create(width, height, 0, plat::PixelFormat::I420);
    {
        plat::PixelBufferLock lentLock(*lent);
        plat::PixelBufferLock copyLock(*copy);
        for (int plane = 0; plane < 3; ++plane) {
            const auto bytes = planeBytes(*lent, plane);
            // The width of 50 is even, so width / 2 equals the rounded-up chroma width that
            // planeBytes uses.
            const int planeWidth = plane == 0 ? width : width / 2;
            for (std::size_t row = 0; row * planeWidth < bytes.size(); ++row)
                std::copy_n(bytes.data() + row * planeWidth, planeWidth, copy->planeAddress(plane) + copy->bytesPerRowOfPlane(plane) * row);
        }
        EXPECT_EQ(bandsToBGRA(*lent), bandsToBGRA(*copy));
    }
    EXPECT_FALSE(watched.expired());
    lent.reset();
    EXPECT_TRUE(watched.expired());

    // A luma stride of 49 is shorter than the 50-pixel rows it would have to hold.
    EXPECT_THROW(PixelBuffer::wrapI420(width, height, planes, { 49, 25, 25 }, nullptr), plat::Exception);
    plat::PixelBufferLock copyLock(*copy);
    const auto rgba = noise(std::size_t(width) * 4 * 2, 3);
    EXPECT_THROW(plat::copyRGBARowsIntoI420(rgba.data(), std::size_t(width) * 4, 1, 2, *copy), plat::Exception)
        << "a band that starts on an odd row splits a pair sharing chroma";
    // Row 36 is the height itself, so the band starts past the last row.
    EXPECT_THROW(plat::copyRGBARowsIntoI420(rgba.data(), std::size_t(width) * 4, 36, 2, *copy), plat::Exception);
}
