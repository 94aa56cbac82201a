/*
 * Checks HTMLDocument::parse on malformed, empty, binary and very deep input, and how it chooses a
 * character set. It covers the tree recovered from the markup, element and attribute lookup
 * without regard to case, and the markup written back out.
 */
#include "platform/ui/HTMLDocument.hpp"

#include <gtest/gtest.h>

#include <string>

using plat::HTMLDocument;

TEST(HTMLDocument, BuildsTheTreeFromRecoveredMarkup)
{
    // Unclosed elements, a stray end tag, an unquoted attribute, a bare ampersand.
    auto document = HTMLDocument::parse("<title>A &amp; B</title><p id=x class=\"c\">one<b>two</p></i><p>3 & 4<br><img src=a.png alt='pic'>",
        std::nullopt);
    // The entity in the title is decoded.
    EXPECT_EQ(document->title(), "A & B");
    ASSERT_NE(document->body(), nullptr);
    auto* x = document->elementById("x");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->name(), "p");
    EXPECT_EQ(x->attribute("CLASS"), "c");
    // The unclosed <b> is closed when its <p> closes, and the stray </i> leaves no trace.
    EXPECT_EQ(x->innerHTML(), "one<b>two</b>");
    EXPECT_EQ(document->elementsByTagName("p").size(), 2u);
    // Written back, the bare ampersand is escaped and every attribute is double-quoted, whatever
    // quoting it had.
    EXPECT_EQ(document->elementsByTagName("p")[1]->innerHTML(), "3 &amp; 4<br><img src=\"a.png\" alt=\"pic\">");
    EXPECT_EQ(document->elementsByTagName("P").size(), 2u) << "names compare without case";
}

TEST(HTMLDocument, EmptyBinaryAndDeeplyNestedInputNeverBreakIt)
{
    EXPECT_EQ(HTMLDocument::parse("", std::nullopt)->title(), "");
    // Empty input gives an empty title and no body.
    EXPECT_EQ(HTMLDocument::parse("", std::nullopt)->body(), nullptr);

    std::string binary;
    for (int i = 0; i < 4096; ++i)
        binary += char(i * 37 % 256);
    auto noise = HTMLDocument::parse(binary, std::string("utf-8"));
    EXPECT_EQ(noise->forms().size(), 0u);

    // Deeper than the tree keeps: the bottom becomes a sibling under the deepest element kept.
    std::string deep;
    // 240 nested divs, deeper than kMaximumDepth.
    for (int i = 0; i < 240; ++i)
        deep += "<div>";
    deep += "<span id=\"bottom\">deep</span>";
    auto nested = HTMLDocument::parse(deep, std::nullopt);
    auto* bottom = nested->elementById("bottom");
    ASSERT_NE(bottom, nullptr);
    // The span's parent holds no text but the span's own.
    EXPECT_EQ(bottom->parent()->textContent(), "deep");
    int depth = 0;
    // Counts ancestors from the span's parent upward; the limit allows the kept depth plus one.
    for (auto* node = bottom->parent(); node; node = node->parent())
        ++depth;
    EXPECT_LE(depth, HTMLDocument::kMaximumDepth + 1);

    // Far deeper than the parser follows: what it kept loads, nothing breaks.
    std::string abyss;
    for (int i = 0; i < 100000; ++i)
        abyss += "<div>";
    EXPECT_NE(HTMLDocument::parse(abyss, std::nullopt)->body(), nullptr);
}

TEST(HTMLDocument, ReadsTheCharsetItIsGivenAndIgnoresOneItDoesNotKnow)
{
    struct Case {
        const char* bytes;
        std::optional<std::string> charset;
        const char* title;
    };
    // The same title is expected from a charset given in full and from a single-byte charset. It
    // is also expected with an unknown charset name, read here as UTF-8, and with no charset but a
    // meta tag.
    const Case cases[] = {
        { "<title>Caf\xc3\xa9</title>", "UTF-8", "Caf\u00e9" },
        { "<title>Caf\xe9</title>", "iso-8859-1", "Caf\u00e9" },
        { "<title>Caf\xc3\xa9</title>", "no-such-charset", "Caf\u00e9" },
        { "<meta charset=\"utf-8\"><title>Caf\xc3\xa9</title>", std::nullopt, "Caf\u00e9" },
    };
    for (auto& c : cases)
        EXPECT_EQ(HTMLDocument::parse(c.bytes, c.charset)->title(), c.title) << c.bytes;
}
