/*
 * Finds a JPEG's EXIF orientation by walking its marker segments up to an APP1 block that starts
 * with Exif. It then reads that block's TIFF header and first directory, looking for tag 0x0112.
 * The value found is mapped to an ImageOrientation and attached to the decoded picture. Every read
 * is checked against the bounds of the data, and any structure that does not fit ends the search
 * with nullopt.
 */
#include "platform/graphics/ExifOrientation.hpp"

#include "platform/graphics/JpegCodec.hpp"

#include <cstring>

namespace plat {

namespace {

constexpr unsigned kOrientationTag = 0x0112;
constexpr unsigned kShortType = 3;

// Reads the TIFF structure inside the EXIF block: header, then the entries
// of the first directory. Every offset is checked against the block.
std::optional<int> orientationInTiff(const std::uint8_t* tiff, std::size_t length)
{
    if (length < 8)
        return std::nullopt;
    // II marks little-endian data and MM big-endian; this choice sets the byte order for every
    // read16 and read32 below.
    bool bigEndian;
    if (tiff[0] == 'I' && tiff[1] == 'I')
        bigEndian = false;
    else if (tiff[0] == 'M' && tiff[1] == 'M')
        bigEndian = true;
    else
        return std::nullopt;
    auto read16 = [&](std::size_t at) -> unsigned {
        return bigEndian ? (tiff[at] << 8) | tiff[at + 1] : tiff[at] | (tiff[at + 1] << 8);
    };
    auto read32 = [&](std::size_t at) -> std::uint32_t {
        return bigEndian ? (std::uint32_t(read16(at)) << 16) | read16(at + 2)
                         : read16(at) | (std::uint32_t(read16(at + 2)) << 16);
    };
    if (read16(2) != 42)
        return std::nullopt;
    // Offsets count from the start of the TIFF header. Using 64-bit values keeps directory + 2
    // from wrapping before the bounds check.
    std::uint64_t directory = read32(4);
    if (directory + 2 > length)
        return std::nullopt;
    unsigned entries = read16(directory);
    for (unsigned index = 0; index < entries; ++index) {
        // Each directory entry is 12 bytes: tag, type, count, then the value field. A SHORT value
        // sits in the first two bytes of that field.
        std::uint64_t entry = directory + 2 + std::uint64_t(index) * 12;
        if (entry + 12 > length)
            return std::nullopt;
        if (read16(entry) != kOrientationTag)
            continue;
        // An orientation tag that is not a SHORT, or has a count of 0, ends the search rather than
        // going on to later entries.
        if (read16(entry + 2) != kShortType || read32(entry + 4) < 1)
            return std::nullopt;
        return static_cast<int>(read16(entry + 8));
    }
    return std::nullopt;
}

}

std::optional<int> jpegExifOrientation(const Data& jpeg)
{
    if (!JpegCodec::isJpeg(jpeg))
        return std::nullopt;
    // Start just past the two-byte start-of-image marker.
    std::size_t position = 2;
    // The markers before the picture data: each has a two-byte length.
    while (position + 4 <= jpeg.size()) {
        if (jpeg[position] != 0xFF)
            return std::nullopt;
        std::uint8_t marker = jpeg[position + 1];
        // Extra 0xFF fill bytes before a marker are stepped over one at a time.
        if (marker == 0xFF) {
            ++position;
            continue;
        }
        // Start of scan (0xDA) or end of image (0xD9) ends the header segments without an EXIF
        // block having been found.
        if (marker == 0xDA || marker == 0xD9)
            return std::nullopt;
        std::size_t segmentLength = (std::size_t(jpeg[position + 2]) << 8) | jpeg[position + 3];
        // The length counts its own two bytes but not the marker. For example, 0x0010 covers bytes
        // position+2 through position+17, and the next marker is at position+18.
        if (segmentLength < 2 || position + 2 + segmentLength > jpeg.size())
            return std::nullopt;
        const std::uint8_t* segment = jpeg.data() + position + 4;
        std::size_t payload = segmentLength - 2;
        if (marker == 0xE1 && payload >= 6 && std::memcmp(segment, "Exif\0\0", 6) == 0)
            return orientationInTiff(segment + 6, payload - 6);
        position += 2 + segmentLength;
    }
    return std::nullopt;
}

ImageOrientation imageOrientationFromExif(int exifOrientation)
{
    switch (exifOrientation) {
    case 2: return ImageOrientation::UpMirrored;
    case 3: return ImageOrientation::Down;
    case 4: return ImageOrientation::DownMirrored;
    case 5: return ImageOrientation::LeftMirrored;
    case 6: return ImageOrientation::Right;
    case 7: return ImageOrientation::RightMirrored;
    case 8: return ImageOrientation::Left;
    default: return ImageOrientation::Up;
    }
}

std::optional<Image> decodeJpegWithOrientation(const Data& jpeg)
{
    auto image = JpegCodec::decode(jpeg);
    if (!image)
        return std::nullopt;
    // A missing or damaged tag counts as 1, which maps to Up.
    return image->withScale(1, imageOrientationFromExif(jpegExifOrientation(jpeg).value_or(1)));
}

}
