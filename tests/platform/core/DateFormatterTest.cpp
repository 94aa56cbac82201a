/*
 * Exercises DateFormatter formatting and parsing against one fixed moment: which zone is used, how
 * locales name months and days, how HTTP-style and partial texts parse, and that any mismatch
 * yields no date.
 */
#include "platform/core/DateFormatter.hpp"

#include <gtest/gtest.h>

using plat::Date;
using plat::DateFormatter;
using plat::TimeZone;

namespace {
// 2012-03-04T05:06:07Z.
const Date kMoment = Date::fromTimeIntervalSince1970(1330837567);

// Sets the process default time zone for one test and resets it with nullptr when the scope ends,
// so a zone set or changed during the test does not leak into other tests.
class DefaultZone {
public:
    explicit DefaultZone(const char* name) { TimeZone::setDefaultTimeZone(TimeZone::named(name)); }
    ~DefaultZone() { TimeZone::setDefaultTimeZone(nullptr); }
};
}

TEST(DateFormatter, FormatsInTheLocalTimeZoneUnlessOneIsSet)
{
    DefaultZone zone("America/Los_Angeles");
    DateFormatter stamp("MMddHHmmss");
    // 05:06:07 GMT is 21:06:07 on the 3rd at UTC-8.
    EXPECT_EQ(stamp.stringFromDate(kMoment), "0303210607");

    // Later changes of the local zone are followed.
    TimeZone::setDefaultTimeZone(TimeZone::named("Asia/Kolkata"));
    // Kolkata is UTC+5:30, so the same moment is 10:36:07 on the 4th.
    EXPECT_EQ(stamp.stringFromDate(kMoment), "0304103607");

    stamp.setTimeZone(TimeZone::gmt());
    EXPECT_EQ(stamp.stringFromDate(kMoment), "0304050607");
    EXPECT_EQ(stamp.timeZone().get(), TimeZone::gmt().get());
}

TEST(DateFormatter, LocaleNamesMonthsAndDays)
{
    DateFormatter formatter("EEEE d MMMM yyyy");
    formatter.setTimeZone(TimeZone::gmt());
    struct Case {
        const char* locale;
        const char* text;
    };
    for (auto [locale, text] : { Case { "en_US_POSIX", "Sunday 4 March 2012" }, Case { "fr_FR", "dimanche 4 mars 2012" },
             Case { "de_DE", "Sonntag 4 März 2012" } }) {
        formatter.setLocale(locale);
        EXPECT_EQ(formatter.stringFromDate(kMoment), text);
        auto parsed = formatter.dateFromString(text);
        ASSERT_TRUE(parsed) << locale;
        // The pattern has no time fields, so parsing gives midnight GMT: 1330837567 minus 5 h 6
        // min 7 s (18367 s) is 1330819200.
        EXPECT_DOUBLE_EQ(parsed->timeIntervalSince1970(), 1330819200) << locale;
    }
}

TEST(DateFormatter, ParsesHttpDatesWithAndWithoutWeekdayAndSeconds)
{
    struct Case {
        const char* pattern;
        const char* text;
        double since1970;
    };
    // Worked values: PST moves the third case 8 h later (784111777 + 28800 = 784140577), -08:00
    // does the same to kMoment (1330837567 + 28800), the seconds-free case loses 37 s, and 08:30
    // alone is 8×3600 + 30×60 = 30600.
    const Case cases[] = {
        { "EEE, dd MMM yyyy HH:mm:ss z", "Sun, 06 Nov 1994 08:49:37 GMT", 784111777 },
        { "dd MMM yyyy HH:mm z", "06 Nov 1994 08:49 GMT", 784111740 },
        { "EEE, dd MMM yyyy HH:mm:ss z", "Sun, 06 Nov 1994 08:49:37 PST", 784140577 },
        { "yyyy/MM/dd HH:mm:ss ZZZZZ", "2012/03/04 05:06:07 -08:00", 1330866367 },
        { "HH:mm", "08:30", 30600 }, // missing fields: 1970-01-01
    };
    DateFormatter formatter;
    formatter.setLocale("en_US_POSIX");
    formatter.setTimeZone(TimeZone::gmt());
    for (auto& c : cases) {
        formatter.setDateFormat(c.pattern);
        auto date = formatter.dateFromString(c.text);
        ASSERT_TRUE(date) << c.text;
        EXPECT_DOUBLE_EQ(date->timeIntervalSince1970(), c.since1970) << c.text;
    }
}

TEST(DateFormatter, TextThatDoesNotMatchGivesNothing)
{
    DateFormatter formatter("dd/MM/yyyy HH:mm");
    formatter.setLocale("en_US_POSIX");
    // Empty text, a 31 February, trailing words, a missing time and wrong separators must all
    // fail.
    for (const char* text : { "", "junk", "31/02/2012 10:00", "04/03/2012 10:00 and more", "04/03/2012", "04-03-2012 10:00" })
        EXPECT_FALSE(formatter.dateFromString(text)) << text;
    ASSERT_TRUE(formatter.dateFromString("04/03/2012 10:00"));

    // A formatter built without a pattern formats to an empty string and parses nothing.
    DateFormatter empty;
    EXPECT_EQ(empty.stringFromDate(kMoment), "");
    EXPECT_FALSE(empty.dateFromString("2012"));
}
