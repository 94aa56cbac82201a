#pragma once

#include "platform/core/Value.hpp"
#include "platform/graphics/Image.hpp"

#include <optional>

namespace plat {

// The orientation tag (0x0112) of a JPEG file's EXIF block (APP1), 1 to 8 as
// stored; nullopt when the file has no such tag or the block is damaged.
std::optional<int> jpegExifOrientation(const Data& jpeg);

// The picture orientation an EXIF orientation value stands for; values
// outside 1 to 8 count as upright.
ImageOrientation imageOrientationFromExif(int exifOrientation);

// A JPEG picture carrying the orientation its EXIF block gives (Up without
// one); nothing when the bytes do not decode.
std::optional<Image> decodeJpegWithOrientation(const Data& jpeg);

}
