#pragma once

#include "platform/graphics/Image.hpp"

#include <optional>
#include <utility>

namespace plat {

// PNG through libpng. Decoded images are RGBA at scale 1.
class PngCodec {
public:
    static bool isPng(const Data& data);
    static std::optional<Image> decode(const Data& data);
    // The width and height in pixels from the header alone; nothing when the
    // bytes are not a PNG or its header is damaged.
    static std::optional<std::pair<int, int>> dimensions(const Data& data);
    // Nothing for an empty image.
    static std::optional<Data> encode(const Image& image);
};

}
