#pragma once

// Colour and font helpers of the feedback client; a view's width, height and
// description are the view's own (plat::View).

#include "platform/graphics/Color.hpp"
#include "platform/graphics/Font.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Red from bits 16-23, green 8-15, blue 0-7; opaque.
plat::Color colorWithRGBHex(std::uint32_t hex);
// "#RRGGBB" (the first character is dropped, an "0x" may follow); nullopt
// when no hexadecimal digit can be read.
std::optional<plat::Color> colorWithHexString(std::string_view text);
// "r:%d g:%d b:%d a:%.2f"
std::string listColor(const std::optional<plat::Color>& color);
// Ascender minus descender plus one point.
double ttLineHeight(const plat::Font& font);
