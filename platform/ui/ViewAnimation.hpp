#pragma once

#include <functional>
#include <memory>
#include <string>

namespace plat {

class View;

// View animations. The changes an animation makes to views take effect at
// once (the model is what the views say); the animation then lasts its
// delay and duration on the run loop's clock, and only then are its
// completion or did-stop callbacks run. Main thread only.
class ViewAnimation {
public:
    enum Options : unsigned {
        LayoutSubviews = 1 << 0,
        AllowUserInteraction = 1 << 1,
        BeginFromCurrentState = 1 << 2,
        // Repeats for ever: the completion never runs.
        Repeat = 1 << 3,
        Autoreverse = 1 << 4,
        OverrideInheritedDuration = 1 << 5,
        OverrideInheritedCurve = 1 << 6,
        AllowAnimatedContent = 1 << 7,
        ShowHideTransitionViews = 1 << 8,
        CurveEaseInOut = 0 << 16,
        CurveEaseIn = 1 << 16,
        CurveEaseOut = 2 << 16,
        CurveLinear = 3 << 16,
        TransitionNone = 0 << 20,
        TransitionFlipFromLeft = 1 << 20,
        TransitionFlipFromRight = 2 << 20,
        TransitionCurlUp = 3 << 20,
        TransitionCurlDown = 4 << 20,
        TransitionCrossDissolve = 5 << 20,
        TransitionFlipFromTop = 6 << 20,
        TransitionFlipFromBottom = 7 << 20,
    };
    using Completion = std::function<void(bool finished)>;
    using WillStart = std::function<void(const std::string& animationID, const void* context)>;
    using DidStop = std::function<void(const std::string& animationID, bool finished, const void* context)>;

    // The duration of a begin/commit animation that sets none.
    static constexpr double defaultDuration = 0.2;

    static void animate(double duration, double delay, unsigned options, const std::function<void()>& animations, Completion completion = nullptr);
    static void animate(double duration, const std::function<void()>& animations, Completion completion = nullptr);

    // Named animations: the changes between begin and commit form one
    // animation; the setters apply to the innermost open one and are
    // ignored outside.
    static void beginAnimations(const std::string& animationID, const void* context = nullptr);
    static void setAnimationDuration(double duration);
    static void setAnimationDelay(double delay);
    // The animation runs `count` times over; a huge count (HUGE_VAL)
    // repeats for ever.
    static void setAnimationRepeatCount(double count);
    static void setAnimationWillStart(WillStart callback);
    static void setAnimationDidStop(DidStop callback);
    static void commitAnimations();

    // Disabled: every animation lasts no time at all, and its callbacks run
    // at the run loop's next turn.
    static void setAnimationsEnabled(bool enabled);
    static bool areAnimationsEnabled();

    // Changes to a view shown as one transition of the whole view.
    static void transition(View& view, double duration, unsigned options, const std::function<void()>& animations, Completion completion = nullptr);
    // `to` takes `from`'s place in its superview (or, with
    // ShowHideTransitionViews, `from` is hidden and `to` shown).
    static void transition(const std::shared_ptr<View>& from, const std::shared_ptr<View>& to, double duration, unsigned options, Completion completion = nullptr);

    // Animations whose callbacks have not run yet.
    static std::size_t runningCount();
};

// Turns view animations off for a scope and puts the previous setting back
// however the scope ends.
class AnimationsDisabledScope {
public:
    AnimationsDisabledScope()
        : m_previous(ViewAnimation::areAnimationsEnabled())
    {
        ViewAnimation::setAnimationsEnabled(false);
    }
    ~AnimationsDisabledScope() { ViewAnimation::setAnimationsEnabled(m_previous); }
    AnimationsDisabledScope(const AnimationsDisabledScope&) = delete;
    AnimationsDisabledScope& operator=(const AnimationsDisabledScope&) = delete;

private:
    bool m_previous;
};

}
