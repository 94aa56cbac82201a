/*
 * Checks the UTF-8/UTF-16 helpers: the number of UTF-16 code units a UTF-8 string takes,
 * conversion each way, and mapping between code-unit indexes and byte offsets. Invalid UTF-8 is
 * never rejected; each bad byte counts as one unit. Ranges given in code units are cut only on
 * whole characters, and a range past the end throws the platform's range exception.
 */
#include "platform/core/Utf16.hpp"

#include "platform/core/Exception.hpp"

#include <gtest/gtest.h>

// "a", e-acute (2 bytes), snowman (3 bytes), a face outside the BMP (4 bytes,
// a surrogate pair), "z".
static const std::string kMixed = "a\u00e9\u2603\U0001F600z";

TEST(Utf16, LengthsCountCodeUnits)
{
    struct Case {
        std::string text;
        std::size_t units;
    };
    // kMixed takes 6 units: one each for a, e-acute, snowman and z, and two for the pair.
    const Case cases[] = {
        { "", 0 },
        { "plain", 5 },
        { kMixed, 6 },
        { "\U0001F600\U0001F600", 4 },
        { std::string("\xff\xfe", 2), 2 },         // invalid bytes: one unit each
        { std::string("\xe2\x98", 2), 2 },         // cut-off sequence
        { std::string("\xc0\xaf", 2), 2 },         // overlong
        { std::string("\xed\xa0\x80", 3), 3 },     // encoded surrogate
    };
    for (auto& [text, units] : cases) {
        EXPECT_EQ(plat::utf16Length(text), units) << text;
        EXPECT_EQ(plat::toUtf16(text).size(), units) << text;
    }
    EXPECT_EQ(plat::toUtf16(kMixed), u"a\u00e9\u2603\U0001F600z");
    EXPECT_EQ(plat::toUtf8(u"a\u00e9\u2603\U0001F600z"), kMixed);
    EXPECT_EQ(plat::toUtf8(std::u16string(u"x") + char16_t(0xD83D) + u"y"), "x\uFFFDy") << "a lone surrogate";
}

TEST(Utf16, IndexesAndRangesNeverSplitACharacter)
{
    // Unit 3 is where the pair starts; 1 + 2 + 3 bytes come before it, giving offset 6.
    EXPECT_EQ(plat::utf8Offset(kMixed, 3), 6u);
    // Unit 4 falls between the two halves, so the offset moves past the pair's 4 bytes, from 6 to
    // 10.
    EXPECT_EQ(plat::utf8Offset(kMixed, 4), 10u) << "inside the pair: after it";
    EXPECT_EQ(plat::utf8Offset(kMixed, 99), kMixed.size());
    EXPECT_EQ(plat::utf16Index(kMixed, 6), 3u);
    EXPECT_EQ(plat::utf16Index(kMixed, 10), 5u);

    EXPECT_EQ(plat::utf16Substring(kMixed, 1, 2), "\u00e9\u2603");
    EXPECT_EQ(plat::utf16Substring(kMixed, 3, 2), "\U0001F600");
    EXPECT_EQ(plat::utf16Substring(kMixed, 3, 1), "") << "half a pair is left out";
    // Starting at 4, inside the pair, the stray half is skipped and only z remains.
    EXPECT_EQ(plat::utf16Substring(kMixed, 4, 2), "z");
    EXPECT_EQ(plat::utf16Substring(kMixed, 6, 0), "");
    EXPECT_EQ(plat::utf16Prefix(kMixed, 4), "a\u00e9\u2603");
    EXPECT_EQ(plat::utf16Prefix(kMixed, 140), kMixed);

    try {
        // Index 5 plus length 2 reaches 7, past the 6 units of kMixed.
        plat::utf16Substring(kMixed, 5, 2);
        FAIL() << "no exception";
    } catch (const plat::Exception& e) {
        EXPECT_EQ(e.name(), "NSRangeException");
        EXPECT_EQ(e.reason(), "Range {5, 2} out of bounds; string length 6");
    }
}
