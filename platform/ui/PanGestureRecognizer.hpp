#pragma once

#include "platform/ui/GestureRecognizer.hpp"

namespace plat {

// Begins once the fingers' centroid has moved a few points, then changes
// with every move and ends when the last finger lifts. Translation and
// velocity are read in any view's coordinates.
class PanGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    std::string className() const override { return "UIPanGestureRecognizer"; }

    std::size_t minimumNumberOfTouches() const { return m_minimumTouches; }
    void setMinimumNumberOfTouches(std::size_t touches) { m_minimumTouches = touches; }
    std::size_t maximumNumberOfTouches() const { return m_maximumTouches; }
    void setMaximumNumberOfTouches(std::size_t touches) { m_maximumTouches = touches; }

    // Null: the window's coordinates.
    Point translationInView(const View* view) const;
    void setTranslation(Point translation, const View* view);
    // Points per second, from the last two moves.
    Point velocityInView(const View* view) const;

    // How far the fingers move before the pan begins.
    static constexpr double hysteresis = 10;

protected:
    void touchesBegan(const TouchSet& touches, const Event* event) override;
    void touchesMoved(const TouchSet& touches, const Event* event) override;
    void touchesEnded(const TouchSet& touches, const Event* event) override;
    void reset() override;

private:
    // A window vector expressed in the view's coordinates.
    Point vectorInView(Point vector, const View* view) const;
    Point vectorFromView(Point vector, const View* view) const;
    void fingersChanged();

    std::size_t m_minimumTouches { 1 };
    std::size_t m_maximumTouches { std::size_t(-1) };
    // Window coordinates; the translation is the centroid minus the origin.
    Point m_origin;
    Point m_lastCentroid;
    double m_lastTime { 0 };
    Point m_velocity;
};

}
