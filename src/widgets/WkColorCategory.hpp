#pragma once

// The kit's colour helpers (UIColor(WkCategory)).

#include "platform/graphics/Color.hpp"

#include <cstdint>

namespace WkCategory {

// 0xRRGGBB; bits above the low 24 are ignored.
plat::Color colorWithHex(std::uint32_t hex, double alpha = 1.0);
// Red, green and blue each one of 0/255 ... 254/255; opaque.
plat::Color randomColor();

}
