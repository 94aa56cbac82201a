/*
 * Runs an animation's view changes at once and treats the animation itself as timers on the run
 * loop, so its callbacks fire after its delay and duration. A single process-wide AnimationState,
 * reached through state(), holds the enabled flag, the stack of named animations opened by
 * beginAnimations, and the count of pending finish timers. The setters edit the top of that stack.
 * commitAnimations pops it and passes its timing and callbacks to schedule, as animate does for
 * block animations. The transitions go through animate, with their view changes as the block.
 */
#include "platform/ui/ViewAnimation.hpp"

#include "platform/core/RunLoop.hpp"
#include "platform/ui/View.hpp"

#include <algorithm>
#include <vector>

namespace plat {

namespace {

// One begin/commit animation while it is open. A repeatCount of 0 or 1 gives one run, since commit
// multiplies the duration by at least 1.
struct OpenAnimation {
    std::string animationID;
    const void* context { nullptr };
    double duration { ViewAnimation::defaultDuration };
    double delay { 0 };
    double repeatCount { 0 };
    ViewAnimation::WillStart willStart;
    ViewAnimation::DidStop didStop;
};

// open is used as a stack: nested begin calls push onto it, and each commit pops only the
// innermost one.
struct AnimationState {
    bool enabled { true };
    std::vector<OpenAnimation> open;
    // Finish timers that are scheduled and have not fired yet. Animations that repeat for ever
    // never add to it.
    std::size_t running { 0 };
};

AnimationState& state()
{
    // Built on the first call and shared by every entry point after that.
    static AnimationState animations;
    return animations;
}

// Runs `started` after the delay and `finished` after delay and duration;
// an animation that repeats for ever never finishes.
void schedule(double delay, double duration, bool repeatsForever, std::function<void()> started, std::function<void()> finished)
{
    auto& animations = state();
    // When disabled, the callbacks are still scheduled as timers, with no delay, rather than
    // called here. A repeating animation then finishes too.
    if (!animations.enabled) {
        delay = 0;
        duration = 0;
        repeatsForever = false;
    }
    // Negative values clamp to zero. For example, delay -1 and duration 0.3 schedule the finish at
    // 0.3.
    delay = std::max(delay, 0.0);
    duration = std::max(duration, 0.0);
    if (started)
        Timer::scheduled(delay, false, [started = std::move(started)](Timer&) { started(); });
    // A forever animation still gets its start callback, but it gets no finish timer and no count,
    // so its completion or did-stop never runs.
    if (repeatsForever)
        return;
    // Counted when scheduled and uncounted inside the timer, so runningCount covers exactly the
    // span until the finish fires.
    ++animations.running;
    Timer::scheduled(delay + duration, false, [finished = std::move(finished)](Timer&) {
        --state().running;
        if (finished)
            finished();
    });
}

}

void ViewAnimation::animate(double duration, double delay, unsigned options, const std::function<void()>& animations, Completion completion)
{
    if (animations)
        animations();
    // Only the Repeat bit affects timing, and any nonzero result converts to true. The completion
    // is always passed true, since nothing here cancels an animation.
    schedule(delay, duration, options & Repeat, nullptr, [completion = std::move(completion)] {
        if (completion)
            completion(true);
    });
}

void ViewAnimation::animate(double duration, const std::function<void()>& animations, Completion completion)
{
    animate(duration, 0, 0, animations, std::move(completion));
}

void ViewAnimation::beginAnimations(const std::string& animationID, const void* context)
{
    OpenAnimation animation;
    animation.animationID = animationID;
    animation.context = context;
    state().open.push_back(std::move(animation));
}

void ViewAnimation::setAnimationDuration(double duration)
{
    if (!state().open.empty())
        state().open.back().duration = duration;
}

void ViewAnimation::setAnimationDelay(double delay)
{
    if (!state().open.empty())
        state().open.back().delay = delay;
}

void ViewAnimation::setAnimationRepeatCount(double count)
{
    if (!state().open.empty())
        state().open.back().repeatCount = count;
}

void ViewAnimation::setAnimationWillStart(WillStart callback)
{
    if (!state().open.empty())
        state().open.back().willStart = std::move(callback);
}

void ViewAnimation::setAnimationDidStop(DidStop callback)
{
    if (!state().open.empty())
        state().open.back().didStop = std::move(callback);
}

void ViewAnimation::commitAnimations()
{
    auto& animations = state();
    if (animations.open.empty())
        return;
    // Only the innermost open animation is committed; any outer ones stay open for later commits.
    OpenAnimation animation = std::move(animations.open.back());
    animations.open.pop_back();
    std::function<void()> started;
    if (animation.willStart)
        started = [animation] { animation.willStart(animation.animationID, animation.context); };
    std::function<void()> finished;
    if (animation.didStop)
        finished = [animation] { animation.didStop(animation.animationID, true, animation.context); };
    // A count of 1e30 or more, HUGE_VAL included, means for ever. Below that the duration is
    // scaled: duration 0.2 with count 2.5 finishes 0.5 after the delay, and a count under 1 still
    // runs one duration.
    const bool repeatsForever = animation.repeatCount >= 1e30;
    const double duration = animation.duration * std::max(animation.repeatCount, 1.0);
    schedule(animation.delay, duration, repeatsForever, std::move(started), std::move(finished));
}

void ViewAnimation::setAnimationsEnabled(bool enabled)
{
    state().enabled = enabled;
}

bool ViewAnimation::areAnimationsEnabled()
{
    return state().enabled;
}

void ViewAnimation::transition(View&, double duration, unsigned options, const std::function<void()>& animations, Completion completion)
{
    animate(duration, 0, options, animations, std::move(completion));
}

void ViewAnimation::transition(const std::shared_ptr<View>& from, const std::shared_ptr<View>& to, double duration, unsigned options, Completion completion)
{
    // Captures by reference, which holds because animate calls the block before returning. With
    // ShowHideTransitionViews only the hidden flags change. Otherwise `to` is inserted just above
    // `from` in from's superview and `from` is removed; nothing happens when `from` has no
    // superview.
    animate(
        duration, 0, options, [&] {
            if (options & ShowHideTransitionViews) {
                from->setHidden(true);
                to->setHidden(false);
                return;
            }
            View* superview = from->superview();
            if (!superview)
                return;
            superview->insertSubviewAboveSubview(to, from.get());
            from->removeFromSuperview();
        },
        std::move(completion));
}

std::size_t ViewAnimation::runningCount()
{
    return state().running;
}

}
