/*
 * Controls one screen: it loads its view lazily, tracks an appearance state machine, drops the
 * view on memory warnings while off screen, looks up its containers, and runs modal presentation.
 * Presentation state lives on the outermost container, found through the m_parent links; it owns
 * the presented controller strongly and is pointed back to weakly. Each presentation or dismissal
 * starts the appearance transitions on both sides and stores its closing work in m_modalFinish.
 * That work runs through finishModalTransition, either at once or after kModalTransitionDuration
 * on a timer while interaction events are held. A new presentation or dismissal first finishes any
 * pending one.
 */
#include "platform/ui/ViewController.hpp"

#include "platform/core/Exception.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/NavigationItem.hpp"
#include "platform/ui/Screen.hpp"

namespace plat {

ViewController::ViewController(std::optional<std::string> interfaceName)
    : m_interfaceName(std::move(interfaceName))
{
    // Notifications are delivered on the posting thread, which is the main
    // thread for every controller; the observer dies with the controller.
    m_memoryWarningObserver = ScopedObserver(NotificationCenter::defaultCenter().addObserver(
        kMemoryWarningNotification, [this](const Notification&) { didReceiveMemoryWarning(); }));
}

ViewController::~ViewController()
{
    // The pending timer's callback reaches this controller through a captured reference, so it is
    // cut off here.
    if (m_modalTimer)
        m_modalTimer->invalidate();
}

const std::shared_ptr<View>& ViewController::view()
{
    // loadView may leave m_view null. A plain screen-sized view is set then, so viewDidLoad runs
    // with a view in place.
    if (!m_view) {
        loadView();
        if (!m_view)
            setView(std::make_shared<View>(Screen::mainScreen().bounds()));
        viewDidLoad();
    }
    return m_view;
}

void ViewController::setView(std::shared_ptr<View> view)
{
    m_view = std::move(view);
}

void ViewController::loadView()
{
    // The base loadInterface throws kInternalInconsistency, so naming an interface makes view()
    // throw unless a subclass overrides it.
    if (m_interfaceName) {
        loadInterface(*m_interfaceName);
        return;
    }
    setView(std::make_shared<View>(Screen::mainScreen().bounds()));
}

void ViewController::loadInterface(const std::string& name)
{
    throw Exception(Exception::kInternalInconsistency, "Could not load NIB in bundle with name '" + name + "'");
}

void ViewController::didReceiveMemoryWarning()
{
    // Returns with no viewDidUnload when there is no view, or when the view is in a window.
    if (!m_view || m_view->window())
        return;
    m_view.reset();
    viewDidUnload();
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated)
{
    // Stored even when the begin below is ignored, and the matching end reports this latest value.
    m_animatedTransition = animated;
    if (appearing) {
        // Only a repeat in the same direction is ignored. Appearing while Disappearing, or the
        // reverse, switches direction, and the earlier direction gets no did-callback.
        if (m_appearance == Appearance::Appeared || m_appearance == Appearance::Appearing)
            return;
        // Loads the view, running viewDidLoad, before viewWillAppear.
        view();
        m_appearance = Appearance::Appearing;
        viewWillAppear(animated);
    } else {
        if (m_appearance == Appearance::Disappeared || m_appearance == Appearance::Disappearing)
            return;
        m_appearance = Appearance::Disappearing;
        viewWillDisappear(animated);
    }
}

void ViewController::endAppearanceTransition()
{
    // In Appeared or Disappeared this does nothing, so an end without a pending begin has no
    // effect.
    if (m_appearance == Appearance::Appearing) {
        m_appearance = Appearance::Appeared;
        viewDidAppear(m_animatedTransition);
    } else if (m_appearance == Appearance::Disappearing) {
        m_appearance = Appearance::Disappeared;
        viewDidDisappear(m_animatedTransition);
    }
}

void ViewController::setTitle(std::optional<std::string> title)
{
    m_title = std::move(title);
    if (m_navigationItem)
        m_navigationItem->setTitle(m_title);
}

NavigationController* ViewController::navigationController() const
{
    // Starts at the parent rather than this controller, so a navigation controller asking this
    // gets an enclosing one or null.
    for (ViewController* ancestor = m_parent; ancestor; ancestor = ancestor->m_parent) {
        if (auto* navigation = dynamic_cast<NavigationController*>(ancestor))
            return navigation;
    }
    return nullptr;
}

const std::shared_ptr<NavigationItem>& ViewController::navigationItem()
{
    // The item copies the title when it is made; setTitle keeps it in step afterwards.
    if (!m_navigationItem)
        m_navigationItem = std::make_shared<NavigationItem>(m_title);
    return m_navigationItem;
}

void ViewController::setToolbarItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool)
{
    m_toolbarItems = std::move(items);
    if (auto* navigation = navigationController())
        navigation->toolbarItemsChanged(*this);
}

std::shared_ptr<Timer> ViewController::after(bool animated, double duration, std::function<void()> finish)
{
    // When not animated, finish runs inline and null is returned. Callers use that null to skip
    // the interaction hold, and isInModalTransition reads false.
    if (!animated) {
        finish();
        return nullptr;
    }
    return Timer::scheduled(duration, false, [finish = std::move(finish)](Timer&) { finish(); });
}

ViewController& ViewController::outermost()
{
    ViewController* controller = this;
    while (controller->m_parent)
        controller = controller->m_parent;
    return *controller;
}

std::shared_ptr<ViewController> ViewController::presentedViewController() const
{
    // Checks this controller first, then each container upward, and returns the first one that
    // presents something.
    for (const ViewController* controller = this; controller; controller = controller->m_parent) {
        if (controller->m_presented)
            return controller->m_presented;
    }
    return nullptr;
}

ViewController* ViewController::presentingViewController() const
{
    for (const ViewController* controller = this; controller; controller = controller->m_parent) {
        // m_presenting is weak, so a presenter that has been destroyed is skipped and the search
        // goes on upward.
        if (auto presenting = controller->m_presenting.lock())
            return presenting.get();
    }
    return nullptr;
}

void ViewController::finishModalTransition()
{
    if (!m_modalFinish)
        return;
    // Stops a timer that has not fired, so one transition cannot finish twice.
    if (m_modalTimer)
        m_modalTimer->invalidate();
    m_modalTimer.reset();
    // Before the finish, whose completion may present the next screen.
    m_modalHold.release();
    // Moved out and cleared before the call. A completion that starts a new transition can then
    // store its own m_modalFinish without it being wiped, and a reentrant call returns at the
    // check above.
    auto finish = std::move(m_modalFinish);
    m_modalFinish = {};
    finish();
}

void ViewController::presentViewController(std::shared_ptr<ViewController> controller, bool animated, std::function<void()> completion)
{
    ViewController& host = outermost();
    // Any pending transition ends first. For example, presenting during a dismissal's 0.4
    // completes that dismissal and clears m_presented before the check below.
    host.finishModalTransition();
    // On a null controller, or while already presenting, the method warns and returns without
    // calling the completion.
    if (!controller || host.m_presented) {
        logWarningf("Warning: Attempt to present %s on %s while a presentation is in progress!",
            controller ? controller->className().c_str() : "nil", host.className().c_str());
        return;
    }
    host.m_presented = controller;
    controller->m_presenting = host.weak_from_this();

    View* container = host.m_view ? host.m_view->superview() : nullptr;
    // With no host view in a superview, only the links are recorded; no appearance callbacks run,
    // and the completion is called at once.
    if (!container) {
        if (completion)
            completion();
        return;
    }
    auto& presentedView = controller->view();
    presentedView->setFrame(host.m_view->frame());
    container->addSubview(presentedView);
    host.beginAppearanceTransition(false, animated);
    controller->beginAppearanceTransition(true, animated);
    bool fullScreen = controller->m_modalPresentationStyle == ModalPresentationStyle::FullScreen;
    // Captures host by reference. Non-full-screen styles leave the host's view in the container
    // beneath the presented view.
    host.m_modalFinish = [&host, controller, fullScreen, completion = std::move(completion)] {
        // Only a full-screen presentation hides the presenter altogether.
        if (fullScreen && host.m_view)
            host.m_view->removeFromSuperview();
        host.endAppearanceTransition();
        controller->endAppearanceTransition();
        if (completion)
            completion();
    };
    // When not animated, after runs the finish immediately and returns null, so no hold is taken.
    // Otherwise m_modalHold stays until finishModalTransition releases it.
    host.m_modalTimer = after(animated, kModalTransitionDuration, [&host] { host.finishModalTransition(); });
    if (host.m_modalTimer)
        host.m_modalHold = Application::sharedApplication().holdInteractionEvents();
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion)
{
    // A second ending of a screen (a double tap on Cancel, a movie's end
    // and Done) asks for the dismissal already under way: it joins it
    // rather than finishing it early and dismissing the presenter too.
    ViewController* host = &outermost();
    // When this is the presented controller itself, or a child of it, the dismissal belongs to its
    // presenter.
    if (!host->m_presented)
        host = presentingViewController();
    if (host && host->m_dismissing) {
        if (completion) {
            // The new completion is chained after the pending finish, so both run, in request
            // order, when the one dismissal ends.
            host->m_modalFinish = [first = std::move(host->m_modalFinish), completion = std::move(completion)] {
                if (first)
                    first();
                completion();
            };
        }
        return;
    }

    // Recomputed, because the join check may have moved host. Finishing a pending presentation
    // first means a dismissal during its animation dismisses the controller just presented.
    host = &outermost();
    host->finishModalTransition();
    if (!host->m_presented) {
        host = presentingViewController();
        if (!host) {
            if (completion)
                completion();
            return;
        }
        host->finishModalTransition();
    }
    auto presented = host->m_presented;
    if (!presented) {
        if (completion)
            completion();
        return;
    }
    // Whatever the presented controller presents goes at once, without
    // showing on the way.
    if (presented->m_presented)
        presented->dismissViewControllerAnimated(false);

    View* container = presented->m_view ? presented->m_view->superview() : nullptr;
    // With no container, the links are cut at once and no appearance callbacks run.
    if (!container) {
        host->m_presented.reset();
        presented->m_presenting.reset();
        releaseAfterThisTurn(std::move(presented));
        if (completion)
            completion();
        return;
    }
    // Puts the host's view back, with the presented frame, under the presented view when a
    // full-screen presentation removed it.
    if (host->m_view && host->m_view->superview() != container) {
        host->m_view->setFrame(presented->m_view->frame());
        container->insertSubviewBelowSubview(host->m_view, presented->m_view.get());
    }
    presented->beginAppearanceTransition(false, animated);
    host->beginAppearanceTransition(true, animated);
    host->m_dismissing = true;
    // Captures a raw host pointer. m_dismissing is cleared first, so a dismissal started by the
    // completion is not taken for a join.
    host->m_modalFinish = [host, presented, completion = std::move(completion)]() mutable {
        host->m_dismissing = false;
        if (presented->m_view)
            presented->m_view->removeFromSuperview();
        host->m_presented.reset();
        presented->m_presenting.reset();
        presented->endAppearanceTransition();
        host->endAppearanceTransition();
        releaseAfterThisTurn(presented);
        if (completion)
            completion();
    };
    host->m_modalTimer = after(animated, kModalTransitionDuration, [host] { host->finishModalTransition(); });
    if (host->m_modalTimer)
        host->m_modalHold = Application::sharedApplication().holdInteractionEvents();
}

// The queued block only owns the reference, which drops when the block runs on a later main-thread
// turn.
void ViewController::releaseAfterThisTurn(std::shared_ptr<ViewController> controller)
{
    // The dismissal may have been asked for from inside the dismissed
    // controller's own code (its Cancel button, its observer): it lives
    // until that code has returned.
    dispatchAsyncMain([controller = std::move(controller)] {});
}

bool ViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation)
{
    // Only portrait is accepted unless a subclass overrides this.
    return orientation == InterfaceOrientation::Portrait;
}

bool ViewController::rotateToInterfaceOrientation(InterfaceOrientation orientation, double duration)
{
    // The current orientation answers true with no callbacks.
    if (orientation == m_interfaceOrientation)
        return true;
    if (!shouldAutorotateToInterfaceOrientation(orientation))
        return false;
    InterfaceOrientation old = m_interfaceOrientation;
    willRotateToInterfaceOrientation(orientation, duration);
    // Set between the two will-callbacks: will-rotate still sees the old interfaceOrientation(),
    // and didRotate gets the old value as its argument.
    m_interfaceOrientation = orientation;
    willAnimateRotationToInterfaceOrientation(orientation, duration);
    didRotateFromInterfaceOrientation(old);
    return true;
}

}
