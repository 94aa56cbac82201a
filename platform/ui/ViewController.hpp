#pragma once

#include "platform/core/NotificationCenter.hpp"
#include "platform/graphics/Rect.hpp"
#include "platform/ui/InterfaceOrientation.hpp"
#include "platform/ui/View.hpp"

#include <memory>
#include <optional>
#include <string>

namespace plat {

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

    // The size the screen asks for inside a popover: 320 × 1100 unless set.
    Size contentSizeForViewInPopover() const { return m_contentSizeForViewInPopover; }
    void setContentSizeForViewInPopover(Size size) { m_contentSizeForViewInPopover = size; }

    // The container this controller is a child of (a navigation controller,
    // say), or null.
    ViewController* parentViewController() const { return m_parent; }
    void setParentViewController(ViewController* parent) { m_parent = parent; }

private:
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };

    std::optional<std::string> m_interfaceName;
    std::shared_ptr<View> m_view;
    std::optional<std::string> m_title;
    Appearance m_appearance { Appearance::Disappeared };
    bool m_animatedTransition { false };
    InterfaceOrientation m_interfaceOrientation { InterfaceOrientation::Portrait };
    Size m_contentSizeForViewInPopover { 320, 1100 };
    ViewController* m_parent { nullptr };
    ScopedObserver m_memoryWarningObserver;
};

}
