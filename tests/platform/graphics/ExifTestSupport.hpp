/*
 * Builds test JPEGs: a picture whose red top-left quarter shows which way up it came out, that
 * picture encoded as JPEG, and optionally an EXIF block spliced in right after the start marker.
 * The block carries a single entry in either byte order. looksRed gives a loose colour test that
 * survives JPEG loss.
 */
#pragma once

#include "platform/graphics/Image.hpp"
#include "platform/graphics/JpegCodec.hpp"

#include <cstdint>
#include <optional>

namespace graphicstest {

// A picture of `width` × `height` whose top-left quarter is red and the rest
// blue, so a test can tell which way up it came out.
inline plat::Image quarteredPicture(int width, int height)
{
    // Four bytes per pixel, RGBA; width is widened to size_t before multiplying.
    plat::Data pixels(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            // Integer halves: in a 16 × 8 picture, x 0–7 with y 0–3 is red.
            bool red = x < width / 2 && y < height / 2;
            pixel[0] = red ? 230 : 20;
            pixel[1] = 20;
            pixel[2] = red ? 20 : 230;
            pixel[3] = 255;
        }
    }
    return plat::Image(width, height, plat::PixelLayout::RGBA, std::move(pixels));
}

// `jpeg` with an EXIF block (APP1) right after its start marker holding
// one orientation entry, or `entryTag` in its place.
inline plat::Data withExifOrientation(const plat::Data& jpeg, int orientation, bool bigEndian = false,
    std::uint16_t entryTag = 0x0112)
{
    plat::Data tiff;
    // Writes one 16-bit value in the byte order named by the "II" or "MM" mark below; put32 builds
    // on it.
    auto put16 = [&](unsigned value) {
        if (bigEndian) {
            tiff.push_back(std::uint8_t(value >> 8));
            tiff.push_back(std::uint8_t(value));
        } else {
            tiff.push_back(std::uint8_t(value));
            tiff.push_back(std::uint8_t(value >> 8));
        }
    };
    auto put32 = [&](std::uint32_t value) {
        if (bigEndian) {
            put16(value >> 16);
            put16(value & 0xFFFF);
        } else {
            put16(value & 0xFFFF);
            put16(value >> 16);
        }
    };
    // TIFF header: byte-order mark, 42, then offset 8 to the single directory that follows
    // directly.
    tiff.push_back(bigEndian ? 'M' : 'I');
    tiff.push_back(bigEndian ? 'M' : 'I');
    put16(42);
    put32(8);
    // One entry: tag, type 3 (SHORT), count 1, then the value in the first two bytes of the
    // four-byte value field, padded with zero. A zero next-directory offset ends the chain, and
    // the TIFF part totals 26 bytes.
    put16(1);
    put16(entryTag);
    put16(3);
    put32(1);
    put16(static_cast<unsigned>(orientation));
    put16(0);
    put32(0);
    plat::Data segment { 'E', 'x', 'i', 'f', 0, 0 };
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    // The JPEG segment length counts its own two bytes: 6 + 26 + 2 = 34.
    std::size_t length = segment.size() + 2;
    // Keeps the input's first two bytes, inserts FF E1 and the big-endian length, then the block
    // and the rest of the input, so the input must be at least two bytes long.
    plat::Data result { jpeg[0], jpeg[1], 0xFF, 0xE1, std::uint8_t(length >> 8), std::uint8_t(length) };
    result.insert(result.end(), segment.begin(), segment.end());
    result.insert(result.end(), jpeg.begin() + 2, jpeg.end());
    return result;
}

inline plat::Data quarteredJpeg(int width, int height, std::optional<int> exifOrientation = std::nullopt)
{
    // Encodes at quality 0.95 and dereferences the result, so it relies on the encoding
    // succeeding.
    plat::Data jpeg = *plat::JpegCodec::encode(quarteredPicture(width, height), 0.95);
    return exifOrientation ? withExifOrientation(jpeg, *exifOrientation) : jpeg;
}

inline bool looksRed(const plat::Image::Pixel& pixel)
{
    // Thresholds this loose, against the source's 230 and 20, leave room for JPEG error.
    return pixel.red > 150 && pixel.blue < 100;
}

}
