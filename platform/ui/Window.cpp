#include "platform/ui/Window.hpp"

#include "platform/ui/Application.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/ViewController.hpp"

namespace plat {

void Window::setRootViewController(std::shared_ptr<ViewController> controller)
{
    if (controller == m_rootViewController)
        return;
    const bool onScreen = isKeyWindow() && !isHidden();
    if (auto old = std::exchange(m_rootViewController, nullptr)) {
        if (onScreen)
            old->beginAppearanceTransition(false, false);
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
    return overlay && overlay->superview() == this ? overlay : nullptr;
}

void Window::setOverlayView(std::shared_ptr<View> view)
{
    if (auto old = overlayView(); old && old != view)
        old->removeFromSuperview();
    m_overlayView = view;
    if (view)
        addSubview(std::move(view));
}

void Window::didAddSubview(View* subview)
{
    View::didAddSubview(subview);
    if (auto overlay = overlayView(); overlay && overlay.get() != subview)
        bringSubviewToFront(overlay.get());
}

}
