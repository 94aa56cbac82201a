/*
 * Holds the settings a long press is judged by (hold time in seconds, touches required, allowed
 * wandering in points) and the start point kept between touch callbacks. The handlers read the
 * settings at each callback, so a change made mid-gesture applies from the next touch event.
 */
#pragma once

#include "platform/ui/GestureRecognizer.hpp"

namespace plat {

// Begins once the fingers have stayed down, without wandering, for the
// minimum press duration; changes as they move; ends as they lift.
class LongPressGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    std::string className() const override { return "UILongPressGestureRecognizer"; }

    double minimumPressDuration() const { return m_minimumPressDuration; }
    void setMinimumPressDuration(double seconds) { m_minimumPressDuration = seconds; }
    std::size_t numberOfTouchesRequired() const { return m_touchesRequired; }
    void setNumberOfTouchesRequired(std::size_t touches) { m_touchesRequired = touches; }
    double allowableMovement() const { return m_allowableMovement; }
    void setAllowableMovement(double points) { m_allowableMovement = points; }

protected:
    void touchesBegan(const TouchSet& touches, const Event* event) override;
    void touchesMoved(const TouchSet& touches, const Event* event) override;
    void touchesEnded(const TouchSet& touches, const Event* event) override;

private:
    double m_minimumPressDuration { 0.5 };
    // More touches than this fail the gesture at once; fewer just wait, without scheduling Began.
    std::size_t m_touchesRequired { 1 };
    // The test is strictly greater, so a move of exactly 10 points still counts as holding still.
    double m_allowableMovement { 10 };
    // Set only when the required touch count is reached.
    Point m_start;
};

}
