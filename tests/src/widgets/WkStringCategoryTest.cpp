/*
 * Exercises the string and dictionary helpers reached through WkCategory: HTML escaping,
 * unescaping and tag stripping, MD5 digests, percent-encoding, email checks, substring search, and
 * building HTTP query strings from dictionaries. Each test feeds fixed inputs and compares the
 * results with literal expected text, so these expectations define how the helpers must behave.
 */
#include "src/widgets/WkStringCategory.hpp"
#include "src/widgets/WkDictionaryCategory.hpp"

#include <gtest/gtest.h>

namespace {

// One input and expected-output pair for the table-driven tests; both point at string literals, so
// the arrays own nothing.
struct TextCase {
    const char* input;
    const char* expected;
};

TEST(WkStringCategory, EscapesTheFourHtmlCharactersOnly)
{
    // Only <, >, " and & are replaced, so the apostrophe in "Jerry's" passes through as it is.
    EXPECT_EQ(WkCategory::escapeHTML(R"(<a href="x">Tom & Jerry's</a>)"),
        "&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry's&lt;/a&gt;");
    EXPECT_EQ(WkCategory::escapeHTML("plain text"), "plain text");
}

TEST(WkStringCategory, UnescapesInOnePass)
{
    // Unescaping is a single left-to-right pass, so text produced by one entity is never read
    // again. Unrecognised entities, numeric references other than &#39;, and a bare or trailing
    // ampersand all pass through unchanged.
    const TextCase cases[] = {
        { "&lt;&gt;&quot;&#39;&amp;&hellip;", "<>\"'&\xE2\x80\xA6" },
        // An escaped ampersand before "lt;" gives the entity text, not "<".
        { "&amp;lt;", "&lt;" },
        { "fish & chips", "fish & chips" },
        { "ends with &", "ends with &" },
        { "&unknown; &#40;", "&unknown; &#40;" },
        { "no entities at all", "no entities at all" },
        { "", "" },
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(WkCategory::unescapeHTML(c.input), c.expected) << c.input;
}

TEST(WkStringCategory, ReplacesEachTagByOneSpace)
{
    // Each complete <...> tag becomes one space, so "<b>bold</b> word" gives a space, "bold", then
    // two spaces (one from </b>, one already there). A '<' with no closing '>' after it stays as
    // text.
    const TextCase cases[] = {
        { "<b>bold</b> word", " bold  word" },
        { "a <i>b</i> c", "a  b  c" },
        { "a < b", "a < b" },
        { "no tags", "no tags" },
        { "<p>one</p>tail", " one tail" },
        // Only whole tags go; "(null)>" text is not a tag.
        { "x (null)> y", "x (null)> y" },
        { "", "" },
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(WkCategory::stringByRemovingHTML(c.input), c.expected) << c.input;
}

TEST(WkStringCategory, DigestsAndEscapesUtf8)
{
    // The digests are lowercase hex; the third line checks that multi-byte input is hashed byte
    // for byte.
    EXPECT_EQ(WkCategory::md5sum(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(WkCategory::md5sum("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(WkCategory::md5sum("\xC3\xA9"), "66ddcd97cfdeabb2f6fb8a999b4bc76f");
    // Every listed reserved character, '%' included, becomes uppercase hex, and non-ASCII input is
    // encoded one byte at a time, while '-', '.', '_', '~' and letters stay literal.
    EXPECT_EQ(WkCategory::URLEncode("a b+/=&?#[]!*'();:@$,%\xC3\xA9-._~"),
        "a%20b%2B%2F%3D%26%3F%23%5B%5D%21%2A%27%28%29%3B%3A%40%24%2C%25%C3%A9-._~");
}

TEST(WkStringCategory, RecognisesEmailAddresses)
{
    const std::pair<const char*, bool> cases[] = {
        { "someone@example.com", true },
        { "Some.One@Example.COM", true },
        { "first+tag@mail.example.co.uk", true },
        { "\"quoted\"@example.org", true },
        // The quoted form allows no bare space.
        { "\"quoted name\"@example.org", false },
        { "a@[127.0.0.1]", true },
        { "no-at-sign.example.com", false },
        { "a@localhost", false },
        { "two@@example.com", false },
        { "space in@example.com", false },
        { "trailing@example.com ", false },
        { "", false },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(WkCategory::isEmail(text), expected) << text;
}

TEST(WkStringCategory, FindsOnlyNonEmptyText)
{
    // The search is case-sensitive, and an empty needle counts as not found rather than as
    // trivially present.
    EXPECT_TRUE(WkCategory::hasString("camera roll", "roll"));
    EXPECT_FALSE(WkCategory::hasString("camera roll", "Roll"));
    EXPECT_FALSE(WkCategory::hasString("camera roll", ""));
}

TEST(WkDictionaryCategory, FormatsQueryStrings)
{
    // An array value expands to one pair per element, each under the same key.
    plat::Dictionary parameters { { "a", "1" }, { "b", plat::Array { "x", "y" } } };
    // The ordering vector sets the key order, so "b" comes first here; plain formatForHTTP gives
    // a, then b, for the same dictionary.
    EXPECT_EQ(WkCategory::formatForHTTPUsingEncodingOrdering(parameters, WkCategory::StringEncoding::ASCII,
                  std::vector<std::string> { "b", "a" }),
        "b=x&b=y&a=1");
    EXPECT_EQ(WkCategory::formatForHTTP(parameters), "a=1&b=x&b=y");
    EXPECT_EQ(WkCategory::formatForHTTP({}), "");
    EXPECT_EQ(WkCategory::formatForHTTPUsingEncodingOrdering({}, WkCategory::StringEncoding::UTF8,
                  std::vector<std::string> { "a" }),
        "");

    // Numbers are written as their decimal text, an empty array adds no pair, and a nested
    // dictionary adds its values under the outer key ("d=1&d=2").
    plat::Dictionary mixed {
        { "k;:@&=/+", "v w/\xC3\xA9" },
        { "n", 5 },
        { "r", 2.5 },
        { "empty", plat::Array {} },
        { "d", plat::Dictionary { { "x", "1" }, { "y", "2" } } },
    };
    // Keys are percent-encoded just like values, so the separators inside "k;:@&=/+" cannot split
    // the query.
    EXPECT_EQ(WkCategory::formatForHTTPUsingEncoding(mixed, WkCategory::StringEncoding::UTF8),
        "k%3B%3A%40%26%3D%2F%2B=v%20w%2F%C3%A9&n=5&r=2.5&d=1&d=2");
    // An ordered key the dictionary lacks gives no pair.
    EXPECT_EQ(WkCategory::formatForHTTPUsingEncodingOrdering(mixed, WkCategory::StringEncoding::ASCII,
                  std::vector<std::string> { "missing", "n" }),
        "n=5");
}

}
