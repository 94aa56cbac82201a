/*
 * Tells single, double and two-finger taps apart by following each touch from touch-down to
 * lift-off and calling the matching method on a delegate that is not owned. A single tap is not
 * reported at once: it is scheduled on the main run loop, and any new touch-down cancels it, so a
 * second tap can turn into a double tap. Two shared flags, m_multipleTouches and
 * m_twoFingerTapIsPossible, carry state from touchesBegan to touchesEnded. Both flags go back to
 * their defaults once every finger has lifted, or when the touches are cancelled.
 */
#include "src/widgets/TapDetectingView.hpp"

#include "platform/core/RunLoop.hpp"
#include "platform/ui/Event.hpp"
#include "platform/ui/Touch.hpp"

namespace {

const char* const kSingleTapSelector = "handleSingleTap";

plat::Point midpoint(plat::Point a, plat::Point b)
{
    return { (a.x + b.x) / 2, (a.y + b.y) / 2 };
}

}

TapDetectingView::TapDetectingView(const plat::Rect& frame)
    : View(frame)
{
    setUserInteractionEnabled(true);
}

TapDetectingView::~TapDetectingView()
{
    plat::RunLoop::main().cancelPreviousPerformRequests(this);
}

void TapDetectingView::scheduleSingleTap()
{
    // The call is keyed by this object and kSingleTapSelector, so touchesBegan and the destructor
    // can cancel it. It captures only a weak pointer, so a view that has been freed is never
    // called.
    std::weak_ptr<plat::View> weakSelf = weak_from_this();
    plat::RunLoop::main().performAfterDelay(kSingleTapDelay, this, kSingleTapSelector, {}, [weakSelf] {
        if (auto self = std::static_pointer_cast<TapDetectingView>(weakSelf.lock()))
            self->handleSingleTap();
    });
}

void TapDetectingView::touchesBegan(const plat::TouchSet&, const plat::Event* event)
{
    // A new touch-down means a pending single tap may become a double tap.
    plat::RunLoop::main().cancelPreviousPerformRequests(this, kSingleTapSelector, {});
    // This counts every touch on the view, not just the new ones. A second finger marks the
    // gesture as multi-touch, and a third rules out a two-finger tap.
    const std::size_t fingers = event ? event->touchesForView(this).size() : 0;
    if (fingers > 1)
        m_multipleTouches = true;
    if (fingers > 2)
        m_twoFingerTapIsPossible = false;
}

void TapDetectingView::touchesEnded(const plat::TouchSet& touches, const plat::Event* event)
{
    if (touches.empty())
        return;
    const std::size_t fingers = event ? event->touchesForView(this).size() : touches.size();
    // This is true when the touches now lifting are all the view still has. For example, two
    // fingers lifting together give 2 == 2.
    const bool allEnded = touches.size() == fingers;

    // With one finger, a tap count of 1 waits kSingleTapDelay and a count of 2 reports at once.
    // Higher counts only move m_tapLocation.
    if (!m_multipleTouches) {
        const auto& touch = touches.front();
        m_tapLocation = touch->locationInView(this);
        if (touch->tapCount() == 1)
            scheduleSingleTap();
        else if (touch->tapCount() == 2)
            handleDoubleTap();
    } else if (m_twoFingerTapIsPossible) {
        // Both fingers lift in the same event, so the tap point is the midpoint of the two
        // touches.
        if (touches.size() == 2 && allEnded) {
            if (touches[0]->tapCount() == 1 && touches[1]->tapCount() == 1) {
                m_tapLocation = midpoint(touches[0]->locationInView(this), touches[1]->locationInView(this));
                handleTwoFingerTap();
            }
        } else if (touches.size() == 1 && !allEnded) {
            // The first of two staggered lifts stores its point, which the second lift averages
            // with its own.
            if (touches[0]->tapCount() == 1)
                m_tapLocation = touches[0]->locationInView(this);
            else
                m_twoFingerTapIsPossible = false;
        } else if (touches.size() == 1 && allEnded) {
            if (touches[0]->tapCount() == 1) {
                m_tapLocation = midpoint(m_tapLocation, touches[0]->locationInView(this));
                handleTwoFingerTap();
            }
        }
    }

    // Only the last lift resets the state, so a staggered two-finger tap keeps its flags between
    // the two touchesEnded calls.
    if (allEnded) {
        m_twoFingerTapIsPossible = true;
        m_multipleTouches = false;
    }
}

// This resets the flags but leaves any scheduled single tap in place.
void TapDetectingView::touchesCancelled(const plat::TouchSet&, const plat::Event*)
{
    m_twoFingerTapIsPossible = true;
    m_multipleTouches = false;
}

void TapDetectingView::handleSingleTap()
{
    if (auto delegate = m_delegate.lock())
        delegate->tapDetectingViewGotSingleTapAtPoint(*this, m_tapLocation);
}

void TapDetectingView::handleDoubleTap()
{
    if (auto delegate = m_delegate.lock())
        delegate->tapDetectingViewGotDoubleTapAtPoint(*this, m_tapLocation);
}

void TapDetectingView::handleTwoFingerTap()
{
    if (auto delegate = m_delegate.lock())
        delegate->tapDetectingViewGotTwoFingerTapAtPoint(*this, m_tapLocation);
}
