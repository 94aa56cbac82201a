/*
 * Turns one tracked touch at a time into control events and tracking-hook calls. Targets sit in a
 * vector in the order added, each under its own token. The first touch of a touchesBegan batch is
 * held weakly; moved, ended and cancelled batches without that touch are ignored. Each touch
 * handler updates the highlight and inside flags, calls the tracking hook while m_tracking holds,
 * and fires actions last, holding a strong reference to itself so an action may drop the control.
 * The state setters call stateDidChange only on a real change.
 */
#include "platform/ui/Control.hpp"

#include "platform/ui/TapGestureRecognizer.hpp"
#include "platform/ui/Touch.hpp"

#include <algorithm>

namespace plat {

Control::Control(const Rect& frame)
    : View(frame)
{
}

Control::ActionToken Control::addTarget(Action action, unsigned events)
{
    // Tokens start at 1 and go up by one per call, so each target gets its own.
    const ActionToken token = m_nextToken++;
    m_targets.push_back({ token, std::move(action), events });
    return token;
}

void Control::removeTarget(ActionToken token, unsigned events)
{
    // Clears only the given bits. A target for TouchDown|TouchUpInside loses TouchDown and stays;
    // removing TouchUpInside as well leaves 0, and the sweep below drops it. An unknown token
    // changes nothing.
    for (auto& target : m_targets)
        if (target.token == token)
            target.events &= ~events;
    std::erase_if(m_targets, [](const Target& target) { return target.events == 0; });
}

unsigned Control::allControlEvents() const
{
    unsigned events = 0;
    for (const auto& target : m_targets)
        events |= target.events;
    return events;
}

void Control::sendActionsForControlEvents(unsigned events, const Event* event)
{
    // An action may remove targets or let go of the control.
    auto self = shared_from_this();
    // Iterates a copy, so actions that add or remove targets do not disturb the loop; a target
    // removed by an earlier action still runs in this pass.
    const auto targets = m_targets;
    for (const auto& target : targets)
        if (target.events & events)
            target.action(*this, event);
}

void Control::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    stateDidChange();
}

void Control::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    stateDidChange();
}

void Control::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    stateDidChange();
}

unsigned Control::state() const
{
    // Disabled and selected gives Disabled|Selected, which is 6.
    unsigned state = Normal;
    if (m_highlighted)
        state |= Highlighted;
    if (!m_enabled)
        state |= Disabled;
    if (m_selected)
        state |= Selected;
    return state;
}

void Control::setContentHorizontalAlignment(ContentHorizontalAlignment alignment)
{
    m_horizontalAlignment = alignment;
    setNeedsLayout();
}

void Control::setContentVerticalAlignment(ContentVerticalAlignment alignment)
{
    m_verticalAlignment = alignment;
    setNeedsLayout();
    setNeedsDisplay();
}

bool Control::beginTracking(const Touch&, const Event*)
{
    return true;
}

bool Control::continueTracking(const Touch&, const Event*)
{
    return true;
}

void Control::endTracking(const Touch*, const Event*)
{
}

void Control::cancelTracking(const Event*)
{
}

bool Control::isInside(const Touch& touch) const
{
    const Point p = touch.locationInView(this);
    const Rect b = bounds();
    // Edges count as inside. With bounds 0,0,100,40, a touch at (-60, 100) is inside because -60
    // >= -70 and 100 <= 110.
    return p.x >= b.x() - touchMargin && p.x <= b.maxX() + touchMargin && p.y >= b.y() - touchMargin && p.y <= b.maxY() + touchMargin;
}

std::shared_ptr<View> Control::hitTest(Point point, const Event* event)
{
    // A disabled control and everything in it take no touches.
    if (!m_enabled)
        return nullptr;
    return View::hitTest(point, event);
}

bool Control::gestureRecognizerShouldBegin(const GestureRecognizer& recognizer)
{
    auto tap = dynamic_cast<const TapGestureRecognizer*>(&recognizer);
    // Refuses only tap recognisers that need one tap with one touch; double taps, multi-touch taps
    // and other recognisers may begin.
    return !(tap && tap->numberOfTapsRequired() == 1 && tap->numberOfTouchesRequired() == 1);
}

void Control::touchesBegan(const std::vector<std::shared_ptr<Touch>>& touches, const Event* event)
{
    // A second touch is ignored while the first is still alive.
    if (touches.empty() || !m_trackedTouch.expired())
        return;
    auto self = shared_from_this();
    const auto& touch = touches.front();
    m_trackedTouch = touch;
    m_touchInside = true;
    setHighlighted(true);
    // This answer decides whether continueTracking and endTracking are called later; TouchDown is
    // sent either way.
    m_tracking = beginTracking(*touch, event);
    // A repeat tap sends both bits in one call, so a target registered for both runs once.
    sendActionsForControlEvents(touch->tapCount() > 1 ? TouchDown | TouchDownRepeat : TouchDown, event);
}

void Control::touchesMoved(const std::vector<std::shared_ptr<Touch>>& touches, const Event* event)
{
    auto touch = m_trackedTouch.lock();
    if (!touch || std::find(touches.begin(), touches.end(), touch) == touches.end())
        return;
    auto self = shared_from_this();
    const bool inside = isInside(*touch);
    const bool wasInside = m_touchInside;
    m_touchInside = inside;
    setHighlighted(inside);
    if (m_tracking)
        m_tracking = continueTracking(*touch, event);
    // Inside now and before gives DragInside, inside now only gives DragEnter, outside now but
    // inside before gives DragExit, outside both times gives DragOutside.
    if (inside)
        sendActionsForControlEvents(wasInside ? TouchDragInside : TouchDragEnter, event);
    else
        sendActionsForControlEvents(wasInside ? TouchDragExit : TouchDragOutside, event);
}

void Control::touchesEnded(const std::vector<std::shared_ptr<Touch>>& touches, const Event* event)
{
    auto touch = m_trackedTouch.lock();
    if (!touch || std::find(touches.begin(), touches.end(), touch) == touches.end())
        return;
    auto self = shared_from_this();
    // Cleared first so the next touchesBegan can track a new touch.
    m_trackedTouch.reset();
    // Where the touch lifts decides between TouchUpInside and TouchUpOutside; the flag stays set
    // while actions run, so they can read isTouchInside.
    m_touchInside = isInside(*touch);
    setHighlighted(false);
    // endTracking is skipped if beginTracking or continueTracking answered false.
    if (m_tracking)
        endTracking(touch.get(), event);
    m_tracking = false;
    sendActionsForControlEvents(m_touchInside ? TouchUpInside : TouchUpOutside, event);
    m_touchInside = false;
}

void Control::touchesCancelled(const std::vector<std::shared_ptr<Touch>>& touches, const Event* event)
{
    auto touch = m_trackedTouch.lock();
    if (!touch || std::find(touches.begin(), touches.end(), touch) == touches.end())
        return;
    auto self = shared_from_this();
    m_trackedTouch.reset();
    setHighlighted(false);
    if (m_tracking)
        cancelTracking(event);
    m_tracking = false;
    m_touchInside = false;
    // Sent after all state is reset, so actions see a control that is no longer tracking.
    sendActionsForControlEvents(TouchCancel, event);
}

}
