#pragma once

#include "platform/ui/View.hpp"

namespace plat {

// The view at the root of what is on screen. Views learn that they joined or
// left one through willMoveToWindow and didMoveToWindow.
class Window : public View {
public:
    using View::View;
    std::string className() const override { return "UIWindow"; }
};

}
