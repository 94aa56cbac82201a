/*
 * Tests AltJsonParser, AltJsonWriter and the AltJSON facade that forwards to them. traceOf turns
 * an errorTrace into (code, description) pairs and checks each error's domain. A trace lists the
 * innermost error first, and each later entry wraps the one before it, so the expected traces read
 * from the failure point outward. The tests pin exact parser error traces, lenient reading, how
 * numbers keep their kinds, maxDepth together with the hard depth limit that applies when maxDepth
 * is 0, writer output and errors, and writing the deepest allowed value on a small thread stack.
 */
#include "src/http/json/AltJSON.hpp"
#include "src/http/json/AltJsonParser.hpp"
#include "src/http/json/AltJsonWriter.hpp"

#include "platform/core/Date.hpp"
#include "tests/src/http/json/JsonTestSupport.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <utility>

using plat::Array;
using plat::Dictionary;
using plat::Value;

namespace {

using Trace = std::vector<std::pair<std::int64_t, std::string>>;

// Works for the parser, the writer or the facade through their AltJsonBase. The trace only covers
// the most recent operation on that object.
Trace traceOf(const AltJsonBase& part)
{
    Trace trace;
    for (const plat::Error& error : part.errorTrace()) {
        EXPECT_EQ(error.domain, "org.lenscrest.JSON.ErrorDomain");
        trace.emplace_back(error.code, error.localizedDescription());
    }
    return trace;
}

// Parses with fragmentWithString, so scalars are allowed at the top level. On failure it returns a
// null Value, so the caller's comparison also fails.
Value fragment(std::string_view text)
{
    AltJsonParser parser;
    auto value = parser.fragmentWithString(text);
    EXPECT_TRUE(value.has_value()) << text;
    return value.value_or(Value());
}

}

// Each case uses a fresh parser. asFragment picks fragmentWithString, so bare numbers and strings
// can reach their own checks; objectWithString rejects a top-level scalar with code 4.
TEST(JsonAltParser, ErrorTraces)
{
    struct Case {
        std::string text;
        bool asFragment;
        Trace trace;
    };
    const std::string expectedInArray = "Expected value while parsing array";
    // The container that finds the problem reports it itself, and each enclosing array adds one
    // code 3 entry. For "[[1,]]" that gives code 9 from the inner array, then one code 3 from the
    // outer array. A bad literal or character inside an array gets two code 3 entries: the value's
    // own error and the array's wrapper.
    const Case cases[] = {
        { "[1,]", false, { { 9, "Trailing comma disallowed in array" } } },
        { "{\"a\":1 , }", false, { { 9, "Trailing comma disallowed in object" } } },
        { "[[1,]]", false, { { 9, "Trailing comma disallowed in array" }, { 3, expectedInArray } } },
        { "0123", true, { { 2, "Leading 0 disallowed in number" } } },
        { "-", true, { { 2, "No digits after initial minus" } } },
        { "1.", true, { { 2, "No digits after decimal point" } } },
        { "1.5e", true, { { 2, "No digits after exponent" } } },
        { "+1", true, { { 2, "Leading + disallowed in number" } } },
        { "[1e999]", false, { { 2, "Failed creating decimal instance" }, { 3, expectedInArray } } },
        { "[1e-999]", false, { { 2, "Failed creating decimal instance" }, { 3, expectedInArray } } },
        { "\"text\"", false, { { 4, "Valid fragment, but not JSON" } } },
        { "[1] x", false, { { 10, "Garbage after JSON" } } },
        { "", true, { { 11, "Unexpected end of string" } } },
        { "[", false, { { 11, "End of input while parsing array" } } },
        { "{", false, { { 11, "End of input while parsing object" } } },
        { "\"open", true, { { 11, "Unexpected EOF while parsing string" } } },
        { "[tru]", false, { { 3, "Expected 'true'" }, { 3, expectedInArray } } },
        { "[nul", false, { { 3, "Expected 'null'" }, { 3, expectedInArray } } },
        { "[@]", false, { { 3, "Unrecognised leading character" }, { 3, expectedInArray } } },
        { "{1:2}", false, { { 3, "Object key string expected" } } },
        { "{\"a\" 1}", false, { { 3, "Expected ':' separating key and value" } } },
        { "{\"a\":}", false, { { 3, "Unrecognised leading character" }, { 3, "Object value expected for key: a" } } },
        { "\"a\\x\"", true, { { 8, "Illegal escape sequence '0x78'" } } },
        { "\"a\tb\"", true, { { 5, "Unescaped control character '0x9'" } } },
        { "\"\\uDE00\"", true, { { 6, "Invalid high character in surrogate pair" }, { 6, "Broken unicode character" } } },
        { "\"\\uD83Dx\"", true, { { 6, "Missing low character in surrogate pair" }, { 6, "Broken unicode character" } } },
        { "\"\\uD83D\\u0041\"", true, { { 6, "Invalid low surrogate char" }, { 6, "Broken unicode character" } } },
        { "\"\\u12x4\"", true,
            { { 6, "Missing hex digit in quad" }, { 6, "Missing hex quad" }, { 6, "Broken unicode character" } } },
        // A failed second quad of a pair: its low character is missing, and
        // no "Missing hex quad".
        { "[\"\\uD800\\u\"]", false,
            { { 6, "Missing hex digit in quad" }, { 6, "Missing low character in surrogate pair" }, { 6, "Broken unicode character" },
                { 3, "Expected value while parsing array" } } },
        { "[\"\\uD800\\u1\"]", false,
            { { 6, "Missing hex digit in quad" }, { 6, "Missing low character in surrogate pair" }, { 6, "Broken unicode character" },
                { 3, "Expected value while parsing array" } } },
        { "[\"\\uD800\\u1x\"]", false,
            { { 6, "Missing hex digit in quad" }, { 6, "Missing low character in surrogate pair" }, { 6, "Broken unicode character" },
                { 3, "Expected value while parsing array" } } },
        { "[\"\\uD834\\uDd\"]", false,
            { { 6, "Missing hex digit in quad" }, { 6, "Missing low character in surrogate pair" }, { 6, "Broken unicode character" },
                { 3, "Expected value while parsing array" } } },
    };
    for (const auto& c : cases) {
        AltJsonParser parser;
        // The value must be absent and the whole trace must match, including its order.
        auto value = c.asFragment ? parser.fragmentWithString(c.text) : parser.objectWithString(c.text);
        EXPECT_FALSE(value.has_value()) << c.text;
        EXPECT_EQ(traceOf(parser), c.trace) << c.text;
    }
    AltJsonParser parser;
    // A null C string fails with code 12 instead of being read as empty text.
    EXPECT_FALSE(parser.objectWithString(static_cast<const char*>(nullptr)));
    EXPECT_EQ(traceOf(parser), (Trace { { 12, "Input was 'nil'" } }));
}

// The input gives five entries: two from the string escape, one from each of the two arrays, and
// one naming object key k. The first entry has no underlying error. Every later entry's underlying
// error is a dictionary holding the previous entry's code and description.
TEST(JsonAltParser, EachErrorWrapsThePreviousOne)
{
    AltJsonParser parser;
    EXPECT_FALSE(parser.objectWithString("{\"k\": [[\"\\uDE00\"]]}"));
    EXPECT_EQ(traceOf(parser), (Trace { { 6, "Invalid high character in surrogate pair" }, { 6, "Broken unicode character" }, { 3, "Expected value while parsing array" }, { 3, "Expected value while parsing array" }, { 3, "Object value expected for key: k" } }));
    const auto& trace = parser.errorTrace();
    EXPECT_FALSE(trace.front().userInfo.contains(plat::Error::kUnderlyingErrorKey));
    for (std::size_t i = 1; i < trace.size(); ++i) {
        const Value& underlying = trace[i].userInfo.get(plat::Error::kUnderlyingErrorKey);
        EXPECT_EQ(underlying["code"], Value(trace[i - 1].code));
        EXPECT_EQ(underlying[plat::Error::kLocalizedDescriptionKey], Value(trace[i - 1].localizedDescription()));
    }

    // The next operation starts a fresh trace.
    EXPECT_TRUE(parser.objectWithString("[]"));
    EXPECT_TRUE(parser.errorTrace().empty());
}

// Missing commas between values are accepted. A repeated key "a" keeps its last value, 3.
TEST(JsonAltParser, LenientReading)
{
    EXPECT_EQ(fragment("[1 2]"), Value(Array { 1, 2 }));
    EXPECT_EQ(fragment(" {\"a\":1 \"b\":[true false null], \"a\":3} "),
        Value(Dictionary { { "a", 3 }, { "b", Array { true, false, Value() } } }));
    // The surrogate pair becomes one 4-byte UTF-8 character. Every single-character escape is
    // decoded, and raw UTF-8 passes through unchanged.
    EXPECT_EQ(fragment("\"\\uD83D\\uDE00 \\\"\\\\\\/\\b\\f\\n\\r\\t caf\xC3\xA9\""),
        Value("\xF0\x9F\x98\x80 \"\\/\b\f\n\r\t caf\xC3\xA9"));
    EXPECT_EQ(fragment("\"text\""), Value("text"));
    // The text ends at its first NUL, as a C string does.
    EXPECT_EQ(fragment(std::string_view("[1]\0 junk", 9)), Value(Array { 1 }));
}

TEST(JsonAltParser, DecimalNumbers)
{
    struct Case {
        const char* text;
        Value value;
    };
    const Case cases[] = {
        { "7", Value(7) },
        { "-0", Value(0) },
        { "1.0", Value(1) },
        { "1.25e2", Value(125) },
        { "9223372036854775807", Value(std::numeric_limits<std::int64_t>::max()) },
        { "-9223372036854775808", Value(std::numeric_limits<std::int64_t>::min()) },
        { "18446744073709551615", Value(std::numeric_limits<std::uint64_t>::max()) },
        { "18446744073709551616", Value(18446744073709551616.0) },
        { "-9223372036854775809", Value(-9223372036854775809.0) },
        { "0.1", Value(0.1) },
        { "-2.5E-3", Value(-0.0025) },
        { "1e100", Value(1e100) },
        { "1e-100", Value(1e-100) },
        { "0e9999", Value(0) },
    };
    for (const auto& c : cases) {
        Value value = fragment(c.text);
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(value.type(), c.value.type()) << c.text;
    }
}

// With the default maxDepth of 512, exactly 512 nested arrays parse and 513 fail. With maxDepth 2,
// "[[]]" parses and "[[[]]]" fails with code 7 plus one code 3 for each of the two enclosing
// arrays.
TEST(JsonAltParser, DepthLimit)
{
    AltJsonParser parser;
    EXPECT_EQ(parser.maxDepth(), 512u);
    parser.setMaxDepth(2);
    EXPECT_TRUE(parser.objectWithString("[[]]"));
    EXPECT_FALSE(parser.objectWithString("[[[]]]"));
    EXPECT_EQ(traceOf(parser),
        (Trace { { 7, "Nested too deep" }, { 3, "Expected value while parsing array" }, { 3, "Expected value while parsing array" } }));

    parser.setMaxDepth(512);
    EXPECT_TRUE(parser.objectWithString(jsontest::repeated("[", 512) + jsontest::repeated("]", 512)));
    EXPECT_FALSE(parser.objectWithString(jsontest::repeated("[", 513) + jsontest::repeated("]", 513)));
    EXPECT_EQ(parser.errorTrace().front().code, AltJsonBase::ErrorDepth);

    // No limit still stops at the hard limit rather than exhausting the stack.
    parser.setMaxDepth(0);
    // With maxDepth 0, input exactly at kHardDepthLimit still parses. A writer with maxDepth 0 can
    // write it back.
    const std::size_t hard = AltJsonBase::kHardDepthLimit;
    auto atHardLimit = parser.objectWithString(jsontest::repeated("[", hard) + jsontest::repeated("]", hard));
    ASSERT_TRUE(atHardLimit.has_value());
    AltJsonWriter writer;
    writer.setMaxDepth(0);
    EXPECT_TRUE(writer.stringWithObject(*atHardLimit).has_value());
    // 300000 repeats of {"k":[ give 600000 open levels. Parsing stops at the hard limit with code
    // 7 innermost, plus one wrapper per enclosing container, so the trace has hard + 1 entries.
    EXPECT_FALSE(parser.objectWithString(jsontest::repeated("{\"k\":[", 300000)));
    EXPECT_EQ(parser.errorTrace().front().localizedDescription(), "Nested too deep");
    EXPECT_EQ(parser.errorTrace().size(), hard + 1);
}

// By default the writer keeps insertion order (b, a, c) and writes with no whitespace.
// Human-readable mode indents by two spaces, puts " : " after each key, and writes an empty array
// as "[]". Sorting keys reorders them to a, b, c.
TEST(JsonAltWriter, HumanReadableSortedAndCompact)
{
    AltJsonWriter writer;
    Value object(Dictionary { { "b", 1 }, { "a", Array {} }, { "c", Array { 2.5, Dictionary { { "d", Value() } } } } });
    EXPECT_EQ(writer.stringWithObject(object), "{\"b\":1,\"a\":[],\"c\":[2.5,{\"d\":null}]}");

    writer.setHumanReadable(true);
    writer.setSortKeys(true);
    EXPECT_EQ(writer.stringWithObject(object),
        "{\n"
        "  \"a\" : [],\n"
        "  \"b\" : 1,\n"
        "  \"c\" : [\n"
        "    2.5,\n"
        "    {\n"
        "      \"d\" : null\n"
        "    }\n"
        "  ]\n"
        "}");

    AltJsonWriter plain;
    EXPECT_EQ(plain.stringWithFragment(Value(std::string("q\"b\\s/\b\t\n\f\r\x01 caf\xC3\xA9"))),
        "\"q\\\"b\\\\s/\\b\\t\\n\\f\\r\\u0001 caf\xC3\xA9\"");
    EXPECT_EQ(plain.stringWithFragment(Value(true)), "true");
    EXPECT_EQ(plain.stringWithFragment(Value(std::numeric_limits<std::uint64_t>::max())), "18446744073709551615");
    // Negative zero keeps its sign in the output.
    EXPECT_EQ(plain.stringWithFragment(Value(-0.0)), "-0");
}

TEST(JsonAltWriter, Errors)
{
    AltJsonWriter writer;
    // stringWithObject accepts only containers at the top level, so a string fails with code 4.
    EXPECT_FALSE(writer.stringWithObject(Value("text")));
    EXPECT_EQ(traceOf(writer), (Trace { { 4, "Not valid type for JSON" } }));

    // The array holding the data adds no entry. Only the dictionary adds a wrapper, and it names
    // the key "clip".
    EXPECT_FALSE(writer.stringWithObject(Dictionary { { "clip", Array { plat::Data { 1 } } } }));
    EXPECT_EQ(traceOf(writer),
        (Trace { { 1, "JSON serialisation not supported for NSData" }, { 1, "Unsupported value for key clip in object" } }));

    EXPECT_FALSE(writer.stringWithFragment(Value(plat::Date(0))));
    EXPECT_EQ(traceOf(writer), (Trace { { 1, "JSON serialisation not supported for NSDate" } }));

    // NaN and infinity both fail with the same code 1 message used for numbers.
    EXPECT_FALSE(writer.stringWithObject(Array { std::numeric_limits<double>::quiet_NaN() }));
    EXPECT_EQ(traceOf(writer), (Trace { { 1, "JSON serialisation not supported for NSNumber" } }));
    EXPECT_FALSE(writer.stringWithFragment(Value(-std::numeric_limits<double>::infinity())));
    EXPECT_EQ(traceOf(writer), (Trace { { 1, "JSON serialisation not supported for NSNumber" } }));

    // maxDepth 1 allows one array. One level more fails with a lone code 7 entry: unlike the
    // parser, the writer adds no wrapper per enclosing array.
    writer.setMaxDepth(1);
    EXPECT_TRUE(writer.stringWithObject(Array { 1 }));
    EXPECT_FALSE(writer.stringWithObject(Array { Value(Array { 1 }) }));
    EXPECT_EQ(traceOf(writer), (Trace { { 7, "Nested too deep" } }));

    // Even with maxDepth 0, one level past kHardDepthLimit is refused.
    writer.setMaxDepth(0);
    Value deep = jsontest::nestedArrays(AltJsonBase::kHardDepthLimit + 1);
    EXPECT_FALSE(writer.stringWithObject(deep));
    EXPECT_EQ(traceOf(writer), (Trace { { 7, "Nested too deep" } }));
}

// Both writers run on a thread with a 256 KiB stack, so writing a value kHardDepthLimit levels
// deep must fit in that budget. deepObjects is the "clip" dictionary around kHardDepthLimit - 1
// nested objects, which makes it kHardDepthLimit levels in all.
TEST(JsonAltWriter, TheDeepestValueIsWrittenOnASmallStack)
{
    constexpr std::size_t kSmallStack = 256 * 1024;
    Value deep = jsontest::nestedArrays(AltJsonBase::kHardDepthLimit);
    Dictionary holder;
    holder.set("clip", jsontest::nestedObjects(AltJsonBase::kHardDepthLimit - 1));
    Value deepObjects(std::move(holder));
    std::optional<std::string> compact, readable;
    AltJsonWriter writer;
    writer.setMaxDepth(0);
    AltJsonWriter readableWriter;
    readableWriter.setMaxDepth(0);
    readableWriter.setHumanReadable(true);
    jsontest::runWithStack(kSmallStack, [&] {
        compact = writer.stringWithObject(deep);
        readable = readableWriter.stringWithObject(deepObjects);
    });
    // The compact result must be 10000 opening brackets followed by 10000 closing ones, so
    // nestedArrays(kHardDepthLimit) is expected to build exactly that many levels.
    EXPECT_EQ(compact.value_or(""), jsontest::repeated("[", 10000) + jsontest::repeated("]", 10000));
    ASSERT_TRUE(readable);
    // The readable text must begin with the clip key and then the nested "k" keys, each indented
    // two more spaces. Parsing it back with no depth limit must give a value equal to deepObjects.
    EXPECT_EQ(readable->rfind("{\n  \"clip\" : {\n    \"k\" : {\n      \"k\"", 0), 0u) << readable->substr(0, 40);
    AltJsonParser parser;
    parser.setMaxDepth(0);
    auto back = parser.objectWithString(*readable);
    ASSERT_TRUE(back);
    EXPECT_TRUE(*back == deepObjects);

    // A failure deep inside names every key on the way out.
    Dictionary inner;
    inner.set("date", Value(plat::Date(0)));
    Dictionary outer;
    outer.set("list", Array { Value(std::move(inner)) });
    // The date fails with code 1. Each dictionary on the way out then adds a wrapper naming its
    // key: first date, then list. The array between them adds nothing.
    EXPECT_FALSE(writer.stringWithObject(Value(std::move(outer))));
    EXPECT_EQ(traceOf(writer), (Trace { { 1, "JSON serialisation not supported for NSDate" }, { 1, "Unsupported value for key date in object" }, { 1, "Unsupported value for key list in object" } }));
}

// The facade's errorTrace always reflects its most recent call. The error out-parameter receives
// the trailing-comma code for "[1,]".
TEST(JsonAltFacade, ForwardsAndKeepsTheTrace)
{
    AltJSON json;
    EXPECT_EQ(json.maxDepth(), 512u);
    plat::Error error;
    EXPECT_FALSE(json.objectWithString("[1,]", &error));
    EXPECT_EQ(error.code, AltJsonBase::ErrorTrailingComma);
    EXPECT_EQ(traceOf(json), (Trace { { 9, "Trailing comma disallowed in array" } }));

    // objectWithString rejects a bare number with code 4, while fragmentWithString accepts it and
    // clears the trace.
    EXPECT_FALSE(json.objectWithString("12345"));
    EXPECT_EQ(traceOf(json), (Trace { { 4, "Valid fragment, but not JSON" } }));
    EXPECT_EQ(json.fragmentWithString("12345", &error), Value(12345));
    EXPECT_TRUE(json.errorTrace().empty());
    EXPECT_EQ(json.objectWithString("{\"error_code\": 190}"), Value(Dictionary { { "error_code", 190 } }));

    // Writing follows the same split: a bare number fails as an object but succeeds as a fragment.
    EXPECT_FALSE(json.stringWithObject(Value(7), &error));
    EXPECT_EQ(error.localizedDescription(), "Not valid type for JSON");
    EXPECT_EQ(json.stringWithFragment(Value(7), &error), "7");

    // setMaxDepth on the facade limits both parsing and writing. setHumanReadable and setSortKeys
    // shape the writer's output.
    json.setMaxDepth(1);
    EXPECT_FALSE(json.objectWithString("[[]]"));
    EXPECT_EQ(json.errorTrace().front().code, AltJsonBase::ErrorDepth);
    EXPECT_FALSE(json.stringWithObject(Array { Value(Array {}) }));
    EXPECT_EQ(traceOf(json), (Trace { { 7, "Nested too deep" } }));

    json.setHumanReadable(true);
    json.setSortKeys(true);
    json.setMaxDepth(4);
    EXPECT_EQ(json.stringWithObject(Dictionary { { "z", 1 }, { "y", 2 } }), "{\n  \"y\" : 2,\n  \"z\" : 1\n}");
}
