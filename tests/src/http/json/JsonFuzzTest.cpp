/*
 * Feeds truncated, mutated and random bytes to both JSON readers and requires each to either give
 * a value or report an error. Every value the strict decoder accepts must be a container and must
 * serialize again. For the lenient parser, a value must come back exactly when its error trace is
 * empty. Mutations start from kSample, which packs in escapes, surrogate pairs, the unsigned
 * maximum, deep nesting, comments-free whitespace and raw multibyte text.
 */
#include "src/http/json/AltJsonParser.hpp"
#include "src/http/json/JSONDecoder.hpp"
#include "src/http/json/JcSerializer.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

const std::string kSample = R"({
  "clips": [
    {"title": "Beach \"day\" \u00e9t\u00e9", "lens": 35.5, "iso": 400, "tags": ["sun", "sea", null, true, false],
     "path": "Documents\/Framewick0612.m4v", "emoji": "\uD83D\uDE00 caf\u00e9", "size": 18446744073709551615},
    {"title": "Night", "lens": -0, "fps": 24e0, "nested": {"a": {"b": {"c": [[], {}, [1, 2.5e-3, -7]]}}}}
  ],
  "note": "tab\there, line\nbreak, caf)"
                            "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"
                            R"("
}
)";

// Fragments for insertion: structural tokens, partial escapes and surrogate halves, literals,
// number parts, comment markers, lone bytes and a NUL, which needs the length constructor.
const std::string kPieces[] = { "{", "}", "[", "]", ",", ":", "\"", "\\", "\\u", "D83D", "DE00", "true", "false", "null", "-",
    "0", "1", "e", "E", ".", "+", " ", "\n", "\r\n", "/*", "*/", "//", "\xC3", "\xA9", "\xED\xA0\x80", "\xF0\x9F", "\x01",
    std::string("\0", 1) };

// Whatever the bytes, a decoder either gives a value or says why not.
void feed(const std::string& bytes)
{
    // Steps options by 5 through ParseOptionValidFlags to sample option values without trying
    // every one.
    for (std::uint32_t options = 0; options <= JSONDecoder::ParseOptionValidFlags; options += 5) {
        JSONDecoder decoder(options);
        plat::Error error;
        auto value = decoder.objectWithString(bytes, &error);
        if (value) {
            EXPECT_TRUE(value->isArray() || value->isDictionary());
            // Everything read can be written again.
            EXPECT_TRUE(JcSerializer::serializeObject(*value, 0, JcSerializer::EncodeOptionAsString, {}, nullptr).has_value());
        } else {
            EXPECT_EQ(error.domain, "JcErrorDomain");
            EXPECT_FALSE(error.localizedDescription().empty());
        }
    }
    AltJsonParser parser;
    // fragmentWithString also accepts a scalar at the root, so only the value/error-trace
    // agreement is checked here.
    parser.setMaxDepth(0);
    auto value = parser.fragmentWithString(bytes);
    EXPECT_EQ(value.has_value(), parser.errorTrace().empty());
}

}

TEST(JsonFuzz, SampleParsesWhole)
{
    EXPECT_TRUE(JSONDecoder().objectWithString(kSample).has_value());
    EXPECT_TRUE(AltJsonParser().objectWithString(kSample).has_value());
}

TEST(JsonFuzz, TruncatedAndMutatedDocuments)
{
    // Every prefix of the sample, starting with the empty string.
    for (std::size_t length = 0; length < kSample.size(); ++length)
        feed(kSample.substr(0, length));

    std::mt19937 random(20240611);
    for (int round = 0; round < 3000; ++round) {
        std::string mutated = kSample;
        // Each round makes one to four edits: overwrite a byte, erase one to eight bytes (clipped
        // at the end), or insert a fragment.
        int edits = 1 + int(random() % 4);
        for (int e = 0; e < edits; ++e) {
            std::size_t at = random() % mutated.size();
            switch (random() % 3) {
            case 0:
                mutated[at] = char(random() % 256);
                break;
            case 1:
                mutated.erase(at, 1 + random() % 8);
                break;
            default:
                mutated.insert(at, kPieces[random() % std::size(kPieces)]);
                break;
            }
            // Stops editing once the text is empty, since choosing a position takes the remainder
            // by its size.
            if (mutated.empty())
                break;
        }
        feed(mutated);
    }
}

TEST(JsonFuzz, RandomBytesAndTokenSoup)
{
    std::mt19937 random(77);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        std::size_t length = random() % 64;
        // Odd rounds are raw random bytes. Even rounds open a container and then pile up
        // fragments.
        if (round % 2) {
            for (std::size_t i = 0; i < length; ++i)
                bytes += char(random() % 256);
        } else {
            bytes = random() % 2 ? "[" : "{";
            for (std::size_t i = 0; i < length; ++i)
                bytes += kPieces[random() % std::size(kPieces)];
        }
        feed(bytes);
    }
}
