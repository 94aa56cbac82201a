#pragma once

#include "platform/ui/Application.hpp"
#include "platform/ui/NavigationBar.hpp"
#include "platform/ui/NavigationControllerDelegate.hpp"
#include "platform/ui/Toolbar.hpp"
#include "platform/ui/ViewController.hpp"

#include <memory>
#include <vector>

namespace plat {

// A stack of controllers under a navigation bar, the top one showing; an
// optional toolbar at the bottom shows the top controller's toolbar items.
// The top controller hears the appearance callbacks the navigation
// controller hears, and a push or pop is its own appearance change: the old
// top's will-disappear, the new top's will-appear, then (after the slide, on
// the run loop's clock when animated) did-disappear and did-appear. While
// a slide runs the application ignores touches and keys.
class NavigationController : public ViewController {
public:
    static constexpr double kTransitionDuration = 0.35;

    explicit NavigationController(std::shared_ptr<ViewController> rootViewController = nullptr);
    ~NavigationController() override;
    std::string className() const override { return "UINavigationController"; }

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return m_viewControllers; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
    std::shared_ptr<ViewController> topViewController() const;
    // The top controller, or what it presents.
    std::shared_ptr<ViewController> visibleViewController() const;

    void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
    // Nothing below the root: answers null there.
    std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToViewController(const ViewController* controller, bool animated);
    bool isInTransition() const { return m_transitionTimer != nullptr; }

    const std::shared_ptr<NavigationBar>& navigationBar() const { return m_navigationBar; }
    bool isNavigationBarHidden() const { return m_navigationBarHidden; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    const std::shared_ptr<Toolbar>& toolbar() const { return m_toolbar; }
    bool isToolbarHidden() const { return m_toolbarHidden; }
    void setToolbarHidden(bool hidden, bool animated = false);
    // Called by a child whose toolbar items changed.
    void toolbarItemsChanged(const ViewController& child);

    void setDelegate(std::weak_ptr<NavigationControllerDelegate> delegate) { m_delegate = std::move(delegate); }

    // Where the top controller's view goes inside this controller's view.
    Rect contentRect();

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) override;

private:
    // Swaps the shown view from `previous` to the current top's; the
    // appearance callbacks run only while this controller is on screen.
    void showTop(std::shared_ptr<ViewController> previous, bool animated);
    void finishTransition();
    void syncBars();
    void layoutContent();

    std::vector<std::shared_ptr<ViewController>> m_viewControllers;
    std::shared_ptr<NavigationBar> m_navigationBar;
    std::shared_ptr<Toolbar> m_toolbar;
    bool m_navigationBarHidden { false };
    bool m_toolbarHidden { true };
    std::weak_ptr<NavigationControllerDelegate> m_delegate;
    std::shared_ptr<Timer> m_transitionTimer;
    std::function<void()> m_transitionFinish;
    Application::InteractionHold m_transitionHold;
    std::vector<std::shared_ptr<ViewController>> m_leaving;
    bool m_onScreen { false };
};

}
