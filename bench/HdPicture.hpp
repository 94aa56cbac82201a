#pragma once

#include "platform/graphics/Image.hpp"

#include <cstddef>
#include <cstdint>
#include <utility>

// A 1280 × 720 opaque picture with varied colours, for frame-rate measurements.
inline plat::Image hdPicture()
{
    plat::Data bytes(1280 * 720 * 4);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i % 4 == 3 ? 255 : i * 31 % 251);
    return plat::Image(1280, 720, plat::PixelLayout::RGBA, std::move(bytes));
}
