/*
 * Checks fonts, from name lookup through FontTable to their metrics, and the StringDrawing
 * functions that measure, truncate, wrap and align text. Drawing tests go through render, which
 * draws into a BitmapContext with a GraphicsContext and returns the pixels as an Image. inkOf then
 * reduces that image to the box around every pixel with nonzero alpha. The assertions compare that
 * box with measured widths and line heights.
 */
#include "platform/graphics/BitmapContext.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/FontTable.hpp"
#include "platform/graphics/GraphicsContext.hpp"
#include "platform/graphics/StringDrawing.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using plat::Font;
using plat::GraphicsContext;
using plat::Image;
using plat::LineBreakMode;
using plat::Rect;
using plat::Size;
using plat::TextAlignment;

namespace {

const std::string kSentence = "The quick brown fox jumps over the lazy dog";

Image render(int width, int height, const std::function<void(GraphicsContext&)>& draw)
{
    plat::BitmapContext bitmap(width, height);
    {
        GraphicsContext context(bitmap.cairo());
        draw(context);
    }
    return bitmap.makeImage();
}

struct Ink {
    // The value −1 means no ink seen yet. any() tests only left, because inkOf sets all four
    // together on the first inked pixel.
    int left { -1 }, right { -1 }, top { -1 }, bottom { -1 };
    bool any() const { return left >= 0; }
};

// The box around every pixel that has colour.
Ink inkOf(const Image& image)
{
    Ink ink;
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x)
            if (image.pixelAt(x, y).alpha > 0) {
                // Left and top take the first hit outright, since min against −1 would keep −1.
                // Right and bottom grow from −1 with max alone.
                ink.left = ink.left < 0 ? x : std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = ink.top < 0 ? y : std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
    return ink;
}

}

TEST(Font, TheTableMapsThePlatformsNamesToOneInstalledFamily)
{
    struct Case {
        const char* name;
        const char* family;
        bool bold;
    };
    // Spaced and unspaced spellings resolve to the same family, and a -Bold suffix selects bold.
    const Case cases[] = {
        { "Helvetica Neue", "Helvetica Neue", false },
        { "HelveticaNeue", "Helvetica Neue", false },
        { "HelveticaNeue-Bold", "Helvetica Neue", true },
        { "Helvetica-Bold", "Helvetica", true },
    };
    for (const Case& c : cases) {
        const auto font = Font::withName(c.name, 14);
        ASSERT_TRUE(font) << c.name;
        EXPECT_EQ(font->familyName(), c.family);
        EXPECT_EQ(font->isBold(), c.bold) << c.name;
        EXPECT_EQ(font->pointSize(), 14);
    }
    // A family the table does not know yields no font at all, rather than a fallback.
    EXPECT_FALSE(Font::withName("Comic Sans MS", 14));
    EXPECT_FALSE(Font::boldSystemFont(12).fontName() == Font::systemFont(12).fontName());
    EXPECT_TRUE(Font::boldSystemFont(12).isBold());
    EXPECT_EQ(plat::FontTable::kInstalledFamily, "Liberation Sans");
}

TEST(Font, MetricsGrowWithTheSize)
{
    const Font small = Font::systemFont(10);
    const Font large = small.withSize(20);
    EXPECT_GT(small.ascender(), 0);
    EXPECT_LT(small.descender(), 0);
    // The descender is negative, so ascender − descender adds the two extents into the line
    // height.
    EXPECT_NEAR(small.lineHeight(), small.ascender() - small.descender(), 1e-9);
    // Doubling the point size doubles the line height, within 0.1.
    EXPECT_NEAR(large.lineHeight(), 2 * small.lineHeight(), 0.1);
}

TEST(StringDrawing, MeasuresOneLineInWholePoints)
{
    const Font font = Font::systemFont(14);
    const Size word = plat::sizeWithFont("Hello", font);
    const Size words = plat::sizeWithFont("Hello, world", font);
    EXPECT_GT(word.width, 0);
    EXPECT_GT(words.width, word.width);
    // The height is the line height rounded up to whole points. The 1e-6 keeps a value a hair
    // above a whole number from floating-point error rounding up a full extra point.
    EXPECT_EQ(word.height, std::ceil(font.lineHeight() - 1e-6));
    EXPECT_EQ(word.width, std::floor(word.width));
    EXPECT_GT(plat::sizeWithFont("Hello", Font::boldSystemFont(14)).width, word.width);
    // Text that is not UTF-8 is measured, not refused.
    EXPECT_GT(plat::sizeWithFont("abc\xff\xfe", font).width, 0);
}

TEST(StringDrawing, TailTruncationCutsALineToTheWidth)
{
    const Font font = Font::systemFont(14);
    const double full = plat::sizeWithFont(kSentence, font).width;
    // Truncated to 120, the line must fit in 120 but stay above 80, so it is not cut far short of
    // the limit.
    const Size cut = plat::sizeWithFontForWidth(kSentence, font, 120, LineBreakMode::TailTruncation);
    EXPECT_LE(cut.width, 120);
    EXPECT_GT(cut.width, 80);
    EXPECT_EQ(cut.height, plat::sizeWithFont(kSentence, font).height);
    // Text that fits keeps its own width.
    EXPECT_EQ(plat::sizeWithFontForWidth("Hi", font, 120, LineBreakMode::TailTruncation).width,
        plat::sizeWithFont("Hi", font).width);
    // The full sentence is over 200 wide, so the 120 limit really cuts it.
    EXPECT_GT(full, 200);

    // Drawn, the ink stops inside the width and ends in the ellipsis, whose
    // dots sit on the baseline: the last column of ink is short.
    const Image image = render(200, 30, [&](GraphicsContext& c) {
        plat::drawAtPointForWidth(c, kSentence, { 0, 0 }, 120, font, LineBreakMode::TailTruncation);
    });
    const Ink ink = inkOf(image);
    ASSERT_TRUE(ink.any());
    EXPECT_LE(ink.right, 120);
    EXPECT_GT(ink.right, 90);
    // The value 30, the image height, stands for no ink in the column. The loop finds the highest
    // inked row in the column just left of the last ink.
    int columnTop = 30;
    for (int y = 0; y < 30; ++y)
        if (image.pixelAt(ink.right - 1, y).alpha > 0)
            columnTop = std::min(columnTop, y);
    EXPECT_GT(columnTop, ink.top + 5);
}

TEST(StringDrawing, WrapsToTheWidthAndKeepsWholeLinesThatFit)
{
    const Font font = Font::systemFont(14);
    const double line = plat::sizeWithFont("x", font).height;
    // A 160-wide box tall enough for many lines must wrap the sentence onto more than two lines.
    const Size wrapped = plat::sizeWithFontConstrainedToSize(kSentence, font, { 160, 200 });
    EXPECT_LE(wrapped.width, 160);
    EXPECT_GT(wrapped.height, 2 * line - 1);
    const Size twoLines = plat::sizeWithFontConstrainedToSize(kSentence, font, { 160, 2.5 * line });
    // A box 2.5 lines tall holds only two whole lines, so the height is two line heights rounded
    // up.
    EXPECT_NEAR(twoLines.height, std::ceil(2 * font.lineHeight() - 1e-6), 1);
    // Less room than one line still shows one.
    EXPECT_NEAR(plat::sizeWithFontConstrainedToSize(kSentence, font, { 160, 3 }).height, line, 1);
    // Truncation modes also cut the last line shown.
    const Size truncated = plat::sizeWithFontConstrainedToSize(kSentence, font, { 160, 2.5 * line }, LineBreakMode::TailTruncation);
    // A truncation mode cuts the last visible line short but does not change how many lines show.
    EXPECT_NEAR(truncated.height, twoLines.height, 1);

    // Lines that do not fit in the rectangle are not drawn.
    const Image image = render(200, 100, [&](GraphicsContext& c) {
        plat::drawInRect(c, kSentence, { 0, 0, 160, 2.5 * line }, font);
    });
    // Ink below two lines, plus one pixel of antialiasing, would mean a partly fitting third line
    // was drawn.
    EXPECT_LT(inkOf(image).bottom, 2 * line + 1);
}

TEST(StringDrawing, AlignsEachLineInTheRectangle)
{
    const Font font = Font::boldSystemFont(14);
    const double width = plat::sizeWithFont("Label", font).width;
    struct Case {
        TextAlignment alignment;
        double expectedLeft;
    };
    // The rect starts at x 10 and is 200 wide. Centred, the text starts at 10 + (200 − width) / 2,
    // and right-aligned at 210 − width.
    const Case cases[] = {
        { TextAlignment::Left, 10 },
        { TextAlignment::Center, 10 + (200 - width) / 2 },
        { TextAlignment::Right, 210 - width },
    };
    for (const Case& c : cases) {
        const Image image = render(220, 30, [&](GraphicsContext& context) {
            context.setFillColor(plat::Color::whiteColor());
            const Size drawn = plat::drawInRect(context, "Label", { 10, 5, 200, 20 }, font, LineBreakMode::TailTruncation, c.alignment);
            // drawInRect returns the drawn size, which must equal the measured width.
            EXPECT_EQ(drawn.width, width);
        });
        const Ink ink = inkOf(image);
        ASSERT_TRUE(ink.any());
        // A tolerance of 3 allows for the glyph's side bearing between the pen position and its
        // first ink.
        EXPECT_NEAR(ink.left, c.expectedLeft, 3) << int(c.alignment);
        EXPECT_GE(ink.top, 5);
        // Drawn in the fill colour.
        EXPECT_EQ(image.pixelAt(ink.left + 1, (ink.top + ink.bottom) / 2).red, image.pixelAt(ink.left + 1, (ink.top + ink.bottom) / 2).blue);
    }
}
