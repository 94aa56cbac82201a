/*
 * Checks the shared TimeZone objects: fixed-offset zones from forSecondsFromGMT, database zones
 * from named, and the process-wide system and default zones. Asking twice for the same offset or
 * name must return one shared object, so the tests compare raw pointers from get() rather than
 * values. Each zone is probed at two fixed instants, one in January and one in July, so a
 * daylight-saving shift shows up as two different offsets. The system-zone test sets TZ and relies
 * on resetSystemTimeZone to make the cached zone be read again.
 */
#include "platform/core/TimeZone.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

using plat::Date;
using plat::TimeZone;

namespace {
// 2012-01-15 12:00 UTC and 2012-07-15 12:00 UTC.
const Date kWinter = Date::fromTimeIntervalSince1970(1326628800);
// Both instants fall in the same year, so only the season differs; a zone without daylight saving
// reports the same offset for both.
const Date kSummer = Date::fromTimeIntervalSince1970(1342353600);
}

TEST(TimeZone, OneSharedObjectPerOffset)
{
    struct Case {
        int seconds;
        const char* name;
    };
    // The offsets cover a half-hour zone, a negative one, zero and the far +14:00 edge; 19800 s is
    // 5 h 30 min, giving GMT+0530, while zero is plain GMT with no sign or digits.
    for (auto [seconds, name] : { Case { 19800, "GMT+0530" }, Case { -3600, "GMT-0100" }, Case { 0, "GMT" }, Case { 50400, "GMT+1400" } }) {
        auto zone = TimeZone::forSecondsFromGMT(seconds);
        ASSERT_TRUE(zone) << seconds;
        EXPECT_EQ(zone->name(), name);
        EXPECT_EQ(zone->secondsFromGMT(kWinter), seconds);
        EXPECT_EQ(zone->secondsFromGMT(kSummer), seconds);
        // Pointer equality, not value equality: a second request for the same offset must return
        // the very same object.
        EXPECT_EQ(zone.get(), TimeZone::forSecondsFromGMT(seconds).get()) << name;
    }
    EXPECT_EQ(TimeZone::forSecondsFromGMT(0).get(), TimeZone::gmt().get());
    EXPECT_EQ(TimeZone::named("GMT").get(), TimeZone::gmt().get());
    // A custom offset name leads to the same object as the offset itself.
    EXPECT_EQ(TimeZone::named("GMT+05:30").get(), TimeZone::forSecondsFromGMT(19800).get());
    // One minute beyond 18 hours in either direction is refused with an empty pointer.
    EXPECT_FALSE(TimeZone::forSecondsFromGMT(18 * 3600 + 60));
    EXPECT_FALSE(TimeZone::forSecondsFromGMT(-18 * 3600 - 60));
}

TEST(TimeZone, NamedZonesFollowTheDatabaseRules)
{
    auto newYork = TimeZone::named("America/New_York");
    ASSERT_TRUE(newYork);
    EXPECT_EQ(newYork.get(), TimeZone::named("America/New_York").get());
    EXPECT_EQ(newYork->name(), "America/New_York");
    // New York is five hours behind GMT in January and four in July, so named zones apply the
    // daylight-saving rules.
    EXPECT_EQ(newYork->secondsFromGMT(kWinter), -5 * 3600);
    EXPECT_EQ(newYork->secondsFromGMT(kSummer), -4 * 3600);
    EXPECT_FALSE(newYork->isFixedOffset());

    auto universal = TimeZone::named("Universal");
    ASSERT_TRUE(universal);
    EXPECT_EQ(universal->secondsFromGMT(kWinter), 0);
    // Universal has offset zero like gmt() yet compares unequal, because equality takes the name
    // into account.
    EXPECT_FALSE(*universal == *TimeZone::gmt()) << "different names are different zones";

    EXPECT_FALSE(TimeZone::named("Nowhere/Bogus"));
    EXPECT_FALSE(TimeZone::named(""));
}

TEST(TimeZone, SystemZoneComesFromTZAndTheDefaultCanBePinned)
{
    setenv("TZ", "Asia/Tokyo", 1);
    // The system zone is cached; resetSystemTimeZone makes the next systemTimeZone call read TZ
    // again, as the Europe/Paris step below shows.
    TimeZone::resetSystemTimeZone();
    ASSERT_EQ(TimeZone::systemTimeZone()->name(), "Asia/Tokyo");
    // With no default pinned, defaultTimeZone follows the system zone and is the same shared
    // object that named returns.
    EXPECT_EQ(TimeZone::defaultTimeZone().get(), TimeZone::named("Asia/Tokyo").get());

    setenv("TZ", "Europe/Paris", 1);
    EXPECT_EQ(TimeZone::systemTimeZone()->name(), "Asia/Tokyo") << "kept until reset";
    TimeZone::resetSystemTimeZone();
    EXPECT_EQ(TimeZone::systemTimeZone()->name(), "Europe/Paris");

    TimeZone::setDefaultTimeZone(TimeZone::forSecondsFromGMT(-7200));
    EXPECT_EQ(TimeZone::defaultTimeZone()->name(), "GMT-0200");
    // Passing nullptr unpins the default, which then falls back to the current system zone.
    TimeZone::setDefaultTimeZone(nullptr);
    EXPECT_EQ(TimeZone::defaultTimeZone()->name(), "Europe/Paris");
}
