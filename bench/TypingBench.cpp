// Typing 100,000 characters into the mail composer's body, a key at a time
// through the keyboard as a person's keys come from the window, the body
// drawn after each key as the next frame would draw it. The words run on in
// one paragraph, the hardest case for wrapping (no line break to stop at).
// It reports the cost of a key at 1,000, 10,000 and 100,000 characters; the
// peer is the same work at the start: the first 1,000 keys against the last
// 1,000, a ratio near 1 when a key costs no more in a long text (the first
// keys draw fewer lines, the view not yet full: keys 9,001 to 10,000 are
// held against the last 1,000 too). The same
// for the feedback forms' growing text editor (six lines at most, as the
// contact form has it).

#include "bench/BenchRatios.hpp"

#include "platform/core/RunLoop.hpp"
#include "platform/ui/Keyboard.hpp"
#include "platform/ui/MailComposeViewController.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/TextView.hpp"
#include "platform/ui/Window.hpp"
#include "src/feedback/ui/FdTextEditor.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {

constexpr std::size_t kKeys = 100000;
constexpr std::size_t kSpan = 1000;

const std::string& words()
{
    static const std::string text = "Checkout this video I shot with Framewick on the harbour wall in the evening light ";
    return text;
}

struct KeyCosts {
    // Seconds for 1,000 keys ending at 1,000, 10,000 and 100,000 characters.
    double first { 0 };
    double middle { 0 };
    double last { 0 };
};

// Types kKeys characters with `key`, after each one calling `frame`.
KeyCosts typeHundredThousand(const std::function<void(const std::string&)>& key, const std::function<void()>& frame)
{
    KeyCosts costs;
    std::size_t typed = 0;
    auto span = [&](std::size_t upTo) {
        return bench::secondsFor([&] {
            for (; typed < upTo; ++typed) {
                key(words().substr(typed % words().size(), 1));
                frame();
            }
        });
    };
    costs.first = span(kSpan);
    span(10 * kSpan - kSpan);
    costs.middle = span(10 * kSpan);
    span(kKeys - kSpan);
    costs.last = span(kKeys);
    return costs;
}

void report(benchmark::State& state, const std::string& where, const std::vector<KeyCosts>& runs)
{
    bench::Rounds rounds;
    bench::Rounds fromTenThousand;
    std::vector<double> first, middle, last;
    for (const auto& run : runs) {
        rounds.ratios.push_back(run.first / run.last);
        rounds.projectSeconds.push_back(run.last);
        rounds.peerSeconds.push_back(run.first);
        fromTenThousand.ratios.push_back(run.middle / run.last);
        fromTenThousand.projectSeconds.push_back(run.last);
        fromTenThousand.peerSeconds.push_back(run.middle);
        first.push_back(run.first);
        middle.push_back(run.middle);
        last.push_back(run.last);
    }
    const std::string work = "the last 1,000 of 100,000 keys typed into " + where + " (99,000 to 100,000 characters)";
    bench::reportComparison(state, work, "the first 1,000 keys (0 to 1,000 characters)", rounds);
    // The first keys draw a view not yet full of lines; from 9,000 on it is.
    bench::keepComparison(work, "keys 9,001 to 10,000", fromTenThousand);
    state.counters["us_per_key_at_1k"] = bench::medianOf(first) / double(kSpan) * 1e6;
    state.counters["us_per_key_at_10k"] = bench::medianOf(middle) / double(kSpan) * 1e6;
    state.counters["us_per_key_at_100k"] = bench::medianOf(last) / double(kSpan) * 1e6;
}

void BM_TypingIntoTheMailBody(benchmark::State& state)
{
    const auto home = std::filesystem::temp_directory_path() / "lenscrest-bench-typing";
    setenv("LENSCREST_HOME", home.c_str(), 1);
    std::vector<KeyCosts> runs;
    for (auto _ : state) {
        auto window = std::make_shared<plat::Window>(plat::Screen::mainScreen().bounds());
        auto root = std::make_shared<plat::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        auto composer = std::make_shared<plat::MailComposeViewController>();
        composer->setSubject("My Framewick Video");
        root->presentViewController(composer, false);
        auto body = composer->bodyView();
        window->layoutIfNeeded();
        if (!body || !body->becomeFirstResponder()) {
            state.SkipWithError("the body took no keys");
            return;
        }
        auto& keyboard = plat::Keyboard::sharedInstance();
        runs.push_back(typeHundredThousand([&](const std::string& character) { keyboard.typeText(character); }, [&] { body->displayIfNeeded(); }));
        if (body->text().size() != kKeys)
            state.SkipWithError("not every key reached the body");
        composer->cancel();
        body->resignFirstResponder();
    }
    report(state, "the mail body", runs);
    std::filesystem::remove_all(home);
}
BENCHMARK(BM_TypingIntoTheMailBody)->Iterations(3)->Unit(benchmark::kSecond);

void BM_TypingIntoTheFeedbackEditor(benchmark::State& state)
{
    std::vector<KeyCosts> runs;
    for (auto _ : state) {
        auto window = std::make_shared<plat::Window>(plat::Screen::mainScreen().bounds());
        window->makeKeyAndVisible();
        auto editor = std::make_shared<FdTextEditor>(plat::Rect { 10, 10, 300, 0 });
        editor->setMinNumberOfLines(1);
        editor->setMaxNumberOfLines(6);
        editor->setHeight(editor->heightThatFits(nullptr, nullptr));
        window->addSubview(editor);
        if (!editor->becomeFirstResponder()) {
            state.SkipWithError("the editor took no keys");
            return;
        }
        auto& keyboard = plat::Keyboard::sharedInstance();
        runs.push_back(typeHundredThousand([&](const std::string& character) { keyboard.typeText(character); },
            [&] {
                plat::RunLoop::main().runOnce(0);
                window->layoutIfNeeded();
                if (editor->isMultiLine())
                    editor->textView()->displayIfNeeded();
                else
                    editor->textField()->displayIfNeeded();
            }));
        if (editor->text().size() != kKeys || !editor->isOverflowed())
            state.SkipWithError("not every key reached the editor");
        editor->resignFirstResponder();
    }
    report(state, "the feedback form's growing editor", runs);
}
BENCHMARK(BM_TypingIntoTheFeedbackEditor)->Iterations(3)->Unit(benchmark::kSecond);

}

int main(int argc, char** argv)
{
    return bench::runBenchmarksAndPrintComparisons(argc, argv);
}
