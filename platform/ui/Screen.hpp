#pragma once

#include "platform/graphics/Rect.hpp"

namespace plat {

// The device's screen: its bounds in points and its scale (pixels per
// point). A landscape 480 × 320 screen at scale 1 unless set otherwise.
class Screen {
public:
    static Screen& mainScreen();

    const Rect& bounds() const { return m_bounds; }
    void setBounds(const Rect& bounds) { m_bounds = bounds; }
    double scale() const { return m_scale; }
    // A scale of 0 or less is taken as 1.
    void setScale(double scale) { m_scale = scale > 0 ? scale : 1; }
    // The bounds less the status bar across the top while it shows.
    Rect applicationFrame() const;
    static constexpr double kStatusBarHeight = 20;

private:
    Screen() = default;

    Rect m_bounds { 0, 0, 480, 320 };
    double m_scale { 1 };
};

}
