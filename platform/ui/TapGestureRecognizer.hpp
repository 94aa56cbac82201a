#pragma once

#include "platform/ui/GestureRecognizer.hpp"

namespace plat {

// Recognised when the required number of fingers has come down and lifted
// the required number of times, each tap within the multi-tap interval of
// the last and none wandering off. A tap recogniser never prevents one that
// needs more taps or more fingers.
class TapGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    std::string className() const override { return "UITapGestureRecognizer"; }

    int numberOfTapsRequired() const { return m_tapsRequired; }
    void setNumberOfTapsRequired(int taps) { m_tapsRequired = taps; }
    std::size_t numberOfTouchesRequired() const { return m_touchesRequired; }
    void setNumberOfTouchesRequired(std::size_t touches) { m_touchesRequired = touches; }

    bool canPrevent(const GestureRecognizer& other) const override;

    // How far a finger may move during a tap.
    static constexpr double allowableMovement = 10;

protected:
    void touchesBegan(const TouchSet& touches, const Event* event) override;
    void touchesMoved(const TouchSet& touches, const Event* event) override;
    void touchesEnded(const TouchSet& touches, const Event* event) override;
    void reset() override;

private:
    int m_tapsRequired { 1 };
    std::size_t m_touchesRequired { 1 };
    int m_taps { 0 };
    std::size_t m_fingersThisTap { 0 };
    Point m_tapStart;
};

}
