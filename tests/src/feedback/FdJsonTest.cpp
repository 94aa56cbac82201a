/*
 * Tests the JSON reader and writer. FdJsonParser reads text either as an object, which refuses a
 * bare scalar such as true, or as a fragment, which accepts one; on failure it returns nothing and
 * fills errorTrace innermost first, so the last entry describes the outermost failure. FdJSON
 * parses and writes with an error out-parameter and options for sorted keys and indentation. The
 * free helpers JSONValue, JSONRepresentation and JSONFragment log a failure together with its
 * trace.
 */
#include "src/feedback/json/FdJson.hpp"

#include "platform/core/Log.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace {

// One table row: the input, whether objectWithString or fragmentWithString reads it, and the code
// and description expected of the last trace entry.
struct ParseFailure {
    const char* text;
    bool object;
    std::int64_t code;
    const char* lastDescription;
};

TEST(FdJsonParser, FailuresCarryTheirCodeAndText)
{
    const ParseFailure cases[] = {
        { "[1,2,]", true, 9, "Trailing comma disallowed in array" },
        { "{\"a\":1,}", true, 9, "Trailing comma disallowed in object" },
        { "{} x", true, 10, "Garbage after JSON" },
        { "true", true, 4, "Valid fragment, but not JSON" },
        { "[01]", true, 3, "Expected value while parsing array" },
        { "-", false, 2, "No digits after initial minus" },
        { "1.", false, 2, "No digits after decimal point" },
        { "1e", false, 2, "No digits after exponent" },
        { "+1", false, 2, "Leading + disallowed in number" },
        { "\"a\tb\"", false, 5, "Unescaped control character '0x9'" },
        { "\"\\udc00\"", false, 6, "Broken unicode character" },
        { "\"\\q\"", false, 8, "Illegal escape sequence '0x71'" },
        { "tru", false, 3, "Expected 'true'" },
        { "{\"a\" 1}", true, 3, "Expected ':' separating key and value" },
        { "[1", true, 11, "End of input while parsing array" },
        { "", false, 11, "Unexpected end of string" },
        // Not UTF-8: refused instead of building a broken string.
        { "[\"\xC3\x28\"]", true, 3, "Input is not valid UTF-8" },
    };
    for (const ParseFailure& failure : cases) {
        SCOPED_TRACE(failure.text);
        // A fresh parser for each case, so the trace holds only this input's errors.
        FdJsonParser parser;
        auto value = failure.object ? parser.objectWithString(failure.text) : parser.fragmentWithString(failure.text);
        EXPECT_FALSE(value);
        ASSERT_FALSE(parser.errorTrace().empty());
        EXPECT_EQ(parser.errorTrace().back().code, failure.code);
        EXPECT_EQ(parser.errorTrace().back().localizedDescription(), failure.lastDescription);
    }
    FdJsonParser parser;
    // A null text pointer fails with its own code, 12.
    EXPECT_FALSE(parser.objectWithString(static_cast<const char*>(nullptr)));
    EXPECT_EQ(parser.errorTrace().back().code, 12);
}

TEST(FdJsonParser, NestedFailureChainsInnerToOuter)
{
    FdJsonParser parser;
    // The invalid tx inside the array inside the object fails at three levels, recorded in that
    // order.
    EXPECT_FALSE(parser.objectWithString("{\"k\":[1,tx]}"));
    const auto& trace = parser.errorTrace();
    ASSERT_EQ(trace.size(), 3u);
    EXPECT_EQ(trace[0].localizedDescription(), "Expected 'true'");
    EXPECT_EQ(trace[1].localizedDescription(), "Expected value while parsing array");
    EXPECT_EQ(trace[2].localizedDescription(), "Object value expected for key: k");
    // The outer error keeps the inner one under the underlying-error key; its code 3 is the array
    // failure's, the same code the table gives "[01]".
    EXPECT_EQ(trace[2].userInfo.get(plat::Error::kUnderlyingErrorKey)["code"], plat::Value(3));
}

// JSONTestSuite's rejected strings with a broken surrogate pair: each says
// what is wrong with the pair before the string and the array give up.
TEST(FdJsonParser, BrokenSurrogatePairsSayWhichHalfIsWrong)
{
    const std::string missingLow = "Missing low character in surrogate pair";
    const std::string badDigit = "Missing hex digit in quad";
    const struct {
        const char* file;
        const char* text;
        std::vector<std::string> pairTrace;
    } cases[] = {
        { "n_string_1_surrogate_then_escape", R"(["\uD800\"])", { missingLow } },
        { "n_string_1_surrogate_then_escape_u", R"(["\uD800\u"])", { badDigit, missingLow } },
        { "n_string_1_surrogate_then_escape_u1", R"(["\uD800\u1"])", { badDigit, missingLow } },
        { "n_string_1_surrogate_then_escape_u1x", R"(["\uD800\u1x"])", { badDigit, missingLow } },
        { "n_string_incomplete_surrogate", R"(["\uD834\uDd"])", { badDigit, missingLow } },
        { "n_string_incomplete_surrogate_escape_invalid", R"(["\uD800\uD800\x"])", { "Invalid low surrogate char" } },
        { "n_string_invalid_surrogate", R"(["\ud800abc"])", { missingLow } },
    };
    // Each case expects its surrogate-pair entries, then the string's and the array's failures.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        FdJSON json;
        plat::Error error;
        EXPECT_FALSE(json.objectWithString(c.text, &error));
        std::vector<std::string> expected = c.pairTrace;
        expected.insert(expected.end(), { "Broken unicode character", "Expected value while parsing array" });
        std::vector<std::string> trace;
        for (const auto& entry : json.errorTrace())
            trace.push_back(entry.localizedDescription());
        EXPECT_EQ(trace, expected);
        // Every entry but the last, the array's, carries code 6, the code the table gives a broken
        // unicode character.
        for (std::size_t i = 0; i + 1 < json.errorTrace().size(); ++i)
            EXPECT_EQ(json.errorTrace()[i].code, 6) << trace[i];
        // The out-parameter receives only the outermost description.
        EXPECT_EQ(error.localizedDescription(), "Expected value while parsing array");
    }
}

TEST(FdJsonParser, ValuesEscapesNumbersAndDepth)
{
    FdJsonParser parser;
    // There is no comma between 1 and 2, and the input still yields nine items.
    auto value = parser.objectWithString(" [1 2, 0.1, -9223372036854775808, 18446744073709551615, 2.5e3, \"\\u00e9\\ud83d\\ude00\\/\", {}, [] ] ");
    ASSERT_TRUE(value) << parser.errorTrace().back().localizedDescription();
    const plat::Array& items = value->asArray();
    ASSERT_EQ(items.size(), 9u);
    EXPECT_EQ(items[1], plat::Value(2)); // no comma: still two elements
    EXPECT_EQ(items[2], plat::Value(0.1));
    // Both ends of 64-bit integers survive exactly: the signed minimum and the unsigned maximum.
    EXPECT_EQ(items[3], plat::Value(std::numeric_limits<std::int64_t>::min()));
    EXPECT_EQ(items[4], plat::Value(std::numeric_limits<std::uint64_t>::max()));
    EXPECT_EQ(items[6], plat::Value("\xC3\xA9\xF0\x9F\x98\x80/"));
    // A decimal comes back as the text it was read from.
    EXPECT_EQ(JSONRepresentation(plat::Value(plat::Array { items[2], items[5] })), "[0.1,2500]");

    // 512 levels parse; one more level fails with code 7 at the front of the trace, and a maximum
    // depth of 0 lets that same deeper text through.
    std::string deep = std::string(512, '[') + std::string(512, ']');
    EXPECT_TRUE(parser.objectWithString(deep));
    EXPECT_FALSE(parser.objectWithString("[" + deep + "]"));
    EXPECT_EQ(parser.errorTrace().front().code, 7);
    parser.setMaxDepth(0);
    EXPECT_TRUE(parser.objectWithString("[" + deep + "]"));
}

TEST(FdJsonWriter, CompactIndentedSortedAndEscaped)
{
    plat::Dictionary dictionary { { "b", plat::Value(1) }, { "a", plat::Value(plat::Array { plat::Value(true), plat::Value() }) } };
    FdJSON json;
    // Sorted keys write a before b.
    json.setSortKeys(true);
    EXPECT_EQ(json.stringWithObject(plat::Value(dictionary)), "{\"a\":[true,null],\"b\":1}");
    // Human-readable output indents by two spaces and separates keys from values with " : ".
    json.setHumanReadable(true);
    EXPECT_EQ(json.stringWithObject(plat::Value(dictionary)), "{\n  \"a\" : [\n    true,\n    null\n  ],\n  \"b\" : 1\n}");
    EXPECT_EQ(JSONFragment(plat::Value("line\nand \x01 \"q\" \\ /")), "\"line\\nand \\u0001 \\\"q\\\" \\\\ /\"");
    // Booleans and numbers stay apart.
    EXPECT_EQ(JSONRepresentation(plat::Value(plat::Array { plat::Value(false), plat::Value(0), plat::Value(1.5) })), "[false,0,1.5]");

    plat::Error error;
    // A bare scalar is refused at the top level with code 4, the code of the table's "true" case,
    // and a date, which has no JSON form, with code 1.
    EXPECT_FALSE(json.stringWithObject(plat::Value("scalar"), &error));
    EXPECT_EQ(error.code, 4);
    EXPECT_FALSE(json.stringWithObject(plat::Value(plat::Array { plat::Value(plat::Date()) }), &error));
    EXPECT_EQ(error.code, 1);
}

TEST(FdJsonCategories, FailuresAreLoggedWithTheTrace)
{
    // Captures log output for the checks below.
    plat::LogCapture log;
    // A failed parse logs a header line and the trace's descriptions.
    EXPECT_FALSE(JSONValue("[1,]"));
    EXPECT_TRUE(log.contains("-JSONValue failed. Error trace is:"));
    EXPECT_TRUE(log.contains("Trailing comma disallowed in array"));
    // A scalar cannot be written as a top-level representation and that failure is logged too,
    // while JSONFragmentValue accepts a bare scalar.
    EXPECT_FALSE(JSONRepresentation(plat::Value(3)));
    EXPECT_TRUE(log.contains("-JSONRepresentation failed."));
    EXPECT_EQ(JSONFragmentValue("true"), plat::Value(true));
}

}
