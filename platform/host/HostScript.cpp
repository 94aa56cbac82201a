/*
 * Turns a script's text into steps and plays them against the running application. parse checks
 * each line against a fixed grammar and keeps its numbers or its text; load reads a file into
 * parse. run takes the steps in order. For most steps it first lets the screen settle, then acts
 * on the key window and turns the main loop after each. A ScreenshotWriter encodes and writes
 * screenshots off the main thread and reports its first failure at the end.
 */
#include "platform/host/HostScript.hpp"

#include "platform/core/Error.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/host/HostScreen.hpp"
#include "platform/net/URLConnection.hpp"
#include "platform/ui/ActionSheet.hpp"
#include "platform/ui/AlertView.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/KeyCommands.hpp"
#include "platform/ui/Keyboard.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/VideoTrimViewController.hpp"
#include "platform/ui/ViewAnimation.hpp"
#include "platform/ui/Window.hpp"

#include <charconv>
#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace plat {

namespace {

// One grammar row: required and optional count numeric arguments; takesFile means exactly one word
// kept as text, takesText the rest of the line.
struct Grammar {
    HostScript::Step::Kind kind;
    std::size_t required;
    std::size_t optional;
    bool takesFile;
    const char* usage;
    bool takesText { false };
};

const std::map<std::string, Grammar, std::less<>>& grammar()
{
    using Kind = HostScript::Step::Kind;
    static const std::map<std::string, Grammar, std::less<>> table {
        { "tap", { Kind::Tap, 2, 1, false, "tap X Y [COUNT]" } },
        { "drag", { Kind::Drag, 4, 1, false, "drag X1 Y1 X2 Y2 [SECONDS]" } },
        { "swipe", { Kind::Swipe, 4, 0, false, "swipe X1 Y1 X2 Y2" } },
        { "press", { Kind::Press, 3, 0, false, "press X Y SECONDS" } },
        { "wait", { Kind::Wait, 1, 0, false, "wait SECONDS" } },
        { "button", { Kind::Button, 1, 0, false, "button INDEX" } },
        { "screenshot", { Kind::Screenshot, 0, 0, true, "screenshot FILE" } },
        { "type", { Kind::Type, 0, 0, false, "type TEXT", true } },
        { "return", { Kind::Return, 0, 0, false, "return" } },
        { "key", { Kind::Key, 0, 0, true, "key escape|return" } },
        { "settle", { Kind::Settle, 0, 0, true, "settle on|off" } },
        { "strict", { Kind::Strict, 0, 0, true, "strict on|off" } },
    };
    return table;
}

std::optional<double> parseNumber(const std::string& word)
{
    double value = 0;
    // The whole word must be a finite number: "2.5" gives 2.5, while "2.5s" stops early and "inf"
    // is not finite, so both give nothing; from_chars also refuses a leading '+'.
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Numbers that must be counts or durations may not be negative.
bool isNonNegativeArgument(HostScript::Step::Kind kind, std::size_t index)
{
    using Kind = HostScript::Step::Kind;
    // Indices count among the numbers: tap's COUNT, drag's and press's SECONDS, and the only
    // argument of wait and button; coordinates may be negative.
    return (kind == Kind::Tap && index == 2) || (kind == Kind::Drag && index == 4)
        || (kind == Kind::Press && index == 2) || kind == Kind::Wait || kind == Kind::Button;
}

void fail(std::string* error, std::string message)
{
    if (error)
        *error = std::move(message);
}

// Presses as a finger on the button would; an alert shows above any sheet.
bool pressShowingButton(int index, std::string* error)
{
    auto press = [&](auto& box, const char* what) {
        // Refuses an index past the last button; parse has already refused negative ones.
        if (index >= box.numberOfButtons()) {
            fail(error, format("the %s showing has no button %d", what, index));
            return false;
        }
        box.pressButtonAtIndex(index);
        return true;
    };
    if (auto alert = AlertView::topAlert())
        return press(*alert, "alert");
    if (auto sheet = ActionSheet::topSheet())
        return press(*sheet, "action sheet");
    fail(error, "no alert or action sheet is showing");
    return false;
}

}

std::optional<HostScript> HostScript::parse(std::string_view text, std::string_view name, std::string* error)
{
    HostScript script;
    script.m_name = name;
    std::istringstream lines { std::string(text) };
    std::string line;
    // Every physical line counts from 1, blank and comment lines included, so errors match the
    // file.
    for (int number = 1; std::getline(lines, line); ++number) {
        // A '#' ends the line everywhere, even inside a type step's text: "type a#b" types "a".
        if (auto comment = line.find('#'); comment != std::string::npos)
            line.erase(comment);
        std::istringstream words(line);
        std::string command;
        if (!(words >> command))
            continue;
        auto where = format("%.*s:%d: ", int(name.size()), name.data(), number);
        auto found = grammar().find(command);
        if (found == grammar().end()) {
            fail(error, where + "unknown step \"" + command + "\"");
            return std::nullopt;
        }
        const Grammar& rule = found->second;
        Step step { rule.kind, {}, {}, number };
        std::vector<std::string> arguments;
        // Words are split on any whitespace, so a screenshot FILE cannot hold a space and a
        // trailing carriage return is dropped.
        if (!rule.takesText)
            for (std::string word; words >> word;)
                arguments.push_back(word);

        if (rule.takesText) {
            // The text is the rest of the line after one space, to its
            // last non-blank character.
            std::string rest;
            // What remains of the stream starts with the separator after the command, which is why
            // exactly one leading space is removed: "type  hi" with two spaces keeps " hi".
            std::getline(words, rest);
            if (!rest.empty() && rest.front() == ' ')
                rest.erase(0, 1);
            // Trailing spaces, tabs and carriage returns go; an all-blank rest makes
            // find_last_not_of give npos, and npos + 1 wraps to 0, emptying it.
            rest.erase(rest.find_last_not_of(" \t\r") + 1);
            if (rest.empty()) {
                fail(error, where + "expected " + rule.usage);
                return std::nullopt;
            }
            step.file = rest;
            script.m_steps.push_back(std::move(step));
            continue;
        }
        if (rule.takesFile) {
            const bool onOff = rule.kind == Step::Kind::Settle || rule.kind == Step::Kind::Strict;
            // Exactly one word: key takes only escape or return, settle and strict only on or off,
            // screenshot any word.
            if (arguments.size() != 1 || (rule.kind == Step::Kind::Key && arguments[0] != "escape" && arguments[0] != "return")
                || (onOff && arguments[0] != "on" && arguments[0] != "off")) {
                fail(error, where + "expected " + rule.usage);
                return std::nullopt;
            }
            step.file = arguments[0];
        } else {
            // Between required and required + optional numbers: tap takes 2 or 3, drag 4 or 5,
            // swipe exactly 4.
            if (arguments.size() < rule.required || arguments.size() > rule.required + rule.optional) {
                fail(error, where + "expected " + rule.usage);
                return std::nullopt;
            }
            for (std::size_t i = 0; i < arguments.size(); ++i) {
                auto value = parseNumber(arguments[i]);
                // "tap 10 20 -1" fails here on its count, while "tap -5 20" is accepted.
                if (!value || (isNonNegativeArgument(rule.kind, i) && *value < 0)) {
                    fail(error, where + "\"" + arguments[i] + "\" is not a fitting number (" + rule.usage + ")");
                    return std::nullopt;
                }
                step.numbers.push_back(*value);
            }
        }
        script.m_steps.push_back(std::move(step));
    }
    return script;
}

std::optional<HostScript> HostScript::load(const std::filesystem::path& path, std::string* error)
{
    // Binary keeps the bytes as they are; the path string becomes the name errors start with.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        fail(error, "cannot read the script " + path.string());
        return std::nullopt;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return parse(text.str(), path.string(), error);
}

namespace {

bool terminated() { return Application::sharedApplication().isTerminated(); }

// First until no movie length is being read, under any clock; then, on the real clock only, until
// no animation or URL load runs and interaction is not ignored, each call limited to
// kSettleSeconds and ended by termination.
void waitUntilSettled()
{
    // A movie's length is read on another thread, whatever the clock.
    RunLoop::current().runUntil([] { return terminated() || VideoTrimViewController::readingLengthCount() == 0; }, HostScript::kSettleSeconds);
    if (Clock::isVirtual())
        return;
    RunLoop::current().runUntil(
        [] {
            return terminated()
                || (ViewAnimation::runningCount() == 0 && URLConnection::runningCount() == 0
                    && !Application::sharedApplication().isIgnoringInteractionEvents());
        },
        HostScript::kSettleSeconds);
}

// Encoding and writing a PNG takes longer than a frame at 24 fps: only the
// compositing holds the main thread, so a screenshot taken during a take
// costs the camera no frame. Writes end, in order, before the run returns.
class ScreenshotWriter {
public:
    ScreenshotWriter()
        : m_queue("plat.HostScript.screenshots")
    {
    }
    ~ScreenshotWriter()
    {
        // An empty sync waits out every queued write before the members go, since each job
        // captures this; so an early return from run still finishes its screenshots.
        m_queue.sync([] {});
    }
    ScreenshotWriter(const ScreenshotWriter&) = delete;
    ScreenshotWriter& operator=(const ScreenshotWriter&) = delete;

    void write(Image image, const std::filesystem::path& file, std::string failure)
    {
        m_queue.async([this, image = std::move(image), file, failure = std::move(failure)] {
            auto png = image.pngRepresentation();
            Error writeError;
            if (!png || !writeFileAtomically(file, *png, &writeError)) {
                std::lock_guard lock(m_mutex);
                if (m_failure.empty())
                    m_failure = failure;
                return;
            }
            logf("Screenshot %s", file.c_str());
        });
    }

    // The first write that failed, once every write has ended.
    std::string finish()
    {
        m_queue.sync([] {});
        std::lock_guard lock(m_mutex);
        return m_failure;
    }

private:
    DispatchQueue m_queue;
    std::mutex m_mutex;
    std::string m_failure;
};

}

bool HostScript::run(std::string* error) const
{
    ScreenshotWriter screenshots;
    bool settle = true;
    bool strict = true;
    for (const Step& step : m_steps) {
        auto where = format("%s:%d: ", m_name.c_str(), step.line);
        // These steps only set a flag: no settling, no work mark and no main-loop turn follow.
        if (step.kind == Step::Kind::Settle || step.kind == Step::Kind::Strict) {
            (step.kind == Step::Kind::Settle ? settle : strict) = step.file == "on";
            continue;
        }
        // Finding nothing to act on is a mistake in a strict script; in the
        // window the key or the typing would do nothing.
        auto nothingToActOn = [&](std::string why) {
            if (!strict)
                return true;
            fail(error, where + why);
            return false;
        };
        // Screenshot and wait skip settling: a screenshot captures the screen as it is, and a wait
        // only passes time.
        if (settle && step.kind != Step::Kind::Wait && step.kind != Step::Kind::Screenshot)
            waitUntilSettled();
        // Termination found after settling ends the loop as a success; a failed screenshot write
        // can still fail the run below.
        if (terminated())
            break;
        auto window = Application::sharedApplication().keyWindow();
        // Tap, drag, swipe, press, return and key need a key window; wait, screenshot, button and
        // type run without one.
        if (!window && step.kind != Step::Kind::Wait && step.kind != Step::Kind::Screenshot && step.kind != Step::Kind::Button
            && step.kind != Step::Kind::Type) {
            fail(error, where + "there is no key window to touch");
            return false;
        }
        const auto& n = step.numbers;
        // A touch or key is handled on the main thread as a turn would be.
        const bool timed = step.kind != Step::Kind::Wait && step.kind != Step::Kind::Screenshot;
        if (timed)
            RunLoop::beginWorkOutside(format("the step at line %d", step.line));
        // Its destructor calls endWorkOutside whenever the body is left, including by each early
        // return.
        struct EndWorkOutside {
            ~EndWorkOutside() { RunLoop::endWorkOutside(); }
        } endWorkOutside;
        switch (step.kind) {
        case Step::Kind::Tap:
            // COUNT defaults to 1 and is truncated toward zero, so 2.7 passes 2.
            TouchInjector(*window).tap({ n[0], n[1] }, n.size() > 2 ? int(n[2]) : 1);
            break;
        case Step::Kind::Drag:
            if (n.size() > 4)
                TouchInjector(*window).drag({ n[0], n[1] }, { n[2], n[3] }, 10, n[4]);
            else
                TouchInjector(*window).drag({ n[0], n[1] }, { n[2], n[3] });
            break;
        case Step::Kind::Swipe:
            TouchInjector(*window).swipe({ n[0], n[1] }, { n[2], n[3] });
            break;
        case Step::Kind::Press:
            TouchInjector(*window).press({ n[0], n[1] }, n[2]);
            break;
        case Step::Kind::Wait:
            // A zero wait does nothing here beyond the single turn after the switch; under a
            // virtual clock runFor advances it by the whole wait.
            if (n[0] > 0 && Clock::isVirtual()) {
                RunLoop::current().runFor(n[0]);
            } else if (n[0] > 0) {
                // On the real clock the deadline ends the wait, not runUntil's limit, which is one
                // second longer: wait 2 allows 3; termination cuts it short.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(n[0]);
                RunLoop::current().runUntil([&] { return terminated() || std::chrono::steady_clock::now() >= deadline; }, n[0] + 1);
            }
            break;
        case Step::Kind::Button: {
            std::string why;
            // 1.5 is refused, 2.0 is taken as 2; negative indices were already refused by parse.
            if (n[0] != std::floor(n[0])) {
                fail(error, where + "a button index is a whole number");
                return false;
            }
            if (!pressShowingButton(int(n[0]), &why) && !nothingToActOn(why))
                return false;
            break;
        }
        case Step::Kind::Type: {
            auto& keyboard = Keyboard::sharedInstance();
            // The message tells apart a first responder that does not take keys from having none
            // at all.
            if (keyboard.responderTakingKeys())
                keyboard.typeText(step.file);
            else if (!nothingToActOn(keyboard.firstResponder() ? "an alert or sheet is in front of the field to type into"
                                                               : "nothing is being edited to type into"))
                return false;
            break;
        }
        case Step::Kind::Return: {
            auto& keyboard = Keyboard::sharedInstance();
            if (keyboard.responderTakingKeys())
                keyboard.pressReturn();
            else if (!nothingToActOn("nothing is being edited to press Return in"))
                return false;
            break;
        }
        case Step::Kind::Key: {
            if (step.file == "escape") {
                if (!pressEscapeKey(*window) && !nothingToActOn("nothing in front took the Escape key"))
                    return false;
                break;
            }
            // Return goes first to pressReturnKey, then to the field being edited, the same order
            // SdlWindowHost::handleKey uses for the real key.
            if (pressReturnKey(*window))
                break;
            auto& keyboard = Keyboard::sharedInstance();
            if (keyboard.responderTakingKeys())
                keyboard.pressReturn();
            else if (!nothingToActOn("no alert shows and nothing is being edited to press Return in"))
                return false;
            break;
        }
        case Step::Kind::Settle:
        case Step::Kind::Strict:
            break;
        case Step::Kind::Screenshot: {
            // A folder that is not there fails at once; a write that fails
            // is said when the script ends.
            const std::filesystem::path file(step.file);
            std::error_code ignored;
            // A FILE with no folder part is checked against "."; the error code is ignored, so a
            // folder that cannot be examined counts as missing.
            if (!std::filesystem::is_directory(file.parent_path().empty() ? "." : file.parent_path(), ignored)) {
                fail(error, where + "cannot write the screenshot " + step.file);
                return false;
            }
            // Compositing runs now on the main thread; the prepared message waits for finish.
            screenshots.write(HostScreen::composite(), file, where + "cannot write the screenshot " + step.file);
            break;
        }
        }
        RunLoop::endWorkOutside();
        // One turn without waiting lets the main loop handle what the step posted before the next
        // step settles.
        RunLoop::current().runOnce(0);
    }
    logf("longest main-loop turn: %.0f ms", RunLoop::longestMainTurn() * 1000);
    // Waits for every queued screenshot; the first write that failed turns an otherwise passing
    // run into a failure.
    if (const std::string failure = screenshots.finish(); !failure.empty()) {
        fail(error, failure);
        return false;
    }
    return true;
}

}
