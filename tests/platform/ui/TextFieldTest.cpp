/*
 * Tests of text fields and text views: focus and keyboard notifications, delegate vetoes, typing
 * and deleting with UTF-16 ranges, the return key, the clear button, secure and placeholder
 * drawing, line breaks, the caret, layout cost, and keys blocked by modals. EditingFixture builds
 * a 480 × 320 window with two fields, tagged 1 and 2. Both fields share one FieldRecorder. The
 * recorder's delegate calls and the KeyboardWatch's notifications append to the same log, so a
 * test can check how the two interleave. A virtual clock drives the keyboard slide, and
 * finishSlide waits out one animation.
 */
#include "platform/ui/TextField.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/NotificationCenter.hpp"
#include "platform/graphics/StringDrawing.hpp"
#include "platform/ui/ActionSheet.hpp"
#include "platform/ui/AlertView.hpp"
#include "platform/ui/Compositor.hpp"
#include "platform/ui/Keyboard.hpp"
#include "platform/ui/TextView.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/Window.hpp"
#include "platform/ui/WrappedText.hpp"

#include "tests/platform/ui/TestImages.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using plat::Keyboard;
using plat::Rect;
using plat::TextField;
using plat::TextRange;
using plat::TextView;
using Log = std::vector<std::string>;

namespace {

// A delegate shared by both fields. It logs begin and end with the field's tag, and logs each
// return. allowBegin can veto editing, and digitsOnly rejects replacement text that holds anything
// but digits.
class FieldRecorder : public plat::TextFieldDelegate {
public:
    Log& log;
    bool allowBegin { true };
    bool digitsOnly { false };
    // Every range the field asks about, in order, including changes the delegate rejects.
    std::vector<TextRange> ranges;
    explicit FieldRecorder(Log& log)
        : log(log) { }
    bool textFieldShouldBeginEditing(TextField&) override { return allowBegin; }
    void textFieldDidBeginEditing(TextField& field) override { log.push_back("didBegin " + std::to_string(field.tag())); }
    void textFieldDidEndEditing(TextField& field) override { log.push_back("didEnd " + std::to_string(field.tag())); }
    bool shouldChangeCharactersInRange(TextField&, TextRange range, const std::string& text) override
    {
        ranges.push_back(range);
        // Empty replacement text, as a delete sends, has no non-digit, so deletes pass even when
        // digitsOnly is set.
        return !digitsOnly || text.find_first_not_of("0123456789") == std::string::npos;
    }
    bool textFieldShouldReturn(TextField&) override
    {
        log.push_back("shouldReturn");
        return true;
    }
};

// Records each keyboard notification with the frames it carries.
struct KeyboardWatch {
    Log& log;
    std::vector<plat::ScopedObserver> observers;
    explicit KeyboardWatch(Log& log)
        : log(log)
    {
        for (const char* name : { Keyboard::kWillShowNotification, Keyboard::kDidShowNotification, Keyboard::kWillHideNotification, Keyboard::kDidHideNotification }) {
            observers.emplace_back(plat::NotificationCenter::defaultCenter().addObserver(name, [this](const plat::Notification& note) {
                Rect begin = Keyboard::frameFromUserInfo(note.userInfo, Keyboard::kFrameBeginUserInfoKey);
                Rect end = Keyboard::frameFromUserInfo(note.userInfo, Keyboard::kFrameEndUserInfoKey);
                // Logs the name and the keyboard's top edge before and after. Showing on a
                // 320-high screen gives "320->158".
                this->log.push_back(note.name + plat::format(" %g->%g", begin.origin.y, end.origin.y));
            }));
        }
    }
};

// Members are built in declaration order. The window and the recorder must come before `name` and
// `email`, whose field() calls use them, and the window must come before `fingers`.
struct EditingFixture : ::testing::Test {
    lctest::VirtualClock clock;
    Log log;
    KeyboardWatch watch { log };
    std::shared_ptr<plat::Window> window = std::make_shared<plat::Window>(Rect { 0, 0, 480, 320 });
    std::shared_ptr<FieldRecorder> recorder = std::make_shared<FieldRecorder>(log);
    std::shared_ptr<TextField> name = field(1, { 10, 10, 200, 31 });
    std::shared_ptr<TextField> email = field(2, { 10, 50, 200, 31 });
    plat::TouchInjector fingers { *window };

    // Makes a tagged field that reports to the shared recorder and sits in the window.
    std::shared_ptr<TextField> field(int tag, Rect frame)
    {
        auto made = std::make_shared<TextField>(frame);
        made->setTag(tag);
        made->setDelegate(recorder);
        window->addSubview(made);
        return made;
    }
    // Waits one keyboard animation, so the did-show or did-hide notice for the slide gets posted.
    void finishSlide() { fingers.wait(Keyboard::kAnimationDuration); }
};

}

TEST_F(EditingFixture, KeyboardNotificationsFollowTheFieldsCallbacksWithTheirFrames)
{
    // A landscape screen of 480 × 320 has a keyboard 162 high.
    fingers.tap({ 50, 20 });
    EXPECT_TRUE(name->isFirstResponder());
    EXPECT_EQ(Keyboard::sharedInstance().firstResponder(), name.get());
    finishSlide();
    email->becomeFirstResponder();
    finishSlide();
    email->resignFirstResponder();
    finishSlide();
    // The keyboard top is 320 − 162 = 158. Moving focus from name to email ends and begins editing
    // with no keyboard notices, because the keyboard stays up.
    EXPECT_EQ(log, (Log { "didBegin 1", "UIKeyboardWillShowNotification 320->158", "UIKeyboardDidShowNotification 320->158", "didEnd 1", "didBegin 2", "didEnd 2", "UIKeyboardWillHideNotification 158->320", "UIKeyboardDidHideNotification 158->320" }));
    EXPECT_FALSE(Keyboard::sharedInstance().isVisible());
    EXPECT_EQ(Keyboard::sharedInstance().firstResponder(), nullptr);
}

TEST_F(EditingFixture, ADelegateThatSaysNoKeepsTheKeyboardDown)
{
    recorder->allowBegin = false;
    // With the veto, focus is refused, and even after a full slide time no callback or keyboard
    // notice appears.
    EXPECT_FALSE(name->becomeFirstResponder());
    finishSlide();
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(Keyboard::sharedInstance().isVisible());
}

TEST_F(EditingFixture, TypingGoesThroughShouldChangeWithUtf16Ranges)
{
    name->becomeFirstResponder();
    int changes = 0;
    name->addTarget([&](plat::Control&, const plat::Event*) { ++changes; }, plat::Control::EditingChanged);
    Keyboard::sharedInstance().typeText("a\U0001F600b");
    EXPECT_EQ(name->text(), "a\U0001F600b");
    // Ranges are in UTF-16 units. 'a' goes in at 0, the emoji at 1, and 'b' at 3, because the
    // emoji takes two units.
    EXPECT_EQ(recorder->ranges, (std::vector<TextRange> { { 0, 0 }, { 1, 0 }, { 3, 0 } }));
    Keyboard::sharedInstance().pressDelete();
    Keyboard::sharedInstance().pressDelete();
    EXPECT_EQ(name->text(), "a");
    // The first delete removes 'b' at {3, 1}. The second removes both units of the emoji at {1,
    // 2}.
    EXPECT_EQ(recorder->ranges.back(), (TextRange { 1, 2 })) << "the emoji goes whole";
    // Five edits changed the text: three typed characters and two deletes.
    EXPECT_EQ(changes, 5);

    recorder->digitsOnly = true;
    // The recorder rejects 'x' and accepts '7', so the text becomes "a7".
    Keyboard::sharedInstance().typeText("x7");
    EXPECT_EQ(name->text(), "a7");
}

TEST_F(EditingFixture, ReturnAsksTheDelegateAndClosesTheKeyboardWithAnEndOnExitAction)
{
    name->becomeFirstResponder();
    Keyboard::sharedInstance().pressReturn();
    // The first return asks the delegate, but editing goes on while no EditingDidEndOnExit target
    // is set.
    EXPECT_TRUE(name->isFirstResponder()) << "no end-on-exit action";
    name->addTarget([](plat::Control&, const plat::Event*) {}, plat::Control::EditingDidEndOnExit);
    Keyboard::sharedInstance().pressReturn();
    EXPECT_FALSE(name->isFirstResponder());
    // No wait is made for the slide, so the did-show notice lands only after editing ends, just
    // before will-hide.
    EXPECT_EQ(log, (Log { "didBegin 1", "UIKeyboardWillShowNotification 320->158", "shouldReturn", "shouldReturn", "didEnd 1", "UIKeyboardDidShowNotification 320->158", "UIKeyboardWillHideNotification 158->320" }));
}

TEST_F(EditingFixture, TheClearButtonShowsWhileEditingAndClears)
{
    name->setClearButtonMode(TextField::ViewMode::WhileEditing);
    name->setText("Lens");
    // In WhileEditing mode the clear button has no width until the field is editing.
    EXPECT_EQ(name->clearButtonRect().size.width, 0);
    name->becomeFirstResponder();
    Rect clear = name->clearButtonRect();
    ASSERT_GT(clear.size.width, 0);
    // The button's centre is turned from field points into window points before the tap.
    fingers.tap(name->convertPointToView({ clear.origin.x + clear.size.width / 2, clear.origin.y + clear.size.height / 2 }, nullptr));
    EXPECT_EQ(name->text(), "");
}

TEST_F(EditingFixture, ATextViewReplacesItsSelectionAndTakesReturnAsALineBreak)
{
    auto notes = std::make_shared<TextView>(Rect { 10, 100, 300, 100 });
    window->addSubview(notes);
    notes->setText("Hello world");
    // {6, 5} selects "world".
    notes->setSelectedRange({ 6, 5 });
    fingers.tap({ 50, 150 });
    ASSERT_TRUE(notes->isFirstResponder());
    EXPECT_FALSE(name->isFirstResponder());
    Keyboard::sharedInstance().typeText("there\n!");
    EXPECT_EQ(notes->text(), "Hello there\n!");
    // "Hello " (6) plus "there\n!" (7) makes 13, and the caret sits after it. In a text view the
    // line break is kept as text.
    EXPECT_EQ(notes->selectedRange(), (TextRange { 13, 0 }));
    notes->setSelectedRange({ 40, 3 });
    // A range past the 13-character end does not move the selection outside the text.
    EXPECT_EQ(notes->selectedRange(), (TextRange { 13, 0 })) << "kept within the text";
    notes->setEditable(false);
    // Turning editing off ends editing and refuses focus from then on.
    EXPECT_FALSE(notes->isFirstResponder());
    EXPECT_FALSE(notes->becomeFirstResponder());
}

TEST(TextField, SecureEntryShowsOneDotACharacterAndAnEmptyFieldItsPlaceholderInGrey)
{
    auto drawn = [](const std::string& text, bool secure, std::optional<std::string> placeholder = std::nullopt) {
        TextField field(Rect { 0, 0, 200, 31 });
        field.setBackgroundColor(plat::Color::whiteColor());
        field.setText(text);
        field.setSecureTextEntry(secure);
        field.setPlaceholder(std::move(placeholder));
        return plat::Compositor::snapshot(field, 1);
    };
    // Secure text of equal length draws the same whatever the letters, while plain text does not.
    EXPECT_EQ(drawn("abc", true).pixels(), drawn("xyz", true).pixels()) << "the letters do not show";
    EXPECT_NE(drawn("abc", true).pixels(), drawn("abcd", true).pixels()) << "one dot more";
    EXPECT_NE(drawn("abc", false).pixels(), drawn("xyz", false).pixels());

    // Only the red channel is read. Below 60 counts as dark ink; 150 to 200 counts as grey.
    auto ink = [](const plat::Image& image) {
        int dark = 0, grey = 0;
        for (int y = 0; y < image.pixelHeight(); ++y)
            for (int x = 0; x < image.pixelWidth(); ++x) {
                auto pixel = image.pixelAt(x, y);
                dark += pixel.red < 60;
                grey += pixel.red >= 150 && pixel.red <= 200;
            }
        return std::pair { dark, grey };
    };
    // An empty field draws its placeholder only in grey, with no dark pixels.
    auto [placeholderDark, placeholderGrey] = ink(drawn("", false, "Name"));
    EXPECT_EQ(placeholderDark, 0);
    EXPECT_GT(placeholderGrey, 10);
    EXPECT_GT(ink(drawn("Name", false, "Name")).first, 10) << "typed text hides the placeholder";
}

TEST_F(EditingFixture, AOneLineFieldTakesNoLineBreakTypedOrPasted)
{
    struct Case {
        const char* what;
        bool typed;
        std::string input;
        std::string text;
        int returns;
    };
    // Typed CR, LF, or CR LF acts as the return key once and is dropped. Pasted, each becomes one
    // space, as do U+2028, U+2029 and U+0085. Tabs and accented letters pass unchanged.
    const Case cases[] = {
        { "CR typed is the return key", true, "a@example.com\rBcc: b@example.com", "a@example.comBcc: b@example.com", 1 },
        { "CR LF typed is one return key", true, "a\r\nb", "ab", 1 },
        { "LF typed is the return key", true, "a\nb\n", "ab", 2 },
        { "CR LF pasted is one space", false, "a@example.com\r\nBcc: b@example.com", "a@example.com Bcc: b@example.com", 0 },
        { "CR and LF pasted are spaces", false, "a\rb\nc\n", "a b c ", 0 },
        { "line and paragraph separators pasted are spaces", false, "a\u2028b\u2029c\u0085d", "a b c d", 0 },
        { "other text stays as it is", false, "Grüße\tà tous", "Grüße\tà tous", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty, focused field and a cleared log, so return counts are
        // per case.
        name->setText("");
        ASSERT_TRUE(name->becomeFirstResponder());
        log.clear();
        if (c.typed)
            Keyboard::sharedInstance().typeText(c.input);
        else
            name->insertText(c.input);
        EXPECT_EQ(name->text(), c.text);
        EXPECT_EQ(std::count(log.begin(), log.end(), "shouldReturn"), c.returns);
    }
}

namespace {

// Pixels of the caret's colour in `area` of the window, in window points.
int caretPixels(plat::Window& window, const plat::View& view, const Rect& area)
{
    // The window is drawn at scale 1, so window points and pixels match; `area` is turned from
    // view points into window points.
    return uitest::pixelsLike(plat::Compositor::snapshot(window, 1), view.convertRectToView(area, nullptr), plat::caretColor());
}

}

TEST_F(EditingFixture, TheCaretShowsWhereTypingGoes)
{
    name->setBorderStyle(TextField::BorderStyle::Line);
    ASSERT_TRUE(name->becomeFirstResponder());
    Keyboard::sharedInstance().typeText("Hello");
    const Rect text = name->textRect();
    // The end of the text is the text rect's left edge plus the width of "Hello". The caret is
    // looked for in a 7-point strip from 3 points before that end, and must be absent on either
    // side of it.
    const double end = text.origin.x + plat::sizeWithFont("Hello", name->font()).width;
    EXPECT_GT(caretPixels(*window, *name, { end - 3, 0, 7, 31 }), 10) << "at the end of the text";
    EXPECT_EQ(caretPixels(*window, *name, { 0, 0, end - 3, 31 }) + caretPixels(*window, *name, { end + 4, 0, 200, 31 }), 0);

    // Longer than the field: the end shows, the caret at the right.
    Keyboard::sharedInstance().typeText(" and a good many more words to the end");
    // Once the text overflows, the caret sits in the last 4 points of the text rect. The 36 points
    // before that show black letters.
    EXPECT_GT(caretPixels(*window, *name, { text.maxX() - 4, 0, 4, 31 }), 10);
    auto shot = plat::Compositor::snapshot(*window, 1);
    const Rect tail = name->convertRectToView({ text.maxX() - 40, 0, 36, 31 }, nullptr);
    EXPECT_GT(uitest::pixelsLike(shot, tail, plat::Color::blackColor()), 10) << "the last letters typed show";

    name->resignFirstResponder();
    EXPECT_EQ(caretPixels(*window, *name, name->bounds()), 0) << "no caret when not editing";

    // A text view: at the end of what was typed, kept in view.
    auto notes = std::make_shared<TextView>(Rect { 10, 100, 300, 100 });
    window->addSubview(notes);
    ASSERT_TRUE(notes->becomeFirstResponder());
    // Each piece starts with a line break, giving 13 lines, enough to scroll the 100-high view.
    for (int line = 1; line <= 12; ++line)
        Keyboard::sharedInstance().typeText("\nline " + std::to_string(line));
    const Rect caret = notes->caretRect();
    EXPECT_GT(notes->contentOffset().y, 0);
    // Bounds move with the content offset, so these checks say the caret lies in the visible part.
    EXPECT_GE(caret.origin.y, notes->bounds().origin.y);
    EXPECT_LE(caret.maxY(), notes->bounds().maxY());
    const double lineEnd = TextView::kTextMargin + plat::sizeWithFont("line 12", notes->font()).width;
    EXPECT_NEAR(caret.center().x, lineEnd, 2);
    EXPECT_GT(caretPixels(*window, *notes, caret), 10);
    notes->resignFirstResponder();
    EXPECT_EQ(caretPixels(*window, *notes, notes->bounds()), 0);
}

TEST(TextView, AKeyLaysOutOnlyTheLinesAroundItHoweverLongTheText)
{
    lctest::VirtualClock clock;
    auto window = std::make_shared<plat::Window>(Rect { 0, 0, 480, 320 });
    auto body = std::make_shared<TextView>(Rect { 0, 0, 480, 200 });
    window->addSubview(body);
    ASSERT_TRUE(body->becomeFirstResponder());
    const std::string words = "evening light on the harbour ";
    // Types the character of the phrase at the text's length modulo its size. The text keeps
    // repeating the phrase, one ASCII byte per key.
    auto typeKey = [&] { Keyboard::sharedInstance().typeText(words.substr(body->text().size() % words.size(), 1)); };
    // Bytes laid out by 100 keys, the view drawn after every tenth.
    auto hundredKeys = [&] {
        const std::size_t before = body->bytesLaidOut();
        for (int key = 1; key <= 100; ++key) {
            typeKey();
            if (key % 10 == 0)
                body->displayIfNeeded();
        }
        // The growth in the view's count of laid-out bytes across these 100 keys.
        return body->bytesLaidOut() - before;
    };
    while (body->text().size() < 1000)
        typeKey();
    const std::size_t early = hundredKeys();
    while (body->text().size() < 10000)
        typeKey();
    const std::size_t late = hundredKeys();
    // The cost of 100 keys at 10,000 bytes must stay under 1.5 times the cost at 1,000.
    EXPECT_LT(late, early * 3 / 2) << "early " << early << ", late " << late;
    // One byte per key makes the loop stop at exactly 10,000, plus the last 100 keys.
    EXPECT_EQ(body->text().size(), 10100u);
    EXPECT_DOUBLE_EQ(body->textHeight(),
        plat::sizeWithFontConstrainedToSize(body->text(), body->font(), { 480 - 2 * TextView::kTextMargin, 1e9 }).height);
}

// While an alert or an action sheet is in front, keys reach no field or text
// view behind it, as touches don't; once it has gone, typing goes on there.
TEST_F(EditingFixture, KeysReachNothingBehindAnAlertOrAnActionSheet)
{
    window->makeKeyAndVisible();
    auto notes = std::make_shared<TextView>(Rect { 10, 100, 300, 100 });
    window->addSubview(notes);
    struct Modal {
        const char* name;
        // Shows the modal and returns a call that dismisses it with button 0, animated.
        std::function<std::function<void()>()> show;
    };
    const Modal modals[] = {
        { "an alert",
            [] {
                auto alert = std::make_shared<plat::AlertView>(std::string("Title"), std::string("Message"),
                    std::weak_ptr<plat::AlertViewDelegate>(), std::string("OK"));
                alert->show();
                return [alert] { alert->dismissWithClickedButtonIndex(0, true); };
            } },
        { "an action sheet",
            [this] {
                auto sheet = std::make_shared<plat::ActionSheet>(std::nullopt, std::weak_ptr<plat::ActionSheetDelegate>(),
                    std::string("Cancel"), std::nullopt);
                sheet->showInView(*window);
                return [sheet] { sheet->dismissWithClickedButtonIndex(0, true); };
            } },
    };
    struct Input {
        const char* name;
        plat::Point at;
        std::function<std::string()> text;
    };
    // Each input has the window point to tap for focus and a way to read its text.
    const Input inputs[] = {
        { "a field", { 50, 20 }, [&] { return name->text(); } },
        { "a text view", { 50, 150 }, [&] { return notes->text(); } },
    };
    auto& keyboard = Keyboard::sharedInstance();
    for (const auto& modal : modals) {
        for (const auto& input : inputs) {
            SCOPED_TRACE(std::string(modal.name) + " over " + input.name);
            name->setText("");
            notes->setText("");
            fingers.tap(input.at);
            keyboard.typeText("a");
            // Before the modal, keys are shown to reach the focused input.
            ASSERT_EQ(input.text(), "a");
            log.clear();

            const auto close = modal.show();
            // Typing, a line break, delete and return all reach nothing while the modal is up. The
            // delegate is never asked to return, and no responder takes keys.
            keyboard.typeText("b\n");
            keyboard.pressDelete();
            keyboard.pressReturn();
            EXPECT_EQ(input.text(), "a");
            EXPECT_EQ(std::count(log.begin(), log.end(), "shouldReturn"), 0);
            EXPECT_FALSE(keyboard.responderTakingKeys());

            close();
            // After a second for the dismissal, keys go to the first responder again, which is
            // still the same input, so "c" is appended.
            fingers.wait(1);
            EXPECT_EQ(keyboard.responderTakingKeys(), keyboard.firstResponder());
            keyboard.typeText("c");
            EXPECT_EQ(input.text(), "ac");
        }
    }
}
