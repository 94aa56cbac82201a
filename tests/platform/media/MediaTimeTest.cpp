/*
 * Checks MediaTime::compare and seconds: numeric times compare exactly whatever their timescales,
 * even where the cross products would overflow 64 bits, and invalid and infinite times sort in a
 * fixed order around them.
 */
#include "platform/media/MediaTime.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using plat::MediaTime;

TEST(MediaTime, NumericTimesCompareExactlyAcrossTimescales)
{
    struct Case {
        MediaTime a, b;
        int expected;
    };
    // For example, 1/30 equals 1000/30000 and so falls one thirty-thousandth short of 1001/30000,
    // which gives -1.
    const Case cases[] = {
        { MediaTime::make(1, 30), MediaTime::make(1000, 30000), 0 },
        { MediaTime::make(1, 30), MediaTime::make(1001, 30000), -1 },
        { MediaTime::make(-3, 600), MediaTime::make(-1, 600), -1 },
        // Large values whose cross products overflow 64 bits.
        { MediaTime::make(std::numeric_limits<std::int64_t>::max(), 1000000000),
            MediaTime::make(std::numeric_limits<std::int64_t>::max() - 1, 1000000000), 1 },
        { MediaTime::make(std::numeric_limits<std::int64_t>::max() / 3, 3),
            MediaTime::make(std::numeric_limits<std::int64_t>::max() / 7, 7), 1 },
    };
    // Each case is checked both ways round, so compare must give the negated result when its
    // arguments are swapped.
    for (const auto& c : cases) {
        EXPECT_EQ(MediaTime::compare(c.a, c.b), c.expected) << c.a.value << "/" << c.a.timescale;
        EXPECT_EQ(MediaTime::compare(c.b, c.a), -c.expected);
    }
    EXPECT_DOUBLE_EQ(MediaTime::make(1001, 30000).seconds(), 1001.0 / 30000);
}

// The order asserted here: negative infinity below every numeric time (even INT64_MIN/1), positive
// infinity above them all, and invalid above positive infinity; equal kinds compare as 0.
TEST(MediaTime, NonNumericTimesOrderAroundTheNumericOnes)
{
    MediaTime numeric = MediaTime::make(5, 1);
    MediaTime invalid = MediaTime::invalid();
    MediaTime negative = MediaTime::negativeInfinity();
    MediaTime positive = MediaTime::positiveInfinity();

    EXPECT_FALSE(invalid.isValid());
    EXPECT_TRUE(std::isnan(invalid.seconds()));
    EXPECT_EQ(MediaTime::compare(invalid, MediaTime::invalid()), 0);
    EXPECT_EQ(MediaTime::compare(invalid, positive), 1);
    EXPECT_EQ(MediaTime::compare(positive, numeric), 1);
    EXPECT_EQ(MediaTime::compare(negative, numeric), -1);
    EXPECT_EQ(MediaTime::compare(negative, MediaTime::make(std::numeric_limits<std::int64_t>::min(), 1)), -1);
    EXPECT_EQ(MediaTime::compare(negative, MediaTime::negativeInfinity()), 0);
    EXPECT_TRUE(negative.isValid());
    EXPECT_FALSE(negative.isNumeric());
    // seconds maps the infinities to signed double infinities, and an invalid time to NaN as
    // checked above.
    EXPECT_EQ(negative.seconds(), -std::numeric_limits<double>::infinity());
    // A timescale of zero cannot make a valid time.
    EXPECT_FALSE(MediaTime::make(1, 0).isValid());
}
