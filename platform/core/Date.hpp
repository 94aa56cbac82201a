/*
 * Defines Date as a single double of seconds since the reference date, with constexpr arithmetic
 * and conversions to and from the 1970-based interval; only now and timeIntervalSinceNow read the
 * clock.
 */
#pragma once

#include <functional>

namespace plat {

// An absolute point in time: seconds since 2001-01-01 00:00:00 GMT, the
// reference date the platform counts from.
class Date {
public:
    static constexpr double kIntervalBetween1970AndReferenceDate = 978307200.0;

    constexpr Date() = default;
    constexpr explicit Date(double secondsSinceReferenceDate)
        : m_seconds(secondsSinceReferenceDate) { }

    static Date now();
    // Shifts by the gap between the two epochs: 978307200 seconds since 1970 becomes Date(0).
    static constexpr Date fromTimeIntervalSince1970(double seconds)
    {
        return Date(seconds - kIntervalBetween1970AndReferenceDate);
    }
    static Date distantFuture() { return Date(63113904000.0); }
    static Date distantPast() { return Date(-63114076800.0); }

    // Tests replace "now"; an empty function restores the system clock.
    static void setNowProvider(std::function<Date()> provider);

    constexpr double timeIntervalSinceReferenceDate() const { return m_seconds; }
    constexpr double timeIntervalSince1970() const { return m_seconds + kIntervalBetween1970AndReferenceDate; }
    // Negative for a date in the past.
    double timeIntervalSinceNow() const { return m_seconds - now().m_seconds; }
    constexpr double timeIntervalSinceDate(Date other) const { return m_seconds - other.m_seconds; }
    constexpr Date addingTimeInterval(double seconds) const { return Date(m_seconds + seconds); }

    // Ordering and equality compare the stored seconds, so dates compare as points in time.
    constexpr auto operator<=>(const Date&) const = default;

private:
    double m_seconds { 0 };
};

}
