/*
 * Exercises GdDateTime's RFC 3339 reading and writing under a fixture that sets the default zone
 * to America/New_York before each test and clears it afterward. The parse helper turns rejected
 * text into a failed expectation plus a default value, so table-driven tests keep running past a
 * bad row. The tests cover which textual forms read and how each is written back, which
 * out-of-range fields are refused, how offsets map to zones and absolute dates, equality, deep
 * copies, adding or dropping the time part, and building a value from an absolute date.
 */
#include "src/google/data/GdDateTime.hpp"

#include <gtest/gtest.h>

namespace {

class GdDateTimeTest : public ::testing::Test {
protected:
    // Values with an unknown offset, and dateTimeWithDate given a null zone, read their fields in
    // this default zone; it is 5 hours behind UTC on 2012-03-04 and 4 hours behind on 2012-07-04.
    void SetUp() override { plat::TimeZone::setDefaultTimeZone(plat::TimeZone::named("America/New_York")); }
    void TearDown() override { plat::TimeZone::setDefaultTimeZone(nullptr); }
};

// Reports the failing text through EXPECT_TRUE but still returns a default GdDateTime, so the
// caller's remaining checks run instead of the test stopping.
GdDateTime parse(std::string_view text)
{
    auto value = GdDateTime::dateTimeWithRFC3339String(text);
    EXPECT_TRUE(value) << text;
    return value.value_or(GdDateTime());
}

constexpr int kUnknown = GdDateTime::kUnknownOffset;

}

TEST_F(GdDateTimeTest, TextReadsAndWritesBackAsThePartSays)
{
    struct Case {
        const char* input;
        const char* written;
        int offset;
        bool universal;
        bool hasTime;
    };
    // Each row gives the input, the expected written form, offset in seconds, universal flag and
    // time flag. Fractional seconds are dropped on output. Z and +00:00 both give offset 0, but
    // only Z is universal. -00:00, or no zone at all, gives kUnknown and is written as -00:00. A
    // time without seconds also ends with an unknown offset even when it ends in Z. Surrounding
    // spaces and an hour-only offset are accepted: +01 reads as 3600. For +05:30 the offset is
    // 5*3600 + 30*60 = 19800.
    const Case cases[] = {
        { "2012-03-04T05:06:07Z", "2012-03-04T05:06:07Z", 0, true, true },
        { "2012-03-04t05:06:07z", "2012-03-04T05:06:07Z", 0, true, true },
        { "2012-03-04T05:06:07.123+05:30", "2012-03-04T05:06:07+05:30", 19800, false, true },
        { "2012-03-04T05:06:07.999-01:00", "2012-03-04T05:06:07-01:00", -3600, false, true },
        { "2012-03-04T05:06:07+00:00", "2012-03-04T05:06:07+00:00", 0, false, true },
        { "2012-03-04T05:06:07-00:00", "2012-03-04T05:06:07-00:00", kUnknown, false, true },
        { "2012-03-04T05:06:07", "2012-03-04T05:06:07-00:00", kUnknown, false, true },
        { "2012-03-04", "2012-03-04", kUnknown, false, false },
        { "2012-03-04 05:06:07Z", "2012-03-04", kUnknown, false, false }, // only T separates a time
        { "  2012-03-04T05:06:07+01 ", "2012-03-04T05:06:07+01:00", 3600, false, true },
        { "2012-03-04T05:06Z", "2012-03-04T05:06:00-00:00", kUnknown, false, true },
    };
    // Both RFC3339String and stringValue must give the same text for every row.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto value = parse(c.input);
        EXPECT_EQ(value.RFC3339String(), c.written);
        EXPECT_EQ(value.stringValue(), c.written);
        EXPECT_EQ(value.offsetSeconds(), c.offset);
        EXPECT_EQ(value.isUniversalTime(), c.universal);
        EXPECT_EQ(value.hasTime(), c.hasTime);
    }
}

TEST_F(GdDateTimeTest, TextWithoutADateIsNoValue)
{
    EXPECT_FALSE(GdDateTime::dateTimeWithRFC3339String(""));
    EXPECT_FALSE(GdDateTime::dateTimeWithRFC3339String("yesterday"));
    EXPECT_FALSE(GdDateTime::dateTimeWithRFC3339String("2012-03"));
}

TEST_F(GdDateTimeTest, FieldsOutOfRangeAreNoValue)
{
    // Each text breaks one field's range, including digit strings too long for any integer and
    // exponent forms in the seconds, and must yield no value rather than a wrapped or clamped one.
    const char* const refused[] = {
        "2012-03-04T05:06:99999999999999999999Z", // overflows any integer
        "2012-03-04T05:06:1e300Z",
        "2012-03-04T05:06:-1Z",
        "2012-03-04T05:06:61Z",
        "2012-03-04T05:06:1e19Z",
        "2012-13-04",
        "2012-00-04",
        "2012-03-00",
        "2012-04-31",
        "2011-02-29",
        "-2012-03-04",
        "12012-03-04",
        "99999999999999999999-03-04",
        "2012-03-04T-5:06:07Z",
        "2012-03-04T24:06:07Z",
        "2012-03-04T05:-6:07Z",
        "2012-03-04T05:60:07Z",
        "2012-03-04T05:99Z", // the minute is checked without seconds too
        "2012-03-04T05:06:07+24:00",
        "2012-03-04T05:06:07+01:60",
        "2012-03-04T05:06:07+99999999999:00",
    };
    for (const char* text : refused)
        EXPECT_FALSE(GdDateTime::dateTimeWithRFC3339String(text)) << text;

    // The edges of each range still read.
    EXPECT_EQ(parse("2012-02-29T23:59:60.5+23:59").RFC3339String(), "2012-02-29T23:59:60+23:59");
    // Year 0000 is the lowest year accepted; a leading minus is refused above.
    EXPECT_EQ(parse("0000-01-01T00:00:00Z").RFC3339String(), "0000-01-01T00:00:00Z");
    EXPECT_EQ(parse("2000-02-29").RFC3339String(), "2000-02-29");

    // A value set from bad text is left without fields rather than half-read.
    GdDateTime value = parse("2012-03-04T05:06:07+01:00");
    // A failed set leaves the value emptied: year undefined and offset unknown, not the fields of
    // the earlier good text.
    EXPECT_FALSE(value.setFromRFC3339String("2012-03-04T05:06:07+01:75"));
    EXPECT_FALSE(plat::DateComponents::isDefined(value.dateComponents().year));
    EXPECT_EQ(value.offsetSeconds(), kUnknown);
}

TEST_F(GdDateTimeTest, ZonesAndAbsoluteDates)
{
    auto universal = parse("2012-03-04T05:06:07Z");
    EXPECT_EQ(universal.timeZone(), plat::TimeZone::named("Universal"));
    // 1330837567 is the instant 2012-03-04T05:06:07Z against which the following dates are
    // measured.
    EXPECT_EQ(universal.date(), plat::Date::fromTimeIntervalSince1970(1330837567));

    auto india = parse("2012-03-04T05:06:07+05:30");
    EXPECT_EQ(india.timeZone(), plat::TimeZone::forSecondsFromGMT(19800));
    // A +05:30 clock runs ahead of UTC, so the same clock reading is 19800 seconds earlier in
    // absolute time.
    EXPECT_EQ(india.date(), plat::Date::fromTimeIntervalSince1970(1330837567 - 19800));

    // Unknown offsets have no zone; their fields are read in the default zone.
    auto unknown = parse("2012-03-04T05:06:07-00:00");
    EXPECT_EQ(unknown.timeZone(), nullptr);
    // With no zone, 05:06:07 is read as New York time at -5 hours, which is 10:06:07 UTC, hence
    // the added 5 * 3600.
    EXPECT_EQ(unknown.date(), plat::Date::fromTimeIntervalSince1970(1330837567 + 5 * 3600));

    // A day alone is noon UTC of that day.
    auto day = parse("2012-03-04");
    // Noon UTC on that day is 1330837567 - 18367 (the 05:06:07 of clock time) + 43200 =
    // 1330862400.
    EXPECT_EQ(day.date(), plat::Date::fromTimeIntervalSince1970(1330862400));
}

TEST_F(GdDateTimeTest, ValuesFromTheSameOffsetShareTheirZoneAndCompareEqual)
{
    // The half second in a is ignored by isEqual, and both values hold one shared zone object for
    // +02:00.
    auto a = parse("2012-03-04T05:06:07.5+02:00");
    auto b = parse("2012-03-04T05:06:07+02:00");
    EXPECT_EQ(a.timeZone().get(), b.timeZone().get());
    EXPECT_TRUE(a.isEqual(b));
    EXPECT_FALSE(a.isEqual(parse("2012-03-04T05:06:07+03:00")));
    EXPECT_FALSE(a.isEqual(parse("2012-03-04T05:06:08+02:00")));
    // Z and +00:00 have the same offset but differ in the universal flag, so they are unequal.
    EXPECT_FALSE(parse("2012-03-04T05:06:07Z").isEqual(parse("2012-03-04T05:06:07+00:00")));
}

TEST_F(GdDateTimeTest, CopiesNeverShareTheirFields)
{
    auto original = parse("2012-03-04T05:06:07Z");
    GdDateTime copy = original;
    EXPECT_TRUE(copy.isEqual(original));
    // Changing the copy's time flag and day must leave the original's written form untouched.
    copy.setHasTime(false);
    auto components = copy.dateComponents();
    components.day = 9;
    copy.setDateComponents(components);
    EXPECT_EQ(original.RFC3339String(), "2012-03-04T05:06:07Z");
    EXPECT_EQ(copy.RFC3339String(), "2012-03-09");
}

TEST_F(GdDateTimeTest, SettingAndRemovingTheTime)
{
    auto day = parse("2012-03-04");
    day.setHasTime(true);
    // Adding a time to a date-only value gives midnight with an unknown offset.
    EXPECT_EQ(day.RFC3339String(), "2012-03-04T00:00:00-00:00");

    auto moment = parse("2012-03-04T05:06:07+05:30");
    // Paris is one hour ahead of UTC on this March date, so the offset becomes 3600.
    moment.setTimeZone(plat::TimeZone::named("Europe/Paris"));
    EXPECT_EQ(moment.offsetSeconds(), 3600);
    // Dropping the time also drops the zone and clears the universal flag.
    moment.setHasTime(false);
    EXPECT_EQ(moment.RFC3339String(), "2012-03-04");
    EXPECT_EQ(moment.timeZone(), nullptr);
    EXPECT_FALSE(moment.isUniversalTime());
}

TEST_F(GdDateTimeTest, FromAnAbsoluteDate)
{
    auto date = plat::Date::fromTimeIntervalSince1970(1330837567);
    auto paris = GdDateTime::dateTimeWithDate(date, plat::TimeZone::named("Europe/Paris"));
    // 05:06:07 UTC shown one hour ahead in Paris; date() still returns the same instant.
    EXPECT_EQ(paris.RFC3339String(), "2012-03-04T06:06:07+01:00");
    EXPECT_EQ(paris.date(), date);

    auto universal = GdDateTime::dateTimeWithDate(date, plat::TimeZone::named("Universal"));
    EXPECT_TRUE(universal.isUniversalTime());
    EXPECT_EQ(universal.RFC3339String(), "2012-03-04T05:06:07Z");

    auto local = GdDateTime::dateTimeWithDate(date, nullptr);
    // A null zone writes the New York clock reading (05:06:07 - 5h) with the unknown-offset
    // suffix.
    EXPECT_EQ(local.RFC3339String(), "2012-03-04T00:06:07-00:00");

    // 1341378367 is 122 days (10540800 seconds) after 1330837567, so it is again 05:06:07 UTC;
    // daylight time puts New York at -4 hours, giving 01:06:07.
    auto summer = GdDateTime::dateTimeWithDate(plat::Date::fromTimeIntervalSince1970(1341378367), plat::TimeZone::named("America/New_York"));
    EXPECT_EQ(summer.offsetSeconds(), -4 * 3600);
    EXPECT_EQ(summer.RFC3339String(), "2012-07-04T01:06:07-04:00");
}
