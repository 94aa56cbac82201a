/*
 * Tests mapping between charset names and the platform's encoding numbers, decoding from those
 * encodings into UTF-8, encoding UTF-8 out, and reading the locale identifier from LC_ALL. Unknown
 * names, unknown numbers and undecodable bytes give an empty optional instead of text.
 */
#include "platform/core/TextEncoding.hpp"
#include "platform/core/Locale.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

using plat::TextEncoding;

TEST(TextEncodingTest, CharsetNamesMapToThePlatformsNumbers)
{
    EXPECT_EQ(TextEncoding::encodingForIANAName("UTF-8"), TextEncoding::kUTF8);
    EXPECT_EQ(TextEncoding::encodingForIANAName("iso-8859-1"), 5u);
    EXPECT_EQ(TextEncoding::encodingForIANAName("Windows-1251"), 11u);
    EXPECT_EQ(TextEncoding::encodingForIANAName("Shift_JIS"), 8u);
    EXPECT_FALSE(TextEncoding::encodingForIANAName("klingon-8"));
    EXPECT_EQ(TextEncoding::ianaNameForEncoding(TextEncoding::kUTF16LittleEndian), "utf-16le");
    EXPECT_FALSE(TextEncoding::ianaNameForEncoding(999));
}

TEST(TextEncodingTest, DecodingGivesUTF8OrNothing)
{
    EXPECT_EQ(TextEncoding::decode("caf\xE9", TextEncoding::kISOLatin1), "caf\xC3\xA9");
    EXPECT_EQ(TextEncoding::decode("\xCF\xF0\xE8", TextEncoding::kWindowsCP1251), "\xD0\x9F\xD1\x80\xD0\xB8");
    EXPECT_EQ(TextEncoding::decode(std::string_view("h\0i\0", 4), TextEncoding::kUTF16LittleEndian), "hi");
    EXPECT_EQ(TextEncoding::decode(std::string_view("\0\0\0h\0\0\0i", 8), TextEncoding::kUTF32BigEndian), "hi");
    EXPECT_EQ(TextEncoding::encode("hi", TextEncoding::kUTF32LittleEndian), std::string("h\0\0\0i\0\0\0", 8));
    EXPECT_EQ(TextEncoding::decode("", TextEncoding::kUTF8), "");
    // A long text crosses the converter's buffer.
    std::string latin(10000, '\xE9'), utf8;
    for (int i = 0; i < 10000; ++i)
        utf8 += "\xC3\xA9";
    EXPECT_EQ(TextEncoding::decode(latin, TextEncoding::kISOLatin1), utf8);

    EXPECT_FALSE(TextEncoding::decode("bad \xFF\xFE utf-8", TextEncoding::kUTF8));
    EXPECT_FALSE(TextEncoding::decode("text", 999));
}

TEST(LocaleTest, IdentifierComesFromTheEnvironmentWithoutCodeset)
{
    // setenv changes LC_ALL for the whole process. The codeset after the dot and the modifier
    // after @ are dropped, C gives en_US, and the variable is removed at the end.
    setenv("LC_ALL", "en_GB.UTF-8", 1);
    EXPECT_EQ(plat::Locale::currentLocaleIdentifier(), "en_GB");
    setenv("LC_ALL", "de_DE@euro", 1);
    EXPECT_EQ(plat::Locale::currentLocaleIdentifier(), "de_DE");
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(plat::Locale::currentLocaleIdentifier(), "en_US");
    unsetenv("LC_ALL");
}
