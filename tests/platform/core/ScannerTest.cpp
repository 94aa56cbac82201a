/*
 * Tests the text scanner. Each scan passes the characters to be skipped first, whitespace by
 * default. It then reads an integer, a real, a literal, text up to a stop, or a run of set
 * characters. The location moves only when a scan succeeds. Matching ignores case unless set
 * otherwise, and locations count UTF-16 units.
 */
#include "platform/core/Scanner.hpp"

#include <gtest/gtest.h>

#include <climits>

using plat::CharacterSet;
using plat::Scanner;

TEST(Scanner, NumbersFollowTheNumberTextRules)
{
    // After -42 the letters stop scanInt, leaving the location at 5: two spaces plus three
    // characters.
    Scanner scanner("  -42abc +7 3.5e2x .25 99999999999 junk");
    EXPECT_EQ(scanner.scanInt(), -42);
    EXPECT_FALSE(scanner.scanInt()) << "stops at junk";
    EXPECT_EQ(scanner.scanLocation(), 5u);
    EXPECT_EQ(scanner.scanString("ABC"), "abc");
    EXPECT_EQ(scanner.scanInt(), 7);
    // 3.5e2 reads as 350 and stops before x.
    EXPECT_EQ(scanner.scanDouble(), 350.0);
    EXPECT_EQ(scanner.scanString("x"), "x");
    EXPECT_EQ(scanner.scanFloat(), 0.25f);
    // 99999999999 is beyond INT_MAX, so scanInt returns INT_MAX instead of failing; junk after it
    // is no number.
    EXPECT_EQ(scanner.scanInt(), INT_MAX) << "saturates";
    EXPECT_FALSE(scanner.scanDouble());
    EXPECT_FALSE(scanner.isAtEnd());

    // 18446744073709551616 is one past the uint64 maximum and saturates to LLONG_MAX.
    Scanner big("-99999999999 18446744073709551616");
    EXPECT_EQ(big.scanLongLong(), -99999999999LL);
    EXPECT_EQ(big.scanLongLong(), LLONG_MAX);
    EXPECT_TRUE(big.isAtEnd());

    // Empty or blank text, a lone sign, a sign separated from its digits, letters and a lone dot
    // all fail.
    for (const char* text : { "", "   ", "-", "+ 5", "abc", "." }) {
        Scanner s(text);
        EXPECT_FALSE(s.scanInt()) << text;
        EXPECT_FALSE(s.scanDouble()) << text;
        EXPECT_EQ(s.scanLocation(), 0u) << "a failed scan moves nothing: " << text;
    }
}

TEST(Scanner, HexadecimalWithOptionalPrefix)
{
    struct Case {
        const char* text;
        std::optional<unsigned> value;
    };
    // The 0x or 0X prefix is optional. 0xZZ yields 0 rather than failing, and fifteen hex digits
    // saturate to UINT_MAX.
    const Case cases[] = {
        { "ff8800", 0xff8800u },
        { "0x1A", 0x1au },
        { "0XbeefZ", 0xbeefu },
        { "0xZZ", 0u },
        { "123456789abcdef", UINT_MAX },
        { "g", std::nullopt },
        { "", std::nullopt },
    };
    for (auto& [text, value] : cases)
        EXPECT_EQ(Scanner(text).scanHexInt(), value) << text;
}

TEST(Scanner, LiteralsUpToAndCharacterSets)
{
    Scanner scanner("GET url( 'a b.png' ) url()");
    // The stop string is matched case-insensitively too, so URL( stops before url(.
    EXPECT_EQ(scanner.scanUpToString("URL("), "GET ");
    EXPECT_EQ(scanner.scanString("url("), "url(");
    EXPECT_EQ(scanner.scanUpToString(")"), "'a b.png' ") << "leading skip characters are passed, the rest kept";
    EXPECT_TRUE(scanner.scanString(")"));
    EXPECT_FALSE(scanner.scanUpToString("url(")) << "stop string is next: nothing scanned";
    EXPECT_TRUE(scanner.scanString("url("));
    EXPECT_FALSE(scanner.scanUpToString(")"));
    EXPECT_TRUE(scanner.scanString(")"));
    EXPECT_TRUE(scanner.isAtEnd());
    EXPECT_FALSE(scanner.scanUpToString("x"));

    Scanner date("2012-03-04T05:06");
    EXPECT_EQ(date.scanInt(), 2012);
    EXPECT_EQ(date.scanCharactersFromSet(CharacterSet::fromString("-")), "-");
    EXPECT_EQ(date.scanInt(), 3);
    // The stopping character stays for the next scan, so -04 is returned and T is read next.
    EXPECT_EQ(date.scanUpToCharactersFromSet(CharacterSet::fromString("Tt ")), "-04");
    EXPECT_EQ(date.scanCharactersFromSet(CharacterSet::fromString("Tt ")), "T");
    EXPECT_EQ(date.scanCharactersFromSet(CharacterSet::decimalDigits()), "05");
    EXPECT_FALSE(date.scanCharactersFromSet(CharacterSet::decimalDigits()));
}

TEST(Scanner, CaseSensitivityAndSkippedCharacters)
{
    Scanner scanner("\u00a0\tCaf\u00c9 Hello");
    // The no-break space and tab are skipped before matching, and É matches é while case is
    // ignored.
    EXPECT_EQ(scanner.scanString("caf\u00e9"), "Caf\u00c9") << "case ignored by default, non-ASCII too";
    scanner.setCaseSensitive(true);
    EXPECT_FALSE(scanner.scanString("hello"));
    EXPECT_EQ(scanner.scanString("Hello"), "Hello");

    Scanner noSkipping("  12");
    // With an empty skip set, leading spaces block scanInt until they are scanned explicitly.
    noSkipping.setCharactersToBeSkipped(CharacterSet::empty());
    EXPECT_FALSE(noSkipping.scanInt()) << "spaces are only passed over when skipped";
    EXPECT_FALSE(noSkipping.isAtEnd());
    EXPECT_EQ(noSkipping.scanCharactersFromSet(CharacterSet::whitespace()), "  ");
    EXPECT_EQ(noSkipping.scanInt(), 12);

    Scanner custom("--7--");
    custom.setCharactersToBeSkipped(CharacterSet::fromString("-"));
    // The dashes before 7 are skipped, and isAtEnd treats the trailing dashes as skipped too.
    EXPECT_EQ(custom.scanInt(), 7);
    EXPECT_TRUE(custom.isAtEnd());

    // The location counts UTF-16 units.
    Scanner wide("\U0001F600 \u00e9 42");
    // The emoji takes two UTF-16 units, so adding space, é and space puts the location at 5; the
    // emoji alone leaves it at 2.
    EXPECT_EQ(wide.scanUpToCharactersFromSet(CharacterSet::decimalDigits()), "\U0001F600 \u00e9 ");
    EXPECT_EQ(wide.scanLocation(), 5u);
    wide.setScanLocation(0);
    EXPECT_EQ(wide.scanString("\U0001F600"), "\U0001F600");
    EXPECT_EQ(wide.scanLocation(), 2u);
}
