/*
 * Tests the static begin/commit and block-based animation calls against a virtual clock. Model
 * properties change as soon as an animation is committed, and completion callbacks fire only as
 * the clock advances. Each test builds a Scene whose clock starts at 1000, and note() logs events
 * with their time since that start, so expected strings read as seconds into the test. The tests
 * cover chaining from inside a stop callback, delay plus duration, disabled animations, repeat
 * counts and view transitions.
 */
#include "platform/ui/ViewAnimation.hpp"
#include "platform/core/Log.hpp"
#include "platform/ui/View.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using plat::Rect;
using plat::View;
using plat::ViewAnimation;

namespace {

struct Scene {
    lctest::VirtualClock clock { 1000 };
    std::shared_ptr<View> view = std::make_shared<View>(Rect { 0, 0, 100, 100 });
    std::vector<std::string> log;

    // Subtracting the starting 1000 and printing two decimals turns a clock reading of 1000.15
    // into "... at 0.15".
    void note(const std::string& what) { log.push_back(what + plat::format(" at %.2f", clock.now() - 1000)); }
};

TEST(ViewAnimation, PopInThenADelayedFadeCompleteAtTheirTimesInOrder)
{
    Scene scene;
    int context = 7;
    // The context pointer given here comes back unchanged as the stop callback's third argument,
    // which the callback checks.
    ViewAnimation::beginAnimations("pop", &context);
    ViewAnimation::setAnimationDuration(0.15);
    ViewAnimation::setAnimationDidStop([&](const std::string& id, bool finished, const void* ctx) {
        EXPECT_TRUE(finished);
        EXPECT_EQ(ctx, &context);
        scene.note(id + " stopped");
        // A begin/commit opened inside pop's stop callback starts the fade only when pop ends, so
        // its 0.2 delay counts from 0.15.
        ViewAnimation::beginAnimations("fade");
        ViewAnimation::setAnimationDelay(0.2);
        ViewAnimation::setAnimationWillStart([&](const std::string& id, const void*) { scene.note(id + " starts"); });
        ViewAnimation::setAnimationDidStop([&](const std::string& id, bool, const void*) { scene.note(id + " stopped"); });
        scene.view->setAlpha(0);
        ViewAnimation::commitAnimations();
        // Setting alpha inside a begin/commit block changes the model at once; only the on-screen
        // change is timed.
        EXPECT_EQ(scene.view->alpha(), 0); // at once
    });
    scene.view->setAlpha(1);
    ViewAnimation::commitAnimations();
    EXPECT_EQ(scene.view->alpha(), 1);
    // Only pop runs here, because fade is not created until pop's stop callback.
    EXPECT_EQ(ViewAnimation::runningCount(), 1u);

    // 0.149 is just short of pop's 0.15 duration, so no callback may have fired yet.
    scene.clock.advance(0.149);
    EXPECT_TRUE(scene.log.empty());
    // One large advance must still fire every callback at its own scheduled time and in order,
    // including those the callbacks themselves schedule.
    scene.clock.advance(1);
    // 0.15, then a 0.2 delay and the default 0.2 duration.
    EXPECT_EQ(scene.log, (std::vector<std::string> { "pop stopped at 0.15", "fade starts at 0.35", "fade stopped at 0.55" }));
    EXPECT_EQ(ViewAnimation::runningCount(), 0u);
}

TEST(ViewAnimation, BlockAnimationsChangeTheModelAtOnceAndCompleteAfterDelayAndDuration)
{
    Scene scene;
    ViewAnimation::animate(
        0.3, 0.1, ViewAnimation::CurveEaseOut, [&] { scene.view->setCenter({ 10, 20 }); }, [&](bool finished) { scene.note(finished ? "moved" : "interrupted"); });
    ViewAnimation::animate(
        0.2, [&] { scene.view->setAlpha(0.5); }, [&](bool) { scene.note("faded"); });
    // Both animation blocks have already run, so the model holds the final values before any time
    // passes.
    EXPECT_EQ(scene.view->center(), (plat::Point { 10, 20 }));
    EXPECT_EQ(scene.view->alpha(), 0.5);
    scene.clock.advance(1);
    EXPECT_EQ(scene.log, (std::vector<std::string> { "faded at 0.20", "moved at 0.40" }));
}

TEST(ViewAnimation, DisabledAnimationsTakeNoTimeButStillComplete)
{
    Scene scene;
    // The enabled flag is global; it is set back to true at the end so later tests animate
    // normally.
    ViewAnimation::setAnimationsEnabled(false);
    EXPECT_FALSE(ViewAnimation::areAnimationsEnabled());
    // While disabled, the 5-second duration is ignored.
    ViewAnimation::animate(
        5, [] {}, [&](bool) { scene.note("done"); });
    EXPECT_TRUE(scene.log.empty()); // not inside the call
    // Advancing by zero runs the completion deferred to the clock's next turn, logged at elapsed
    // time 0.
    scene.clock.advance(0);
    EXPECT_EQ(scene.log, (std::vector<std::string> { "done at 0.00" }));
    ViewAnimation::setAnimationsEnabled(true);
}

TEST(ViewAnimation, RepeatCountLengthensAndForeverNeverStops)
{
    Scene scene;
    ViewAnimation::beginAnimations("thrice");
    ViewAnimation::setAnimationRepeatCount(3);
    ViewAnimation::setAnimationDuration(0.5);
    ViewAnimation::setAnimationDidStop([&](const std::string& id, bool, const void*) { scene.note(id); });
    ViewAnimation::commitAnimations();
    ViewAnimation::beginAnimations("forever");
    // An infinite repeat count never finishes, so its stop callback never appears in the log.
    ViewAnimation::setAnimationRepeatCount(HUGE_VAL);
    ViewAnimation::setAnimationDidStop([&](const std::string& id, bool, const void*) { scene.note(id); });
    ViewAnimation::commitAnimations();
    // A block animation with the Repeat option also repeats without end, so "block" is never
    // logged.
    ViewAnimation::animate(0.1, 0, ViewAnimation::Repeat, nullptr, [&](bool) { scene.note("block"); });
    ViewAnimation::setAnimationDuration(9); // outside begin/commit: ignored
    scene.clock.advance(100);
    // Only the finite animation stops: 3 repeats × 0.5 s = 1.50.
    EXPECT_EQ(scene.log, (std::vector<std::string> { "thrice at 1.50" }));
}

TEST(ViewAnimation, TransitionPutsTheNewViewInTheOldOnesPlace)
{
    Scene scene;
    auto before = std::make_shared<View>();
    auto from = std::make_shared<View>();
    auto after = std::make_shared<View>();
    auto to = std::make_shared<View>();
    for (const auto& v : { before, from, after })
        scene.view->addSubview(v);
    // The new view takes the old one's index among its siblings, and the old view is detached from
    // the superview.
    ViewAnimation::transition(from, to, 0.5, ViewAnimation::TransitionFlipFromLeft, [&](bool) { scene.note("flipped"); });
    EXPECT_EQ(scene.view->subviews(), (std::vector<std::shared_ptr<View>> { before, to, after }));
    EXPECT_EQ(from->superview(), nullptr);

    // With ShowHideTransitionViews, the outgoing view is hidden rather than removed, and the
    // incoming one is shown. This call passes no completion.
    ViewAnimation::transition(to, from, 0.5, ViewAnimation::ShowHideTransitionViews, nullptr);
    EXPECT_TRUE(to->isHidden());
    EXPECT_FALSE(from->isHidden());
    EXPECT_EQ(to->superview(), scene.view.get());
    scene.clock.advance(1);
    // Only the flip had a completion, and it fires at its 0.5 duration.
    EXPECT_EQ(scene.log, (std::vector<std::string> { "flipped at 0.50" }));
}

}
