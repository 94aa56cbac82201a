/*
 * Presents a content controller's view inside a PoPopoverContainerView, over a clear
 * PoTouchableView that fills the key view and reports outside touches back here. Presenting drops
 * any bubble already shown, then sizes and places the new one from the anchor and the display
 * area. It runs the content controller's appearance transition and ends it at once or when a
 * fade-in stops. Dismissal clears the visible flag at once, and finishDismissal removes both
 * views. Animation completions hold the controller and bubble weakly and act only while that
 * bubble is still the current one.
 */
#include "src/camera/controls/PoPopoverController.hpp"

#include "platform/ui/Application.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/ViewAnimation.hpp"
#include "platform/ui/ViewController.hpp"
#include "platform/ui/Window.hpp"
#include "src/camera/controls/PoBarButtonItemCategory.hpp"
#include "src/camera/controls/PoPopoverContainerView.hpp"
#include "src/camera/controls/PoPopoverParentView.hpp"
#include "src/camera/controls/PoTouchableView.hpp"

PoPopoverController::PoPopoverController(std::shared_ptr<plat::ViewController> contentViewController)
    : m_contentViewController(std::move(contentViewController))
{
}

// Not animated and not user-initiated, so the views come off at once and the delegate is not told.
PoPopoverController::~PoPopoverController()
{
    // The bubble leaves with its controller, at once.
    dismissPopoverAnimated(false, false);
}

void PoPopoverController::setContentViewController(std::shared_ptr<plat::ViewController> controller)
{
    if (controller == m_contentViewController)
        return;
    m_contentViewController = std::move(controller);
    // With the size zeroed, the next presentation asks the new controller for its own popover
    // size.
    m_popoverContentSize = {};
}

void PoPopoverController::setPassthroughViews(std::optional<std::vector<std::shared_ptr<plat::View>>> views)
{
    m_passthroughViews = std::move(views);
    updateBackgroundPassthroughViews();
}

void PoPopoverController::updateBackgroundPassthroughViews()
{
    // Before a presentation there is no background view; the stored list is applied when the next
    // one is made.
    if (m_backgroundView)
        m_backgroundView->setPassthroughViews(m_passthroughViews);
}

plat::View* PoPopoverController::keyView()
{
    auto window = plat::Application::sharedApplication().keyWindow();
    if (!window)
        return nullptr;
    if (!window->subviews().empty())
        return window->subviews().front().get();
    return window.get();
}

plat::Rect PoPopoverController::displayAreaForView(plat::View& view)
{
    // A parent view's own area comes first; otherwise the application frame is moved into the
    // view's coordinates, the same ones as the anchor rectangle.
    if (auto* parent = dynamic_cast<PoPopoverParentView*>(&view)) {
        if (auto area = parent->displayAreaForPopover())
            return *area;
    }
    plat::Rect applicationFrame = plat::Screen::mainScreen().applicationFrame();
    auto window = plat::Application::sharedApplication().keyWindow();
    return window ? view.convertRectFromView(applicationFrame, window.get()) : applicationFrame;
}

void PoPopoverController::presentPopoverFromRect(const plat::Rect& rect, plat::View& view, unsigned permittedArrowDirections, bool animated)
{
    // Presenting again replaces the current bubble without a fade and without telling the
    // delegate.
    dismissPopoverAnimated(false, false);
    plat::View* key = keyView();
    // With no window on screen there is nowhere to show it.
    if (!key || !m_contentViewController)
        return;

    // Only a size of zero in both dimensions counts as unset; a size such as {0, 200} is used as
    // it is.
    if (m_popoverContentSize.width == 0 && m_popoverContentSize.height == 0)
        m_popoverContentSize = m_contentViewController->contentSizeForViewInPopover();
    plat::Rect displayArea = displayAreaForView(view);
    auto properties = m_containerViewProperties ? m_containerViewProperties : PoPopoverContainerViewProperties::defaultProperties();
    auto container = std::make_shared<PoPopoverContainerView>(m_popoverContentSize, rect, displayArea, permittedArrowDirections, properties);
    m_popoverArrowDirection = container->arrowDirection();

    m_backgroundView = std::make_shared<PoTouchableView>(key->bounds());
    m_backgroundView->setContentMode(plat::View::ContentMode::ScaleToFill);
    m_backgroundView->setAutoresizingMask(plat::View::FlexibleLeftMargin | plat::View::FlexibleWidth | plat::View::FlexibleRightMargin
        | plat::View::FlexibleTopMargin | plat::View::FlexibleHeight | plat::View::FlexibleBottomMargin);
    m_backgroundView->setBackgroundColor(plat::Color::clearColor());
    // The delegate comes from weak_from_this, so a controller not owned by a shared_ptr leaves the
    // background with no delegate, and outside touches are not reported.
    m_backgroundView->setDelegate(std::static_pointer_cast<PoTouchableViewDelegate>(weak_from_this().lock()));
    key->addSubview(m_backgroundView);

    // The container's frame comes in the presenting view's coordinates; the background is already
    // in the key view when the frame is converted into the background's own.
    container->setFrame(m_backgroundView->convertRectFromView(container->frame(), &view));
    m_backgroundView->addSubview(container);
    container->setContentView(m_contentViewController->view());
    container->setAutoresizingMask(plat::View::FlexibleLeftMargin | plat::View::FlexibleRightMargin);
    m_container = container;
    // The controller owns the bubble through m_container; m_view is the weak handle the view()
    // getter reads.
    m_view = container;
    updateBackgroundPassthroughViews();

    m_contentViewController->beginAppearanceTransition(true, animated);

    if (!animated) {
        m_popoverVisible = true;
        m_contentViewController->endAppearanceTransition();
        return;
    }
    // Animated: the bubble fades from 0 to 1 over kFadeDuration, and the popover counts as visible
    // only once the fade stops, so outside touches are ignored meanwhile.
    container->setAlpha(0);
    std::weak_ptr<PoPopoverController> weakSelf = weak_from_this();
    std::weak_ptr<PoPopoverContainerView> faded = container;
    plat::ViewAnimation::beginAnimations("FadeIn");
    plat::ViewAnimation::setAnimationDuration(kFadeDuration);
    plat::ViewAnimation::setAnimationDidStop([weakSelf, faded](const std::string&, bool, const void*) {
        auto self = weakSelf.lock();
        auto container = faded.lock();
        // A bubble replaced or dismissed meanwhile is no longer ours to show.
        if (!self || !container || self->m_container != container || self->m_fadingOut)
            return;
        container->setUserInteractionEnabled(true);
        self->m_popoverVisible = true;
        self->m_contentViewController->endAppearanceTransition();
    });
    container->setAlpha(1);
    plat::ViewAnimation::commitAnimations();
}

void PoPopoverController::presentPopoverFromBarButtonItem(plat::BarButtonItem& item, unsigned permittedArrowDirections, bool animated)
{
    plat::View* key = keyView();
    if (!key)
        return;
    // The item's frame in the key view serves as the anchor, with the key view as the reference
    // view.
    presentPopoverFromRect(frameInView(item, key), *key, permittedArrowDirections, animated);
}

void PoPopoverController::repositionPopoverFromRect(const plat::Rect& rect, plat::View& view, unsigned permittedArrowDirections)
{
    if (!m_container || !m_backgroundView)
        return;
    // The arrow and frame are worked out again for the new anchor and converted as in
    // presentation; visibility and the appearance state are left alone.
    m_container->updatePositionWithAnchorRect(rect, displayAreaForView(view), permittedArrowDirections);
    m_popoverArrowDirection = m_container->arrowDirection();
    m_container->setFrame(m_backgroundView->convertRectFromView(m_container->frame(), &view));
}

void PoPopoverController::dismissPopoverAnimated(bool animated, bool userInitiated)
{
    if (!m_container)
        return;
    if (m_contentViewController)
        m_contentViewController->beginAppearanceTransition(false, animated);
    // Visibility drops at once, so outside touches during a fade-out do not dismiss again; an
    // unanimated dismissal finishes at once and never tells the delegate.
    m_popoverVisible = false;
    if (!animated) {
        finishDismissal(false);
        return;
    }
    // A fade-out already running is not restarted.
    if (m_fadingOut)
        return;
    m_fadingOut = true;
    m_container->setUserInteractionEnabled(false);
    std::weak_ptr<PoPopoverController> weakSelf = weak_from_this();
    std::weak_ptr<PoPopoverContainerView> faded = m_container;
    plat::ViewAnimation::beginAnimations("FadeOut");
    plat::ViewAnimation::setAnimationDuration(kFadeDuration);
    plat::ViewAnimation::setAnimationDidStop([weakSelf, faded, userInitiated](const std::string&, bool, const void*) {
        auto self = weakSelf.lock();
        auto container = faded.lock();
        // A bubble replaced by a later presentation has already been removed, so a stale
        // completion does nothing.
        if (!self || !container || self->m_container != container)
            return;
        self->finishDismissal(userInitiated);
    });
    m_container->setAlpha(0);
    plat::ViewAnimation::commitAnimations();
}

void PoPopoverController::finishDismissal(bool userInitiated)
{
    if (m_contentViewController)
        m_contentViewController->endAppearanceTransition();
    m_container->removeFromSuperview();
    m_backgroundView->removeFromSuperview();
    m_container.reset();
    m_backgroundView.reset();
    // Cleared here so the next bubble can fade out and its fade-in completion is not ignored.
    m_fadingOut = false;
    if (!userInitiated)
        return;
    if (auto delegate = m_delegate.lock())
        delegate->popoverControllerDidDismissPopover(*this);
}

void PoPopoverController::viewWasTouched(plat::View&)
{
    if (!m_popoverVisible)
        return;
    auto delegate = m_delegate.lock();
    // With no delegate, or one that agrees, a touch outside fades the bubble out as a user
    // dismissal, which the delegate hears of at the end.
    if (!delegate || delegate->popoverControllerShouldDismissPopover(*this))
        dismissPopoverAnimated(true, true);
}
