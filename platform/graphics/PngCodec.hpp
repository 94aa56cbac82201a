#pragma once

#include "platform/graphics/Image.hpp"

#include <optional>

namespace plat {

// PNG through libpng. Decoded images are RGBA at scale 1.
class PngCodec {
public:
    static bool isPng(const Data& data);
    static std::optional<Image> decode(const Data& data);
    // Nothing for an empty image.
    static std::optional<Data> encode(const Image& image);
};

}
