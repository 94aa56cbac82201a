#pragma once

#include "platform/ui/TouchDispatcher.hpp"
#include "platform/ui/View.hpp"

#include <vector>

namespace plat {

class ViewController;

// The view at the root of what is on screen. Views learn that they joined or
// left one through willMoveToWindow and didMoveToWindow.
class Window : public View {
public:
    // How dark the dimming behind a modal view is.
    static constexpr double kModalDimmingAlpha = 0.4;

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

    // A modal view (an alert, an action sheet) already in this window: until
    // it ends, what lies behind it is dimmed and touches reach it alone. The
    // one begun last is in front; one that is a subview of the window stays
    // in front of views added after it.
    void beginModalView(const std::shared_ptr<View>& view);
    void endModalView(const View& view);
    // The front-most modal view still in this window, or null.
    std::shared_ptr<View> modalView() const;

    std::shared_ptr<View> hitTest(Point point, const Event* event) override;
    void didAddSubview(View* subview) override;

private:
    struct Modal {
        std::weak_ptr<View> view;
        std::shared_ptr<View> dimming;
    };

    TouchDispatcher m_touchDispatcher { *this };
    std::weak_ptr<View> m_overlayView;
    std::shared_ptr<ViewController> m_rootViewController;
    std::vector<Modal> m_modals;
};

}
