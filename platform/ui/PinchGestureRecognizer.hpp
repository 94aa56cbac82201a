#pragma once

#include "platform/ui/GestureRecognizer.hpp"

namespace plat {

// Two fingers moving apart or together: the scale is their distance over
// the distance when they both came down (times the scale last set).
class PinchGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    std::string className() const override { return "UIPinchGestureRecognizer"; }

    double scale() const { return m_scale; }
    // Later scales multiply this one.
    void setScale(double scale);
    // Scale per second, from the last two moves.
    double velocity() const { return m_velocity; }

    // How far the distance between the fingers changes before the pinch
    // begins.
    static constexpr double hysteresis = 4;

protected:
    void touchesBegan(const TouchSet& touches, const Event* event) override;
    void touchesMoved(const TouchSet& touches, const Event* event) override;
    void touchesEnded(const TouchSet& touches, const Event* event) override;
    void reset() override;

private:
    double fingerDistance() const;

    double m_scale { 1 };
    double m_baseScale { 1 };
    double m_startDistance { 0 };
    double m_lastTime { 0 };
    double m_velocity { 0 };
};

}
