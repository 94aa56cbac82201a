#pragma once

#include "platform/media/PixelBuffer.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

struct SwsContext;

namespace plat {

// Frames too large to copy whole in another format are converted a band of
// rows at a time. Bands start on an even row, so that each pair of rows
// shares its chroma as in a whole conversion and the result is the same.

// Converts `rowCount` rows of RGBA bytes into a locked I420 buffer, from its
// row `firstRow` on.
void copyRGBARowsIntoI420(const std::uint8_t* rows, std::size_t bytesPerRow, int firstRow, int rowCount, PixelBuffer& destination);

// Converts rows of a locked I420 buffer into BGRA bytes, with the buffer's
// own colour encoding.
class I420RowsToBGRA {
public:
    I420RowsToBGRA() = default;
    ~I420RowsToBGRA();
    I420RowsToBGRA(const I420RowsToBGRA&) = delete;
    I420RowsToBGRA& operator=(const I420RowsToBGRA&) = delete;

    void convert(const PixelBuffer& source, int firstRow, int rowCount, std::uint8_t* rows, std::size_t bytesPerRow);

private:
    struct Band {
        SwsContext* scale { nullptr };
        int width { 0 };
        int rows { 0 };
        YCbCrEncoding encoding;
    };
    // One for the usual band height, one for a shorter last band.
    Band m_bands[2];
    std::vector<std::uint8_t> m_widerRows;
};

}
