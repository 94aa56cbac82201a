/*
 * Tests the growing feedback text editor. Each test builds an FdTextEditor at (10, 20) with zero
 * height and a Recorder delegate, sets its minimum and maximum line counts, and feeds it text
 * through setText or through the shared keyboard. It then checks the editor's height, its swap
 * between a one-line text field and a multi-line text view, overflow scrolling, and which delegate
 * callbacks fire. Expected heights come from measuring the same text at kWidth - 31 and adding 18.
 * Tests that type call settle() before reading state, so anything a keystroke queued on the main
 * run loop has run.
 */
#include "src/feedback/ui/FdTextEditor.hpp"

#include "platform/core/RunLoop.hpp"
#include "platform/graphics/StringDrawing.hpp"
#include "platform/ui/Compositor.hpp"
#include "platform/ui/Keyboard.hpp"
#include "src/feedback/FdViewExtras.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Width of every editor under test; measured() wraps text at kWidth - 31, so the expected wrap
// points depend on this value.
constexpr double kWidth = 300;

// Delegate that logs each editing callback as a string, in call order, and each proposed height
// difference. It always approves beginning and ending an edit, and approves a resize only while
// allowResize is true.
struct Recorder : FdTextEditorDelegate {
    std::vector<std::string> events;
    std::vector<double> resizes;
    bool allowResize { true };
    bool textEditorShouldBeginEditing(FdTextEditor&) override
    {
        events.push_back("should begin");
        return true;
    }
    bool textEditorShouldEndEditing(FdTextEditor&) override
    {
        events.push_back("should end");
        return true;
    }
    void textEditorDidBeginEditing(FdTextEditor&) override { events.push_back("did begin"); }
    void textEditorDidEndEditing(FdTextEditor&) override { events.push_back("did end"); }
    void textEditorDidChange(FdTextEditor& editor) override { events.push_back("changed: " + editor.text()); }
    // The difference is logged before the answer is given, so a refused resize still appears in
    // resizes.
    bool textEditorShouldResizeBy(FdTextEditor&, double difference) override
    {
        resizes.push_back(difference);
        return allowResize;
    }
};

class FdTextEditorTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Zero height at first; startFitted or a test then sizes it from its line limits.
        editor = std::make_shared<FdTextEditor>(plat::Rect { 10, 20, kWidth, 0 });
        editor->setDelegate(recorder);
        // Cached once because many expectations are whole multiples of the font's line height.
        lineHeight = ttLineHeight(editor->font());
    }
    // Ends any editing a test left running before the fixture's editor is released.
    void TearDown() override { editor->resignFirstResponder(); }

    // The text's height as the same measuring call gives it, in lines of one "M".
    double measured(const std::string& text) const
    {
        // The 1e9 height bound means only the width wraps the text.
        return plat::sizeWithFontConstrainedToSize(text, editor->font(), { kWidth - 31, 1e9 }).height;
    }
    // Divides by the one-line height and rounds, so a height of 3.02 single lines counts as 3.
    int linesOf(const std::string& text) const { return int(std::lround(measured(text) / measured("M"))); }
    static void settle()
    {
        // Three zero-timeout passes, so work queued by a keystroke, and any work that it queues in
        // turn, gets a chance to run.
        for (int turn = 0; turn < 3; ++turn)
            plat::RunLoop::main().runOnce(0);
    }
    void startFitted(int minLines, int maxLines)
    {
        // Limits are set before sizing because heightThatFits uses them; the two null outputs mean
        // neither overflow nor line count is asked for.
        editor->setMinNumberOfLines(minLines);
        editor->setMaxNumberOfLines(maxLines);
        editor->setHeight(editor->heightThatFits(nullptr, nullptr));
    }

    lctest::VirtualClock clock;
    std::shared_ptr<Recorder> recorder { std::make_shared<Recorder>() };
    std::shared_ptr<FdTextEditor> editor;
    double lineHeight { 0 };
};

TEST_F(FdTextEditorTest, AnEmptyEditorIsItsMinimumHighAndOneLine)
{
    struct Case {
        int minLines, maxLines;
        double height;
    };
    // The 6/6 case expects six lines of the 17-point system font plus 18. In the 0/0 case a height
    // of 0 stands for one measured line plus 18, because with no limits the empty editor still
    // takes a single line.
    const Case cases[] = {
        { 6, 6, 6 * ttLineHeight(plat::Font::systemFont(17)) + 18 },
        { 0, 0, 0 },
    };
    for (const Case& c : cases) {
        editor->setMinNumberOfLines(c.minLines);
        editor->setMaxNumberOfLines(c.maxLines);
        // overflow starts true and lines starts at 0, so the checks show that heightThatFits
        // writes both outputs.
        bool overflow = true;
        int lines = 0;
        double height = editor->heightThatFits(&overflow, &lines);
        EXPECT_DOUBLE_EQ(height, c.height ? c.height : measured("M") + 18);
        EXPECT_EQ(lines, 1);
        EXPECT_FALSE(overflow);
        // The size offered to sizeThatFits does not change the height: 123 x 1000 gives the fitted
        // height.
        EXPECT_DOUBLE_EQ(editor->sizeThatFits({ 123, 1000 }).height, height);
    }
}

TEST_F(FdTextEditorTest, OneLineInASixLineEditorIsDrawnOnTheFirstLine)
{
    startFitted(6, 6);
    editor->setPlaceholder("Message");
    // The empty text shows the placeholder, so the placeholder and real text are both checked for
    // position.
    for (const std::string text : { "", "Hello there" }) {
        SCOPED_TRACE(text.empty() ? "the placeholder" : text);
        editor->setText(text);
        editor->layoutIfNeeded();
        ASSERT_FALSE(editor->isMultiLine());
        // Snapshot at scale 1, so pixel rows are points.
        const plat::Image shot = plat::Compositor::snapshot(*editor, 1);
        int firstInked = -1;
        int lastInked = -1;
        // Scans the rows top-down and stops each row at its first pixel with any alpha; firstInked
        // keeps the first such row and lastInked the last.
        for (int y = 0; y < shot.pixelHeight(); ++y) {
            for (int x = 0; x < shot.pixelWidth(); ++x) {
                if (shot.pixelAt(x, y).alpha > 0) {
                    firstInked = firstInked < 0 ? y : firstInked;
                    lastInked = y;
                    break;
                }
            }
        }
        ASSERT_GE(firstInked, 0) << "nothing drawn";
        // Where the text view's first line will be once a second one comes.
        EXPECT_GE(firstInked, 9);
        // The ink must also end within one line height of row 9, so it sits in the first of the
        // six lines.
        EXPECT_LE(lastInked, 9 + lineHeight);
    }
}

TEST_F(FdTextEditorTest, GrowsLineByLineAndSwapsToTheTextViewOnTheSecondLine)
{
    // With a maximum of 0 the editor still grows to four lines here, so every wrap can be
    // observed.
    startFitted(1, 0);
    ASSERT_TRUE(editor->becomeFirstResponder());
    std::string typed;
    int previousLines = 1;
    bool sawEachLine = true;
    // Types one word at a time, at most 40 words, until the measured text reaches four lines.
    for (int word = 0; word < 40 && linesOf(typed) < 4; ++word) {
        double before = editor->height();
        plat::Keyboard::sharedInstance().typeText("word ");
        settle();
        typed += "word ";
        ASSERT_EQ(editor->text(), typed);
        int lines = linesOf(typed);
        // Expected height is the taller of the measured text and one line, plus 18; a single word
        // measures one line, so the result equals measured(typed) + 18.
        EXPECT_DOUBLE_EQ(editor->height(), std::max(measured(typed), lineHeight) + 18) << typed;
        EXPECT_EQ(editor->isMultiLine(), lines > 1) << typed;
        // At each wrap the line count must grow by exactly one, and the last resize offered to the
        // delegate must equal this keystroke's height change.
        if (lines != previousLines) {
            sawEachLine = sawEachLine && lines == previousLines + 1;
            ASSERT_FALSE(recorder->resizes.empty());
            EXPECT_DOUBLE_EQ(recorder->resizes.back(), editor->height() - before);
        }
        previousLines = lines;
    }
    EXPECT_EQ(previousLines, 4);
    EXPECT_TRUE(sawEachLine);
    // After the swap, keystrokes go to the inner text view, which holds first responder.
    EXPECT_EQ(plat::Keyboard::sharedInstance().firstResponder(), editor->textView().get());
    // The text view sits inside the grown frame.
    editor->layoutIfNeeded();
    EXPECT_EQ(editor->textView()->frame(), (plat::Rect { 1, 7, kWidth - 16, editor->height() - 14 }));
    EXPECT_TRUE(editor->textField()->isHidden());
}

TEST_F(FdTextEditorTest, TheSwapsByReturnAndDeleteAreHiddenFromTheDelegate)
{
    startFitted(1, 0);
    editor->setPlaceholder("Your comment");
    ASSERT_TRUE(editor->becomeFirstResponder());
    settle();
    // Beginning to edit asks the delegate first and then notifies it, once each.
    EXPECT_EQ(recorder->events, (std::vector<std::string> { "should begin", "did begin" }));
    plat::Keyboard::sharedInstance().typeText("Hello");
    settle();
    EXPECT_FALSE(editor->isMultiLine());

    recorder->events.clear();
    // Return makes the text two lines and swaps in the text view. The delegate sees only the
    // change, with no end of editing for the field and no begin for the view.
    plat::Keyboard::sharedInstance().pressReturn();
    settle();
    EXPECT_TRUE(editor->isMultiLine());
    EXPECT_EQ(editor->textView()->text(), "Hello\n");
    EXPECT_EQ(editor->text(), "Hello\n");
    // Two measured lines plus 18.
    EXPECT_EQ(editor->height(), 2 * measured("M") + 18);
    EXPECT_EQ(recorder->events, (std::vector<std::string> { "changed: Hello\n" }));
    EXPECT_TRUE(editor->isEditing());

    recorder->events.clear();
    // Deleting the newline swaps back to the field with the text and placeholder carried over, and
    // again reports only the change.
    plat::Keyboard::sharedInstance().pressDelete();
    settle();
    EXPECT_FALSE(editor->isMultiLine());
    EXPECT_EQ(editor->textField()->text(), "Hello");
    EXPECT_EQ(editor->placeholder(), "Your comment");
    EXPECT_EQ(editor->height(), lineHeight + 18) << "one line, at least the minimum";
    EXPECT_EQ(recorder->events, (std::vector<std::string> { "changed: Hello" }));
    EXPECT_TRUE(editor->isEditing());
    EXPECT_EQ(plat::Keyboard::sharedInstance().firstResponder(), editor->textField().get());

    // A real end of editing still reaches the delegate.
    recorder->events.clear();
    editor->resignFirstResponder();
    // Ending is asked first and then notified, the same order as beginning.
    EXPECT_EQ(recorder->events, (std::vector<std::string> { "should end", "did end" }));
    EXPECT_FALSE(editor->isEditing());
}

std::string linesOfText(int count)
{
    std::string text;
    for (int line = 1; line <= count; ++line)
        text += (line > 1 ? "\nline " : "line ") + std::to_string(line);
    return text;
}

TEST_F(FdTextEditorTest, TextBeyondTheMaximumOverflowsAndScrolls)
{
    // One to six lines: six fit exactly and a seventh overflows.
    startFitted(1, 6);
    // The capped height is six font lines plus 18, not the measured text's height.
    const double fullHeight = 6 * lineHeight + 18;
    editor->setText(linesOfText(6));
    EXPECT_FALSE(editor->isOverflowed());
    EXPECT_FALSE(editor->textView()->isScrollEnabled());
    EXPECT_DOUBLE_EQ(editor->height(), measured(linesOfText(6)) + 18);

    editor->setText(linesOfText(7));
    EXPECT_TRUE(editor->isOverflowed());
    EXPECT_TRUE(editor->textView()->overflowed());
    EXPECT_TRUE(editor->textView()->isScrollEnabled());
    EXPECT_DOUBLE_EQ(editor->height(), fullHeight);
    // An overflowed text view keeps the end of its text in sight.
    auto textView = editor->textView();
    // An offset of zero is overridden: the view snaps back to its bottom, contentSize height minus
    // its own height, which is above 0.
    textView->setContentOffset({ 0, 0 }, false);
    EXPECT_DOUBLE_EQ(textView->contentOffset().y, textView->contentSize().height - textView->height());
    EXPECT_GT(textView->contentOffset().y, 0);

    // Cursor scrolling: an enclosing scroll view shows the end while the caret is there.
    plat::ScrollView container({ 0, 0, 320, 100 });
    container.setContentSize({ 320, 400 });
    // The caret is at the end after setText, so 400-high content in a 100-high container is
    // scrolled to its bottom: 400 - 100 = 300.
    editor->scrollContainerToCursor(container);
    EXPECT_DOUBLE_EQ(container.contentOffset().y, 300);
    container.setContentOffset({ 0, 120 });
    textView->setSelectedRange({ 0, 0 });
    editor->scrollContainerToCursor(container);
    EXPECT_DOUBLE_EQ(container.contentOffset().y, 120) << "the caret is not at the end";
    // Content no taller than the container leaves nothing to scroll, so the offset stays 0.
    container.setContentSize({ 320, 100 });
    container.setContentOffset({ 0, 0 });
    editor->scrollContainerToCursor(container);
    EXPECT_DOUBLE_EQ(container.contentOffset().y, 0);

    // Back within bounds: no scrolling, offset at the top.
    editor->setText(linesOfText(3));
    EXPECT_FALSE(editor->isOverflowed());
    EXPECT_FALSE(textView->isScrollEnabled());
    // A view that has not overflowed resets the 30 offset to 0.
    textView->setContentOffset({ 0, 30 }, false);
    EXPECT_EQ(textView->contentOffset(), (plat::Point { 0, 0 }));
}

TEST_F(FdTextEditorTest, ARefusedResizeKeepsTheFrameWhileOverflowFollowsTheText)
{
    startFitted(1, 3);
    const plat::Rect before = editor->frame();
    // The delegate refuses every resize from here on.
    recorder->allowResize = false;
    editor->setText(linesOfText(5));
    // The refusal leaves the frame unchanged, yet overflow is still set from the five-line text.
    EXPECT_EQ(editor->frame(), before);
    EXPECT_TRUE(editor->isOverflowed());
    // Only one resize is proposed for five lines, capped at the three-line maximum.
    ASSERT_EQ(recorder->resizes.size(), 1u);
    // From the one-line minimum to the three-line maximum.
    EXPECT_DOUBLE_EQ(recorder->resizes[0], 2 * lineHeight);
    editor->setText("short");
    // Short text clears overflow, and the frame still equals the original.
    EXPECT_FALSE(editor->isOverflowed());
    EXPECT_EQ(editor->frame(), before);
}

}
