/*
 * Checks the XML property-list reader and writer. Values from everyKind are serialized, parsed
 * back and compared. Hand-written XML must read to plain values. Malformed text and unwritable
 * values must fail with fixed error codes, and a failed writeFile must leave an existing file
 * untouched. Each call passes an optional Error, whose userInfo is described in assertion messages
 * so a failure shows why parsing or writing stopped.
 */
#include "platform/core/PropertyList.hpp"

#include "platform/core/Files.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

using plat::Array;
using plat::Data;
using plat::Date;
using plat::Dictionary;
using plat::Error;
using plat::PropertyList;
using plat::Value;

namespace fs = std::filesystem;

namespace {

std::string contents(const fs::path& path)
{
    // Binary mode keeps the bytes exactly as stored, so a file can be compared byte for byte
    // before and after a failed write.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Builds one dictionary holding each kind of value with edge values: the int64 minimum, the uint64
// maximum, negative infinity, an empty string, empty containers, and a string with markup
// characters, quotes, tab, newline and non-ASCII text. One round trip then covers escaping, number
// range and nesting. Keys are deliberately out of alphabetical order so the test can check that
// insertion order survives.
Value everyKind()
{
    Data bytes;
    // Each byte value from 0 to 255 appears once, so base64 writing and reading is exercised for
    // every byte.
    for (int i = 0; i < 256; ++i)
        bytes.push_back(std::uint8_t(i));
    return Value(Dictionary {
        { "zebra first", Value("order is kept") },
        { "text", Value("caf\u00e9 <b>&amp;</b> \"quoted\" \u2603\ttab\nline") },
        { "empty", Value("") },
        { "spaces", Value("  padded  ") },
        { "yes", Value(true) },
        { "no", Value(false) },
        { "smallest", Value(std::numeric_limits<std::int64_t>::min()) },
        { "largest", Value(std::numeric_limits<std::uint64_t>::max()) },
        { "tenth", Value(0.1) },
        { "minusInfinity", Value(-std::numeric_limits<double>::infinity()) },
        { "date", Value(Date::fromTimeIntervalSince1970(1330837567)) },
        { "data", Value(bytes) },
        { "nothingInside", Value(Array {}) },
        { "nested", Value(Array { Value(1), Value(Dictionary { { "deep", Value(Array { Value("x") }) } }), Value(Dictionary {}) }) },
    });
}

}

TEST(PropertyList, EveryKindSurvivesARoundTrip)
{
    Error error;
    auto xml = PropertyList::serialize(everyKind(), &error);
    ASSERT_TRUE(xml) << plat::describe(Value(error.userInfo));
    EXPECT_NE(xml->find("<plist version=\"1.0\">"), std::string::npos);
    // 1330837567 seconds after the 1970 epoch must be written as whole-second UTC text in this
    // form.
    EXPECT_NE(xml->find("<date>2012-03-04T05:06:07Z</date>"), std::string::npos);

    auto back = PropertyList::parse(*xml, &error);
    ASSERT_TRUE(back) << plat::describe(Value(error.userInfo));
    EXPECT_EQ(*back, everyKind());
    // Value equality alone does not prove key order, so the key lists are compared separately.
    EXPECT_EQ(back->asDictionary().keys(), everyKind().asDictionary().keys());
    // Kind checks catch a value that reads back under another kind, such as true as an integer.
    EXPECT_TRUE(back->asDictionary().get("yes").isBool()) << "booleans stay booleans";
    EXPECT_TRUE(back->asDictionary().get("tenth").isReal());

    // Not-a-number and sub-second dates: the number reads back as NaN, the
    // date loses its fraction.
    auto odd = PropertyList::parse(*PropertyList::serialize(Value(Array {
        Value(std::nan("")), Value(Date::fromTimeIntervalSince1970(1330837567.75)) })));
    ASSERT_TRUE(odd);
    // NaN never equals itself, so the real is checked with isnan instead of comparing Values. The
    // date 1330837567.75 must come back as 1330837567, because the whole-second text drops the
    // fraction.
    EXPECT_TRUE(std::isnan(*(*odd)[0].realIf()));
    EXPECT_EQ((*odd)[1], Value(Date::fromTimeIntervalSince1970(1330837567)));

    // The first and last instants four year digits can name, and dates that roll over.
    const std::pair<const char*, const char*> edges[] = {
        { "0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z" },
        { "9999-12-31T23:59:59Z", "9999-12-31T23:59:59Z" },
        { "0013-02-31T05:06:07Z", "0013-03-03T05:06:07Z" },
        { "2012-06-30T23:59:60Z", "2012-07-01T00:00:00Z" },
    };
    // Each pair is the text read and the text written back. 0013-02-31 rolls three days into March
    // because year 13 is not divisible by four and February has 28 days. Second 60 of 2012-06-30
    // rolls into the next day. Parsing the written text must then give the same Date again.
    for (auto [text, written] : edges) {
        auto date = PropertyList::parse(std::string("<date>") + text + "</date>");
        ASSERT_TRUE(date) << text;
        auto xml = PropertyList::serialize(*date);
        ASSERT_TRUE(xml) << text;
        EXPECT_NE(xml->find(std::string("<date>") + written + "</date>"), std::string::npos) << *xml;
        EXPECT_EQ(PropertyList::parse(*xml), date) << text;
    }
}

TEST(PropertyList, ReadsHandWrittenFiles)
{
    const char* xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<!-- a comment -->
<dict>
	<key>PreferenceSpecifiers</key>
	<array>
		<dict>
			<key>Type</key>
			<string>PSToggleSwitchSpecifier</string>
			<key>DefaultValue</key>
			<true/>
			<key>Title</key>
			<string/>
		</dict>
	</array>
	<key>count</key>
	<integer> +42 </integer>
	<key>ratio</key>
	<real>2.5e1</real>
	<key>blob</key>
	<data>
	aGVs
	bG8=
	</data>
	<key>entity</key>
	<string>a &lt; b &#x263A;<![CDATA[ & c]]></string>
</dict>
</plist>
)";
    Error error;
    auto value = PropertyList::parse(xml, &error);
    ASSERT_TRUE(value) << plat::describe(Value(error.userInfo));
    // The same operator[] indexes dictionaries by key and arrays by position, so this reaches the
    // first dict inside the array.
    auto& specifier = (*value)["PreferenceSpecifiers"][0];
    EXPECT_EQ(specifier["Type"], Value("PSToggleSwitchSpecifier"));
    EXPECT_EQ(specifier["DefaultValue"], Value(true));
    EXPECT_EQ(specifier["Title"], Value(""));
    // Spaces around the digits and a leading plus are accepted here. The malformed test shows that
    // trailing letters, a doubled sign and an empty element are not.
    EXPECT_EQ((*value)["count"], Value(42));
    EXPECT_EQ((*value)["ratio"], Value(25.0));
    // The two base64 lines, split by whitespace, join and decode to hello.
    EXPECT_EQ((*value)["blob"], Value(Data { 'h', 'e', 'l', 'l', 'o' }));
    // &lt; becomes <, &#x263A; becomes U+263A, and the CDATA section adds " & c" literally with
    // its ampersand unescaped.
    EXPECT_EQ((*value)["entity"], Value("a < b \u263a & c"));

    // A bare value without the plist wrapper is accepted too.
    EXPECT_EQ(PropertyList::parse("<array><string>a</string></array>"), Value(Array { Value("a") }));
}

TEST(PropertyList, MalformedInputIsAnErrorNeverACrash)
{
    // Each case must fail as corrupt. The cases cover unbalanced tags, a key without a value and a
    // value without a key, unknown tags, a number beyond the uint64 range, invalid base64, two
    // roots, an empty plist, stray text and markup inside a string. 9999-12-31T23:59:60 would roll
    // into year 10000, so it joins the years that cannot be written back.
    const char* cases[] = {
        "",
        "not xml at all",
        "\x01\x02\xff\xfe binary",
        "<plist><dict><key>a</key><string>unterminated</dict></plist>",
        "<plist><dict><key>a</key></dict></plist>",
        "<plist><dict><string>no key</string><string>b</string></dict></plist>",
        "<plist><dict><key>a</key><widget/></dict></plist>",
        "<plist><integer>12abc</integer></plist>",
        "<plist><integer></integer></plist>",
        "<plist><integer>+-5</integer></plist>",
        "<plist><integer>99999999999999999999999</integer></plist>",
        "<plist><real>two</real></plist>",
        "<plist><date>2012-13-01T00:00:00Z</date></plist>",
        "<plist><date>yesterday</date></plist>",
        // Years the four-digit form cannot write back.
        "<plist><date>-012-03-04T05:06:07Z</date></plist>",
        "<plist><date>0000-03-04T05:06:07Z</date></plist>",
        "<plist><date>9999-12-31T23:59:60Z</date></plist>",
        "<plist><data>!!!</data></plist>",
        "<plist><string>a</string><string>b</string></plist>",
        "<plist></plist>",
        "<plist><array>stray text<string>a</string></array></plist>",
        "<plist><true>x</true></plist>",
        "<plist><string><b>bold</b></string></plist>",
    };
    for (const char* xml : cases) {
        // A fresh Error per case keeps one case's domain and code from satisfying the next case's
        // checks.
        Error error;
        EXPECT_FALSE(PropertyList::parse(xml, &error)) << xml;
        EXPECT_EQ(error.domain, "NSCocoaErrorDomain") << xml;
        EXPECT_EQ(error.code, PropertyList::kReadCorruptError) << xml;
    }
    // Deep nesting stops at the XML parser's depth limit instead of the stack.
    std::string deep;
    // 100000 unclosed array tags are parsed with no Error requested; the test only needs parse to
    // return and report failure.
    for (int i = 0; i < 100000; ++i)
        deep += "<array>";
    EXPECT_FALSE(PropertyList::parse(deep));
}

TEST(PropertyList, ValuesAPropertyListCannotHoldAreRefused)
{
    // serialize must refuse each of these with kWriteInvalidError: a null Value alone or inside an
    // array, strings or keys that are not valid UTF-8 or hold control characters, dates outside
    // years 1 to 9999, and a NaN date.
    const Value cases[] = {
        Value(),
        Value(Array { Value("fine"), Value() }),
        Value(Dictionary { { "bad", Value(std::string("\xff\xfe")) } }),
        Value("bell \x07"),
        Value(Dictionary { { std::string("key\x01"), Value(1) } }),
        Value(Date(-63114076801.0)), // a second before 0001-01-01T00:00:00Z (Julian, as the calendar counts it)
        Value(Date::fromTimeIntervalSince1970(253402300800.0)), // year 10000
        Value(Date::fromTimeIntervalSince1970(std::nan(""))),
    };
    for (auto& value : cases) {
        Error error;
        EXPECT_FALSE(PropertyList::serialize(value, &error)) << plat::describe(value);
        EXPECT_EQ(error.code, PropertyList::kWriteInvalidError);
    }
}

// writeFile may replace the file only with a complete new one. A value that fails to serialize and
// a write cut short by a size limit must both leave the old bytes, and no temporary file may
// remain beside it.
TEST(PropertyList, AFailedWriteLeavesTheOriginalFile)
{
    fs::path directory = lctest::testHome() / "plists";
    fs::create_directories(directory);
    fs::path file = directory / "settings.plist";
    ASSERT_TRUE(PropertyList::writeFile(Value(Dictionary { { "kept", Value(1) } }), file));
    std::string original = contents(file);
    EXPECT_EQ(PropertyList::readFile(file), Value(Dictionary { { "kept", Value(1) } }));

    Error error;
    EXPECT_FALSE(PropertyList::writeFile(Value(Array { Value() }), file, &error));
    EXPECT_EQ(contents(file), original);

    // A disk that fills up half-way through the new file.
    {
        // The limit equals the original file's size, so the 4096-character value cannot fit and
        // the write must fail with EFBIG in the POSIX domain. The block confines the limit object
        // to this write.
        lctest::FileSizeLimit limit(original.size());
        std::string longText(4096, 'x');
        EXPECT_FALSE(PropertyList::writeFile(Value(Dictionary { { "new", Value(longText) } }), file, &error));
        EXPECT_EQ(error.domain, "NSPOSIXErrorDomain");
        EXPECT_EQ(error.code, EFBIG);
    }
    EXPECT_EQ(contents(file), original);
    // Only settings.plist is expected in the directory afterwards.
    EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator()), 1) << "no temporary files left";

    // A missing file reports ENOENT in the POSIX domain rather than a corrupt-file error.
    EXPECT_FALSE(PropertyList::readFile(directory / "missing.plist", &error));
    EXPECT_EQ(error.domain, "NSPOSIXErrorDomain");
    EXPECT_EQ(error.code, ENOENT);
}
