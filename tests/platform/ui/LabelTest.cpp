/*
 * Checks Label measuring, font shrinking and drawing. It compares sizeThatFits for one line
 * against wrapping to a width, reads fontForDrawing with shrink-to-width on, and counts red pixels
 * in a compositor snapshot to find where text lands.
 */
#include "platform/ui/Label.hpp"
#include "platform/ui/Compositor.hpp"
#include "tests/platform/ui/TestImages.hpp"

#include <gtest/gtest.h>

using plat::Color;
using plat::Label;
using plat::Rect;
using plat::TextAlignment;

namespace {

TEST(Label, OneLineBySizeAndSeveralByWidthUpToTheLineCount)
{
    auto label = std::make_shared<Label>(Rect { 0, 0, 100, 200 });
    EXPECT_FALSE(label->isUserInteractionEnabled());
    // Empty text measures zero wide.
    EXPECT_EQ(label->sizeThatFits({ 100, 100 }).width, 0);
    const std::string text = "one two three four five six seven eight nine ten";
    label->setText(text);
    const auto oneLine = label->sizeThatFits({ 100, 100 });
    EXPECT_GT(oneLine.width, 100); // one line is as wide as the text

    // Zero lines means no limit, so this text wraps to the 100 width and needs at least three
    // lines, allowing 1 for rounding.
    label->setNumberOfLines(0);
    const auto wrapped = label->sizeThatFits({ 100, 1000 });
    EXPECT_LE(wrapped.width, 100);
    EXPECT_GE(wrapped.height, 3 * label->font().lineHeight() - 1);

    label->setNumberOfLines(2);
    // A two-line limit caps the height at two line heights, plus 1 for rounding.
    EXPECT_LE(label->sizeThatFits({ 100, 1000 }).height, 2 * label->font().lineHeight() + 1);
}

TEST(Label, ShrinksItsFontToFitOneLineDownToTheMinimum)
{
    auto label = std::make_shared<Label>(Rect { 0, 0, 80, 30 });
    label->setText("a rather long caption");
    // 17 is the point size used when shrinking is off.
    EXPECT_EQ(label->fontForDrawing().pointSize(), 17);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumFontSize(12);
    // The caption does not fit 80 wide even small, so the size stops at the minimum instead of
    // going lower.
    EXPECT_EQ(label->fontForDrawing().pointSize(), 12);
    label->setText("ab");
    // Short text fits at full size, so no shrinking happens.
    EXPECT_EQ(label->fontForDrawing().pointSize(), 17);
}

TEST(Label, DrawsItsTextAlignedAndVerticallyCentred)
{
    auto label = std::make_shared<Label>(Rect { 0, 0, 200, 60 });
    label->setText("MMMM");
    label->setTextColor(Color::redColor());
    label->setTextAlignment(TextAlignment::Right);
    const auto image = plat::Compositor::snapshot(*label, 1);
    // Right alignment leaves the left half empty.
    EXPECT_EQ(uitest::pixelsLike(image, { 0, 0, 100, 60 }, Color::redColor()), 0);
    EXPECT_GT(uitest::pixelsLike(image, { 100, 15, 100, 30 }, Color::redColor()), 20);
    // The 12-pixel bands at top and bottom stay clear because the line is centred in the 60-pixel
    // height.
    EXPECT_EQ(uitest::pixelsLike(image, { 0, 0, 200, 12 }, Color::redColor()), 0);
    EXPECT_EQ(uitest::pixelsLike(image, { 0, 48, 200, 12 }, Color::redColor()), 0);
}

}
