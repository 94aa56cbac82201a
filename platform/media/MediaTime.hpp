#pragma once

#include <cstdint>

namespace plat {

// A rational time, value / timescale seconds, with flags that mark the
// non-numeric times (invalid, infinities, indefinite).
struct MediaTime {
    enum Flags : std::uint32_t {
        kValid = 1u << 0,
        kHasBeenRounded = 1u << 1,
        kPositiveInfinity = 1u << 2,
        kNegativeInfinity = 1u << 3,
        kIndefinite = 1u << 4,
    };

    std::int64_t value { 0 };
    std::int32_t timescale { 0 };
    std::uint32_t flags { 0 };
    std::int64_t epoch { 0 };

    static MediaTime make(std::int64_t value, std::int32_t timescale);
    static MediaTime invalid() { return {}; }
    static MediaTime negativeInfinity() { return { 0, 0, kValid | kNegativeInfinity, 0 }; }
    static MediaTime positiveInfinity() { return { 0, 0, kValid | kPositiveInfinity, 0 }; }

    bool isValid() const { return flags & kValid; }
    bool isNegativeInfinity() const { return isValid() && (flags & kNegativeInfinity); }
    bool isPositiveInfinity() const { return isValid() && (flags & kPositiveInfinity); }
    bool isIndefinite() const { return isValid() && (flags & kIndefinite); }
    bool isNumeric() const { return isValid() && !(flags & (kNegativeInfinity | kPositiveInfinity | kIndefinite)); }
    double seconds() const;

    // -1, 0 or 1. Invalid times equal each other and order after everything;
    // then positive infinity, then indefinite; negative infinity comes first.
    // Numeric times compare exactly across timescales and epochs.
    static int compare(const MediaTime& a, const MediaTime& b);

    // The exact sum at the least common timescale; rounded to the larger
    // timescale (and marked rounded) when that does not fit. Invalid when
    // either is; infinities absorb numbers, opposite ones give indefinite.
    static MediaTime add(const MediaTime& a, const MediaTime& b);

    bool operator==(const MediaTime& other) const { return compare(*this, other) == 0; }
    bool operator<(const MediaTime& other) const { return compare(*this, other) < 0; }
};

}
