#pragma once

#include "platform/graphics/Image.hpp"
#include "platform/media/PixelBuffer.hpp"

#include <cstdint>
#include <optional>

namespace plat {

// The synthetic camera's picture. The top eighth is a strip of 24 cells,
// white for a set bit and black for a clear one, holding the frame number
// most significant bit first; below it eight colour bars (white, yellow,
// cyan, green, magenta, red, blue, black) move left by 8 pixels a frame.
// The cells are large, so the number survives scaling.
class CameraTestPattern {
public:
    static constexpr int kFrameNumberBits = 24;

    // Draws frame `frameNumber` into a locked BGRA buffer.
    static void render(PixelBuffer& buffer, std::uint64_t frameNumber);
    // Fills a locked BGRA buffer with one opaque colour.
    static void fill(PixelBuffer& buffer, std::uint8_t red, std::uint8_t green, std::uint8_t blue);

    // Reads the frame number back from a picture that shows the whole
    // pattern upright (any size); nothing when a cell is neither black nor
    // white enough to tell.
    static std::optional<std::uint64_t> frameNumberInPicture(const Image& picture);
    // The bar colour (red, green, blue) at column x of a pattern of that
    // width, below the strip.
    static Image::Pixel barColourAt(int x, int width, std::uint64_t frameNumber);
};

}
