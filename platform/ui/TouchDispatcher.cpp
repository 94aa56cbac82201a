/*
 * Turns numbered finger calls into touch events and delivers them. touchDown, touchMove, touchUp
 * and touchCancel update the map of active touches, and sendChange packs every active touch into
 * one event, with only the changed finger in a moving phase. sendEvent hit-tests new touches and
 * links them to recognisers, then delivers to the recognisers, hands drags from controls to scroll
 * views, and finally delivers to views. The last lift's time, place and tap count carry over to
 * the next touchDown.
 */
#include "platform/ui/TouchDispatcher.hpp"

#include "platform/core/RunLoop.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Control.hpp"
#include "platform/ui/Event.hpp"
#include "platform/ui/GestureRecognizer.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/Window.hpp"

#include <algorithm>

namespace plat {

namespace {

// Stationary is left out, so a finger that did not change is never delivered to recognisers or
// views, though it is still in the event's touches.
constexpr Touch::Phase deliveryOrder[] = { Touch::Phase::Began, Touch::Phase::Moved, Touch::Phase::Ended, Touch::Phase::Cancelled };

}

// The views get no touchesCancelled: each touch is marked untracked, and the recognisers hear the
// cancel with no event.
TouchDispatcher::~TouchDispatcher()
{
    for (const auto& [finger, touch] : m_active) {
        touch->setPhase(Touch::Phase::Cancelled);
        touch->setTrackedByView(false);
        for (const auto& weak : touch->gestureRecognizers())
            if (auto recognizer = weak.lock()) {
                recognizer->deliver(Touch::Phase::Cancelled, { touch }, nullptr);
                recognizer->resetIfFinished();
            }
    }
}

// A second down for a finger that is already down is ignored.
void TouchDispatcher::touchDown(int finger, Point location)
{
    if (isDown(finger))
        return;
    // Never down, the finger's moves and lift reach nothing either, and
    // the tap counts toward no multi-tap.
    if (Application::sharedApplication().isIgnoringInteractionEvents())
        return;
    const double now = Clock::now();
    // Example: a lift at t = 1.0 at (100, 100), then a down at t = 1.2 at (110, 105), is 0.2 s and
    // about 11 points apart, so the tap count becomes the last one plus 1. The start time of −1e9
    // makes the first touch always count 1.
    const bool continuesTaps = now - m_lastTapTime <= multiTapInterval && distance(location, m_lastTapLocation) <= multiTapDistance;
    const int tapCount = continuesTaps ? m_lastTapCount + 1 : 1;
    // Stored before sendChange, which builds the event from the active map.
    m_active[finger] = std::make_shared<Touch>(&m_window, location, now, tapCount);
    sendChange(finger, Touch::Phase::Began);
}

void TouchDispatcher::touchMove(int finger, Point location)
{
    auto it = m_active.find(finger);
    if (it == m_active.end())
        return;
    it->second->moveTo(location, Clock::now());
    sendChange(finger, Touch::Phase::Moved);
}

void TouchDispatcher::touchUp(int finger, Point location)
{
    auto it = m_active.find(finger);
    if (it == m_active.end())
        return;
    const auto& touch = it->second;
    // Moving only on a real change keeps the previous location from the last move when the finger
    // lifts where it already was.
    if (!(touch->locationInWindow() == location))
        touch->moveTo(location, Clock::now());
    touchUp(finger);
}

void TouchDispatcher::touchUp(int finger)
{
    auto it = m_active.find(finger);
    if (it == m_active.end())
        return;
    // A copy and not a reference: erasing the map entry would otherwise destroy the touch before
    // its location and tap count are read.
    const auto touch = it->second;
    // Sent while the finger is still active, so the event carries it as Ended.
    sendChange(finger, Touch::Phase::Ended);
    m_active.erase(finger);
    // Every lift is recorded as a tap, whatever the finger did while it was down.
    m_lastTapTime = Clock::now();
    m_lastTapLocation = touch->locationInWindow();
    m_lastTapCount = touch->tapCount();
}

void TouchDispatcher::touchCancel(int finger)
{
    if (!isDown(finger))
        return;
    sendChange(finger, Touch::Phase::Cancelled);
    m_active.erase(finger);
    // The next tap counts 1 even if it comes quickly at the same place, since it is 0 + 1.
    m_lastTapCount = 0;
}

void TouchDispatcher::cancelAllTouches()
{
    // Takes the first entry each time, because touchCancel erases it from the map.
    while (!m_active.empty())
        touchCancel(m_active.begin()->first);
}

void TouchDispatcher::sendChange(int finger, Touch::Phase phase)
{
    TouchSet touches;
    for (const auto& [number, touch] : m_active) {
        // Touches go in finger-number order, the map's order.
        touch->setPhase(number == finger ? phase : Touch::Phase::Stationary);
        touches.push_back(touch);
    }
    Event event(Event::Type::Touches, Event::Subtype::None, Clock::now(), std::move(touches));
    sendEvent(event);
}

void TouchDispatcher::attach(const std::shared_ptr<Touch>& touch, const Event& event)
{
    // Passing the window returns the location unchanged, which is what hitTest expects.
    auto hit = m_window.hitTest(touch->locationInView(&m_window), &event);
    touch->setView(hit);
    touch->setTrackedByView(hit != nullptr);
    // A touch on a modal view is its own: the recognisers of the views
    // around it stay out.
    const auto modal = m_window.modalView();
    // The walk goes from the hit view up through its superviews and stops after the modal view, so
    // views above that view add no recognisers. With no modal view, it runs up to the top.
    for (View* view = hit.get(); view; view = view == modal.get() ? nullptr : view->superview()) {
        // Loops over a copy, which stays valid if a delegate call changes the view's recognisers.
        const auto recognizers = view->gestureRecognizers();
        for (const auto& recognizer : recognizers) {
            if (!recognizer->isEnabled())
                continue;
            if (auto delegate = recognizer->delegate(); delegate && !delegate->gestureRecognizerShouldReceiveTouch(*recognizer, *touch))
                continue;
            // Linked both ways: the touch lists the recogniser for later events, and the
            // recogniser gets the touch.
            touch->addGestureRecognizer(recognizer);
            recognizer->addTouch(touch);
        }
    }
}

void TouchDispatcher::handDragToScrollView(const std::shared_ptr<Touch>& touch, const Event& event)
{
    // Only a move the view still follows can be handed over, and only from a control;
    // takingDragFrom returns the scroll view that takes it, or null.
    if (touch->phase() != Touch::Phase::Moved || !touch->isTrackedByView())
        return;
    const auto control = std::dynamic_pointer_cast<Control>(touch->view());
    if (!control)
        return;
    const auto scrollView = ScrollView::takingDragFrom(*control, *touch);
    if (!scrollView)
        return;
    // The control hears a cancel and the scroll view a begin, each with the phase it expects,
    // before the view loop below runs.
    touch->setPhase(Touch::Phase::Cancelled);
    control->touchesCancelled({ touch }, &event);
    touch->setView(scrollView);
    touch->setPhase(Touch::Phase::Began);
    scrollView->touchesBegan({ touch }, &event);
    // The move itself reaches the scroll view with the other moves.
    touch->setPhase(Touch::Phase::Moved);
}

void TouchDispatcher::sendEvent(Event& event)
{
    const TouchSet& all = event.allTouches();
    const bool anyBegan = std::any_of(all.begin(), all.end(), [](const auto& touch) { return touch->phase() == Touch::Phase::Began; });
    // A finger lands on what the screen would show now: views whose layout
    // is due (a table not yet filled, a strip just slid in) are laid out
    // first, whether or not a frame has been drawn since.
    if (anyBegan)
        m_window.layoutIfNeeded();
    for (const auto& touch : all)
        if (touch->phase() == Touch::Phase::Began)
            attach(touch, event);

    // Recognisers first, nearest view first, each with its touches grouped
    // by phase. One that another cannot prevent goes ahead of it, so that a
    // double tap recognised on the second tap stops the single tap from
    // firing again on it.
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
    for (const auto& touch : all) {
        if (touch->phase() == Touch::Phase::Stationary)
            continue;
        for (const auto& weak : touch->gestureRecognizers()) {
            auto recognizer = weak.lock();
            if (!recognizer || std::find(recognizers.begin(), recognizers.end(), recognizer) != recognizers.end())
                continue;
            // A recogniser goes before the first earlier one that cannot prevent it; if every
            // earlier one can, it goes last, so collection order holds otherwise.
            auto before = std::find_if(recognizers.begin(), recognizers.end(), [&](const auto& earlier) { return !earlier->canPrevent(*recognizer); });
            recognizers.insert(before, recognizer);
        }
    }
    for (const auto& recognizer : recognizers) {
        const TouchSet mine = event.touchesForGestureRecognizer(recognizer.get());
        for (Touch::Phase phase : deliveryOrder) {
            TouchSet inPhase;
            std::copy_if(mine.begin(), mine.end(), std::back_inserter(inPhase), [&](const auto& touch) { return touch->phase() == phase; });
            if (!inPhase.empty())
                recognizer->deliver(phase, inPhase, &event);
        }
    }
    // Reset only after every recogniser has had this event.
    for (const auto& recognizer : recognizers)
        recognizer->resetIfFinished();

    // Runs before the views are called, so a control never hears a move after its cancel.
    for (const auto& touch : all)
        handDragToScrollView(touch, event);

    // Then the views, in the order their touches appear.
    for (Touch::Phase phase : deliveryOrder) {
        std::vector<std::pair<std::shared_ptr<View>, TouchSet>> byView;
        for (const auto& touch : all) {
            // Skips touches a recogniser has taken, or whose view has already heard their end.
            if (touch->phase() != phase || !touch->isTrackedByView())
                continue;
            auto view = touch->view();
            if (!view)
                continue;
            // Keeps views in the order of their first touch, each with all its touches of this
            // phase.
            auto it = std::find_if(byView.begin(), byView.end(), [&](const auto& entry) { return entry.first == view; });
            if (it == byView.end())
                byView.push_back({ view, { touch } });
            else
                it->second.push_back(touch);
            // Cleared so the view hears a finger's end only once.
            if (phase == Touch::Phase::Ended || phase == Touch::Phase::Cancelled)
                touch->setTrackedByView(false);
        }
        for (const auto& [view, touches] : byView) {
            switch (phase) {
            case Touch::Phase::Began: view->touchesBegan(touches, &event); break;
            case Touch::Phase::Moved: view->touchesMoved(touches, &event); break;
            case Touch::Phase::Ended: view->touchesEnded(touches, &event); break;
            // Only Cancelled reaches here, since deliveryOrder holds no Stationary.
            default: view->touchesCancelled(touches, &event); break;
            }
        }
    }
}

}
