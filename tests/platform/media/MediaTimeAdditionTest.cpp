/*
 * Checks MediaTime::add case by case: numeric sums come out exact at a timescale both operands
 * fit, coprime timescales whose product overflows give a rounded and flagged sum, and invalid,
 * infinite or overflowing operands give the non-numeric results listed.
 */
#include "platform/media/MediaTime.hpp"

#include <gtest/gtest.h>

#include <limits>

using plat::MediaTime;

TEST(MediaTimeAddition, SumsExactlyAtTheCommonTimescaleAndAbsorbsTheNonNumericTimes)
{
    struct Case {
        MediaTime a, b, expected;
        bool rounded;
    };
    // Built by hand from its flags; the comparison at 354 checks that sums really carry the
    // indefinite flag, which compare alone is not relied on to show.
    const MediaTime indefinite { 0, 0, MediaTime::kValid | MediaTime::kIndefinite, 0 };
    // 1/30 + 1/24 is summed at 120 as 4/120 + 5/120, which is 9/120.
    const Case cases[] = {
        { MediaTime::make(1, 30), MediaTime::make(1, 24), MediaTime::make(9, 120), false },
        { MediaTime::make(20, 600), MediaTime::make(1, 30), MediaTime::make(40, 600), false },
        { MediaTime::make(-3, 4), MediaTime::make(1, 4), MediaTime::make(-1, 2), false },
        // Coprime timescales whose product does not fit: rounded to the larger one.
        { MediaTime::make(1, 2147483647), MediaTime::make(1, 2147483629), MediaTime::make(2, 2147483647), true },
        { MediaTime::make(1, 30), MediaTime::invalid(), MediaTime::invalid(), false },
        { MediaTime::positiveInfinity(), MediaTime::make(1, 30), MediaTime::positiveInfinity(), false },
        { MediaTime::negativeInfinity(), MediaTime::positiveInfinity(), indefinite, false },
        { MediaTime::make(std::numeric_limits<std::int64_t>::max(), 1), MediaTime::make(1, 1),
            MediaTime::positiveInfinity(), false },
    };
    for (const auto& c : cases) {
        const MediaTime sum = MediaTime::add(c.a, c.b);
        EXPECT_EQ(MediaTime::compare(sum, c.expected), 0) << sum.value << "/" << sum.timescale;
        EXPECT_EQ(sum.isIndefinite(), c.expected.isIndefinite());
        // The rounded flag must be set only for the overflowing coprime case, and never for exact
        // sums or non-numeric results.
        EXPECT_EQ(bool(sum.flags & MediaTime::kHasBeenRounded), c.rounded) << sum.value << "/" << sum.timescale;
    }
}
