#include "platform/ui/KeyCommands.hpp"

#include "platform/ui/ViewController.hpp"
#include "platform/ui/Window.hpp"

namespace plat {

namespace {

// The screen in front: the last of the chain of presented controllers
// starting from the window's root.
ViewController* frontController(Window& window)
{
    ViewController* front = window.rootViewController().get();
    while (front) {
        auto presented = front->presentedViewController();
        if (!presented || presented.get() == front)
            break;
        front = presented.get();
    }
    return front;
}

}

bool pressEscapeKey(Window& window)
{
    ViewController* front = frontController(window);
    return front && !front->isInModalTransition() && front->escapeKeyPressed();
}

}
