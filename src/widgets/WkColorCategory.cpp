/*
 * Builds platform colours either from a packed 0xRRGGBB value with a given alpha, or from three
 * random channel levels drawn from a per-thread Mersenne Twister seeded once from
 * std::random_device.
 */
#include "src/widgets/WkColorCategory.hpp"

#include <random>

namespace WkCategory {

plat::Color colorWithHex(std::uint32_t hex, double alpha)
{
    auto channel = [hex](int shift) { return double(float((hex >> shift) & 0xFF) / 255.0f); };
    return plat::Color::withRed(channel(16), channel(8), channel(0), alpha);
}

plat::Color randomColor()
{
    static thread_local std::mt19937 generator { std::random_device {}() };
    std::uniform_int_distribution<int> level(0, 254);
    return plat::Color::withRed(level(generator) / 255.0, level(generator) / 255.0, level(generator) / 255.0, 1.0);
}

}
