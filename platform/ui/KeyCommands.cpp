/*
 * Routes the Escape and Return keys to whatever is in front of a window: a modal alert or action
 * sheet first, and only without one the views and then the presented screen chain. Both functions
 * check whether the application is ignoring interaction events before anything else, but answer
 * differently then: Escape reports nothing handled, Return reports the key taken.
 */
#include "platform/ui/KeyCommands.hpp"

#include "platform/ui/ActionSheet.hpp"
#include "platform/ui/AlertView.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/ViewController.hpp"
#include "platform/ui/Window.hpp"

namespace plat {

namespace {

// The screen in front: the last of the chain of presented controllers
// starting from the window's root.
ViewController* frontController(Window& window)
{
    // Starts at the root and follows presentedViewController until there is none; a controller
    // that names itself as presented ends the walk, so it cannot loop forever.
    ViewController* front = window.rootViewController().get();
    while (front) {
        auto presented = front->presentedViewController();
        if (!presented || presented.get() == front)
            break;
        front = presented.get();
    }
    return front;
}

// The front-most responder in `view`'s tree that acts, views drawn later
// first.
bool askEscapeResponders(View& view)
{
    // Hidden or nearly transparent views, and everything under them, are skipped; children are
    // asked before their parent, so the deepest front-most responder wins.
    if (view.isHidden() || view.alpha() < 0.01)
        return false;
    const auto subviews = view.subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        if (askEscapeResponders(**it))
            return true;
    }
    auto* responder = dynamic_cast<EscapeKeyResponder*>(&view);
    return responder && responder->escapeKeyPressed();
}

}

bool pressEscapeKey(Window& window)
{
    if (Application::sharedApplication().isIgnoringInteractionEvents())
        return false;
    if (auto modal = window.modalView()) {
        if (auto alert = std::dynamic_pointer_cast<AlertView>(modal)) {
            const int index = alert->escapeButtonIndex();
            if (index < 0 || !alert->isVisible())
                return false;
            alert->pressButtonAtIndex(index);
            return true;
        }
        if (auto sheet = std::dynamic_pointer_cast<ActionSheet>(modal)) {
            if (sheet->cancelButtonIndex() >= 0)
                sheet->pressButtonAtIndex(sheet->cancelButtonIndex());
            else
                sheet->dismissWithClickedButtonIndex(-1, true);
            return true;
        }
        // A modal view of any other kind still keeps the key from everything behind it.
        return false;
    }
    if (askEscapeResponders(window))
        return true;
    ViewController* front = frontController(window);
    return front && front->escapeKeyPressed();
}

bool pressReturnKey(Window& window)
{
    // True here, unlike Escape, so the key is swallowed rather than passed on while screens move.
    if (Application::sharedApplication().isIgnoringInteractionEvents())
        return true;
    auto modal = window.modalView();
    if (!modal)
        return false;
    if (auto alert = std::dynamic_pointer_cast<AlertView>(modal)) {
        if (const int index = alert->defaultButtonIndex(); index >= 0)
            alert->pressButtonAtIndex(index);
    }
    return true;
}

}
