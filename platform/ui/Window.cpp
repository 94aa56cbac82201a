/*
 * Places a root controller's view in the window below the status bar, and keeps an overlay view
 * and a stack of modal views in order. Appearance callbacks go to root controllers only while the
 * window is key and shown. Each modal is held weakly, with a dimming view inserted just beneath it
 * in its superview. While one is still in this window, hitTest sends touches only to the front
 * one, and didAddSubview raises window-level modals and then the overlay over each newcomer.
 */
#include "platform/ui/Window.hpp"

#include "platform/ui/Application.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/ViewController.hpp"

namespace plat {

void Window::setRootViewController(std::shared_ptr<ViewController> controller)
{
    if (controller == m_rootViewController)
        return;
    // Read once before the old root leaves, so the outgoing and incoming controllers get the same
    // decision about callbacks.
    const bool onScreen = isKeyWindow() && !isHidden();
    if (auto old = std::exchange(m_rootViewController, nullptr)) {
        if (onScreen)
            old->beginAppearanceTransition(false, false);
        // The old view is removed only if it is still the window's direct subview; one already
        // moved elsewhere stays where it is.
        if (old->isViewLoaded() && old->view()->superview() == this)
            old->view()->removeFromSuperview();
        if (onScreen)
            old->endAppearanceTransition();
    }
    m_rootViewController = std::move(controller);
    if (!m_rootViewController)
        return;

    const auto& view = m_rootViewController->view();
    Rect frame = bounds();
    // With window height h and status bar height s, the frame starts at y = s and is max(0, h − s)
    // high, so a window shorter than the bar gets zero height rather than a negative one.
    if (!Application::sharedApplication().isStatusBarHidden()) {
        frame.origin.y += Screen::kStatusBarHeight;
        frame.size.height = std::max(0.0, frame.size.height - Screen::kStatusBarHeight);
    }
    view->setFrame(frame);
    view->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    if (onScreen)
        m_rootViewController->beginAppearanceTransition(true, false);
    addSubview(view);
    if (onScreen)
        m_rootViewController->endAppearanceTransition();
}

void Window::makeKeyAndVisible()
{
    setHidden(false);
    makeKeyWindow();
    // The root appears only if it is not visible yet, so a second call sends no second pair of
    // callbacks.
    if (m_rootViewController && !m_rootViewController->isVisible()) {
        m_rootViewController->beginAppearanceTransition(true, false);
        m_rootViewController->endAppearanceTransition();
    }
}

void Window::makeKeyWindow()
{
    Application::sharedApplication().setKeyWindow(std::static_pointer_cast<Window>(shared_from_this()));
}

bool Window::isKeyWindow() const
{
    return Application::sharedApplication().keyWindow().get() == this;
}

std::shared_ptr<View> Window::overlayView() const
{
    auto overlay = m_overlayView.lock();
    // The overlay counts only while it is still a direct subview; one removed or moved elsewhere
    // reads as null.
    return overlay && overlay->superview() == this ? overlay : nullptr;
}

void Window::setOverlayView(std::shared_ptr<View> view)
{
    // Setting the same view again does not remove it first.
    if (auto old = overlayView(); old && old != view)
        old->removeFromSuperview();
    m_overlayView = view;
    if (view)
        addSubview(std::move(view));
}

void Window::beginModalView(const std::shared_ptr<View>& view)
{
    // The view must already be in this window with a superview, since the dimming goes into that
    // superview.
    if (!view || view->window() != this || !view->superview())
        return;
    // Beginning a view again drops its earlier dimming and entry, so each view keeps one entry,
    // now the last and front-most.
    endModalView(*view);
    View& parent = *view->superview();
    auto dimming = std::make_shared<View>(parent.bounds());
    dimming->setBackgroundColor(Color::withWhite(0, kModalDimmingAlpha));
    dimming->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    parent.insertSubviewBelowSubview(dimming, view.get());
    // Adding it may have raised an earlier modal view over it.
    if (&parent == this) {
        bringSubviewToFront(dimming.get());
        bringSubviewToFront(view.get());
        if (auto overlay = overlayView())
            bringSubviewToFront(overlay.get());
    }
    m_modals.push_back({ view, std::move(dimming) });
}

void Window::endModalView(const View& view)
{
    for (auto it = m_modals.begin(); it != m_modals.end(); ++it) {
        if (it->view.lock().get() == &view) {
            auto dimming = std::move(it->dimming);
            m_modals.erase(it);
            dimming->removeFromSuperview();
            return;
        }
    }
}

std::shared_ptr<View> Window::modalView() const
{
    for (auto it = m_modals.rbegin(); it != m_modals.rend(); ++it) {
        auto view = it->view.lock();
        // Entries whose view is gone or has moved to another window are skipped but stay in the
        // list.
        if (view && view->window() == this)
            return view;
    }
    return nullptr;
}

std::shared_ptr<View> Window::hitTest(Point point, const Event* event)
{
    auto modal = modalView();
    if (!modal)
        return View::hitTest(point, event);
    // The window's own visibility, interaction and bounds checks are made here because
    // View::hitTest is bypassed.
    if (isHidden() || !isUserInteractionEnabled() || !pointInside(point, event))
        return nullptr;
    // Behind a modal view nothing takes a touch, not even the window.
    return modal->hitTest(modal->convertPointFromView(point, this), event);
}

void Window::didAddSubview(View* subview)
{
    View::didAddSubview(subview);
    // A view that comes later (a toast, a presented screen) goes behind the
    // modal views that are the window's own subviews, and they behind the
    // overlay.
    for (const auto& modal : m_modals) {
        auto view = modal.view.lock();
        // The newcomer itself, its dimming, and modals whose superview is not the window are left
        // where they are.
        if (!view || view.get() == subview || modal.dimming.get() == subview || view->superview() != this)
            continue;
        bringSubviewToFront(modal.dimming.get());
        bringSubviewToFront(view.get());
    }
    if (auto overlay = overlayView())
        bringSubviewToFront(overlay.get());
}

}
