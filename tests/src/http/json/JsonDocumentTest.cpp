/*
 * Checks that JsonDocument, read through JsonView handles, agrees with the Value tree that
 * JSONDecoder builds. For a wide corpus under every option value the two readers must give the
 * same tree or the same error. Views must look up, iterate and convert the way Values do. Repeated
 * keys keep their first place and last value, and documents stay valid while others are freed or
 * moved. The helpers build nesting texts and repeated-key texts. expectSameReading compares the
 * two readers on one input, and expectReadingsOfValue walks a view recursively, comparing each
 * accessor with the Value it converts to.
 */
#include "src/http/json/JsonDocument.hpp"
#include "src/http/json/JSONDecoder.hpp"

#include "tests/src/http/json/JsonTestSupport.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using plat::Value;

namespace {

std::string repeated(std::string_view piece, std::size_t times)
{
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Depth opening brackets followed by as many closing ones. Depth 0 gives an empty string.
std::string nestedArrayText(std::size_t depth) { return repeated("[", depth) + repeated("]", depth); }

// Callers pass a depth of at least 1. The innermost {} counts as one level, so depth 3 gives
// {"k":{"k":{}}}.
std::string nestedObjectText(std::size_t depth)
{
    return repeated("{\"k\":", depth - 1) + "{}" + repeated("}", depth - 1);
}

// A dictionary of `keys` keys, every third one given again with a container.
std::string manyKeysWithRepeats(std::size_t keys)
{
    std::string text = "{";
    // The first pass gives every key once, with its index as the value.
    for (std::size_t i = 0; i < keys; ++i)
        text += "\"key" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    // The second pass repeats keys 0, 3, 6 and so on, each with an array holding a dictionary that
    // itself repeats "in". For 40 keys that is 14 repeats.
    for (std::size_t i = 0; i < keys; i += 3)
        text += "\"key" + std::to_string(i) + "\":[" + std::to_string(i) + ",{\"in\":1,\"in\":2}],";
    // "last" closes the object so that no entry ends with a trailing comma.
    text += "\"last\":true}";
    return text;
}

// Both ways of reading `text` agree: the same tree, or the same error.
void expectSameReading(const std::string& text, std::uint32_t options)
{
    // Separate error objects keep one reader's error from being mistaken for the other's.
    plat::Error valueError;
    plat::Error documentError;
    auto value = JSONDecoder(options).objectWithString(text, &valueError);
    auto document = JSONDecoder(options).documentWithString(text, &documentError);
    // Failure messages show at most the first 120 bytes of long inputs.
    std::string shown = text.size() > 120 ? text.substr(0, 120) + "..." : text;
    // If only one reader succeeds, the rest of this helper would compare meaningless results, so
    // it stops here.
    ASSERT_EQ(value.has_value(), document.has_value()) << shown << " options " << options;
    if (value) {
        // Both the whole-document conversion and the root view's conversion must match the
        // decoder's tree.
        EXPECT_TRUE(jsontest::identicalTrees(document->toValue(), *value)) << shown << " options " << options;
        EXPECT_TRUE(jsontest::identicalTrees(document->root().toValue(), *value)) << shown;
    } else {
        // On failure, domain, code and userInfo must all match, so the message text matches too.
        EXPECT_EQ(documentError.domain, valueError.domain) << shown;
        EXPECT_EQ(documentError.code, valueError.code) << shown;
        EXPECT_EQ(documentError.userInfo, valueError.userInfo) << shown << " options " << options;
    }
}

// Every reading of a view matches the same reading of the Value it becomes.
void expectReadingsOfValue(JsonView view)
{
    // Converts once, then checks every typed reading against the Value's. This covers the fallback
    // each accessor gives when the view holds another type.
    Value value = view.toValue();
    EXPECT_EQ(view.type(), value.type());
    EXPECT_EQ(view.boolValue(), value.boolValue());
    EXPECT_EQ(view.integerValue(), value.integerValue());
    EXPECT_EQ(view.unsignedValue(), value.unsignedValue());
    EXPECT_EQ(view.doubleValue(), value.doubleValue());
    EXPECT_EQ(view.stringValue(), value.stringValue());
    EXPECT_EQ(view.count(), value.count());
    // For arrays, iteration order must match indexing. Each element is checked recursively, the
    // count must agree, and the index just past the end must not exist.
    if (view.isArray()) {
        std::size_t index = 0;
        for (JsonView element : view.elements()) {
            EXPECT_TRUE(jsontest::identicalTrees(view[index].toValue(), element.toValue()));
            expectReadingsOfValue(element);
            ++index;
        }
        EXPECT_EQ(index, view.count());
        EXPECT_FALSE(view[index].exists());
    }
    if (view.isDictionary()) {
        // For dictionaries, the view's entries must come in the same order as the Value
        // dictionary's entries, and lookup by key must give the same element.
        const auto& entries = value.asDictionary().entries();
        std::size_t index = 0;
        for (auto [key, element] : view.entries()) {
            ASSERT_LT(index, entries.size());
            EXPECT_EQ(key, entries[index].first);
            EXPECT_TRUE(jsontest::identicalTrees(view[key].toValue(), entries[index].second)) << key;
            expectReadingsOfValue(element);
            ++index;
        }
        EXPECT_EQ(index, entries.size());
    }
}

}

TEST(JsonDocument, ReadsAsTheValueDecoderUnderEveryOption)
{
    // Texts chosen to hit each reader edge: empty containers, number limits, escapes, raw bytes,
    // block-sized strings, repeated keys, comments, trailing content, syntax errors and nesting at
    // the limit.
    const std::vector<std::string> texts = {
        "{}",
        " [ ] ",
        "[[],{},[[]],{\"a\":{}}]",
        "[0,-0,1,-1,123456789012345678,1234567890123456789,-1234567890123456789,9223372036854775807,"
        "9223372036854775808,9999999999999999999,-9223372036854775808,18446744073709551615,1.5,1e3,1E-3,"
        "-0.0,0.1,1e-310,12345678901234567890.5,123456789012345678901234567890]",
        "[-9223372036854775809]",
        "[18446744073709551616]",
        "[1e400]",
        "[-0.5e-400]",
        "[01]",
        "[1.]",
        "[-]",
        "[1",
        "[true,false,null]",
        "[true",
        "[\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\",\"\\u00e9\\uD83D\\uDE00\\u0000\"]",
        "[\"\\uD83D\"]",
        "[\"\\uDE00x\"]",
        "[\"\\uD83D\\u0041\"]",
        "[\"\\u12G4\"]",
        "[\"a\\qb\"]",
        "[\"a\xff"
        "b\",\"\xe2\x82\"]",
        "[\"caf\xc3\xa9 \xe2\x80\xa8 line\"]",
        "[\"a\tb\"]",
        "[\"open",
        // Strings around the lengths copied in whole blocks, and one at the
        // very end of the input.
        "[\"" + repeated("x", 15) + "\",\"" + repeated("y", 16) + "\",\"" + repeated("z", 17) + "\",\"" + repeated("w", 33)
            + "\",\"" + repeated("\\n", 20) + "\"]",
        "{\"" + repeated("k", 31) + "\":\"" + repeated("v", 32) + "\"}",
        "{\"a\":1,\"b\":2,\"a\":3}",
        "{\"a\":[1,2],\"b\":{},\"a\":{\"c\":1},\"b\":null}",
        "{\"a\":{\"x\":1,\"x\":{\"y\":[2]}},\"a\":5,\"b\":[{\"k\":1,\"k\":[2]}],\"\":0,\"\":1}",
        "{\"same_prefix_and_suffix_1\":1,\"same_prefix_and_suffix_2\":2,\"same_prefix_and_suffix_1\":3}",
        manyKeysWithRepeats(40),
        "[1,/* note */2 // more\n,3]",
        "{} x",
        "[1,\r\n2,\xe2\x80\xa8@]",
        "",
        "12 ",
        "{\"a\" 1}",
        "{\"a\":1,}",
        "[1 2]",
        nestedArrayText(JSONDecoder::kMaxNestingDepth),
        nestedArrayText(JSONDecoder::kMaxNestingDepth + 1),
        nestedObjectText(JSONDecoder::kMaxNestingDepth),
        nestedObjectText(JSONDecoder::kMaxNestingDepth + 1),
    };
    for (const auto& text : texts) {
        // Runs each text under every integer from 0 through ParseOptionValidFlags inclusive.
        for (std::uint32_t options = 0; options <= JSONDecoder::ParseOptionValidFlags; ++options)
            expectSameReading(text, options);
    }
}

TEST(JsonDocument, ViewsLookUpIterateAndReadAsValuesDo)
{
    // The reply holds numbers written as strings (" 1024", "12.5"), the unsigned maximum, a mixed
    // list and an empty object.
    const std::string reply = R"({"ticket":{"id":"abc","endpoint":"https://up.example/1","size":" 1024"},
        "user":{"upload_space":{"max":1048576,"free":"12.5"}},
        "list":[1,"two",{"three":3},[4],null],"flat":[1,2.5,"3",true],
        "flag":true,"off":false,"n":null,"big":18446744073709551615,"neg":-5,"real":-2.75,"empty":{}})";
    auto document = JsonDocument::parse(reply);
    ASSERT_TRUE(document);
    JsonView root = document->root();
    ASSERT_TRUE(root.isDictionary());

    EXPECT_EQ(root["ticket"]["id"].stringIf(), std::optional<std::string_view>("abc"));
    EXPECT_EQ(root.atKeyPath("ticket.endpoint").stringValue(), "https://up.example/1");
    // unsignedValue reads the string " 1024", leading space included, as 1024.
    EXPECT_EQ(root.atKeyPath("ticket.size").unsignedValue(), 1024u);
    EXPECT_EQ(root.atKeyPath("user.upload_space.max").intIf(), 1048576);
    EXPECT_FALSE(root.atKeyPath("user.upload_space.used").exists());
    // An empty key path returns the view itself.
    EXPECT_TRUE(root.atKeyPath("").isDictionary());
    // Key paths only step through dictionaries: a segment after a boolean, or a number segment
    // into an array, finds nothing.
    EXPECT_FALSE(root.atKeyPath("flag.x").exists());
    EXPECT_FALSE(root.atKeyPath("list.0").exists());
    EXPECT_EQ(root["list"][2]["three"].intIf(), 3);
    EXPECT_EQ(root["list"][3][0].intIf(), 4);
    // A null element exists and reads as null. The index past the end does not exist.
    EXPECT_TRUE(root["list"][4].exists());
    EXPECT_TRUE(root["list"][4].isNull());
    EXPECT_FALSE(root["list"][5].exists());
    // A key on an array and an index on a dictionary both give a missing view.
    EXPECT_FALSE(root["list"]["three"].exists());
    EXPECT_FALSE(root[std::size_t(0)].exists());
    // stringIf gives the text of a string element; it does not format numbers.
    EXPECT_EQ(root["flat"][2].stringIf(), std::optional<std::string_view>("3"));
    EXPECT_EQ(root["big"].uintIf(), std::numeric_limits<std::uint64_t>::max());
    // The unsigned maximum does not fit a signed integer, so intIf gives nothing while uintIf
    // answers.
    EXPECT_FALSE(root["big"].intIf());
    EXPECT_EQ(root["real"].realIf(), -2.75);
    EXPECT_EQ(root["flag"].boolIf(), true);
    // boolIf on null gives nothing rather than false.
    EXPECT_FALSE(root["n"].boolIf());
    EXPECT_EQ(root["empty"].count(), 0u);
    EXPECT_TRUE(root["empty"].entries().begin() == root["empty"].entries().end());

    // A missing view reads as null and holds nothing.
    JsonView missing = root["absent"];
    EXPECT_FALSE(missing.exists());
    EXPECT_TRUE(missing.isNull());
    EXPECT_EQ(missing.count(), 0u);
    EXPECT_TRUE(missing.elements().begin() == missing.elements().end());
    EXPECT_TRUE(missing.toValue().isNull());
    EXPECT_FALSE(missing["x"].exists());

    // Every part reads as the Value it becomes, the whole as the decoder's.
    expectReadingsOfValue(root);
    // The default-option decoder reads the same reply for comparing whole subtrees.
    auto value = JSONDecoder().objectWithString(reply);
    ASSERT_TRUE(value);
    EXPECT_TRUE(jsontest::identicalTrees(root["list"].toValue(), (*value)["list"]));
    EXPECT_TRUE(jsontest::identicalTrees(root["user"].toValue(), (*value)["user"]));
}

TEST(JsonDocument, RepeatedKeysKeepTheirFirstPlaceAndLastValue)
{
    // "a" and "b" are each given twice. The document keeps three keys in first-seen order, with
    // the value from the last occurrence.
    auto document = JsonDocument::parse(R"({"a":1,"b":{"c":2},"a":[3,{"d":4}],"c":4,"b":5})");
    ASSERT_TRUE(document);
    JsonView root = document->root();
    EXPECT_EQ(root.count(), 3u);
    std::vector<std::string_view> keys;
    for (auto [key, value] : root.entries())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string_view> { "a", "b", "c" }));
    EXPECT_EQ(root["a"][1]["d"].intIf(), 4);
    EXPECT_EQ(root["b"].intIf(), 5);
    EXPECT_EQ(root["c"].intIf(), 4);
    // A dictionary rewritten for its repeats still lies inside its parent.
    auto nested = JsonDocument::parse(R"([{"x":[1],"x":{"y":[2,3]}},"after",{"z":0}])");
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->root().count(), 3u);
    EXPECT_EQ(nested->root()[0]["x"]["y"][1].intIf(), 3);
    EXPECT_EQ(nested->root()[1].stringIf(), std::optional<std::string_view>("after"));
    EXPECT_EQ(nested->root()[2]["z"].intIf(), 0);
}

TEST(JsonDocument, DocumentsStayIntactWhileOthersComeAndGo)
{
    // 2000 objects plus a trailing 0 make 2001 elements, and each name is longer than 32 bytes.
    std::string large = "[" + repeated("{\"name\":\"a string longer than thirty-two bytes\",\"n\":7},", 2000) + "0]";
    JSONDecoder decoder;
    auto first = decoder.documentWithString(large);
    auto second = decoder.documentWithString(R"({"keep":["me",1]})");
    ASSERT_TRUE(first && second);
    // Freeing the first document before parsing the third lets the third reuse its memory. The
    // second document must be unaffected.
    first.reset();
    // The next document may take over the blocks the first let go of.
    auto third = decoder.documentWithString(large);
    ASSERT_TRUE(third);
    EXPECT_EQ(second->root()["keep"][0].stringIf(), std::optional<std::string_view>("me"));
    EXPECT_EQ(third->root().count(), 2001u);
    EXPECT_EQ(third->root()[1999]["name"].stringIf(), std::optional<std::string_view>("a string longer than thirty-two bytes"));

    // Move construction and then move assignment from the second document must leave the
    // moved-into document readable each time.
    JsonDocument moved = std::move(*third);
    third.reset();
    EXPECT_EQ(moved.root()[5]["n"].intIf(), 7);
    moved = std::move(*second);
    EXPECT_EQ(moved.root()["keep"][1].intIf(), 1);
    // A default-constructed document's root does not exist.
    EXPECT_FALSE(JsonDocument().root().exists());

    plat::Error error;
    // A failed parse returns no document and fills in the error with its message.
    EXPECT_FALSE(JsonDocument::parse("[1,]", 0, &error));
    EXPECT_EQ(error.localizedDescription(), "Unexpected ']'.");
}
