#pragma once

// src/camera/controls: the camera screen's controls: popovers, knobs, the
// rotary wheel and the look strip. Start here.

#include "platform/graphics/Rect.hpp"
#include "src/camera/controls/PoPopoverArrowDirection.hpp"
#include "src/camera/controls/PoPopoverContainerViewProperties.hpp"
#include "src/camera/controls/PoPopoverControllerDelegate.hpp"
#include "src/camera/controls/PoTouchableViewDelegate.hpp"

#include <any>
#include <memory>
#include <optional>
#include <vector>

namespace plat {
class BarButtonItem;
class View;
class ViewController;
}
class PoPopoverContainerView;
class PoTouchableView;

// Shows a view controller's view in a bubble next to an anchor rectangle,
// over a clear full-screen view that dismisses it when touched outside.
// Letting the controller go takes the bubble off the screen at once.
class PoPopoverController : public PoTouchableViewDelegate, public std::enable_shared_from_this<PoPopoverController> {
public:
    static constexpr double kFadeDuration = 0.25;

    PoPopoverController() = default;
    explicit PoPopoverController(std::shared_ptr<plat::ViewController> contentViewController);
    ~PoPopoverController() override;
    PoPopoverController(const PoPopoverController&) = delete;
    PoPopoverController& operator=(const PoPopoverController&) = delete;

    const std::shared_ptr<plat::ViewController>& contentViewController() const { return m_contentViewController; }
    // A new controller also forgets the content size taken from the old one.
    void setContentViewController(std::shared_ptr<plat::ViewController> controller);
    // Zero: the content controller's own size for popovers.
    plat::Size popoverContentSize() const { return m_popoverContentSize; }
    void setPopoverContentSize(plat::Size size) { m_popoverContentSize = size; }
    const std::optional<std::vector<std::shared_ptr<plat::View>>>& passthroughViews() const { return m_passthroughViews; }
    void setPassthroughViews(std::optional<std::vector<std::shared_ptr<plat::View>>> views);
    bool isPopoverVisible() const { return m_popoverVisible; }
    std::shared_ptr<PoPopoverControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<PoPopoverControllerDelegate> delegate) { m_delegate = std::move(delegate); }
    unsigned popoverArrowDirection() const { return m_popoverArrowDirection; }
    // The bubble while shown.
    std::shared_ptr<PoPopoverContainerView> view() const { return m_view.lock(); }
    const std::shared_ptr<PoTouchableView>& backgroundView() const { return m_backgroundView; }
    // Null: the default look.
    const std::shared_ptr<PoPopoverContainerViewProperties>& containerViewProperties() const { return m_containerViewProperties; }
    void setContainerViewProperties(std::shared_ptr<PoPopoverContainerViewProperties> properties) { m_containerViewProperties = std::move(properties); }
    // Free for the caller.
    const std::any& context() const { return m_context; }
    void setContext(std::any context) { m_context = std::move(context); }

    // `rect` is in `view`'s coordinates.
    void presentPopoverFromRect(const plat::Rect& rect, plat::View& view, unsigned permittedArrowDirections, bool animated);
    void presentPopoverFromBarButtonItem(plat::BarButtonItem& item, unsigned permittedArrowDirections, bool animated);
    void repositionPopoverFromRect(const plat::Rect& rect, plat::View& view, unsigned permittedArrowDirections);
    void dismissPopoverAnimated(bool animated) { dismissPopoverAnimated(animated, false); }

    void viewWasTouched(plat::View& view) override;

private:
    // Where popovers go: the key window's first subview, or the window.
    static plat::View* keyView();
    static plat::Rect displayAreaForView(plat::View& view);
    void updateBackgroundPassthroughViews();
    void dismissPopoverAnimated(bool animated, bool userInitiated);
    // Takes the bubble and the background off the screen; tells the
    // delegate when the user dismissed it.
    void finishDismissal(bool userInitiated);

    std::shared_ptr<plat::ViewController> m_contentViewController;
    plat::Size m_popoverContentSize;
    std::optional<std::vector<std::shared_ptr<plat::View>>> m_passthroughViews;
    bool m_popoverVisible { false };
    std::shared_ptr<PoTouchableView> m_backgroundView;
    std::weak_ptr<PoPopoverControllerDelegate> m_delegate;
    unsigned m_popoverArrowDirection { PoPopoverArrowDirectionUnknown };
    std::weak_ptr<PoPopoverContainerView> m_view;
    // Holds the bubble from presenting until it is removed.
    std::shared_ptr<PoPopoverContainerView> m_container;
    bool m_fadingOut { false };
    std::shared_ptr<PoPopoverContainerViewProperties> m_containerViewProperties;
    std::any m_context;
};
