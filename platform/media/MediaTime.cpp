#include "platform/media/MediaTime.hpp"

#include <cmath>
#include <limits>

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
    if (rankA != 1)
        return 0;
    if (a.epoch != b.epoch)
        return a.epoch < b.epoch ? -1 : 1;
    // Cross-multiplied in 128 bits so that no timescale pair can overflow.
    __int128 left = static_cast<__int128>(a.value) * b.timescale;
    __int128 right = static_cast<__int128>(b.value) * a.timescale;
    if (left == right)
        return 0;
    return left < right ? -1 : 1;
}

}
