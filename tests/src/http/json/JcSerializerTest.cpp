/*
 * Tests the strict JSON writer. It covers round trips through the string and data helpers, string
 * escaping under each option, number formatting, pretty printing, the error text for each failure,
 * the unsupported-value formatter, and the nesting limit, including on a small thread stack. Most
 * failure cases go through encodeFailure, which calls serializeObject directly, checks that no
 * text came back and that the error carries the expected domain and code, and returns only the
 * message. Each test then compares wording alone.
 */
#include "src/http/json/JcSerializer.hpp"
#include "src/http/json/JsonCodecDeserializing.hpp"
#include "src/http/json/JsonCodecSerializing.hpp"

#include "platform/core/Date.hpp"
#include "platform/core/Log.hpp"
#include "tests/src/http/json/JsonTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using plat::Array;
using plat::Dictionary;
using plat::Value;

namespace {

// Encodes with serializeObject, passing the caller's options, encode-as mode and formatter, and
// expects a failure. The error must be in "JcErrorDomain" with code -1, and the localized message
// is returned for the caller to match.
std::string encodeFailure(const Value& value, std::uint32_t options = 0, const JcSerializer::UnsupportedValueFormatter& formatter = {},
    std::uint32_t encodeOption = JcSerializer::EncodeOptionAsString)
{
    plat::Error error;
    auto text = JcSerializer::serializeObject(value, options, encodeOption, formatter, &error);
    EXPECT_FALSE(text.has_value()) << *text;
    EXPECT_EQ(error.domain, "JcErrorDomain");
    EXPECT_EQ(error.code, -1);
    return error.localizedDescription();
}

}

TEST(JsonEncoder, ClipMetadataRoundTrip)
{
    Dictionary metadata {
        { "aspect", "2.35:1" },
        { "lens", "50mm" },
        { "filter", "Western" },
        { "expMode", "EXP:AUTO" },
        { "focusMode", "AF:TAP" },
        { "ISO", "ISO 400" },
        { "fps", "24fps" },
        { "wbMode", "WB:LOCK" },
        { "title", "My Framewick Video" },
    };
    auto text = JSONString(metadata);
    ASSERT_TRUE(text.has_value());
    // Compact output keeps the dictionary's insertion order. Only the pretty option sorts keys, as
    // the test below shows.
    EXPECT_EQ(*text,
        "{\"aspect\":\"2.35:1\",\"lens\":\"50mm\",\"filter\":\"Western\",\"expMode\":\"EXP:AUTO\",\"focusMode\":\"AF:TAP\","
        "\"ISO\":\"ISO 400\",\"fps\":\"24fps\",\"wbMode\":\"WB:LOCK\",\"title\":\"My Framewick Video\"}");
    EXPECT_EQ(objectFromJSONString(*text), Value(metadata));

    // The byte form must decode to the same tree as the text form.
    auto bytes = JSONData(metadata);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(objectFromJSONData(*bytes), Value(metadata));
}

TEST(JsonEncoder, StringEscaping)
{
    using S = JcSerializer;
    struct Case {
        std::string text;
        std::uint32_t options;
        std::string json;
    };
    // Each case gives the input text, the serialize options and the exact JSON expected. The
    // expectations are C++ literals, so "\\\"" stands for a backslash followed by a quote in the
    // output.
    const Case cases[] = {
        { "say \"hi\" \\ bye", 0, "\"say \\\"hi\\\" \\\\ bye\"" },
        { "a/b", 0, "\"a/b\"" },
        { "a/b", S::SerializeOptionEscapeForwardSlashes, "\"a\\/b\"" },
        { "\b\t\n\f\r", 0, "\"\\b\\t\\n\\f\\r\"" },
        { std::string("\x01\x1f\x7f\0", 4), 0, "\"\\u0001\\u001f\x7f\\u0000\"" },
        { "caf\xC3\xA9 \xF0\x9F\x98\x80", 0, "\"caf\xC3\xA9 \xF0\x9F\x98\x80\"" },
        { "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", S::SerializeOptionEscapeUnicode, "\"caf\\u00e9 \\u20ac \\ud83d\\ude00\"" },
        // A non-character, which the strict reader refuses raw, goes out
        // escaped, so what is written always reads back.
        { "\xEF\xBF\xBE", 0, "\"\\ufffe\"" },
    };
    // Each case is written both as a quoted top-level fragment (third argument true) and inside an
    // array, whose text must be the same JSON in brackets.
    for (const auto& c : cases) {
        EXPECT_EQ(JSONStringWithOptions(c.text, c.options, true), c.json) << c.text;
        EXPECT_EQ(JSONStringWithOptions(Array { c.text }, c.options), "[" + c.json + "]") << c.text;
    }
    EXPECT_EQ(JSONString(std::string_view("a\"b")), "\"a\\\"b\"");
    // With false the quotes are left off but escaping still applies.
    EXPECT_EQ(JSONStringWithOptions("a\"b", 0, false), "a\\\"b");
    // The byte form of an unquoted fragment is just its raw bytes.
    auto bytes = JSONDataWithOptions("x", 0, false);
    EXPECT_EQ(bytes, plat::Data { 'x' });
}

TEST(JsonEncoder, Numbers)
{
    // Mixes reals, both 64-bit integer extremes, a small negative integer, booleans and null in
    // one array.
    Array numbers { 0.1, -0.0, 1.0, 2.5e-300, std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::int64_t>::min(),
        -12, true, false, Value() };
    auto text = JSONString(numbers);
    ASSERT_TRUE(text.has_value());
    // Reals are written to 17 significant digits, so 0.1 becomes 0.10000000000000001. 1.0 becomes
    // "1", and -0.0 becomes "-0".
    EXPECT_EQ(*text, "[0.10000000000000001,-0,1,2.5e-300,18446744073709551615,-9223372036854775808,-12,true,false,null]");

    auto back = objectFromJSONString(*text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ((*back)[0], Value(0.1));
    // Negative zero equals zero under ==, so only the sign bit shows that it survived.
    EXPECT_TRUE(std::signbit((*back)[1].doubleValue()));
    EXPECT_EQ((*back)[3], Value(2.5e-300));
    // The unsigned maximum and signed minimum must read back exactly as they were built.
    EXPECT_EQ((*back)[4], numbers[4]);
    EXPECT_EQ((*back)[5], numbers[5]);
}

TEST(JsonEncoder, PrettyPrintingSortsKeys)
{
    Dictionary dictionary { { "b", 1 }, { "a", Array { "x", Dictionary { { "z", true } } } }, { "c", Array {} } };
    // Pretty output sorts keys at every level and indents by two spaces per level. An empty array
    // still prints a line holding its inner indentation before the closing bracket.
    EXPECT_EQ(JSONStringWithOptions(dictionary, JcSerializer::SerializeOptionPretty),
        "{\n"
        "  \"a\": [\n"
        "    \"x\",\n"
        "    {\n"
        "      \"z\": true\n"
        "    }\n"
        "  ],\n"
        "  \"b\": 1,\n"
        "  \"c\": [\n"
        "    \n"
        "  ]\n"
        "}");
    // The same dictionary written compactly keeps the insertion order b, a, c.
    EXPECT_EQ(JSONString(dictionary), "{\"b\":1,\"a\":[\"x\",{\"z\":true}],\"c\":[]}");
}

TEST(JsonEncoder, Failures)
{
    using S = JcSerializer;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const std::string notFinite = "Floating point values must be finite.  JSON does not support NaN or Infinity.";
    // Non-finite reals are refused whether they sit in an array or as a dictionary value, and
    // negative infinity is refused too.
    EXPECT_EQ(encodeFailure(Array { nan }), notFinite);
    EXPECT_EQ(encodeFailure(Dictionary { { "x", -infinity } }), notFinite);
    EXPECT_EQ(encodeFailure(Array { plat::Data { 1 } }), "Unable to serialize object class NSData.");
    EXPECT_EQ(encodeFailure(Dictionary { { "when", plat::Date(0) } }), "Unable to serialize object class NSDate.");
    // A string ending in an incomplete multibyte sequence fails conversion.
    EXPECT_EQ(encodeFailure(Array { "bad \xC3" }), "An error occurred converting the contents of a NSString to UTF8.");
    // Without options this noncharacter is written as an escape (see StringEscaping), but with
    // SerializeOptionEscapeUnicode it fails instead.
    EXPECT_EQ(encodeFailure(Array { "\xEF\xBF\xBE" }, S::SerializeOptionEscapeUnicode), "Error converting UTF8.");
    // An encode-as value of 3 is refused as unknown before the empty array is looked at.
    EXPECT_EQ(encodeFailure(Array {}, 0, {}, 3), "Unknown encode as type.");
    // EncodeOptionCollectionObj demands an array or dictionary at the root, and
    // EncodeOptionStringObj demands a string.
    EXPECT_EQ(encodeFailure(Value("x"), 0, {}, S::EncodeOptionAsString | S::EncodeOptionCollectionObj),
        "Unable to serialize object class NSString, expected a NSArray or NSDictionary.");
    EXPECT_EQ(encodeFailure(Array {}, 0, {}, S::EncodeOptionAsString | S::EncodeOptionStringObj),
        "Unable to serialize object class NSArray, expected a NSString.");
    // The JSONString convenience wrapper returns no value on the same kind of failure.
    EXPECT_FALSE(JSONString(Dictionary { { "clip", plat::Data { 1 } } }).has_value());
}

TEST(JsonEncoder, FormatterReplacesUnsupportedValues)
{
    // asked counts calls to the formatter. The formatter turns data into a size string, turns a
    // date into data, and gives nullopt for anything else.
    int asked = 0;
    auto formatter = [&asked](const Value& value) -> std::optional<Value> {
        ++asked;
        if (value.isData())
            return Value(plat::format("%zu bytes", value.asData().size()));
        if (value.isDate())
            return Value(plat::Data { 1 });
        return std::nullopt;
    };
    plat::Error error;
    // The two-byte data is replaced by "2 bytes". The integer 3 is supported, so it never reaches
    // the formatter.
    EXPECT_EQ(JSONStringWithOptions(Array { plat::Data { 1, 2 }, 3 }, 0, &error, formatter), "[\"2 bytes\",3]");
    // The formatter's replacement for the date is itself unsupported, so encoding fails and the
    // message names both the returned class and the original.
    EXPECT_EQ(encodeFailure(Array { plat::Date(5) }, 0, formatter),
        "Unable to serialize object class NSData that was returned by the unsupported class formatter.  "
        "Original object class was NSDate.");
    // One call for the data and one for the date: the data returned for the date is not passed
    // back to the formatter.
    EXPECT_EQ(asked, 2);
}

TEST(JsonEncoder, DeepNestingFailsCleanly)
{
    // A value exactly kMaxNestingDepth deep still encodes, and the expected text shows that depth
    // as 10000 brackets.
    Value deep = jsontest::nestedArrays(JcSerializer::kMaxNestingDepth);
    auto text = JSONString(deep.asArray());
    EXPECT_EQ(text.value_or(""), jsontest::repeated("[", 10000) + jsontest::repeated("]", 10000));

    // Wrapping that value in one more array exceeds the limit and fails with its own message.
    Array outer;
    outer.push_back(std::move(deep));
    Value deeper(std::move(outer));
    EXPECT_EQ(encodeFailure(deeper), "Unable to serialize objects nested deeper than 10000 levels.");
}

TEST(JsonEncoder, TheDeepestValueIsWrittenOnASmallStack)
{
    // A worker thread's stack is no bigger than this; the deepest value the
    // decoder accepts must still be written there, compact and pretty.
    constexpr std::size_t kSmallStack = 256 * 1024;
    // Both trees are built on the normal stack. Only the two writes run on the small one.
    Value arrays = jsontest::nestedArrays(JcSerializer::kMaxNestingDepth);
    Value objects = jsontest::nestedObjects(JcSerializer::kMaxNestingDepth);
    std::optional<std::string> compactArrays, prettyObjects;
    jsontest::runWithStack(kSmallStack, [&] {
        compactArrays = JSONString(arrays.asArray());
        prettyObjects = JSONStringWithOptions(objects.asDictionary(), JcSerializer::SerializeOptionPretty, nullptr);
    });
    EXPECT_EQ(compactArrays.value_or(""), jsontest::repeated("[", 10000) + jsontest::repeated("]", 10000));
    ASSERT_TRUE(prettyObjects);
    // Each nested level of pretty output is indented two spaces deeper. Counting closing braces
    // confirms that all 10000 levels were written.
    EXPECT_EQ(prettyObjects->rfind("{\n  \"k\": {\n    \"k\": {\n      \"k\"", 0), 0u) << prettyObjects->substr(0, 40);
    EXPECT_EQ(std::count(prettyObjects->begin(), prettyObjects->end(), '}'), 10000);
}
