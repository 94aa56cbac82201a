/*
 * Declares the swipe recogniser: the allowed directions as a bit set, the finger count to wait
 * for, fixed distance and time thresholds, and the start point, start time and armed flag that
 * touchesBegan sets and touchesMoved reads.
 */
#pragma once

#include "platform/ui/GestureRecognizer.hpp"

namespace plat {

// Recognised when the fingers travel far enough, quickly enough, mostly
// along one of the allowed directions. Its description names the
// directions ("direction = right").
class SwipeGestureRecognizer : public GestureRecognizer {
public:
    // Single bits, so several directions can be allowed at once (Left | Right is 3); a move is
    // tested against the set with &.
    enum Direction : unsigned {
        Right = 1,
        Left = 2,
        Up = 4,
        Down = 8
    };

    using GestureRecognizer::GestureRecognizer;
    std::string className() const override { return "UISwipeGestureRecognizer"; }

    unsigned direction() const { return m_direction; }
    void setDirection(unsigned directions) { m_direction = directions; }
    std::size_t numberOfTouchesRequired() const { return m_touchesRequired; }
    void setNumberOfTouchesRequired(std::size_t touches) { m_touchesRequired = touches; }

    static constexpr double minimumDistance = 50;
    static constexpr double maximumDuration = 0.5;

protected:
    void touchesBegan(const TouchSet& touches, const Event* event) override;
    void touchesMoved(const TouchSet& touches, const Event* event) override;
    void touchesEnded(const TouchSet& touches, const Event* event) override;
    // Only disarms; the next touchesBegan overwrites m_start and m_startTime.
    void reset() override { m_started = false; }
    std::string descriptionDetails() const override;

private:
    unsigned m_direction { Right };
    std::size_t m_touchesRequired { 1 };
    bool m_started { false };
    Point m_start;
    double m_startTime { 0 };
};

}
