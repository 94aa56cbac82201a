#pragma once

#include "platform/ui/GestureRecognizerDelegate.hpp"
#include "platform/ui/Touch.hpp"

#include <functional>
#include <memory>
#include <string>

namespace plat {

class Event;
class Timer;

// Turns the touches on a view (and on its subviews) into one gesture. The
// window's touch dispatcher hands a recogniser its touches before the views
// get them. A recogniser that begins or recognises makes the others sharing
// its touches fail, unless a delegate lets them run together or one of the
// pair cannot prevent the other (a tap never prevents one that needs more
// taps, so a triple tap fires the double-tap recogniser, then the
// triple-tap one). With cancelsTouchesInView, the views then get
// touchesCancelled for those touches.
class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    enum class State {
        Possible,
        Began,
        Changed,
        Ended,
        Cancelled,
        Failed
    };
    // A discrete gesture ends as soon as it is recognised.
    static constexpr State Recognized = State::Ended;
    using Action = std::function<void(GestureRecognizer&)>;

    explicit GestureRecognizer(Action action = nullptr);
    virtual ~GestureRecognizer();
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;

    virtual std::string className() const { return "UIGestureRecognizer"; }
    // The platform's text: class, address, state and view, then what the
    // kind adds (a swipe names its direction).
    std::string description() const;

    // Called on began, changed, recognised/ended and cancelled.
    void addTarget(Action action);
    State state() const { return m_state; }
    std::shared_ptr<View> view() const { return m_view.lock(); }
    bool isEnabled() const { return m_enabled; }
    // Disabling cancels a gesture in progress.
    void setEnabled(bool enabled);
    bool cancelsTouchesInView() const { return m_cancelsTouchesInView; }
    void setCancelsTouchesInView(bool cancels) { m_cancelsTouchesInView = cancels; }
    std::shared_ptr<GestureRecognizerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<GestureRecognizerDelegate> delegate) { m_delegate = std::move(delegate); }

    // The centroid of the touches; after they lift, where they were last.
    Point locationInView(const View* view) const;
    std::size_t numberOfTouches() const { return m_touches.size(); }
    Point locationOfTouch(std::size_t index, const View* view) const;

    virtual bool canPrevent(const GestureRecognizer&) const { return true; }
    virtual bool canBePreventedBy(const GestureRecognizer&) const { return true; }

    // Entry point of the window's touch dispatcher: touches of one phase.
    // Ended and cancelled touches leave the recogniser before its hook runs.
    void deliver(Touch::Phase phase, const TouchSet& touches, const Event* event);
    void addTouch(const std::shared_ptr<Touch>& touch);
    // Back to possible once a final state has no touches left.
    void resetIfFinished();

protected:
    virtual void touchesBegan(const TouchSet&, const Event*) { }
    virtual void touchesMoved(const TouchSet&, const Event*) { }
    virtual void touchesEnded(const TouchSet&, const Event*) { }
    virtual void touchesCancelled(const TouchSet&, const Event*);
    // Clears the kind's own state as the recogniser returns to possible.
    virtual void reset() { }
    virtual std::string descriptionDetails() const { return {}; }

    void setState(State state);
    // After `seconds`, moves to `state` if still possible then; replaces any
    // earlier wait. Returning to possible drops the wait.
    void setStateAfter(double seconds, State state);
    void stopWaiting();
    const TouchSet& touches() const { return m_touches; }
    // Window coordinates.
    Point centroid() const;

private:
    friend class View;
    void attachToView(const std::shared_ptr<View>& view) { m_view = view; }
    bool isActive() const { return m_state == State::Began || m_state == State::Changed; }
    bool isFinal() const { return m_state == State::Ended || m_state == State::Cancelled || m_state == State::Failed; }
    // Other recognisers that received any touch this one did, still live.
    std::vector<std::shared_ptr<GestureRecognizer>> rivals() const;
    bool mayRecognize();
    void preventRivals();
    void cancelTouchesInViews();
    bool mayRecognizeWith(GestureRecognizer& other);

    std::vector<Action> m_actions;
    std::weak_ptr<View> m_view;
    std::weak_ptr<GestureRecognizerDelegate> m_delegate;
    State m_state { State::Possible };
    bool m_enabled { true };
    bool m_cancelsTouchesInView { true };
    TouchSet m_touches;
    TouchSet m_seenTouches;
    Point m_lastLocation;
    const Event* m_currentEvent { nullptr };
    std::shared_ptr<Timer> m_waitTimer;
};

}
