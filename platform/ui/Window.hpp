#pragma once

#include "platform/ui/TouchDispatcher.hpp"
#include "platform/ui/View.hpp"

namespace plat {

class ViewController;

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

    // The controller whose view fills the window (below the status bar
    // while it shows). Setting one puts its view in place of the old
    // root's; on the key window the two hear their appearance callbacks.
    const std::shared_ptr<ViewController>& rootViewController() const { return m_rootViewController; }
    void setRootViewController(std::shared_ptr<ViewController> controller);
    // Shows the window and makes it the application's key window; the root
    // controller's view appears.
    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;

    // A view the window keeps above all others (a notification's banner):
    // it is added here, and whatever joins the window later goes beneath
    // it. Replacing it removes the old one; it stays only while it is one
    // of the window's subviews.
    std::shared_ptr<View> overlayView() const;
    void setOverlayView(std::shared_ptr<View> view);
    void didAddSubview(View* subview) override;

private:
    TouchDispatcher m_touchDispatcher { *this };
    std::weak_ptr<View> m_overlayView;
    std::shared_ptr<ViewController> m_rootViewController;
};

}
