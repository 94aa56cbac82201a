/*
 * Rational media times: a value over a timescale, flags for valid, indefinite and the two
 * infinities, an epoch and a rounded mark. make checks the timescale, seconds converts to a
 * double, compare orders times and add sums them exactly where it can.
 */
#include "platform/media/MediaTime.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace plat {

MediaTime MediaTime::make(std::int64_t value, std::int32_t timescale)
{
    // A time needs a positive timescale to mean anything.
    if (timescale <= 0)
        return invalid();
    return { value, timescale, kValid, 0 };
}

double MediaTime::seconds() const
{
    if (!isValid() || (flags & kIndefinite))
        return std::numeric_limits<double>::quiet_NaN();
    if (flags & kPositiveInfinity)
        return std::numeric_limits<double>::infinity();
    if (flags & kNegativeInfinity)
        return -std::numeric_limits<double>::infinity();
    return static_cast<double>(value) / timescale;
}

namespace {

// Orders the kinds of time; numeric times share one rank.
int rank(const MediaTime& time)
{
    // Order from smallest to largest: negative infinity, numeric, indefinite, positive infinity,
    // invalid; positive infinity is tested before indefinite.
    if (!time.isValid())
        return 4;
    if (time.flags & MediaTime::kPositiveInfinity)
        return 3;
    if (time.flags & MediaTime::kIndefinite)
        return 2;
    if (time.flags & MediaTime::kNegativeInfinity)
        return 0;
    return 1;
}

}

int MediaTime::compare(const MediaTime& a, const MediaTime& b)
{
    int rankA = rank(a);
    int rankB = rank(b);
    if (rankA != rankB)
        return rankA < rankB ? -1 : 1;
    // Two times of the same non-numeric kind compare equal.
    if (rankA != 1)
        return 0;
    // The epoch decides before the value does.
    if (a.epoch != b.epoch)
        return a.epoch < b.epoch ? -1 : 1;
    // Cross-multiplied in 128 bits so that no timescale pair can overflow.
    __int128 left = static_cast<__int128>(a.value) * b.timescale;
    __int128 right = static_cast<__int128>(b.value) * a.timescale;
    if (left == right)
        return 0;
    return left < right ? -1 : 1;
}

MediaTime MediaTime::add(const MediaTime& a, const MediaTime& b)
{
    if (!a.isValid() || !b.isValid())
        return invalid();
    if (a.isIndefinite() || b.isIndefinite())
        return { 0, 0, kValid | kIndefinite, 0 };
    const bool positive = a.isPositiveInfinity() || b.isPositiveInfinity();
    const bool negative = a.isNegativeInfinity() || b.isNegativeInfinity();
    if (positive && negative)
        return { 0, 0, kValid | kIndefinite, 0 };
    if (positive)
        return positiveInfinity();
    if (negative)
        return negativeInfinity();

    // Exact in the least common multiple: 1 at timescale 3 plus 1 at timescale 2 become 2 + 3 at
    // timescale 6, giving 5/6.
    const std::int64_t common = std::lcm(static_cast<std::int64_t>(a.timescale), static_cast<std::int64_t>(b.timescale));
    std::int64_t timescale = common;
    bool rounded = false;
    // When the common timescale would not fit in 32 bits, the larger of the two is used instead
    // and the result is marked as rounded.
    if (common > std::numeric_limits<std::int32_t>::max()) {
        timescale = std::max(a.timescale, b.timescale);
        rounded = true;
    }
    auto inTimescale = [&](const MediaTime& time) {
        __int128 scaled = static_cast<__int128>(time.value) * timescale;
        __int128 quotient = scaled / time.timescale;
        __int128 remainder = scaled % time.timescale;
        // Round half away from zero.
        if (2 * (remainder < 0 ? -remainder : remainder) >= time.timescale)
            quotient += scaled < 0 ? -1 : 1;
        return quotient;
    };
    __int128 sum = inTimescale(a) + inTimescale(b);
    // A sum beyond 64 bits saturates to the infinity of its sign.
    if (sum > std::numeric_limits<std::int64_t>::max())
        return positiveInfinity();
    if (sum < std::numeric_limits<std::int64_t>::min())
        return negativeInfinity();
    MediaTime result = make(static_cast<std::int64_t>(sum), static_cast<std::int32_t>(timescale));
    if (rounded || a.flags & kHasBeenRounded || b.flags & kHasBeenRounded)
        result.flags |= kHasBeenRounded;
    // The result takes a's epoch; b's is ignored.
    result.epoch = a.epoch;
    return result;
}

}
