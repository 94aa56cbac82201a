/*
 * Checks GdUtilities helpers through table-driven cases: control-character filtering, double
 * parsing with infinities, four escaping forms, parsing key=value response text, dotted version
 * comparison, and collection helpers for filtering, copying and null-aware equality. Each table
 * loop wraps its checks in SCOPED_TRACE so that a failing row reports its input. Filtering, double
 * parsing, escaping and response parsing are also given nullopt and return nullopt.
 */
#include "src/google/data/GdUtilities.hpp"

#include <gtest/gtest.h>

#include <cmath>

TEST(GdUtilities, ControlFilterKeepsWhiteSpaceAndDropsOtherControls)
{
    struct Case {
        std::string input;
        std::string expected;
    };
    // Tab, line feed and carriage return are kept while NUL, bell, vertical tab, form feed, escape
    // and DEL are dropped; the NUL row is built with an explicit length so the embedded zero byte
    // stays in the input.
    const Case cases[] = {
        { "tab\tlf\ncr\r", "tab\tlf\ncr\r" },
        { std::string("a\0b", 3), "ab" },
        { "bell\x07", "bell" },
        { "v\x0Btab f\x0Cx", "vtab fx" },
        { "esc\x1B[0m", "esc[0m" },
        { "del\x7F", "del" },
        { "nel\xC2\x85 nbsp\xC2\xA0", "nel\xC2\x85 nbsp\xC2\xA0" }, // line end and space separator stay
        { "bom\xEF\xBB\xBFzw\xE2\x80\x8B", "bomzw" },               // format characters go
        { "caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC" },
        { "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(GdUtilities::stringWithControlsFilteredForString(c.input), c.expected);
    }
    EXPECT_EQ(GdUtilities::stringWithControlsFilteredForString(std::nullopt), std::nullopt);
}

TEST(GdUtilities, DoubleParsingKnowsInfinities)
{
    EXPECT_EQ(GdUtilities::doubleNumberOrInfForString(std::nullopt), std::nullopt);
    EXPECT_EQ(GdUtilities::doubleNumberOrInfForString(""), std::nullopt);
    EXPECT_EQ(GdUtilities::doubleNumberOrInfForString("2.5"), 2.5);
    EXPECT_EQ(GdUtilities::doubleNumberOrInfForString("inf"), INFINITY);
    EXPECT_EQ(GdUtilities::doubleNumberOrInfForString("-Inf"), -INFINITY);
    // Text that is not a number gives 0 instead of nullopt, and only the whole word inf matches,
    // in either case as the -Inf row shows, so infinite also gives 0.
    EXPECT_EQ(GdUtilities::doubleNumberOrInfForString("abc"), 0.0);
    EXPECT_EQ(GdUtilities::doubleNumberOrInfForString("infinite"), 0.0);
}

// The four escaping helpers side by side: the platform's URL escaping, the
// URI form, the form parameter and the UTF-8 percent form.
TEST(GdUtilities, EscapingVariants)
{
    struct Case {
        std::string input;
        std::string url, uri, parameter, utf8;
    };
    // Columns follow the four helpers in order. The URL form escapes spaces but leaves & / + = ?
    // alone; the URI form escapes those as well; the parameter form differs from the URI form only
    // by writing a space as +; the UTF-8 form escapes just the percent sign and the non-ASCII and
    // control bytes, leaving spaces as they are.
    const Case cases[] = {
        { "a b&c", "a%20b&c", "a%20b%26c", "a+b%26c", "a b&c" },
        { "a b/c", "a%20b/c", "a%20b%2Fc", "a+b%2Fc", "a b/c" },
        { "1+1=2?", "1+1=2?", "1%2B1%3D2%3F", "1%2B1%3D2%3F", "1+1=2?" },
        { "100%", "100%25", "100%25", "100%25", "100%25" },
        { "caf\xC3\xA9\t", "caf%C3%A9%09", "caf%C3%A9%09", "caf%C3%A9%09", "caf%C3%A9%09" },
        { "-._~", "-._~", "-._~", "-._~", "-._~" },
        { "", "", "", "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(GdUtilities::stringByURLEncodingString(c.input), c.url);
        EXPECT_EQ(GdUtilities::stringByURLEncodingForURI(c.input), c.uri);
        EXPECT_EQ(GdUtilities::stringByURLEncodingStringParameter(c.input), c.parameter);
        EXPECT_EQ(GdUtilities::stringByPercentEncodingUTF8ForString(c.input), c.utf8);
    }
    EXPECT_EQ(GdUtilities::stringByPercentEncodingUTF8ForString(std::nullopt), std::nullopt);
    // A byte that cannot occur in valid UTF-8 makes the UTF-8 form return nullopt instead of
    // escaping the byte.
    EXPECT_EQ(GdUtilities::stringByPercentEncodingUTF8ForString("bad\xFF"), std::nullopt);
}

TEST(GdUtilities, ResponseTextBecomesKeysAndValues)
{
    auto pairs = GdUtilities::dictionaryWithResponseString("SID=x\nLSID=y\nAuth=z");
    ASSERT_TRUE(pairs);
    EXPECT_EQ(*pairs, (std::map<std::string, std::string> { { "SID", "x" }, { "LSID", "y" }, { "Auth", "z" } }));

    // Lines without =, with an empty key or with an empty value are dropped, a repeated key keeps
    // its last value, and only the first = splits a line, so the URL keeps its own =.
    pairs = GdUtilities::dictionaryWithResponseString("Error=BadAuthentication\nno equals sign\nEmpty=\n=novalue\nError=Again\nUrl=http://x/?a=b\n");
    ASSERT_TRUE(pairs);
    EXPECT_EQ(*pairs, (std::map<std::string, std::string> { { "Error", "Again" }, { "Url", "http://x/?a=b" } }));

    std::string text = "Auth=abc";
    // The data form reads the bytes as text and produces the same map.
    EXPECT_EQ(GdUtilities::dictionaryWithResponseData(plat::Data(text.begin(), text.end()))->at("Auth"), "abc");
    EXPECT_EQ(GdUtilities::dictionaryWithResponseString(std::nullopt), std::nullopt);
}

TEST(GdUtilities, VersionsCompareNumberByNumber)
{
    struct Case {
        std::optional<std::string> first;
        std::optional<std::string> second;
        int expected;
    };
    const Case cases[] = {
        { "2.1", "2.0.5", 1 },
        { std::nullopt, "0", 0 },
        { "2.0", "2", 0 },
        { "2", "2.0.0.0", 0 },
        { "1.10", "1.9", 1 },
        { "1.9", "1.10", -1 },
        { "1.2.3.4.9", "1.2.3.4.1", 0 }, // only four parts count
        { "3.x", "3.0", 0 },
        { "", "1", -1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first.value_or("<none>") + " vs " + c.second.value_or("<none>"));
        EXPECT_EQ(GdUtilities::compareVersion(c.first, c.second), c.expected);
    }
}

namespace {
// Local type that gives the collection helpers the copy and isEqual members they call.
struct Thumbnail {
    std::string name;
    std::optional<std::string> time;
    std::shared_ptr<Thumbnail> copy() const { return std::make_shared<Thumbnail>(*this); }
    bool isEqual(const Thumbnail& other) const { return name == other.name && time == other.time; }
};
}

TEST(GdUtilities, FilteringAndCopyingCollections)
{
    std::vector<Thumbnail> thumbnails { { "a", "00:01" }, { "b", std::nullopt }, { "c", std::nullopt } };
    std::function<std::optional<std::string>(const Thumbnail&)> time = [](const Thumbnail& t) { return t.time; };
    // Matching uses the key function's result, so an empty optional target matches entries whose
    // time is nullopt: b comes first and b and c are the two matches, while a time that no entry
    // has gives empty results.
    auto first = GdUtilities::firstObjectFromArray(thumbnails, std::optional<std::string>(), time);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, "b");
    EXPECT_EQ(GdUtilities::objectsFromArray(thumbnails, std::optional<std::string>(), time).size(), 2u);
    EXPECT_TRUE(GdUtilities::objectsFromArray(thumbnails, std::optional<std::string>("9"), time).empty());
    EXPECT_FALSE(GdUtilities::firstObjectFromArray(thumbnails, std::optional<std::string>("9"), time));

    std::vector<std::shared_ptr<Thumbnail>> shared { std::make_shared<Thumbnail>(Thumbnail { "a", {} }) };
    auto copies = GdUtilities::arrayWithCopiesOfObjectsInArray<Thumbnail>(shared);
    ASSERT_TRUE(copies);
    // The copy is a different pointer, yet it compares equal through isEqual.
    EXPECT_NE((*copies)[0], shared[0]);
    EXPECT_TRUE(objectsAreEqualOrBothNil((*copies)[0], shared[0]));
    EXPECT_FALSE(GdUtilities::arrayWithCopiesOfObjectsInArray<Thumbnail>(std::nullopt));
    EXPECT_TRUE(objectsAreEqualOrBothNil(std::shared_ptr<Thumbnail>(), std::shared_ptr<Thumbnail>()));
    EXPECT_FALSE(objectsAreEqualOrBothNil(shared[0], std::shared_ptr<Thumbnail>()));

    // The expected result for this path is the fallback type passed in.
    EXPECT_EQ(GdUtilities::MIMETypeForFileAtPath("/x/clip.m4v", "video/mp4"), "video/mp4");
}
