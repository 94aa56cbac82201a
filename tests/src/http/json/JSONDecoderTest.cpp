/*
 * Tests JSONDecoder, both through objectFromJSONString and through a decoder object. The tests pin
 * exact error messages with line numbers and byte index, the kinds parsed numbers keep, strict
 * UTF-8 checking, the parse options, reuse of one decoder, and the nesting limit. parseFailure
 * checks that a parse fails with domain JcErrorDomain, code -1 and an unsigned JcLineNumberKey.
 * parsed checks that a parse succeeds and otherwise prints the error. Both return neutral values
 * on a mismatch, so the caller's own check fails as well.
 */
#include "src/http/json/JSONDecoder.hpp"
#include "src/http/json/JsonCodecDeserializing.hpp"
#include "src/http/json/JsonCodecSerializing.hpp"

#include "platform/core/Exception.hpp"
#include "tests/src/http/json/JsonTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using plat::Array;
using plat::Dictionary;
using plat::Value;

namespace {

// The message given when the next byte cannot start any JSON token.
const char* const kUnexpectedToken
    = "Unexpected token, wanted '{', '}', '[', ']', ',', ':', 'true', 'false', 'null', '\"STRING\"', 'NUMBER'.";

struct Failure {
    std::string description;
    std::uint64_t line;
};

Failure parseFailure(std::string_view text, std::uint32_t options = 0)
{
    plat::Error error;
    auto value = objectFromJSONString(text, options, &error);
    EXPECT_FALSE(value.has_value()) << text;
    EXPECT_EQ(error.domain, "JcErrorDomain");
    EXPECT_EQ(error.code, -1);
    const Value& line = error.userInfo.get("JcLineNumberKey");
    // uintIf is non-null only when the line number is stored as an unsigned value.
    EXPECT_TRUE(line.uintIf()) << text;
    return { error.localizedDescription(), line.unsignedValue() };
}

Value parsed(std::string_view text, std::uint32_t options = 0)
{
    plat::Error error;
    auto value = objectFromJSONString(text, options, &error);
    EXPECT_TRUE(value.has_value()) << text << ": " << error.localizedDescription();
    return value.value_or(Value());
}

}

TEST(JsonDecoder, ErrorMessagesAndLines)
{
    struct Case {
        std::string text;
        std::string message;
        std::uint64_t line;
    };
    const Case cases[] = {
        { "", "Reached the end of the buffer.", 1 },
        { "  \n ", kUnexpectedToken, 2 },
        { "[1,]", "Unexpected ']'.", 1 },
        { "[1 2]", "Unexpected value.", 1 },
        { "[01]", "Unexpected value.", 1 },
        { "[1", "Invalid number.", 1 },
        { "[-]", "Invalid number.", 1 },
        { "[1.]", "Invalid number.", 1 },
        { "[1e+]", "Invalid number.", 1 },
        { "\"scalar\" ", "Expected either '[' or '{'.", 1 },
        { "12 ", "Expected either '[' or '{'.", 1 },
        { "{\"a\" 1}", "Expected ':'.", 1 },
        { "{\"a\";1}", kUnexpectedToken, 1 },
        { "[1;2]", kUnexpectedToken, 1 },
        { "[@]", kUnexpectedToken, 1 },
        // A literal may not be the last byte of the input.
        { "[true", kUnexpectedToken, 1 },
        { "[:", "Expected a value or a ']', not ':'", 1 },
        { "[1:", "Expected a comma or a ']', not ':'", 1 },
        { "[1,}", "Expected a value, not '}'", 1 },
        { "[,1]", "Unexpected ','.", 1 },
        { "{:", "Expected a \"STRING\" or a '}', not ':'", 1 },
        { "{\"a\":1,2}", "Expected a \"STRING\", not '2'", 1 },
        { "{\"a\":1,}", "Unexpected '}'.", 1 },
        { "{\"a\":1 \"b\":2}", "Unexpected string.", 1 },
        { "{\"a\":}", "Expected a value, not '}'", 1 },
        { "{\"a\":1]", "Expected a comma or a '}', not ']'", 1 },
        { "[18446744073709551616]",
            "The value '18446744073709551616' exceeded the maximum value that could be represented: 18446744073709551615.", 1 },
        { "[-9223372036854775809]",
            "The value '-9223372036854775809' exceeded the minimum value that could be represented: -9223372036854775808.", 1 },
        { "[1e400]", "The value '1e400' could not be represented as a 'double' due to overflow.", 1 },
        { "[-0.5e-400]", "The value '-0.5e-400' could not be represented as a 'double' due to underflow.", 1 },
        { "[0.000001e-320]", "The value '0.000001e-320' could not be represented as a 'double' due to underflow.", 1 },
        { "[\"a\\qb\"]", "Invalid escape sequence found in \"\" string.", 1 },
        { "[\"\\u12G4\"]", "Unexpected character found in \\u Unicode escape sequence.  Found 'G', expected [0-9a-fA-F].", 1 },
        { "[\"\\uD83D\"]", "Required a second \\u Unicode escape sequence following a surrogate \\u Unicode escape sequence.", 1 },
        { "[\"\\uDE00\"]", "Illegal \\u Unicode escape sequence.", 1 },
        { "[\"\\uD83D\\u0041\"]", "Illegal \\u Unicode escape sequence.", 1 },
        { "[\"a\tb\"]", "Invalid character < 0x20 found in string: 0x09.", 1 },
        { "[\"open", "Invalid string.", 1 },
        { "{} x", "A valid JSON object was parsed but there were additional non-white-space characters remaining.", 1 },
        { "[/* note */ 1]", kUnexpectedToken, 1 },
        // CR LF is one line end; lone CR and lone LF are one each.
        { "[1,\r\n2,\r\n@]", kUnexpectedToken, 3 },
        { "[1,\r2,\n\n@]", kUnexpectedToken, 4 },
        { "[1,\r\n\r\n2 3]", "Unexpected value.", 3 },
    };
    // Each case checks both the message and the line.
    for (const auto& c : cases) {
        Failure failure = parseFailure(c.text);
        EXPECT_EQ(failure.description, c.message) << c.text;
        EXPECT_EQ(failure.line, c.line) << c.text;
    }
}

TEST(JsonDecoder, ErrorCarriesTheByteIndex)
{
    plat::Error error;
    EXPECT_FALSE(objectFromJSONString("[1,\n @]", 0, &error));
    EXPECT_EQ(error.userInfo.get("JcAtIndexKey"), Value(std::uint64_t(5)));
    EXPECT_EQ(error.userInfo.get("JcLineNumberKey"), Value(std::uint64_t(2)));
    EXPECT_EQ(error.userInfo.size(), 3u);
}

TEST(JsonDecoder, ValuesKeepTheirKinds)
{
    // Zero stays Int, while "-0" becomes a real with its sign bit set. int64 max stays Int, one
    // past it becomes UInt, and "1.5e3" becomes a double equal to 1500.0.
    Value numbers = parsed("[0, -0, 9223372036854775807, 9223372036854775808, 18446744073709551615, -9223372036854775808, "
                           "1.5e3, 1e-310, true, false, null]");
    const Array& items = numbers.asArray();
    ASSERT_EQ(items.size(), 11u);
    EXPECT_EQ(items[0].type(), Value::Type::Int);
    ASSERT_TRUE(items[1].realIf());
    EXPECT_TRUE(std::signbit(*items[1].realIf()));
    EXPECT_EQ(items[2], Value(std::numeric_limits<std::int64_t>::max()));
    EXPECT_EQ(items[2].type(), Value::Type::Int);
    EXPECT_EQ(items[3].type(), Value::Type::UInt);
    EXPECT_EQ(*items[4].uintIf(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(*items[5].intIf(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(items[6], Value(1500.0));
    // A subnormal double is a value, not a range error.
    EXPECT_EQ(items[7], Value(1e-310));
    EXPECT_EQ(items[8], Value(true));
    EXPECT_EQ(items[9], Value(false));
    EXPECT_TRUE(items[10].isNull());

    EXPECT_EQ(parsed("[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\u0000\"]")[0],
        Value(std::string("\"\\/\b\f\n\r\t\xC3\xA9\0", 11)));
    EXPECT_EQ(parsed("[\"\\uD83D\\uDE00\"]")[0], Value("\xF0\x9F\x98\x80"));
    EXPECT_EQ(parsed("[\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"]")[0], Value("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"));
}

TEST(JsonDecoder, ContainersKeepOrderAndTheLastDuplicate)
{
    // Keys keep the order they first appear in. The duplicate "b" takes its last value, 2, but
    // stays in its first position.
    Value object = parsed("{\"b\": 1, \"a\": {\"x\": []}, \"b\": 2}");
    const Dictionary& dictionary = object.asDictionary();
    EXPECT_EQ(dictionary.keys(), (std::vector<std::string> { "b", "a" }));
    EXPECT_EQ(dictionary.get("b"), Value(2));
    EXPECT_EQ(object["a"]["x"], Value(Array {}));

    Value empty = parsed("{}");
    EXPECT_TRUE(empty.asDictionary().empty());
    EXPECT_EQ(empty.asDictionary().find("x"), nullptr);
    EXPECT_EQ(parsed(" [ ] "), Value(Array {}));
}

TEST(JsonDecoder, StrictUtf8)
{
    struct Case {
        std::string bytes;
        const char* message;
    };
    const char* illegal = "Illegal UTF8 sequence found in \"\" string.";
    // Each byte sequence sits inside a string and must be rejected: encoded surrogates,
    // noncharacters, code points above U+10FFFF, overlong forms, invalid lead bytes, and a
    // sequence cut short by the closing quote.
    const Case cases[] = {
        { "\xED\xA0\x80", illegal }, // an encoded surrogate
        { "\xEF\xBF\xBE", illegal }, // U+FFFE
        { "\xEF\xB7\x90", illegal }, // U+FDD0
        { "\xF0\x9F\xBF\xBF", illegal }, // U+1FFFF
        { "\xF4\x90\x80\x80", illegal }, // above U+10FFFF
        { "\xC0\xAF", illegal }, // overlong
        { "\xFF", illegal },
        { "\xE2\x82\"", illegal },
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseFailure("[\"a" + c.bytes + "\"]").description, c.message) << c.bytes;
    // A sequence cut short by the end of the buffer gets its own message.
    EXPECT_EQ(parseFailure("[\"a\xE2\x82").description, "End of buffer reached while parsing UTF8 in \"\" string.");
}

TEST(JsonDecoder, ParseOptions)
{
    using D = JSONDecoder;
    EXPECT_EQ(parsed("[1, /* two\n lines */ 2] // done\n", D::ParseOptionComments), Value(Array { 1, 2 }));
    EXPECT_EQ(parsed("// lead\r\n{\"a\"://x\n1}", D::ParseOptionComments), Value(Dictionary { { "a", 1 } }));
    EXPECT_EQ(parseFailure("[1, /* one\n two */\n @]", D::ParseOptionComments).line, 3u);

    std::string lineSeparated = "[1,\xE2\x80\xA8 2,\xC2\x85 @]";
    EXPECT_EQ(parseFailure(lineSeparated, D::ParseOptionUnicodeNewlines).line, 3u);
    EXPECT_EQ(parseFailure(lineSeparated).line, 1u);

    EXPECT_EQ(parsed("[\"\\uD83D\"]", D::ParseOptionLooseUnicode)[0], Value("\xEF\xBF\xBD"));
    EXPECT_EQ(parsed("[\"\\uDE00x\"]", D::ParseOptionLooseUnicode)[0], Value("\xEF\xBF\xBDx"));
    EXPECT_EQ(parsed("[\"\\uD83D\\u0041\"]", D::ParseOptionLooseUnicode)[0], Value("\xEF\xBF\xBD"
                                                                                   "A"));
    EXPECT_EQ(parsed("[\"a\xFF"
                     "b\xEF\xBF\xBE\"]",
                  D::ParseOptionLooseUnicode)[0],
        Value("a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD"));

    EXPECT_EQ(parsed("{} trailing", D::ParseOptionPermitTextAfterValidJSON), Value(Dictionary {}));

    // Options are a bit mask, and 15 is the largest value accepted. Both 16 at construction and 31
    // in objectFromJSONString throw instead of returning an error.
    try {
        JSONDecoder decoder(16);
        FAIL() << "options above 15 were accepted";
    } catch (const plat::Exception& exception) {
        EXPECT_EQ(exception.name(), "NSInvalidArgumentException");
        EXPECT_EQ(exception.reason(), "Invalid parse options.");
    }
    EXPECT_THROW(objectFromJSONString("[]", 31), plat::Exception);
}

TEST(JsonDecoder, DecoderIsReusableAcrossParses)
{
    // A failed parse leaves the decoder usable for a later parse from Data.
    JSONDecoder decoder;
    plat::Error error;
    EXPECT_FALSE(decoder.objectWithString("[1,]", &error));
    EXPECT_EQ(error.localizedDescription(), "Unexpected ']'.");
    plat::Data bytes { '{', '"', 'k', '"', ':', '[', '1', ']', '}' };
    EXPECT_EQ(decoder.objectWithData(bytes), Value(Dictionary { { "k", Array { 1 } } }));
    // A null UTF-8 pointer throws instead of reporting through the error.
    EXPECT_THROW(decoder.objectWithUTF8String(nullptr, 0), plat::Exception);
}

TEST(JsonDecoder, DeepNestingStopsCleanly)
{
    // Input exactly kMaxNestingDepth levels deep parses, and JSONString writes it back byte for
    // byte.
    const std::size_t limit = JSONDecoder::kMaxNestingDepth;
    std::string atLimit = jsontest::repeated("[", limit) + jsontest::repeated("]", limit);
    auto value = objectFromJSONString(atLimit);
    ASSERT_TRUE(value.has_value());
    // The writer takes as deep a value as the reader gives.
    EXPECT_EQ(JSONString(value->asArray()), atLimit);

    std::string nestingMessage = "Nesting exceeded the maximum depth of 10000.";
    // One more level, or 600000 levels built from {"k":[, fails with the same message and does not
    // exhaust the stack.
    EXPECT_EQ(parseFailure("[" + atLimit + "]").description, nestingMessage);
    EXPECT_EQ(parseFailure(jsontest::repeated("{\"k\":[", 600000)).description, nestingMessage);
}
