#pragma once

#include "platform/ui/TouchDispatcher.hpp"
#include "platform/ui/View.hpp"

namespace plat {

// The view at the root of what is on screen. Views learn that they joined or
// left one through willMoveToWindow and didMoveToWindow.
class Window : public View {
public:
    using View::View;
    std::string className() const override { return "UIWindow"; }

    // Touches reach the window's views through its dispatcher; tests and
    // the host press fingers on it (see TouchInjector).
    virtual void sendEvent(Event& event) { m_touchDispatcher.sendEvent(event); }
    TouchDispatcher& touchDispatcher() { return m_touchDispatcher; }

private:
    TouchDispatcher m_touchDispatcher { *this };
};

}
