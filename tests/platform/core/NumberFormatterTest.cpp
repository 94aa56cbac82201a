/*
 * Tests NumberFormatter's decimal style: digit grouping per locale, up to three fraction digits,
 * and a default locale taken from the environment that setLocale replaces.
 */
#include "platform/core/NumberFormatter.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

using plat::NumberFormatter;

TEST(NumberFormatterTest, DecimalStyleGroupsDigitsByLocale)
{
    struct Case {
        const char* locale;
        std::int64_t number;
        const char* text;
    };
    // Group separators differ per locale, and INT64_MAX checks that the largest value is grouped
    // without overflow.
    const Case cases[] = {
        { "en_US", 1234, "1,234" },
        { "en_US", 999, "999" },
        { "en_US", -1234567, "-1,234,567" },
        { "en_US", 0, "0" },
        { "de_DE", 1234, "1.234" },
        { "de_CH", 1234567, "1’234’567" },
        // French groups with a narrow no-break space.
        { "fr_FR", 1234, "1\u202f234" },
        { "en_US", INT64_MAX, "9,223,372,036,854,775,807" },
    };
    for (const Case& c : cases) {
        NumberFormatter formatter;
        formatter.setLocale(c.locale);
        EXPECT_EQ(formatter.stringFromNumber(c.number), c.text) << c.locale << " " << c.number;
    }
}

TEST(NumberFormatterTest, FractionsKeepUpToThreeDigits)
{
    NumberFormatter formatter;
    formatter.setLocale("de_DE");
    EXPECT_EQ(formatter.stringFromNumber(1234.5), "1.234,5");
    // 0.12345 keeps three fraction digits, giving 0,123 with the German decimal comma.
    EXPECT_EQ(formatter.stringFromNumber(0.12345), "0,123");
}

TEST(NumberFormatterTest, DefaultLocaleIsTheUsersAndAChangeOfLocaleTakesEffect)
{
    // LANG decides the user's locale here; LC_ALL and LC_MESSAGES are cleared so they cannot
    // override it.
    setenv("LANG", "de_DE.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    NumberFormatter formatter;
    EXPECT_EQ(formatter.numberStyle(), NumberFormatter::Style::Decimal);
    EXPECT_EQ(formatter.stringFromNumber(std::int64_t(1234)), "1.234");
    formatter.setLocale("en_US");
    EXPECT_EQ(formatter.stringFromNumber(std::int64_t(1234)), "1,234");
}
