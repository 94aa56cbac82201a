#pragma once

namespace plat {
class View;
}

// Told when the full-screen view under a popover is touched.
class PoTouchableViewDelegate {
public:
    virtual ~PoTouchableViewDelegate() = default;
    virtual void viewWasTouched(plat::View&) { }
};
