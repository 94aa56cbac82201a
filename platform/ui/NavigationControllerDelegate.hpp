#pragma once

namespace plat {

class NavigationController;
class ViewController;

// Told before and after a navigation controller shows a new top controller.
class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void willShowViewController(NavigationController&, ViewController&, bool) { }
    virtual void didShowViewController(NavigationController&, ViewController&, bool) { }
};

}
