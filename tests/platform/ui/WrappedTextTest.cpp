/*
 * Tests that WrappedText, told of each edit through edited(), ends with the same lines as a
 * WrappedText reset on the whole new text. Each test keeps a plain string and a WrappedText side
 * by side. It applies each edit to the string with replace and passes the same offset, removed
 * byte count and inserted byte count to edited(). It then compares line starts, tops and heights
 * with a fresh layout. Where the text is valid UTF-8, the end result is also checked against one
 * TextLayout of the whole text.
 */
#include "platform/ui/WrappedText.hpp"

#include "platform/graphics/TextLayout.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using plat::WrappedText;

namespace {

// Every layout in this file uses this width, this font and left alignment, so fresh and edited
// layouts are compared like for like.
constexpr double kWidth = 200;
const plat::Font kFont = plat::Font::systemFont(15);

// One edit in bytes: at is the offset, removed the count of bytes taken out there, and inserted
// what goes in their place, matching std::string::replace(at, removed, inserted).
struct Edit {
    std::size_t at;
    std::size_t removed;
    std::string inserted;
};

// The lines after each edit must be those of the whole text laid out anew,
// and, for valid UTF-8, as many and as high as one layout of it all makes.
void expectSameAsLaidOutAgain(const std::string& text, const WrappedText& wrapped, const std::string& step)
{
    WrappedText fresh;
    fresh.reset(text, kFont, kWidth, plat::TextAlignment::Left);
    // Line counts must match before the loop indexes both vectors; starts must be equal, while
    // tops and heights, being doubles, may differ by up to 1e-6.
    ASSERT_EQ(wrapped.lines().size(), fresh.lines().size()) << step;
    for (std::size_t index = 0; index < fresh.lines().size(); ++index) {
        ASSERT_EQ(wrapped.lines()[index].start, fresh.lines()[index].start) << step << ", line " << index;
        ASSERT_NEAR(wrapped.lines()[index].top, fresh.lines()[index].top, 1e-6) << step << ", line " << index;
        ASSERT_NEAR(wrapped.lines()[index].height, fresh.lines()[index].height, 1e-6) << step << ", line " << index;
    }
}

void expectAsOneLayout(const std::string& text, const WrappedText& wrapped)
{
    // The 1e9 height is far more than these texts need, so only the 200 width breaks lines.
    const plat::TextLayout whole(text, kFont, plat::Size { kWidth, 1e9 }, plat::LineBreakMode::WordWrap);
    EXPECT_EQ(wrapped.lines().size(), std::size_t(whole.lineCount()));
    EXPECT_DOUBLE_EQ(wrapped.height(), whole.size().height);
}

// Builds exactly the given number of bytes of space-separated words. Because index*7 mod 10 runs
// 0, 7, 4, 1 and so on, every pool entry is used once per ten words. words(10) is "evening cl", so
// the last word may be cut off.
std::string words(std::size_t bytes)
{
    const char* pool[] = { "evening", "light", "on", "the", "harbour", "a", "clip", "shot", "with", "framewick" };
    std::string out;
    for (std::size_t index = 0; out.size() < bytes; ++index)
        out += std::string(pool[(index * 7) % 10]) + " ";
    return out.substr(0, bytes);
}

}

TEST(WrappedText, EditsLeaveTheLinesThatLayingTheWholeTextOutGives)
{
    struct Case {
        const char* what;
        std::string text;
        std::vector<Edit> edits;
        bool wholeLayoutAlike;
    };
    // Types the 801-byte text one byte at a time, each edit appending at the current end.
    std::vector<Edit> typing;
    const std::string typed = words(500) + "\n" + words(300);
    for (std::size_t at = 0; at < typed.size(); ++at)
        typing.push_back({ at, 0, typed.substr(at, 1) });
    // Grows one 300-byte word with no spaces, appends words after it, cuts 60 bytes out of its
    // middle, then splits it with a space at 10.
    std::vector<Edit> longWord;
    for (std::size_t at = 0; at < 300; ++at)
        longWord.push_back({ at, 0, "x" });
    longWord.push_back({ 300, 0, " and after it" });
    longWord.push_back({ 120, 60, "" });
    longWord.push_back({ 10, 0, " " });
    const std::string paragraphs = words(400) + "\n" + words(300) + "\n\n" + words(200);
    // Offsets in each list refer to the text as the earlier edits left it. In the several-bytes
    // case, 16 four-byte emoji go in at 250 and {250, 4} removes the first. {254, 8} then replaces
    // the next two with é. The last two cases set wholeLayoutAlike to false, so they are compared
    // only with a fresh WrappedText.
    const Case cases[] = {
        { "typing at the end, a key at a time", "", typing, true },
        { "a paragraph longer than a piece laid out at once", words(9000),
            { { 9000, 0, "x" }, { 10, 0, "inserted words " }, { 3000, 0, "y" }, { 2000, 5, "" }, { 4001, 0, " " }, { 6500, 1, "" }, { 0, 1, "" } },
            true },
        { "line breaks put in and taken out", paragraphs,
            { { 100, 0, "\n" }, { 100, 1, "" }, { 400, 1, "" }, { 0, 0, "\n" }, { paragraphs.size(), 0, "\n" }, { paragraphs.size(), 1, "" }, { 250, 0, "\n\n\n" } },
            true },
        { "a word longer than a line, cut and split", "", longWord, true },
        { "characters of several bytes", "",
            { { 0, 0, "Grüße 😀 東京 " }, { 0, 0, words(250) }, { 250, 0, "😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀" }, { 250, 4, "" }, { 254, 8, "é" } }, true },
        { "CR LF and CR", words(300), { { 100, 0, "\r\n" }, { 200, 0, "\r" }, { 101, 1, "" }, { 100, 1, "" } }, false },
        { "bytes that are not UTF-8", words(300) + "\xff\xfe" + words(100), { { 50, 0, "\xc3" }, { 302, 0, "x" }, { 300, 1, "" } }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = c.text;
        WrappedText wrapped;
        wrapped.reset(text, kFont, kWidth, plat::TextAlignment::Left);
        for (std::size_t step = 0; step < c.edits.size(); ++step) {
            const Edit& edit = c.edits[step];
            text.replace(edit.at, edit.removed, edit.inserted);
            wrapped.edited(text, edit.at, edit.removed, edit.inserted.size());
            expectSameAsLaidOutAgain(text, wrapped, "edit " + std::to_string(step));
            // A failed ASSERT inside the helper returns only from the helper, so the test checks
            // for it here and stops rather than run more edits on a layout already known to
            // differ.
            if (::testing::Test::HasFatalFailure())
                return;
        }
        if (c.wholeLayoutAlike)
            expectAsOneLayout(text, wrapped);
    }
}

TEST(WrappedText, ManyEditsAnywhereLeaveTheSameLines)
{
    // The fixed seed makes the 400 edits the same on every run.
    std::mt19937 random(82);
    std::string text = words(1500) + "\n" + words(700) + "\n" + words(2500);
    WrappedText wrapped;
    wrapped.reset(text, kFont, kWidth, plat::TextAlignment::Left);
    const std::string pieces[] = { "a", " ", "word ", "\n", "longerwordthanmost", "ü", "  " };
    for (int step = 0; step < 400; ++step) {
        // The modulus lets at equal text.size(), an edit at the end; the loop moves at past UTF-8
        // continuation bytes (10xxxxxx) so no edit begins inside a character.
        std::size_t at = random() % (text.size() + 1);
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            ++at;
        std::size_t removed = 0;
        std::string inserted;
        if (random() % 3 == 0 && at < text.size()) {
            // Removal happens about one step in three, and only when at is before the end. It
            // takes 1 to 12 bytes, clamped to what is left. The loop then extends it past
            // continuation bytes so it also ends on a character boundary.
            removed = 1 + random() % 12;
            removed = std::min(removed, text.size() - at);
            while (at + removed < text.size() && (static_cast<unsigned char>(text[at + removed]) & 0xC0) == 0x80)
                ++removed;
        } else {
            inserted = pieces[random() % std::size(pieces)];
        }
        text.replace(at, removed, inserted);
        wrapped.edited(text, at, removed, inserted.size());
        expectSameAsLaidOutAgain(text, wrapped, "edit " + std::to_string(step));
        if (::testing::Test::HasFatalFailure())
            return;
    }
    expectAsOneLayout(text, wrapped);
}
