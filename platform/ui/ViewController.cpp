#include "platform/ui/ViewController.hpp"

#include "platform/core/Exception.hpp"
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

ViewController::~ViewController() = default;

const std::shared_ptr<View>& ViewController::view()
{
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
    if (!m_view || m_view->window())
        return;
    m_view.reset();
    viewDidUnload();
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated)
{
    m_animatedTransition = animated;
    if (appearing) {
        if (m_appearance == Appearance::Appeared || m_appearance == Appearance::Appearing)
            return;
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
}

bool ViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation)
{
    return orientation == InterfaceOrientation::Portrait;
}

bool ViewController::rotateToInterfaceOrientation(InterfaceOrientation orientation, double duration)
{
    if (orientation == m_interfaceOrientation)
        return true;
    if (!shouldAutorotateToInterfaceOrientation(orientation))
        return false;
    InterfaceOrientation old = m_interfaceOrientation;
    willRotateToInterfaceOrientation(orientation, duration);
    m_interfaceOrientation = orientation;
    willAnimateRotationToInterfaceOrientation(orientation, duration);
    didRotateFromInterfaceOrientation(old);
    return true;
}

}
