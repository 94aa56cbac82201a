/*
 * Checks the form-style table cells and the indicator cell. It covers where layoutSubviews places
 * each cell's caption, field, text view or switch, how selection and highlight recolour the text,
 * what the return key does in a text field cell, and how the indicator cell draws its title and
 * count badge. Layout tests build their cells through laidOut, which fixes a 300 × 44 frame before
 * layout, so every expected rect assumes that size. Drawing is checked by taking an RGBA snapshot
 * of the cell and sampling single pixels.
 */
#include "src/widgets/WkFormCells.hpp"
#include "src/widgets/WkTableViewCell.hpp"

#include "platform/ui/Compositor.hpp"
#include "platform/ui/Keyboard.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/Switch.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/TextView.hpp"
#include "platform/ui/Window.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Style = plat::TableViewCell::Style;

// Builds a cell of the given type with the default style, gives it a width × 44 frame and runs
// layoutSubviews once, so the child frames can be read straight away.
template<class Cell>
std::shared_ptr<Cell> laidOut(double width = 300)
{
    auto cell = std::make_shared<Cell>(Style::Default, "cell");
    cell->setFrame({ 0, 0, width, 44 });
    cell->layoutSubviews();
    return cell;
}

TEST(WkFormCellsTest, PlacesEachKindBesideItsCaption)
{
    // The content view of a 300 × 44 cell is 300 × 43 (the separator).
    const double inner = 43 - 16;
    struct Case {
        const char* kind;
        std::function<plat::Rect()> placed;
        plat::Rect expected;
    };
    // With the 43-point content height, an 8-point inset at top and bottom leaves inner = 27.
    // Captioned kinds start at x 80 or 86, to the right of the 72-wide caption at x 8. The switch
    // is right-aligned: its 94-wide frame starts at 290 - 94 = 196 and ends 10 points short of the
    // 300-point edge.
    const Case cases[] = {
        { "label", [] { return laidOut<WkLabelCell>()->label()->frame(); }, { 8, 8, 72, 27 } },
        { "text field", [] { return laidOut<WkLabelTextFieldCell>()->field()->frame(); }, { 86, 8, 206, inner } },
        { "text view", [] { return laidOut<WkLabelTextViewCell>()->textView()->frame(); }, { 80, 8, 212, inner } },
        { "value", [] { return laidOut<WkLabelFieldCell>()->field()->frame(); }, { 86, 8, 206, inner } },
        { "plain text view", [] { return laidOut<WkTextViewCell>()->textView()->frame(); }, { 4, 8, 292, inner } },
        { "button", [] { return laidOut<WkButtonCell>()->textLabel()->frame(); }, { 20, 8, 260, inner } },
        { "switch", [] { return laidOut<WkSwitchCell>()->switcher()->frame(); }, { 290 - 94, 9, 94, 27 } },
    };
    for (const auto& [kind, placed, expected] : cases)
        EXPECT_EQ(placed(), expected) << kind;

    // The captioned switch is measured on the cell, not its content view.
    auto captioned = laidOut<WkLabelSwitchCell>();
    EXPECT_EQ(captioned->switcher()->frame().origin, (plat::Point { 86, 8 }));
    // A frame in place of a style is ignored.
    WkLabelCell framed(plat::Rect { 5, 5, 100, 100 }, "x");
    EXPECT_EQ(framed.style(), Style::Default);
    EXPECT_EQ(framed.reuseIdentifier(), "x");
}

TEST(WkFormCellsTest, SelectionAndHighlightRecolourTheTexts)
{
    const plat::Color white = plat::Color::whiteColor(), grey = plat::Color::grayColor(), black = plat::Color::blackColor();
    // The button text colour when nothing is set, written as 0–255 components divided by 255.
    const plat::Color blue { 74 / 255.0, 110 / 255.0, 165 / 255.0, 1 };
    // Both passes run the same expectations, so selection and highlight must recolour these four
    // cell kinds in the same way.
    for (bool highlight : { false, true }) {
        SCOPED_TRACE(highlight ? "highlight" : "select");
        // Applies the state without animation, so the colours have changed before the next
        // expectation runs.
        auto set = [highlight](plat::TableViewCell& cell, bool on) {
            if (highlight)
                cell.setHighlighted(on, false);
            else
                cell.setSelected(on, false);
        };
        auto field = laidOut<WkLabelTextFieldCell>();
        set(*field, true);
        EXPECT_EQ(field->label()->textColor(), white);
        EXPECT_EQ(field->field()->textColor(), white);
        set(*field, false);
        // Clearing the state brings back separate colours: grey for captions and black for entered
        // values.
        EXPECT_EQ(field->label()->textColor(), grey);
        EXPECT_EQ(field->field()->textColor(), black);

        auto textView = laidOut<WkLabelTextViewCell>();
        set(*textView, true);
        EXPECT_EQ(textView->textView()->textColor(), white);
        set(*textView, false);
        EXPECT_EQ(textView->textView()->textColor(), grey);

        auto value = laidOut<WkLabelFieldCell>();
        set(*value, true);
        EXPECT_EQ(value->field()->textColor(), white);
        set(*value, false);
        EXPECT_EQ(value->field()->textColor(), black);

        auto button = laidOut<WkButtonCell>();
        set(*button, true);
        EXPECT_EQ(button->textLabel()->textColor(), white);
        set(*button, false);
        EXPECT_EQ(button->textLabel()->textColor(), blue);
    }
    // The plain text view cell answers highlighting only.
    auto plain = laidOut<WkTextViewCell>();
    plain->setHighlighted(true, false);
    EXPECT_EQ(plain->textView()->textColor(), white);
    plain->setHighlighted(false, false);
    // After the highlight is cleared, selecting the cell leaves the text at the default black.
    plain->setSelected(true, false);
    EXPECT_EQ(plain->textView()->textColor(), black);
}

TEST(WkFormCellsTest, ReturnKeyOnlyPutsTheKeyboardAway)
{
    // The field needs a window ancestor before it can become first responder.
    auto window = std::make_shared<plat::Window>(plat::Rect { 0, 0, 320, 480 });
    auto cell = laidOut<WkLabelTextFieldCell>();
    window->addSubview(cell);
    ASSERT_TRUE(cell->field()->becomeFirstResponder());
    // Typed text goes through the shared keyboard to whichever view is first responder.
    plat::Keyboard::sharedInstance().typeText("Ada");
    plat::Keyboard::sharedInstance().pressReturn();
    // Return gives up first responder but keeps the typed text.
    EXPECT_FALSE(cell->field()->isFirstResponder());
    EXPECT_EQ(cell->field()->text(), "Ada");
    // The field never keeps a cell that has gone.
    auto field = cell->field();
    cell->removeFromSuperview();
    cell.reset();
    // The field is placed straight into the window after its cell is released, so pressing return
    // here checks that return handling reaches no freed cell.
    window->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    plat::Keyboard::sharedInstance().pressReturn();
    field->resignFirstResponder();
}

using Pixel = plat::Image::Pixel;

// Matches the badge fill colour with a tolerance of up to 7 per channel, which allows for
// antialiased edges.
bool isBadge(const Pixel& pixel)
{
    return std::abs(pixel.red - 140) < 8 && std::abs(pixel.green - 153) < 8 && std::abs(pixel.blue - 180) < 8;
}

// Counts a nearly opaque pixel with a low red channel as part of the dark title text.
bool isDark(const Pixel& pixel)
{
    return pixel.alpha > 200 && pixel.red < 110;
}

TEST(WkIndicatorCellTest, DrawsTitleAndBadgeUnlessEditing)
{
    auto cell = std::make_shared<WkIndicatorCell>(Style::Default, "indicator");
    cell->setFrame({ 0, 0, 320, 44 });
    cell->setText("Inbox");
    cell->setCount(7);
    cell->layoutSubviews();
    // The cell draws into its own main view, which fills the cell above the 1-point separator, and
    // its standard content view is detached.
    EXPECT_EQ(cell->mainView()->frame(), (plat::Rect { 0, 0, 320, 43 }));
    EXPECT_EQ(cell->contentView()->superview(), nullptr);
    const plat::Rect text = cell->textRect(cell->mainView()->bounds());
    // The text runs from x 12 to x 263, which leaves room on the right for the badge.
    EXPECT_EQ(text, (plat::Rect { 12, 12, 251, 19 }));

    // Renders at scale 1, so pixel coordinates equal points.
    auto rgba = [&] { return plat::Compositor::snapshot(*cell, 1).convertedTo(plat::PixelLayout::RGBA); };
    plat::Image normal = rgba();
    // The badge sits right of the text rect, 30 × 20 from y 12.
    EXPECT_TRUE(isBadge(normal.pixelAt(267, 22)));
    EXPECT_TRUE(isBadge(normal.pixelAt(289, 22)));
    // The top-right corner outside the badge stays plain opaque white.
    EXPECT_EQ(normal.pixelAt(300, 5), (Pixel { 255, 255, 255, 255 }));
    // More than three dark pixels along the text's middle line show that the title was drawn.
    int darkInText = 0;
    for (int x = 12; x < 60; ++x)
        darkInText += isDark(normal.pixelAt(x, 22));
    EXPECT_GT(darkInText, 3);

    // Editing moves the text 30 points right, to x 42, and hides the badge, so no dark pixel
    // remains between x 12 and x 39.
    cell->setEditing(true, false);
    cell->willTransitionToState(true);
    EXPECT_EQ(cell->textRect(cell->mainView()->bounds()).x(), 42);
    plat::Image editing = rgba();
    EXPECT_FALSE(isBadge(editing.pixelAt(267, 22)));
    int darkBeforeShift = 0;
    for (int x = 12; x < 40; ++x)
        darkBeforeShift += isDark(editing.pixelAt(x, 22));
    EXPECT_EQ(darkBeforeShift, 0);

    cell->setEditing(false, false);
    // A zero count draws no badge.
    cell->setCount(0);
    EXPECT_FALSE(isBadge(rgba().pixelAt(267, 22)));
}

TEST(WkIndicatorCellTest, CountFontIsSharedAndFollowsTheHundreds)
{
    // Both cells read the same count font, which lives on the class rather than on each cell.
    WkIndicatorCell first(Style::Default, "a"), second(Style::Default, "b");
    EXPECT_EQ(WkIndicatorCell::countFont().pointSize(), 16);
    // Going from 99 to 100 makes the shared font 12-point bold.
    first.setCount(99);
    first.setCount(100);
    EXPECT_EQ(WkIndicatorCell::countFont().pointSize(), 12);
    EXPECT_TRUE(WkIndicatorCell::countFont().isBold());
    // A count below 100 on another cell leaves the size at 12; it returns to 16 only when first
    // drops back to 99.
    second.setCount(5);
    EXPECT_EQ(WkIndicatorCell::countFont().pointSize(), 12);
    first.setCount(99);
    EXPECT_EQ(WkIndicatorCell::countFont().pointSize(), 16);
    EXPECT_EQ(first.count(), 99);
}

}
