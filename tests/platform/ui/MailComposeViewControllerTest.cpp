/*
 * Tests the mail composer end to end. Drafts are either set by the program or typed on a presented
 * screen, and send() writes them as RFC 5322 messages into an Outbox directory under the
 * application home. The delegate hears one result per draft. Helpers read the written file back:
 * partAfter decodes one base64 MIME part, and readHeader unfolds and decodes a header as a mail
 * reader would. PresentedComposer places the composer over a window with a virtual clock, taps
 * through a touch injector and drives the shared keyboard. The cases cover header injection,
 * encoding and folding limits, when Send is enabled, repeated taps and a write that fails.
 */
#include "platform/ui/MailComposeViewController.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/TextEscaping.hpp"
#include "platform/ui/AlertView.hpp"
#include "platform/ui/Compositor.hpp"
#include "platform/ui/KeyCommands.hpp"
#include "platform/ui/Keyboard.hpp"
#include "platform/ui/NavigationBar.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/TextView.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/Window.hpp"

#include "tests/platform/ui/TestImages.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using plat::MailComposeResult;
using plat::MailComposeViewController;

namespace {

// Records each result the composer reports, in order, so tests can check that a draft ends exactly
// once and with which result. The error argument is ignored.
class MailRecorder : public plat::MailComposeViewControllerDelegate {
public:
    std::vector<MailComposeResult> results;
    // As the review screen does, the composer's screen goes away when told.
    bool dismisses { false };
    void mailComposeControllerDidFinish(MailComposeViewController& composer, MailComposeResult result, const std::optional<plat::Error>&) override
    {
        results.push_back(result);
        // Dismissing from inside the callback lets tests check that a second tap or Escape during
        // the dismissal does not report a second time.
        if (dismisses)
            composer.dismissViewControllerAnimated(true);
    }
};

// The base64 lines that follow `marker` up to the next boundary, decoded.
std::string partAfter(const std::string& message, const std::string& marker)
{
    auto start = message.find(marker);
    if (start == std::string::npos)
        return {};
    // The part's body starts after the blank line that ends its headers. It runs up to the next
    // line that begins with the boundary prefix the composer writes.
    start = message.find("\r\n\r\n", start) + 4;
    auto end = message.find("--lenscrest-", start);
    std::string encoded;
    // Line breaks from the encoder's wrapping are stripped first, because the decoder checks
    // padding on one continuous string.
    for (char c : message.substr(start, end - start))
        if (c != '\r' && c != '\n')
            encoded += c;
    auto decoded = plat::base64DecodeCheckingPadding(encoded);
    // A failed decode yields an empty string, so the caller's equality check fails instead of the
    // helper throwing.
    return decoded ? std::string(decoded->begin(), decoded->end()) : std::string {};
}

}

TEST(MailComposeViewController, SendingWritesAnRfc5322DraftWithItsAttachmentToTheOutbox)
{
    auto recorder = std::make_shared<MailRecorder>();
    auto composer = std::make_shared<MailComposeViewController>();
    composer->setMailComposeDelegate(recorder);
    composer->setSubject("My Framewick Video");
    composer->setToRecipients({ "a@example.com", "b@example.com" });
    composer->setMessageBody("Checkout this video I shot with Framewick for iOS", false);
    // The attachment is 100,000 bytes whose values are (7 × i) mod 256. A dropped, repeated or
    // shifted byte therefore changes the comparison below.
    plat::Data movie(100000);
    for (std::size_t i = 0; i < movie.size(); ++i)
        movie[i] = std::uint8_t(i * 7);
    composer->addAttachmentData(movie, "video/quicktime", "Framewick.m4v");

    // The result tests false when nothing was written. Otherwise it holds the path of the draft
    // file, which must sit in the Outbox with an .eml extension.
    auto path = composer->send();
    ASSERT_TRUE(path);
    EXPECT_EQ(path->parent_path(), plat::applicationHome() / "Outbox");
    EXPECT_EQ(path->extension(), ".eml");
    auto bytes = plat::readFile(*path);
    ASSERT_TRUE(bytes);
    std::string message(bytes->begin(), bytes->end());
    // rfind from position 0 matches only at the start, so this checks that the message begins with
    // the Date header.
    EXPECT_EQ(message.rfind("Date: ", 0), 0u);
    EXPECT_NE(message.find("\r\nSubject: My Framewick Video\r\n"), std::string::npos);
    EXPECT_NE(message.find("\r\nTo: a@example.com, b@example.com\r\n"), std::string::npos);
    EXPECT_NE(message.find("\r\nMIME-Version: 1.0\r\n"), std::string::npos);
    EXPECT_NE(message.find("Content-Disposition: attachment; filename=\"Framewick.m4v\""), std::string::npos);
    EXPECT_EQ(partAfter(message, "Content-Type: text/plain"), "Checkout this video I shot with Framewick for iOS");
    std::string attached = partAfter(message, "Content-Type: video/quicktime");
    EXPECT_EQ(attached, std::string(movie.begin(), movie.end()));
    // Walks every CRLF-ended line. next is the position of the line's CRLF, so next - at is the
    // line's length without it, and 998 is the RFC 5322 limit. Text after the last CRLF is not
    // checked.
    for (std::size_t at = 0, next; (next = message.find("\r\n", at)) != std::string::npos; at = next + 2)
        ASSERT_LE(next - at, 998u) << "no line longer than RFC 5322 allows";
    EXPECT_EQ(recorder->results, (std::vector<MailComposeResult> { MailComposeResult::Sent }));
}

TEST(MailComposeViewController, CancellingWritesNothingAndSendingMailCanBeSwitchedOff)
{
    auto recorder = std::make_shared<MailRecorder>();
    auto composer = std::make_shared<MailComposeViewController>();
    composer->setMailComposeDelegate(recorder);
    composer->setSubject("Grüße");
    composer->setToRecipients({ "a@example.com" });
    // A subject with non-ASCII letters is written as an RFC 2047 base64 encoded word. This is
    // checked in the message text before the draft is cancelled.
    EXPECT_NE(composer->messageText().value_or("").find("Subject: =?UTF-8?B?"), std::string::npos);
    composer->cancel();
    EXPECT_EQ(recorder->results, (std::vector<MailComposeResult> { MailComposeResult::Cancelled }));
    // Cancelling writes nothing at all, so the Outbox directory is not even created.
    EXPECT_FALSE(std::filesystem::exists(MailComposeViewController::outboxDirectory()));

    EXPECT_TRUE(MailComposeViewController::canSendMail());
    // The switch is static, so it applies to the class as a whole rather than to one composer.
    MailComposeViewController::setCanSendMail(false);
    EXPECT_FALSE(MailComposeViewController::canSendMail());
}

TEST(MailComposeViewController, AddressesTypesAndFileNamesCannotAddHeadersOrBreakQuoting)
{
    // An address list given by the program with a control character in an
    // entry is no address list: nothing is written, To, Cc or Bcc alike.
    struct Case {
        std::vector<std::string> to, cc, bcc;
    };
    const Case refused[] = {
        { { "a@example.com\r\nBcc: to@evil.example" }, {}, {} },
        { { "a@example.com\tBcc: to@evil.example" }, {}, {} },
        { { "Jane\n <jane@example.com>" }, {}, {} },
        { { "a@example.com" }, { "b@example.com\r\nX-Injected: yes" }, {} },
        { { "a@example.com" }, {}, { "c@example.com\x7f" } },
        { { "a@example.com" }, {}, { "" } },
    };
    for (const Case& c : refused) {
        // Every case has a To entry, so c.to[0] can name the case in failure output.
        SCOPED_TRACE(c.to[0]);
        auto recorder = std::make_shared<MailRecorder>();
        auto composer = std::make_shared<MailComposeViewController>();
        composer->setMailComposeDelegate(recorder);
        composer->setToRecipients(c.to);
        composer->setCcRecipients(c.cc);
        composer->setBccRecipients(c.bcc);
        EXPECT_FALSE(composer->canSend());
        EXPECT_FALSE(composer->messageText());
        EXPECT_FALSE(composer->send());
        EXPECT_TRUE(recorder->results.empty());
        // Checked on each pass: a refused list must not create the Outbox, not even empty.
        EXPECT_FALSE(std::filesystem::exists(MailComposeViewController::outboxDirectory()));
    }

    // Unlike addresses, a subject, MIME type or file name with control characters does not stop
    // the draft. The checks below show these are neutralised instead: no injected header line
    // appears, To stays intact, and the quoted file name is written as an encoded word rather than
    // as raw quotes.
    MailComposeViewController composer;
    composer.setSubject("Hi\r\nBcc: subject@evil.example");
    composer.setToRecipients({ "a@example.com" });
    composer.addAttachmentData(plat::Data(3), "video/mp4\r\n\r\nX-Injected: yes", "my \"best\" clip.mp4");
    const std::string message = composer.messageText().value_or("");
    EXPECT_EQ(message.find("\r\nBcc:"), std::string::npos);
    EXPECT_EQ(message.find("\r\nX-Injected"), std::string::npos);
    EXPECT_NE(message.find("\r\nTo: a@example.com\r\n"), std::string::npos);
    EXPECT_NE(message.find("filename=\"=?UTF-8?B?"), std::string::npos);
    EXPECT_EQ(message.find("\"best\""), std::string::npos);
}

namespace {

// A header as a mail reader reads it: unfolded, then each RFC 2047 encoded
// word decoded (the blanks between two encoded words dropped). Fails the
// test when an encoded word is not whole characters of UTF-8.
std::string readHeader(const std::string& message, const std::string& name)
{
    // The name is searched with a CRLF in front, so the message's first line never matches. To and
    // Subject come after it.
    const std::string start = "\r\n" + name + ": ";
    auto at = message.find(start);
    if (at == std::string::npos)
        return "<none>";
    at += start.size();
    std::string value;
    // Unfolds the header: each continuation line starts with a space or tab, and its text is
    // appended with the CRLF dropped and the leading blank kept.
    for (auto end = message.find("\r\n", at);; end = message.find("\r\n", at)) {
        value += message.substr(at, end - at);
        at = end + 2;
        if (message[at] != ' ' && message[at] != '\t')
            break;
    }
    std::string out;
    // blanks holds the spaces seen since the last token. They are written out before plain text
    // but dropped between two encoded words, as RFC 2047 reading requires.
    bool lastWasEncoded = false;
    std::string blanks;
    for (std::size_t i = 0; i < value.size();) {
        // An encoded word is the 10-character prefix =?UTF-8?B?, then base64, then ?=. i + 10
        // skips the prefix, end points at the closing ?=, and i = end + 2 resumes after it.
        if (value.compare(i, 10, "=?UTF-8?B?") == 0) {
            const auto end = value.find("?=", i + 10);
            auto bytes = plat::base64DecodeCheckingPadding(value.substr(i + 10, end - i - 10));
            EXPECT_TRUE(bytes) << value;
            const std::string word = bytes ? std::string(bytes->begin(), bytes->end()) : "";
            EXPECT_TRUE(plat::isValidUtf8(word)) << "an encoded word of whole characters: " << value.substr(i, end + 2 - i);
            // end + 2 - i is the length of the whole encoded word, delimiters included.
            EXPECT_LE(end + 2 - i, 75u) << "an encoded word is at most 75 characters";
            out += (lastWasEncoded ? "" : blanks) + word;
            blanks.clear();
            lastWasEncoded = true;
            i = end + 2;
        } else if (value[i] == ' ') {
            blanks += value[i++];
        } else {
            out += blanks + value[i++];
            blanks.clear();
            lastWasEncoded = false;
        }
    }
    // Trailing blanks are kept, so a header ending in spaces reads back with them.
    return out + blanks;
}

// Appends whole copies of piece until the result is at least bytes long. For example, the 29-byte
// "evening light on the harbour " reaches 3000 bytes after 104 copies, which is 3016 bytes.
// Multibyte characters in piece are never split.
std::string repeated(const std::string& piece, std::size_t bytes)
{
    std::string out;
    while (out.size() < bytes)
        out += piece;
    return out;
}

}

TEST(MailComposeViewController, HeadersAreEncodedAndFoldedAsMailReadersExpect)
{
    struct Case {
        const char* what;
        std::vector<std::string> to;
        std::string subject;
        // What a reader shows: the To line's addresses after decoding.
        std::string toRead;
        // The header lines as written, when they must stay as they are.
        std::string toWritten;
        std::string subjectWritten;
    };
    // Sixty addresses make a To line far longer than 78 characters, so it has to fold between
    // addresses. manyRead is what a reader should see after unfolding.
    std::vector<std::string> many;
    std::string manyRead;
    for (int i = 1; i <= 60; ++i) {
        many.push_back("friend" + std::to_string(i) + "@example.com");
        manyRead += (i > 1 ? ", " : "") + many.back();
    }
    const std::string words = repeated("evening light on the harbour ", 3000);
    const std::string oneWord = repeated("x", 3000);
    const std::string umlauts = repeated("Grüße aus Köln – 東京 😀 ", 3000);
    // A display name with a comma that needs quoting, long enough that it must be spread over many
    // folded lines.
    const std::string quotedName = "Doe, " + repeated("evening light ", 3000) + "harbour";
    // An empty toWritten or subjectWritten means only the decoded reading is checked, because that
    // header is expected to be encoded or folded.
    const Case cases[] = {
        { "plain ASCII stays as it is", { "a@example.com", "Jane Doe <jane@example.com>" }, "My Framewick Video",
            "a@example.com, Jane Doe <jane@example.com>", "To: a@example.com, Jane Doe <jane@example.com>", "Subject: My Framewick Video" },
        { "display names and subject in other scripts",
            { "Jörg Müller <joerg@example.com>", "\"Müller, Jörg\" <j2@example.com>", "Zoë zoe@example.com", "Ann <ann@example.com>" },
            "Grüße aus Köln", "Jörg Müller <joerg@example.com>, Müller, Jörg <j2@example.com>, Zoë <zoe@example.com>, Ann <ann@example.com>", "", "" },
        { "sixty recipients", many, "Hi", manyRead, "", "Subject: Hi" },
        { "a 3,000-byte subject of words", { "a@example.com" }, words, "a@example.com", "To: a@example.com", "" },
        { "a 3,000-byte subject of one word", { "a@example.com" }, oneWord, "a@example.com", "To: a@example.com", "" },
        { "a 3,000-byte subject beyond ASCII", { "a@example.com" }, umlauts, "a@example.com", "To: a@example.com", "" },
        { "a 3,000-byte name of one word", { oneWord + " <x@example.com>" }, "Hi", oneWord + " <x@example.com>", "", "" },
        { "a 3,000-byte name in quotes", { "\"" + quotedName + "\" <y@example.com>", "z@example.com" }, "Hi",
            quotedName + " <y@example.com>, z@example.com", "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MailComposeViewController composer;
        composer.setToRecipients(c.to);
        composer.setSubject(c.subject);
        const std::string message = composer.messageText().value_or("");
        // The header block runs to the first blank line. It keeps one CRLF, so the loop below
        // still sees the last header line as a whole line.
        const std::string headers = message.substr(0, message.find("\r\n\r\n") + 2);
        for (std::size_t at = 0, next; (next = headers.find("\r\n", at)) != std::string::npos; at = next + 2) {
            const std::string line = headers.substr(at, next - at);
            EXPECT_LE(line.size(), 78u) << line;
            // Every header line must be printable ASCII, so non-ASCII text can appear only inside
            // encoded words.
            EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](unsigned char b) { return b >= 0x20 && b < 0x7f; })) << line;
            EXPECT_FALSE(line.find_first_not_of(" \t") == std::string::npos) << "a folded line of blanks only";
        }
        EXPECT_EQ(readHeader(message, "To"), c.toRead);
        // However the subject was encoded and folded, it must read back byte for byte as it was
        // set.
        EXPECT_EQ(readHeader(message, "Subject"), c.subject);
        if (!c.toWritten.empty()) {
            EXPECT_NE(message.find("\r\n" + c.toWritten + "\r\n"), std::string::npos);
        }
        if (!c.subjectWritten.empty()) {
            EXPECT_NE(message.find("\r\n" + c.subjectWritten + "\r\n"), std::string::npos);
        }
    }
}

namespace {

// The composer presented over a window, as a screen presents it, with the
// finger and the keyboard a person uses.
struct PresentedComposer {
    // Declared first, so it is constructed before the window and the composer. tap() advances it
    // between steps.
    lctest::VirtualClock clock;
    std::shared_ptr<plat::Window> window { std::make_shared<plat::Window>(plat::Rect { 0, 0, 480, 320 }) };
    std::shared_ptr<plat::ViewController> root { std::make_shared<plat::ViewController>() };
    std::shared_ptr<MailRecorder> recorder { std::make_shared<MailRecorder>() };
    std::shared_ptr<MailComposeViewController> composer { std::make_shared<MailComposeViewController>() };

    // Presents the composer without animation, with a subject, body and attachment but no
    // recipient.
    PresentedComposer()
    {
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        composer->setMailComposeDelegate(recorder);
        composer->setSubject("My Framewick Video");
        composer->setMessageBody("Checkout this video I shot with Framewick for iOS", false);
        composer->addAttachmentData(plat::Data(64, 7), "video/quicktime", "Framewick.m4v");
        root->presentViewController(composer, false);
    }
    // Looks only at the direct subviews of the composer's view and returns the first navigation
    // bar, or null if there is none.
    std::shared_ptr<plat::NavigationBar> bar() const
    {
        for (const auto& view : composer->view()->subviews())
            if (auto bar = std::dynamic_pointer_cast<plat::NavigationBar>(view))
                return bar;
        return nullptr;
    }
    // A null target view converts the button rect to window coordinates. Its centre is where
    // injected touches land.
    plat::Point sendPoint() const { return bar()->convertRectToView(bar()->rightButtonRect(), nullptr).center(); }
    plat::Point cancelPoint() const { return bar()->convertRectToView(bar()->leftButtonRect(), nullptr).center(); }
    // The error_code form turns a missing Outbox into an empty list instead of an exception.
    std::vector<std::filesystem::path> outbox() const
    {
        std::vector<std::filesystem::path> drafts;
        std::error_code error;
        for (std::filesystem::directory_iterator it(MailComposeViewController::outboxDirectory(), error), end; !error && it != end; ++it)
            drafts.push_back(it->path());
        return drafts;
    }
    void tap(const plat::View& view, const plat::Rect& area)
    {
        // After each tap the clock moves half a second and the main run loop turns once, so
        // gesture timing and queued main-loop work settle before the next step.
        plat::TouchInjector(*window).tap(view.convertRectToView(area, nullptr).center());
        clock.advance(0.5);
        plat::RunLoop::main().runOnce();
    }
};

}

TEST(MailComposeViewController, ARecipientSubjectAndBodyTypedOnScreenAreWhatSendWrites)
{
    PresentedComposer scene;
    auto& keyboard = plat::Keyboard::sharedInstance();
    auto to = scene.composer->toField();
    ASSERT_TRUE(to);
    EXPECT_EQ(scene.composer->subjectField()->text(), "My Framewick Video");
    EXPECT_EQ(scene.composer->bodyView()->text(), "Checkout this video I shot with Framewick for iOS");

    // The tap makes the field first responder, so the keyboard's typing goes to it.
    scene.tap(*to, to->bounds());
    ASSERT_TRUE(to->isFirstResponder());
    // One typed comma-separated line becomes two recipients, as toRecipients() shows at the end.
    keyboard.typeText("friend@example.com, other@example.org");
    scene.tap(*scene.composer->subjectField(), scene.composer->subjectField()->bounds());
    ASSERT_TRUE(scene.composer->subjectField()->isFirstResponder());
    // Typing appends to the subject field's existing text, so the subject becomes the preset one
    // with "!" at the end.
    keyboard.typeText("!");
    auto body = scene.composer->bodyView();
    // The tap lands in the top 40 points of the body view and the typing appends to the preset
    // body, as the text/plain part shows.
    scene.tap(*body, { 0, 0, body->bounds().width(), 40 });
    ASSERT_TRUE(body->isFirstResponder());
    keyboard.typeText(" - see you");

    auto shot = plat::Compositor::snapshot(*scene.window, 1);
    const plat::Rect toLine = to->convertRectToView(to->bounds(), nullptr);
    // More than 80 black pixels inside the To field's window area show that the typed text was
    // drawn.
    EXPECT_GT(uitest::pixelsLike(shot, toLine, plat::Color::blackColor()), 80) << "the typed address shows";

    auto bar = scene.bar();
    ASSERT_TRUE(bar);
    scene.tap(*bar, bar->rightButtonRect());
    ASSERT_EQ(scene.recorder->results, (std::vector<MailComposeResult> { MailComposeResult::Sent }));
    EXPECT_FALSE(keyboard.firstResponder()) << "the keyboard went down with the draft";
    std::vector<std::filesystem::path> drafts;
    // directory_iterator throws if the Outbox is missing, which fails the test when Send wrote
    // nothing.
    for (const auto& entry : std::filesystem::directory_iterator(MailComposeViewController::outboxDirectory()))
        drafts.push_back(entry.path());
    ASSERT_EQ(drafts.size(), 1u);
    auto bytes = plat::readFile(drafts[0]);
    ASSERT_TRUE(bytes);
    const std::string message(bytes->begin(), bytes->end());
    EXPECT_NE(message.find("\r\nTo: friend@example.com, other@example.org\r\n"), std::string::npos) << message.substr(0, 300);
    EXPECT_NE(message.find("\r\nSubject: My Framewick Video!\r\n"), std::string::npos);
    EXPECT_EQ(partAfter(message, "Content-Type: text/plain"), "Checkout this video I shot with Framewick for iOS - see you");
    EXPECT_EQ(scene.composer->toRecipients(), (std::vector<std::string> { "friend@example.com", "other@example.org" }));
}

TEST(MailComposeViewController, CancelOnScreenAndEscapeWriteNothing)
{
    // The same draft is abandoned once through the bar's left button and once through Escape. Both
    // must report Cancelled and leave no Outbox.
    for (bool byEscape : { false, true }) {
        SCOPED_TRACE(byEscape ? "Escape" : "Cancel");
        PresentedComposer scene;
        scene.tap(*scene.composer->toField(), scene.composer->toField()->bounds());
        plat::Keyboard::sharedInstance().typeText("friend@example.com");
        if (byEscape) {
            EXPECT_TRUE(plat::pressEscapeKey(*scene.window));
        } else {
            auto bar = scene.bar();
            ASSERT_TRUE(bar);
            scene.tap(*bar, bar->leftButtonRect());
        }
        EXPECT_EQ(scene.recorder->results, (std::vector<MailComposeResult> { MailComposeResult::Cancelled }));
        EXPECT_FALSE(std::filesystem::exists(MailComposeViewController::outboxDirectory()));
    }
}

// Send stays off until To holds an address a mail reader takes, every
// entry of it; a tap on Send while it is off writes nothing and leaves the
// draft open, and so does send() called with no address.
TEST(MailComposeViewController, SendIsOffUntilToHoldsOnlyAddressesAndWritesNothingWithout)
{
    PresentedComposer scene;
    auto to = scene.composer->toField();
    auto bar = scene.bar();
    ASSERT_TRUE(to && bar);
    auto send = bar->topItem()->rightBarButtonItem();
    ASSERT_TRUE(send);
    // The Outbox counts as empty whether it was never created or exists with no drafts in it.
    auto outboxIsEmpty = [] { return !std::filesystem::exists(MailComposeViewController::outboxDirectory()) || std::filesystem::is_empty(MailComposeViewController::outboxDirectory()); };

    // As the draft opens, To is empty.
    EXPECT_FALSE(send->isEnabled());
    // A tap on the disabled button produces no result and no file, and root still presents the
    // composer.
    scene.tap(*bar, bar->rightButtonRect());
    EXPECT_TRUE(scene.recorder->results.empty());
    EXPECT_TRUE(outboxIsEmpty());
    EXPECT_EQ(scene.composer->presentingViewController(), scene.root.get()) << "the draft stays open";

    struct Case {
        std::string typed;
        bool sendable;
    };
    // An address's limits: 64 bytes before the @, 254 in all.
    const std::string local64(64, 'l');
    // Three 61-byte labels, two dots and ".com" make 61 × 3 + 2 + 4 = 189 bytes. With the 64-byte
    // local part and the @, the address is 64 + 1 + 189 = 254 bytes, the whole limit. One more "d"
    // makes 255, which is refused.
    const std::string domain189 = std::string(61, 'd') + "." + std::string(61, 'd') + "." + std::string(61, 'd') + ".com";
    // A trailing comma is accepted, but a lone comma is not: an entry left empty after a real
    // address does not count against it.
    const Case cases[] = {
        { "friend@example.com", true },
        { "root@localhost", true },
        { "Jane Doe <jane@mail.example.org>", true },
        { "Zoë zoe@example.com", true },
        { "friend@example.com, other@example.org", true },
        { "friend@example.com,", true },
        { "", false },
        { "   ", false },
        { "friend", false },
        { "friend@", false },
        { "@example.com", false },
        { "friend@@example.com", false },
        { "my friend@example.com", false },
        { "friend@exa mple.com", false },
        { "friend@example..com", false },
        { "friend@.example.com", false },
        { "friend@example.com.", false },
        { "friend.@example.com", false },
        { "Jane <>", false },
        { "friend@example.com, nobody", false },
        { ",", false },
        { "a@example.com\tBcc: b@example.org", false },
        { "friend@example.com\t", false },
        { "Jane Doe\t<jane@example.com>", false },
        { "friend\x7f@example.com", false },
        { "friend\xc2\x9b@example.com", false },
        { std::string(9988, 'a') + "@example.com", false },
        { local64 + "@example.com", true },
        { "l" + local64 + "@example.com", false },
        { local64 + "@" + domain189, true },
        { local64 + "@d" + domain189, false },
        { std::string(3000, 'x') + " <x@example.com>", true },
    };
    auto& keyboard = plat::Keyboard::sharedInstance();
    for (const Case& c : cases) {
        // The trace shows at most 80 bytes of what was typed, plus its length, since some cases
        // are thousands of bytes long.
        SCOPED_TRACE("To: \"" + c.typed.substr(0, 80) + "\" of " + std::to_string(c.typed.size()) + " bytes");
        scene.tap(*to, to->bounds());
        ASSERT_TRUE(to->isFirstResponder());
        // The field is cleared one delete at a time, as a person would, so each case starts from
        // an empty field.
        while (!to->text().empty())
            keyboard.pressDelete();
        keyboard.typeText(c.typed);
        EXPECT_EQ(send->isEnabled(), c.sendable);
        // Only refused cases tap Send. Accepted cases therefore write nothing, and the delegate
        // stays silent until the final send.
        if (!c.sendable) {
            scene.tap(*bar, bar->rightButtonRect());
            EXPECT_TRUE(scene.recorder->results.empty());
            EXPECT_FALSE(scene.composer->send()) << "the call writes nothing either";
            EXPECT_TRUE(scene.recorder->results.empty());
            EXPECT_TRUE(outboxIsEmpty());
        }
    }

    // A recipient set by the program turns Send on as typing does.
    scene.composer->setToRecipients({ "a@example.com" });
    EXPECT_TRUE(send->isEnabled());
    scene.composer->setToRecipients({});
    EXPECT_FALSE(send->isEnabled());

    scene.tap(*to, to->bounds());
    keyboard.typeText("friend@example.com");
    ASSERT_TRUE(send->isEnabled());
    // One real send at the end shows that the enabled button writes a draft and reports Sent.
    scene.tap(*bar, bar->rightButtonRect());
    EXPECT_EQ(scene.recorder->results, (std::vector<MailComposeResult> { MailComposeResult::Sent }));
    EXPECT_FALSE(outboxIsEmpty());
}

// Send or Cancel finishes the draft once. A double tap, or a second tap or
// Escape while the screen leaves, does nothing more: one mail for a
// double-tapped Send, one word to the delegate, which dismisses the screen
// once.
TEST(MailComposeViewController, ADraftEndsOnceHoweverOftenItsButtonsAreTapped)
{
    enum class Second {
        Send,
        Cancel,
        Escape
    };
    struct Case {
        const char* what;
        bool sendFirst;
        Second second;
        // Seconds between the two; none is a double tap.
        double apart;
    };
    // apart is 0 only where the second action is the same button, which is then injected as a
    // double tap.
    const Case cases[] = {
        { "Send tapped twice", true, Second::Send, 0 },
        { "Send, and Send again as the screen leaves", true, Second::Send, 0.15 },
        { "Cancel tapped twice", false, Second::Cancel, 0 },
        { "Cancel, and Cancel again as the screen leaves", false, Second::Cancel, 0.3 },
        { "Send, then Cancel", true, Second::Cancel, 0.1 },
        { "Cancel, then Send", false, Second::Send, 0.1 },
        { "Send, then Escape", true, Second::Escape, 0.1 },
        { "Cancel, then Escape", false, Second::Escape, 0.1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PresentedComposer scene;
        scene.recorder->dismisses = true;
        // Each case starts with no Outbox, so the drafts counted belong to that case alone.
        std::filesystem::remove_all(MailComposeViewController::outboxDirectory());
        auto to = scene.composer->toField();
        scene.tap(*to, to->bounds());
        plat::Keyboard::sharedInstance().typeText("friend@example.com");
        ASSERT_TRUE(scene.composer->canSend());

        plat::TouchInjector finger(*scene.window);
        const plat::Point first = c.sendFirst ? scene.sendPoint() : scene.cancelPoint();
        const plat::Point second = c.second == Second::Send ? scene.sendPoint() : scene.cancelPoint();
        // Send and Cancel sit at opposite ends of the bar, so their x alone tells them apart. A
        // zero gap on the same point is injected as one tap with a count of 2.
        if (c.apart == 0 && first.x == second.x) {
            finger.tap(first, 2);
        } else {
            finger.tap(first);
            finger.wait(c.apart);
            if (c.second == Second::Escape)
                plat::pressEscapeKey(*scene.window);
            else
                finger.tap(second);
        }
        // A full second lets the dismissal and any delayed second action finish before anything is
        // counted.
        finger.wait(1);

        EXPECT_EQ(scene.recorder->results,
            (std::vector<MailComposeResult> { c.sendFirst ? MailComposeResult::Sent : MailComposeResult::Cancelled }));
        EXPECT_EQ(scene.outbox().size(), c.sendFirst ? 1u : 0u);
        EXPECT_FALSE(scene.root->presentedViewController()) << "the composer went, once";
        // Once the draft has ended, a direct send() must refuse as well, and the repeated count
        // confirms it wrote nothing.
        EXPECT_FALSE(scene.composer->send()) << "a finished draft is not sent by a call either";
        EXPECT_EQ(scene.outbox().size(), c.sendFirst ? 1u : 0u);
    }
}

// A mail that cannot be written (here the Outbox is a file in the way; a
// full disk goes the same path) keeps the draft open under an alert, and
// Send once the way is clear writes what was typed.
TEST(MailComposeViewController, AMailThatCannotBeWrittenKeepsTheDraftOpenUnderAnAlert)
{
    PresentedComposer scene;
    scene.recorder->dismisses = true;
    const auto outbox = MailComposeViewController::outboxDirectory();
    std::filesystem::remove_all(outbox);
    // A plain file at the Outbox path means the directory cannot be created, so writing the draft
    // fails.
    plat::writeFileAtomically(outbox, std::string_view("in the way"));
    auto to = scene.composer->toField();
    scene.tap(*to, to->bounds());
    plat::Keyboard::sharedInstance().typeText("friend@example.com");

    plat::TouchInjector finger(*scene.window);
    // Double-tapping Send must show a single alert, not one per tap, while the delegate hears
    // nothing.
    finger.tap(scene.sendPoint(), 2);
    finger.wait(1);
    EXPECT_TRUE(scene.recorder->results.empty()) << "the draft has not ended";
    EXPECT_EQ(scene.root->presentedViewController(), scene.composer);
    auto alert = plat::AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(plat::AlertView::visibleAlerts().size(), 1u) << "a double-tapped Send shows one alert";
    EXPECT_EQ(alert->title(), std::optional<std::string>("Cannot Send Mail"));
    ASSERT_TRUE(alert->message());
    EXPECT_NE(alert->message()->find("Not a directory"), std::string::npos) << *alert->message();
    // The alert's message names the error but must not contain the Outbox path.
    EXPECT_EQ(alert->message()->find(outbox.string()), std::string::npos) << "no path on screen";
    // Tapping the alert's first button closes it, and the draft with its typed address remains.
    finger.tap(alert->convertRectToView(alert->buttonRects().at(0), nullptr).center());
    finger.wait(1);
    EXPECT_FALSE(plat::AlertView::topAlert());
    EXPECT_EQ(to->text(), "friend@example.com");

    // With the file gone, the Outbox can be created, and the same draft sends on one tap.
    std::filesystem::remove(outbox);
    finger.tap(scene.sendPoint());
    finger.wait(1);
    EXPECT_EQ(scene.recorder->results, (std::vector<MailComposeResult> { MailComposeResult::Sent }));
    ASSERT_EQ(scene.outbox().size(), 1u);
    const auto bytes = plat::readFile(scene.outbox().front());
    ASSERT_TRUE(bytes);
    EXPECT_NE(std::string(bytes->begin(), bytes->end()).find("\r\nTo: friend@example.com\r\n"), std::string::npos);
}
