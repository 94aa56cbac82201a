/*
 * Checks that a 24-bit hex value splits into red, green and blue bytes over 255 with an optional
 * alpha, and that random colours keep every channel at or below 254/255 with full alpha.
 */
#include "src/widgets/WkColorCategory.hpp"

#include <gtest/gtest.h>

namespace {

TEST(WkColorCategory, ReadsHexChannels)
{
    const std::pair<std::uint32_t, plat::Color> cases[] = {
        { 0xFF8000, { 1.0, double(128.0f / 255.0f), 0.0, 1.0 } },
        { 0x000000, { 0, 0, 0, 1 } },
        { 0x0000FF, { 0, 0, 1, 1 } },
        // Bits above the colour are ignored.
        { 0xAB00FF00, { 0, 1, 0, 1 } },
    };
    for (const auto& [hex, expected] : cases)
        EXPECT_EQ(WkCategory::colorWithHex(hex), expected) << std::hex << hex;
    EXPECT_EQ(WkCategory::colorWithHex(0xFFFFFF, 0.25), plat::Color::withWhite(1, 0.25));
}

TEST(WkColorCategory, RandomColoursStayBelowFullChannels)
{
    // Two hundred draws sample the range; any channel at 255/255 fails.
    for (int i = 0; i < 200; ++i) {
        plat::Color color = WkCategory::randomColor();
        for (double channel : { color.red, color.green, color.blue }) {
            EXPECT_GE(channel, 0.0);
            EXPECT_LE(channel, 254 / 255.0);
        }
        EXPECT_EQ(color.alpha, 1.0);
    }
}

}
