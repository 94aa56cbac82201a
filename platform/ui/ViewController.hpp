#pragma once

#include "platform/core/NotificationCenter.hpp"
#include "platform/graphics/Rect.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/InterfaceOrientation.hpp"
#include "platform/ui/View.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plat {

class BarButtonItem;
class NavigationController;
class NavigationItem;
class Timer;

// Manages one screen's view. The view is made on first use by loadView:
// from an interface file when one was named (the screen builds that layout
// in its own loadInterface), else a plain view the size of the screen.
//
// Appearance callbacks come in the platform's order from whoever puts the
// view on screen or takes it off (the window, a container, a presentation)
// through beginAppearanceTransition / endAppearanceTransition. On a memory
// warning a controller whose view is off screen lets the view go and hears
// viewDidUnload; the next use of view() loads it again.
class ViewController : public std::enable_shared_from_this<ViewController> {
public:
    static constexpr const char* kMemoryWarningNotification = "UIApplicationDidReceiveMemoryWarningNotification";

    // `interfaceName`: the interface file the screen is loaded from, if any.
    explicit ViewController(std::optional<std::string> interfaceName = std::nullopt);
    virtual ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    virtual std::string className() const { return "UIViewController"; }
    const std::optional<std::string>& interfaceName() const { return m_interfaceName; }
    // Names another interface file before the view is loaded, as the
    // platform's initWithNibName does on an object already made.
    void setInterfaceName(std::optional<std::string> name) { m_interfaceName = std::move(name); }

    // Loads the view when there is none yet, then calls viewDidLoad.
    const std::shared_ptr<View>& view();
    bool isViewLoaded() const { return m_view != nullptr; }
    void setView(std::shared_ptr<View> view);

    // Makes the view and sets it with setView. Here: loadInterface with the
    // interface name, or a plain view when there is none.
    virtual void loadView();
    // Builds the named interface's layout and sets the view. Nothing is
    // known by name here: it throws as a missing interface file does.
    virtual void loadInterface(const std::string& name);
    virtual void viewDidLoad() { }
    virtual void viewDidUnload() { }
    virtual void viewWillAppear(bool) { }
    virtual void viewDidAppear(bool) { }
    virtual void viewWillDisappear(bool) { }
    virtual void viewDidDisappear(bool) { }
    // Lets an off-screen view go (viewDidUnload follows).
    virtual void didReceiveMemoryWarning();

    // Containers, presentations and the window drive the appearance
    // callbacks through these; a repeated begin in the same direction and
    // an end without a begin do nothing.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    // Between viewDidAppear and viewWillDisappear.
    bool isVisible() const { return m_appearance == Appearance::Appeared; }

    const std::optional<std::string>& title() const { return m_title; }
    virtual void setTitle(std::optional<std::string> title);

    // Rotation: which orientations the screen accepts (portrait only here)
    // and the callbacks around a rotation.
    virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation);
    InterfaceOrientation interfaceOrientation() const { return m_interfaceOrientation; }
    // Asks shouldAutorotate first; answers whether the screen turned. The
    // callbacks run in order: will rotate, will animate, did rotate.
    bool rotateToInterfaceOrientation(InterfaceOrientation orientation, double duration);
    virtual void willRotateToInterfaceOrientation(InterfaceOrientation, double) { }
    virtual void willAnimateRotationToInterfaceOrientation(InterfaceOrientation, double) { }
    virtual void didRotateFromInterfaceOrientation(InterfaceOrientation) { }

    // The Escape key reached this controller as the screen in front (the
    // topmost presented one, else the window's root). Answers whether it
    // acted; a screen that can be left (Cancel, Done) leaves as its button
    // would. Containers ask their visible child first.
    virtual bool escapeKeyPressed() { return false; }

    // The size the screen asks for inside a popover: 320 × 1100 unless set.
    Size contentSizeForViewInPopover() const { return m_contentSizeForViewInPopover; }
    void setContentSizeForViewInPopover(Size size) { m_contentSizeForViewInPopover = size; }

    // The container this controller is a child of (a navigation controller,
    // say), or null.
    ViewController* parentViewController() const { return m_parent; }
    void setParentViewController(ViewController* parent) { m_parent = parent; }
    // The nearest navigation controller among the containers, or null.
    NavigationController* navigationController() const;
    // Made on first use, titled with the controller's title.
    const std::shared_ptr<NavigationItem>& navigationItem();
    const std::vector<std::shared_ptr<BarButtonItem>>& toolbarItems() const { return m_toolbarItems; }
    void setToolbarItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
    bool hidesBottomBarWhenPushed() const { return m_hidesBottomBarWhenPushed; }
    void setHidesBottomBarWhenPushed(bool hides) { m_hidesBottomBarWhenPushed = hides; }

    // Modal presentation. The outermost container presents: its view leaves
    // the screen for the presented controller's, which takes its frame.
    // Animated changes last their duration on the run loop's clock; the
    // did-appear and did-disappear callbacks and then the completion come
    // at the end; touches and keys reach nothing until then. A controller
    // that is already presenting presents nothing more.
    enum class ModalTransitionStyle {
        CoverVertical,
        FlipHorizontal,
        CrossDissolve,
        PartialCurl
    };
    enum class ModalPresentationStyle {
        FullScreen,
        PageSheet,
        FormSheet,
        CurrentContext
    };
    static constexpr double kModalTransitionDuration = 0.4;
    void presentViewController(std::shared_ptr<ViewController> controller, bool animated, std::function<void()> completion = {});
    void presentModalViewController(std::shared_ptr<ViewController> controller, bool animated) { presentViewController(std::move(controller), animated); }
    // Dismisses what this controller presents (and everything above it);
    // sent to the presented controller itself, its presenter dismisses it.
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    void dismissModalViewControllerAnimated(bool animated) { dismissViewControllerAnimated(animated); }
    // What this controller or its containers present, and who presents
    // this one (or one of its containers).
    std::shared_ptr<ViewController> presentedViewController() const;
    std::shared_ptr<ViewController> modalViewController() const { return presentedViewController(); }
    ViewController* presentingViewController() const;
    ModalTransitionStyle modalTransitionStyle() const { return m_modalTransitionStyle; }
    void setModalTransitionStyle(ModalTransitionStyle style) { m_modalTransitionStyle = style; }
    ModalPresentationStyle modalPresentationStyle() const { return m_modalPresentationStyle; }
    void setModalPresentationStyle(ModalPresentationStyle style) { m_modalPresentationStyle = style; }
    // Whether a presentation or dismissal is under way.
    bool isInModalTransition() const { return m_modalTimer != nullptr; }

protected:
    // For containers: runs `finish` after `duration` on the run loop's clock,
    // or at once when not animated.
    static std::shared_ptr<Timer> after(bool animated, double duration, std::function<void()> finish);

private:
    enum class Appearance {
        Disappeared,
        Appearing,
        Appeared,
        Disappearing
    };

    ViewController& outermost();
    void finishModalTransition();
    static void releaseAfterThisTurn(std::shared_ptr<ViewController> controller);

    std::optional<std::string> m_interfaceName;
    std::shared_ptr<View> m_view;
    std::optional<std::string> m_title;
    Appearance m_appearance { Appearance::Disappeared };
    bool m_animatedTransition { false };
    InterfaceOrientation m_interfaceOrientation { InterfaceOrientation::Portrait };
    Size m_contentSizeForViewInPopover { 320, 1100 };
    ViewController* m_parent { nullptr };
    std::shared_ptr<NavigationItem> m_navigationItem;
    std::vector<std::shared_ptr<BarButtonItem>> m_toolbarItems;
    bool m_hidesBottomBarWhenPushed { false };
    std::shared_ptr<ViewController> m_presented;
    std::weak_ptr<ViewController> m_presenting;
    ModalTransitionStyle m_modalTransitionStyle { ModalTransitionStyle::CoverVertical };
    ModalPresentationStyle m_modalPresentationStyle { ModalPresentationStyle::FullScreen };
    std::shared_ptr<Timer> m_modalTimer;
    std::function<void()> m_modalFinish;
    Application::InteractionHold m_modalHold;
    // Whether m_modalFinish ends a dismissal of m_presented.
    bool m_dismissing { false };
    ScopedObserver m_memoryWarningObserver;
};

}
