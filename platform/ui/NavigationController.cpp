/*
 * Keeps a stack of child controllers and shows the last one between the navigation bar and the
 * toolbar. Every stack change first calls finishTransition to settle any pending swap, then edits
 * m_viewControllers, then calls showTop with the previous top. showTop resyncs both bars, inserts
 * the new top's view and begins appearance callbacks, and it stores the rest of the swap in
 * m_transitionFinish. That closure runs when the timer from after fires, or earlier when the next
 * stack change or appearance callback calls finishTransition. Only then is the outgoing view
 * removed and each controller in m_leaving detached.
 */
#include "platform/ui/NavigationController.hpp"

#include "platform/core/RunLoop.hpp"
#include "platform/ui/Screen.hpp"

#include <algorithm>

namespace plat {

NavigationController::NavigationController(std::shared_ptr<ViewController> rootViewController)
    : m_navigationBar(std::make_shared<NavigationBar>())
    , m_toolbar(std::make_shared<Toolbar>())
{
    // The bar's back button pops one level with animation; the lambda captures the raw this
    // pointer.
    m_navigationBar->setBackAction([this] { popViewControllerAnimated(true); });
    if (rootViewController) {
        rootViewController->setParentViewController(this);
        m_viewControllers.push_back(std::move(rootViewController));
    }
    // Runs even with no view loaded, so the bar holds the root's navigation item from the start.
    syncBars();
}

NavigationController::~NavigationController()
{
    // The pending finish closure captures this, so the timer is stopped before it could fire on a
    // destroyed controller.
    if (m_transitionTimer)
        m_transitionTimer->invalidate();
    // Children still on the stack are detached so none keeps this as its parent.
    for (auto& controller : m_viewControllers)
        controller->setParentViewController(nullptr);
}

std::shared_ptr<ViewController> NavigationController::topViewController() const
{
    // An empty stack yields null, never an out-of-range back().
    return m_viewControllers.empty() ? nullptr : m_viewControllers.back();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const
{
    auto top = topViewController();
    if (top) {
        // A controller presented by the top one is what the user sees, so it wins over the top.
        if (auto presented = top->presentedViewController())
            return presented;
    }
    return top;
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated)
{
    // A null push is ignored without settling any pending transition.
    if (!controller)
        return;
    // Settling first makes previous the real settled top and releases anything an earlier pop left
    // in m_leaving.
    finishTransition();
    auto previous = topViewController();
    controller->setParentViewController(this);
    m_viewControllers.push_back(std::move(controller));
    showTop(previous, animated);
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated)
{
    finishTransition();
    // The root is never popped: with zero or one controller, nothing changes and null is returned.
    if (m_viewControllers.size() < 2)
        return nullptr;
    auto popped = m_viewControllers.back();
    m_viewControllers.pop_back();
    // The popped controller stays parented until the finish closure detaches it, while its view
    // may still be on screen.
    m_leaving = { popped };
    showTop(popped, animated);
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(bool animated)
{
    // Pops everything above the root; for a stack [A, B, C] it returns [B, C], and for an empty
    // stack it returns an empty list.
    return m_viewControllers.empty() ? std::vector<std::shared_ptr<ViewController>> {} : popToViewController(m_viewControllers.front().get(), animated);
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(const ViewController* controller, bool animated)
{
    finishTransition();
    auto found = std::find_if(m_viewControllers.begin(), m_viewControllers.end(), [&](auto& each) { return each.get() == controller; });
    // A controller not on the stack, or one already on top, gives an empty list and leaves the
    // stack unchanged.
    if (found == m_viewControllers.end() || found + 1 == m_viewControllers.end())
        return {};
    // Copied before the erase, in bottom-to-top order.
    std::vector<std::shared_ptr<ViewController>> popped(found + 1, m_viewControllers.end());
    // For [A, B, C] popped to A: previous is C, popped is [B, C], and the stack becomes [A], so
    // showTop swaps C's view for A's.
    auto previous = m_viewControllers.back();
    m_viewControllers.erase(found + 1, m_viewControllers.end());
    m_leaving = popped;
    showTop(previous, animated);
    return popped;
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated)
{
    finishTransition();
    auto previous = topViewController();
    // Only controllers missing from the new list are queued to leave; those kept keep their
    // parent.
    for (auto& old : m_viewControllers) {
        if (std::find(controllers.begin(), controllers.end(), old) == controllers.end())
            m_leaving.push_back(old);
    }
    m_viewControllers = std::move(controllers);
    for (auto& controller : m_viewControllers)
        controller->setParentViewController(this);
    // If the new top equals the old one, showTop only releases the leaving controllers.
    showTop(previous, animated);
}

void NavigationController::showTop(std::shared_ptr<ViewController> previous, bool animated)
{
    auto top = topViewController();
    // Bars follow the stack even when no view is loaded or the top did not change.
    syncBars();
    // A leaving controller is detached only if its parent is still this, so one already given to
    // another parent keeps it.
    auto releaseLeaving = [this] {
        for (auto& gone : m_leaving) {
            if (gone->parentViewController() == this)
                gone->setParentViewController(nullptr);
        }
        m_leaving.clear();
    };
    // With no view, or the same top, there is nothing to swap: leaving controllers are released at
    // once and the delegate hears nothing.
    if (!isViewLoaded() || previous == top) {
        releaseLeaving();
        return;
    }
    bool onScreen = m_onScreen;
    // Off screen a change never slides, even when animated is asked for.
    bool slide = animated && onScreen;
    auto delegate = m_delegate.lock();
    if (top) {
        if (delegate)
            delegate->willShowViewController(*this, *top, slide);
        auto& topView = top->view();
        topView->setAutoresizingMask(View::FlexibleWidth | View::FlexibleHeight);
        topView->setFrame(contentRect());
        // Inserted below the bar so the bar stays in front; the previous view stays in place until
        // the finish closure.
        view()->insertSubviewBelowSubview(topView, m_navigationBar.get());
    }
    // Appearance callbacks are sent only while on screen; the outgoing controller's begins first.
    if (onScreen) {
        if (previous)
            previous->beginAppearanceTransition(false, slide);
        if (top)
            top->beginAppearanceTransition(true, slide);
    }
    // Capturing previous and top as shared pointers keeps both alive until the finish, even after
    // a pop has dropped them from the stack.
    m_transitionFinish = [this, previous, top, onScreen, slide, releaseLeaving] {
        // Removed only if the view is still a direct subview here, so a view moved elsewhere
        // meanwhile is left alone.
        if (previous && previous->isViewLoaded() && previous->view()->superview() == view().get())
            previous->view()->removeFromSuperview();
        if (onScreen) {
            if (previous)
                previous->endAppearanceTransition();
            if (top)
                top->endAppearanceTransition();
        }
        releaseLeaving();
        if (auto delegate = m_delegate.lock(); delegate && top)
            delegate->didShowViewController(*this, *top, slide);
    };
    // Touch and key events are held only while a timer exists, and finishTransition releases the
    // hold.
    m_transitionTimer = after(slide, kTransitionDuration, [this] { finishTransition(); });
    if (m_transitionTimer)
        m_transitionHold = Application::sharedApplication().holdInteractionEvents();
}

void NavigationController::finishTransition()
{
    // With nothing pending this does nothing, so every stack change and appearance callback can
    // call it unconditionally.
    if (!m_transitionFinish)
        return;
    if (m_transitionTimer)
        m_transitionTimer->invalidate();
    m_transitionTimer.reset();
    // Before the finish, which may start the next transition.
    m_transitionHold.release();
    // Moved out and cleared before the call, so a transition started inside the closure (by the
    // delegate, say) stores its own finish and is not overwritten.
    auto finish = std::move(m_transitionFinish);
    m_transitionFinish = {};
    finish();
}

void NavigationController::syncBars()
{
    // The bar gets one item per stacked controller, bottom to top; the toolbar gets only the top's
    // items.
    std::vector<std::shared_ptr<NavigationItem>> items;
    for (auto& controller : m_viewControllers)
        items.push_back(controller->navigationItem());
    m_navigationBar->setItems(std::move(items));
    auto top = topViewController();
    m_toolbar->setItems(top ? top->toolbarItems() : std::vector<std::shared_ptr<BarButtonItem>> {});
}

void NavigationController::toolbarItemsChanged(const ViewController& child)
{
    // Changes from controllers below the top are ignored here; syncBars picks them up when they
    // become the top.
    if (topViewController().get() == &child)
        syncBars();
}

Rect NavigationController::contentRect()
{
    Rect bounds = view()->bounds();
    // A translucent bar lets content run under it, so it takes no room; with a 480-point-high
    // view, a visible opaque bar and a hidden toolbar, the content starts NavigationBar::kHeight
    // down and is 480 − kHeight high.
    double top = m_navigationBarHidden || m_navigationBar->isTranslucent() ? 0 : NavigationBar::kHeight;
    double bottom = m_toolbarHidden ? 0 : Toolbar::kHeight;
    // Clamped so bounds shorter than both bars give a zero height instead of a negative one.
    return { bounds.origin.x, bounds.origin.y + top, bounds.size.width, std::max(0.0, bounds.size.height - top - bottom) };
}

void NavigationController::layoutContent()
{
    // Nothing to lay out before the view exists; loadView calls this once it does.
    if (!isViewLoaded())
        return;
    Rect bounds = view()->bounds();
    m_navigationBar->setFrame({ bounds.origin.x, bounds.origin.y, bounds.size.width, NavigationBar::kHeight });
    m_navigationBar->setHidden(m_navigationBarHidden);
    // The toolbar keeps its frame pinned to the bottom edge even when hidden; only its hidden flag
    // changes.
    m_toolbar->setFrame({ bounds.origin.x, bounds.maxY() - Toolbar::kHeight, bounds.size.width, Toolbar::kHeight });
    m_toolbar->setHidden(m_toolbarHidden);
    // The top view is resized because showing or hiding a bar changes contentRect.
    if (auto top = topViewController(); top && top->isViewLoaded())
        top->view()->setFrame(contentRect());
}

// The animated flag is ignored; the change and layout happen at once.
void NavigationController::setNavigationBarHidden(bool hidden, bool)
{
    m_navigationBarHidden = hidden;
    layoutContent();
}

void NavigationController::setToolbarHidden(bool hidden, bool)
{
    m_toolbarHidden = hidden;
    layoutContent();
}

void NavigationController::loadView()
{
    // Bars are added before the top view so it can be inserted below the navigation bar.
    auto container = std::make_shared<View>(Screen::mainScreen().bounds());
    container->addSubview(m_navigationBar);
    container->addSubview(m_toolbar);
    setView(container);
    layoutContent();
    // Same placement as showTop, which skips all view work for stack changes made before the view
    // loaded.
    if (auto top = topViewController()) {
        auto& topView = top->view();
        topView->setAutoresizingMask(View::FlexibleWidth | View::FlexibleHeight);
        topView->setFrame(contentRect());
        container->insertSubviewBelowSubview(topView, m_navigationBar.get());
    }
}

void NavigationController::viewWillAppear(bool animated)
{
    // Settles a pending swap first so its end callbacks come before the new begin callbacks.
    finishTransition();
    // From here on, stack changes send appearance callbacks and may slide.
    m_onScreen = true;
    layoutContent();
    if (auto top = topViewController())
        top->beginAppearanceTransition(true, animated);
}

void NavigationController::viewDidAppear(bool)
{
    if (auto top = topViewController())
        top->endAppearanceTransition();
}

void NavigationController::viewWillDisappear(bool animated)
{
    finishTransition();
    if (auto top = topViewController())
        top->beginAppearanceTransition(false, animated);
}

void NavigationController::viewDidDisappear(bool)
{
    // The flag is cleared only once disappearance ends, so stack changes between the will and did
    // callbacks still send appearance callbacks.
    m_onScreen = false;
    if (auto top = topViewController())
        top->endAppearanceTransition();
}

bool NavigationController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation)
{
    auto top = topViewController();
    // With an empty stack the base class answers.
    return top ? top->shouldAutorotateToInterfaceOrientation(orientation) : ViewController::shouldAutorotateToInterfaceOrientation(orientation);
}

}
