/*
 * Runs the recogniser state machine that the window's dispatcher drives through addTouch and
 * deliver. deliver keeps the live touch list and last centroid, then calls the kind's hooks, which
 * call setState or setStateAfter. On leaving Possible for Began or Ended, setState consults
 * delegates and hit views and may turn the move into Failed. If the move stands, it fails
 * preventable rivals and cancels view tracking of the touches. It then runs the actions, and
 * returns to Possible once the state is final and every touch has lifted.
 */
#include "platform/ui/GestureRecognizer.hpp"

#include "platform/core/Exception.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/ui/Event.hpp"
#include "platform/ui/Window.hpp"

#include <algorithm>

namespace plat {

namespace {

const char* stateName(GestureRecognizer::State state)
{
    switch (state) {
    case GestureRecognizer::State::Possible: return "Possible";
    case GestureRecognizer::State::Began: return "Began";
    case GestureRecognizer::State::Changed: return "Changed";
    case GestureRecognizer::State::Ended: return "Ended";
    case GestureRecognizer::State::Cancelled: return "Cancelled";
    case GestureRecognizer::State::Failed: return "Failed";
    }
    // Reached only for a value outside the enum.
    return "";
}

}

GestureRecognizer::GestureRecognizer(Action action)
{
    // An empty action is not stored, so the default constructor leaves no targets.
    if (action)
        m_actions.push_back(std::move(action));
}

GestureRecognizer::~GestureRecognizer()
{
    // Invalidates a pending wait so its timer cannot fire for this object.
    stopWaiting();
}

std::string GestureRecognizer::description() const
{
    std::string text = plat::format("<%s: %p; state = %s", className().c_str(), static_cast<const void*>(this), stateName(m_state));
    if (auto view = m_view.lock())
        text += plat::format("; view = <%s: %p>", view->className().c_str(), static_cast<const void*>(view.get()));
    const std::string details = descriptionDetails();
    if (!details.empty())
        text += "; " + details;
    return text + ">";
}

void GestureRecognizer::addTarget(Action action)
{
    m_actions.push_back(std::move(action));
}

void GestureRecognizer::setEnabled(bool enabled)
{
    m_enabled = enabled;
    // Disabling cancels a running gesture. A possible one fails only if it has already seen
    // touches, so an idle recogniser stays Possible.
    if (enabled)
        return;
    if (isActive())
        setState(State::Cancelled);
    else if (m_state == State::Possible && !m_seenTouches.empty())
        setState(State::Failed);
}

Point GestureRecognizer::centroid() const
{
    // With no touches down, this returns where they last were, so actions on Ended still get a
    // location.
    if (m_touches.empty())
        return m_lastLocation;
    Point sum;
    for (const auto& touch : m_touches) {
        sum.x += touch->locationInWindow().x;
        sum.y += touch->locationInWindow().y;
    }
    // This is the mean of window locations; touches at (0,0) and (10,20) give (5,10).
    return { sum.x / double(m_touches.size()), sum.y / double(m_touches.size()) };
}

Point GestureRecognizer::locationInView(const View* view) const
{
    const Point inWindow = centroid();
    auto own = m_view.lock();
    // With no target view, or if this recogniser's view is gone or has no window, the window point
    // is returned unconverted.
    if (!view || !own || !own->window())
        return inWindow;
    return view->convertPointFromView(inWindow, own->window());
}

Point GestureRecognizer::locationOfTouch(std::size_t index, const View* view) const
{
    if (index >= m_touches.size())
        throw Exception("NSRangeException", plat::format("-[%s locationOfTouch:inView:]: index (%zu) beyond bounds (%zu).", className().c_str(), index, m_touches.size()));
    return m_touches[index]->locationInView(view);
}

void GestureRecognizer::addTouch(const std::shared_ptr<Touch>& touch)
{
    // Touches that have all lifted no longer tie this recogniser to others.
    if (m_touches.empty())
        m_seenTouches.clear();
    m_touches.push_back(touch);
    // Seen touches outlive their lift until reset, so rivals() still links recognisers that shared
    // a finger earlier in the gesture.
    m_seenTouches.push_back(touch);
}

void GestureRecognizer::deliver(Touch::Phase phase, const TouchSet& touches, const Event* event)
{
    // Keeps this object alive through hooks and actions. It requires the recogniser to be owned by
    // a shared_ptr.
    auto self = shared_from_this();
    if (phase == Touch::Phase::Ended || phase == Touch::Phase::Cancelled) {
        // The centroid is taken before removal, so it includes the lifting fingers.
        m_lastLocation = centroid();
        std::erase_if(m_touches, [&](const auto& touch) { return std::find(touches.begin(), touches.end(), touch) != touches.end(); });
    }
    // A final or disabled recogniser still sheds lifted touches above, so it can reach zero
    // touches and reset, but its hooks do not run.
    if (isFinal() || !m_enabled)
        return;
    // cancelTouchesInViews reads this when a hook calls setState.
    m_currentEvent = event;
    switch (phase) {
    case Touch::Phase::Began: touchesBegan(touches, event); break;
    case Touch::Phase::Moved: touchesMoved(touches, event); break;
    case Touch::Phase::Ended: touchesEnded(touches, event); break;
    case Touch::Phase::Cancelled: touchesCancelled(touches, event); break;
    case Touch::Phase::Stationary: break;
    }
    m_currentEvent = nullptr;
    if (!m_touches.empty())
        m_lastLocation = centroid();
}

void GestureRecognizer::touchesCancelled(const TouchSet&, const Event*)
{
    setState(isActive() ? State::Cancelled : State::Failed);
}

void GestureRecognizer::resetIfFinished()
{
    // A recogniser stays final while any finger remains, so a failed one ignores the rest of that
    // gesture.
    if (!isFinal() || !m_touches.empty())
        return;
    auto self = shared_from_this();
    stopWaiting();
    reset();
    // Set directly, so returning to Possible runs no actions or arbitration.
    m_state = State::Possible;
    m_seenTouches.clear();
}

std::vector<std::shared_ptr<GestureRecognizer>> GestureRecognizer::rivals() const
{
    std::vector<std::shared_ptr<GestureRecognizer>> found;
    for (const auto& touch : m_seenTouches)
        for (const auto& weak : touch->gestureRecognizers()) {
            auto other = weak.lock();
            if (other && other.get() != this && std::find(found.begin(), found.end(), other) == found.end())
                found.push_back(other);
        }
    return found;
}

bool GestureRecognizer::mayRecognizeWith(GestureRecognizer& other)
{
    if (auto delegate = m_delegate.lock(); delegate && delegate->gestureRecognizerShouldRecognizeSimultaneously(*this, other))
        return true;
    if (auto delegate = other.m_delegate.lock(); delegate && delegate->gestureRecognizerShouldRecognizeSimultaneously(other, *this))
        return true;
    return false;
}

bool GestureRecognizer::mayRecognize()
{
    if (auto delegate = m_delegate.lock(); delegate && !delegate->gestureRecognizerShouldBegin(*this))
        return false;
    // A view that handles the touch itself (a control) may keep it from the
    // recognisers of the views behind it.
    for (const auto& touch : m_seenTouches) {
        auto hitView = touch->view();
        // Only a hit view other than this recogniser's own can veto.
        if (hitView && hitView != m_view.lock() && !hitView->gestureRecognizerShouldBegin(*this))
            return false;
    }
    // One already running keeps the touches.
    for (const auto& other : rivals())
        if (other->isActive() && !mayRecognizeWith(*other) && other->canPrevent(*this) && canBePreventedBy(*other))
            return false;
    return true;
}

void GestureRecognizer::preventRivals()
{
    for (const auto& other : rivals())
        if (other->m_state == State::Possible && !mayRecognizeWith(*other) && canPrevent(*other) && other->canBePreventedBy(*this)) {
            // Set directly so the failed rival runs no actions; it resets only if none of its
            // touches remain.
            other->m_state = State::Failed;
            other->resetIfFinished();
        }
}

void GestureRecognizer::cancelTouchesInViews()
{
    for (const auto& touch : m_seenTouches) {
        if (!touch->isTrackedByView())
            continue;
        // Cleared before the call, so a view gets at most one cancel per touch even when several
        // recognisers start.
        touch->setTrackedByView(false);
        if (auto view = touch->view())
            view->touchesCancelled({ touch }, m_currentEvent);
    }
}

void GestureRecognizer::setStateAfter(double seconds, State state)
{
    stopWaiting();
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    // The weak capture keeps a pending wait from extending the recogniser's life. The callback
    // does nothing once the state has left Possible.
    m_waitTimer = Timer::scheduled(seconds, false, [weak, state](Timer&) {
        auto self = weak.lock();
        if (self && self->m_state == State::Possible) {
            // Cleared before setState, whose reset calls stopWaiting and would otherwise
            // invalidate the timer that is firing.
            self->m_waitTimer = nullptr;
            self->setState(state);
        }
    });
}

void GestureRecognizer::stopWaiting()
{
    if (m_waitTimer)
        m_waitTimer->invalidate();
    m_waitTimer = nullptr;
}

void GestureRecognizer::setState(State state)
{
    // A repeated Changed is allowed so each movement reaches the actions; any other repeat is
    // ignored.
    if (state == m_state && state != State::Changed)
        return;
    auto self = shared_from_this();
    // Ended straight from Possible counts as starting, so a discrete gesture goes through the same
    // arbitration as Began.
    const bool starting = m_state == State::Possible && (state == State::Began || state == State::Ended);
    if (starting && !mayRecognize())
        state = State::Failed;
    m_state = state;
    if (starting && state != State::Failed) {
        preventRivals();
        if (m_cancelsTouchesInView)
            cancelTouchesInViews();
    }
    if (state != State::Failed && state != State::Possible) {
        // The actions are copied so an action that calls addTarget cannot disturb the loop.
        const auto actions = m_actions;
        for (const auto& action : actions)
            action(*this);
    }
    resetIfFinished();
}

}
