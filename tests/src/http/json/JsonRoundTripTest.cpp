/*
 * Checks that two codecs, strict (JSONDecoder with JcSerializer) and lenient (AltJsonParser with
 * AltJsonWriter), each take back what they write. Whatever a reader accepts, its writer must
 * write, and the reader must read that text back to the same value. sameValue compares reals to
 * the bit but lets a whole real equal the same integer. The JsonNumberText tests check the
 * 17-digit writer against std::to_chars and the quick double reader against std::from_chars.
 */
#include "src/http/json/AltJsonParser.hpp"
#include "src/http/json/AltJsonWriter.hpp"
#include "src/http/json/JSONDecoder.hpp"
#include "src/http/json/JcSerializer.hpp"
#include "src/http/json/JsonNumberText.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>

using plat::Value;

namespace {

// A real and an integer are the same number when the real is whole and
// exactly the integer: the strict writer's "%.17g" writes 1.0 as "1", which
// reads back as an integer, as the platform's numbers compare.
bool sameNumber(const Value& x, const Value& y)
{
    // Two reals compare by bit pattern, so -0 and 0 differ.
    if (x.isReal() && y.isReal())
        return std::bit_cast<std::uint64_t>(*x.realIf()) == std::bit_cast<std::uint64_t>(*y.realIf());
    if (x.isInteger() && y.isInteger())
        return x == y;
    // Otherwise one side is a real and the other an integer.
    const Value& real = x.isReal() ? x : y;
    const Value& integer = x.isReal() ? y : x;
    double r = *real.realIf();
    // An integer has no sign for zero, so a negative-zero real never matches one.
    if (std::signbit(r) && r == 0)
        return false;
    if (auto* i = integer.intIf())
        return r >= -9223372036854775808.0 && r < 9223372036854775808.0 && std::int64_t(r) == *i && double(*i) == r;
    // Reaching here means the integer does not fit int64, so only a non-negative real below 2^64
    // can match its unsigned value.
    return r >= 0 && r < 18446744073709551616.0 && std::uint64_t(r) == *integer.uintIf() && double(*integer.uintIf()) == r;
}

// The same structure and strings, and the same numbers (reals to the bit, so
// negative zero stays negative).
::testing::AssertionResult sameValue(const Value& a, const Value& b)
{
    // An explicit stack of pairs walks the trees without recursion, so deep inputs cannot overflow
    // the call stack.
    std::vector<std::pair<const Value*, const Value*>> pending { { &a, &b } };
    while (!pending.empty()) {
        auto [x, y] = pending.back();
        pending.pop_back();
        // Numbers compare through sameNumber whatever their type tags. Containers compare by type
        // here and by count next, and other scalars compare with ==.
        bool same = x->isNumber() && y->isNumber() ? sameNumber(*x, *y)
                                                   : x->type() == y->type() && (x->isArray() || x->isDictionary() || *x == *y);
        if (same && (x->isArray() || x->isDictionary()))
            same = x->count() == y->count();
        if (!same)
            return ::testing::AssertionFailure() << plat::describe(*x) << " / " << plat::describe(*y);
        for (std::size_t i = 0; x->isArray() && i < x->count(); ++i)
            pending.emplace_back(&(*x)[i], &(*y)[i]);
        // Every key of x must be in y. With equal counts, y then has no other keys.
        if (auto* dictionary = x->dictionaryIf()) {
            for (const auto& [key, value] : *dictionary) {
                if (!y->dictionaryIf()->contains(key))
                    return ::testing::AssertionFailure() << "no key " << key;
                pending.emplace_back(&value, &(*y)[key]);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Pairs a reader with its writer; the name labels failure messages.
struct Codec {
    const char* name;
    std::function<std::optional<Value>(const std::string&)> read;
    std::function<std::optional<std::string>(const Value&)> write;
};

std::vector<Codec> codecs()
{
    return {
        { "strict",
            [](const std::string& text) { return JSONDecoder().objectWithString(text); },
            [](const Value& value) {
                return JcSerializer::serializeObject(value, 0, JcSerializer::EncodeOptionAsString, {}, nullptr);
            } },
        { "lenient", [](const std::string& text) { return AltJsonParser().objectWithString(text); },
            [](const Value& value) { return AltJsonWriter().stringWithObject(value); } },
    };
}

// Whatever a reader accepts, its writer writes as text the reader accepts
// again, giving the same value.
void expectRoundTrip(const Codec& codec, const std::string& text)
{
    auto first = codec.read(text);
    // Text the reader refuses is not a failure here; the round trip is only demanded of accepted
    // input.
    if (!first)
        return;
    auto written = codec.write(*first);
    ASSERT_TRUE(written) << codec.name << ": " << text;
    auto second = codec.read(*written);
    ASSERT_TRUE(second) << codec.name << ": " << text << " was written as " << *written << ", which is refused";
    EXPECT_TRUE(sameValue(*first, *second)) << codec.name << ": " << text << " -> " << *written;
}

}

TEST(JsonRoundTrip, NumbersAtTheEdgesOfEachReader)
{
    // A 1 followed by 128 zeros, a 129-digit integer.
    const std::string bigInteger = "1" + std::string(128, '0');
    const char* const numbers[] = {
        "0",
        "-0",
        "-0.0",
        "0.0",
        "0.1",
        "-2.5e-3",
        "1.0",
        "1.25e2",
        // Past 64 bits either way.
        "9223372036854775807",
        "9223372036854775808",
        "-9223372036854775808",
        "-9223372036854775809",
        "18446744073709551615",
        "18446744073709551616",
        "123456789012345678901234567890",
        "-123456789012345678901234567890",
        // Very large and very small exponents, for both readers' ranges.
        "1e22",
        "1e23",
        "1e128",
        "-1e128",
        "1e164",
        "9.99e164",
        "99999999999999999999999999999999999999e127",
        "-99999999999999999999999999999999999999e127",
        "1e165",
        "1e-128",
        "1.5e-128",
        "1e-129",
        "1e300",
        "1e308",
        "1.7976931348623157e308",
        "2.2250738585072014e-308",
        "4.9406564584124654e-324",
        "1e-320",
        "0.000001",
        "0.0000001",
        "123456789.123456789",
        "9007199254740993",
    };
    for (const Codec& codec : codecs()) {
        for (const char* number : numbers) {
            // Each number is tried both as an array element and as a dictionary value.
            expectRoundTrip(codec, std::string("[") + number + "]");
            expectRoundTrip(codec, std::string("{\"n\": ") + number + "}");
        }
        expectRoundTrip(codec, "[" + bigInteger + "]");
        expectRoundTrip(codec, "[-" + bigInteger + "]");
    }
}

TEST(JsonRoundTrip, TheLenientReaderTakesBackWhatItsWriterWrote)
{
    // A 129-digit integer reads as 1e128, which the writer writes "1e+128".
    AltJsonParser parser;
    auto value = parser.objectWithString("[1" + std::string(128, '0') + "]");
    ASSERT_TRUE(value);
    auto text = AltJsonWriter().stringWithObject(*value);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "[1e+128]");
    auto again = parser.objectWithString(*text);
    // On failure, the last error in the parser's trace explains the refusal.
    ASSERT_TRUE(again) << parser.errorTrace().back().localizedDescription();
    EXPECT_EQ(*again, *value);

    // Past what the decimal type holds, even padded out, stays refused.
    EXPECT_FALSE(parser.objectWithString("[1e165]"));
    EXPECT_FALSE(parser.objectWithString("[1e-129]"));
}

TEST(JsonRoundTrip, RandomDoublesAndStrings)
{
    std::mt19937_64 random(20261212);
    for (const Codec& codec : codecs()) {
        for (int i = 0; i < 4000; ++i) {
            // Random bit patterns as doubles, skipping NaN and infinity, which JSON cannot hold.
            // to_chars gives the shortest text that reads back exactly, and 64 bytes is enough for
            // it.
            double number = std::bit_cast<double>(random());
            if (!std::isfinite(number))
                continue;
            char text[64];
            char* end = std::to_chars(text, text + sizeof text, number).ptr;
            expectRoundTrip(codec, "[" + std::string(text, end) + "]");
        }
        // One string using every escape plus raw multibyte text, and a dictionary whose key is
        // itself escaped.
        expectRoundTrip(codec, "[\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\\u0001\\u001f caf\xC3\xA9 \xF0\x9F\x98\x80\", {\"" + std::string("k\\u00e9") + "\": [true, false, null]}]");
    }
}

TEST(JsonNumberText, SeventeenDigitsAsPrintfWritesThem)
{
    std::mt19937_64 random(17);
    // Fixed values where 17-digit formatting switches between plain and exponent form, plus the
    // smallest subnormal, the largest double and both zeros.
    std::vector<double> numbers = { 0.1, 0.5, 1.0, 100.0, 1e16, 1e17, 9.9999999999999995e16, 1e-5, 1e-6, 1e-7, 0.0001, -0.0, 0.0,
        5e-324, 1.7976931348623157e308, 9.999999999999999e-5, 123456789012345678.0, 2.5, -120514.55402562534 };
    // Each loop adds a raw bit pattern and a real drawn from ±1e6, 200000 extra numbers in all.
    std::uniform_real_distribution<double> feedScores(-1e6, 1e6);
    for (int i = 0; i < 100000; ++i) {
        numbers.push_back(std::bit_cast<double>(random()));
        numbers.push_back(feedScores(random));
    }
    for (double number : numbers) {
        if (!std::isfinite(number))
            continue;
        char ours[JsonNumberText::kMaxNumberText];
        char theirs[64];
        // writeSeventeenDigits returns the end of what it wrote. The expectation is to_chars in
        // general format with precision 17, the printf "%.17g" form.
        std::string_view written(ours, std::size_t(JsonNumberText::writeSeventeenDigits(ours, number) - ours));
        std::string_view expected(theirs, std::size_t(std::to_chars(theirs, theirs + 64, number, std::chars_format::general, 17).ptr - theirs));
        ASSERT_EQ(written, expected);
    }
}

TEST(JsonNumberText, QuickReadingIsExactWhereItAnswers)
{
    std::mt19937_64 random(5);
    // 1e22 is exactly representable and 1e23 is not. 2^53 is exact, and 2^53+1 is not.
    const char* const fixed[] = { "0.0", "-0.0", "1e22", "1e23", "9007199254740992", "9007199254740993", "0.1", "1.5e-22", "-7.25" };
    std::vector<std::string> texts(std::begin(fixed), std::end(fixed));
    for (int i = 0; i < 100000; ++i) {
        // Random texts: an optional minus, an integer below 2^k for k under 60, an optional
        // fraction of 1 to 18 digits, and, one time in three, an exponent of 0 to 29 that may be
        // negative.
        std::string text = random() % 2 ? "-" : "";
        text += std::to_string(random() % (1ULL << (random() % 60)));
        if (random() % 2) {
            text += ".";
            for (int digit = 1 + int(random() % 18); digit > 0; --digit)
                text += char('0' + random() % 10);
        }
        if (random() % 3 == 0)
            text += "e" + std::string(random() % 2 ? "-" : "") + std::to_string(random() % 30);
        texts.push_back(text);
    }
    int answered = 0;
    for (const std::string& text : texts) {
        double quick = 0;
        // readDoubleQuickly may decline by returning false. Only the answers it gives are
        // compared, bit for bit, with from_chars.
        if (!JsonNumberText::readDoubleQuickly(text, quick))
            continue;
        ++answered;
        double exact = 0;
        std::from_chars(text.data(), text.data() + text.size(), exact);
        ASSERT_EQ(std::bit_cast<std::uint64_t>(quick), std::bit_cast<std::uint64_t>(exact)) << text;
    }
    // Makes sure the quick path actually answers for a good share of the inputs instead of always
    // declining.
    EXPECT_GT(answered, 1000);
}

TEST(JsonRoundTrip, StringsOfEveryShortLengthWithAnEscapeAnywhere)
{
    // Short strings are checked in one block and longer ones in runs: an
    // escape or a non-ASCII letter at any place of either kind must survive.
    const std::string specials[] = { "\"", "\\", "\n", "\x01", "/", "\xC3\xA9", "\xF0\x9F\x98\x80" };
    for (const Codec& codec : codecs()) {
        for (std::size_t length = 0; length <= 40; ++length) {
            for (const std::string& special : specials) {
                for (std::size_t at = 0; at <= length; ++at) {
                    // Each length from 0 to 40 gets the special at positions 0 through length
                    // inclusive. The string is used both as an array element and as a dictionary
                    // key.
                    std::string text(length, 'a');
                    text.insert(at, special);
                    Value value = plat::Array { text, plat::Dictionary { { text, std::string(length, 'b') } } };
                    auto written = codec.write(value);
                    ASSERT_TRUE(written) << codec.name;
                    auto read = codec.read(*written);
                    ASSERT_TRUE(read) << codec.name << ": " << *written;
                    // Plain == is enough here, because the value holds no numbers.
                    ASSERT_EQ(*read, value) << codec.name << ": " << *written;
                }
            }
        }
    }
}

// Noncharacters are refused raw but taken escaped, so they must go out escaped.
TEST(JsonRoundTrip, NoncharactersReadFromEscapesAreWrittenAsEscapes)
{
    for (const auto& codec : codecs()) {
        // Four noncharacter escapes, including one made from a surrogate pair, must each survive
        // both codecs.
        for (const char* text : { R"(["\uFFFF"])", R"(["\uFFFE x"])", R"(["a\uFDD0b"])", R"(["\uD83F\uDFFF"])" })
            expectRoundTrip(codec, text);
    }
    auto read = JSONDecoder().objectWithString(R"(["\uFFFF"])");
    ASSERT_TRUE(read);
    // The strict writer escapes the noncharacter with lowercase hex.
    EXPECT_EQ(JcSerializer::serializeObject(*read, 0, JcSerializer::EncodeOptionAsString, {}, nullptr), R"(["\uffff"])");
}
