#pragma once

#include "platform/graphics/Image.hpp"

#include <optional>
#include <utility>

namespace plat {

// JPEG through libjpeg. Decoded images are opaque RGBA at scale 1.
class JpegCodec {
public:
    static bool isJpeg(const Data& data);
    static std::optional<Image> decode(const Data& data);
    // The width and height in pixels from the header alone; nothing when the
    // bytes are not a JPEG or its header is damaged.
    static std::optional<std::pair<int, int>> dimensions(const Data& data);
    // `quality` from 0 to 1; alpha is dropped. Nothing for an empty image.
    static std::optional<Data> encode(const Image& image, double quality);
};

}
