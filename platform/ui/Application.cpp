/*
 * Implements the single application object. URLs go to handlers looked up by lowercased scheme.
 * The status bar orientation posts a will/did pair of notifications. Ignored interaction is a
 * nesting counter. Background tasks end when a deadline timer on the main run loop fires, and
 * local notifications wait as pending entries, each with its own timer. Each life-cycle step
 * checks the current state, tells the delegate, then posts through the default notification
 * center. The background clock starts on entering the background and stops on returning to the
 * foreground or on termination.
 */
#include "platform/ui/Application.hpp"

#include "platform/core/Bundle.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/NotificationCenter.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/ui/ApplicationDelegate.hpp"
#include "platform/ui/LocalNotificationBanner.hpp"
#include "platform/ui/Window.hpp"

#include <algorithm>
#include <cctype>
#include <limits>

namespace plat {

Application& Application::sharedApplication()
{
    // Allocated on the first call and never deleted, so no destructor runs at exit; C++ makes this
    // first initialization thread-safe.
    static Application* application = new Application;
    return *application;
}

void Application::post(const char* name, Value userInfo)
{
    // Every notification carries the application as its object.
    NotificationCenter::defaultCenter().post(name, this, std::move(userInfo));
}

namespace {

std::string lowercased(std::string text)
{
    // The cast to unsigned char keeps std::tolower defined for bytes above 127 where char is
    // signed.
    for (auto& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}

bool Application::openURL(const std::string& url)
{
    // Recorded and logged before any check, so a URL with no colon or no handler still shows in
    // openedURLs.
    m_openedURLs.push_back(url);
    logf("Opening %s in another application", url.c_str());
    auto colon = url.find(':');
    if (colon == std::string::npos)
        return false;
    auto handler = m_urlHandlers.find(lowercased(url.substr(0, colon)));
    if (handler == m_urlHandlers.end())
        return false;
    // A copy: the handler may replace itself.
    auto handle = handler->second;
    return handle(url);
}

void Application::setURLHandler(const std::string& scheme, URLHandler handler)
{
    // Both branches lowercase the key, so "Mailto" and "mailto" name one entry.
    if (handler)
        m_urlHandlers[lowercased(scheme)] = std::move(handler);
    else
        m_urlHandlers.erase(lowercased(scheme));
}

void Application::setStatusBarOrientation(InterfaceOrientation orientation, bool)
{
    // Setting the current orientation again posts nothing.
    if (orientation == m_statusBarOrientation)
        return;
    // Kept so the did-change notification can carry the previous value after the member is
    // overwritten.
    InterfaceOrientation old = m_statusBarOrientation;
    post(kWillChangeStatusBarOrientationNotification,
        Dictionary { { kStatusBarOrientationUserInfoKey, Value(static_cast<std::int64_t>(orientation)) } });
    m_statusBarOrientation = orientation;
    post(kDidChangeStatusBarOrientationNotification,
        Dictionary { { kStatusBarOrientationUserInfoKey, Value(static_cast<std::int64_t>(old)) } });
}

void Application::beginIgnoringInteractionEvents()
{
    ++m_ignoringInteraction;
}

void Application::endIgnoringInteractionEvents()
{
    int count = m_ignoringInteraction.load();
    // Decrements only while the count is above zero; on failure compare_exchange_weak reloads
    // count and the loop retries, so the count never drops below zero and an unmatched end does
    // nothing.
    while (count > 0 && !m_ignoringInteraction.compare_exchange_weak(count, count - 1)) { }
}

Application::InteractionHold Application::holdInteractionEvents()
{
    beginIgnoringInteractionEvents();
    // The returned hold owns this one begin and ends it on release or destruction.
    return InteractionHold(true);
}

Application::BackgroundTaskIdentifier Application::beginBackgroundTaskWithExpirationHandler(std::function<void()> handler)
{
    return m_backgroundTasks.begin(std::move(handler));
}

void Application::endBackgroundTask(BackgroundTaskIdentifier task)
{
    m_backgroundTasks.end(task);
}

double Application::backgroundTimeRemaining() const
{
    if (m_state != State::Background)
        return std::numeric_limits<double>::max();
    // Clamped so a passed deadline reads 0, never negative.
    return std::max(0.0, m_backgroundDeadline - Clock::now());
}

void Application::startBackgroundClock()
{
    // Stopping first means a second start replaces the deadline instead of leaving two timers
    // running.
    stopBackgroundClock();
    m_backgroundDeadline = Clock::now() + kBackgroundTimeAllowed;
    m_backgroundDeadlineTimer = Timer::create(kBackgroundTimeAllowed, false, [this](Timer&) {
        // Cleared before the tasks expire, so a later stopBackgroundClock finds no timer to
        // invalidate.
        m_backgroundDeadlineTimer.reset();
        expireBackgroundTasks();
    });
    RunLoop::main().addTimer(m_backgroundDeadlineTimer);
}

void Application::stopBackgroundClock()
{
    if (m_backgroundDeadlineTimer)
        m_backgroundDeadlineTimer->invalidate();
    m_backgroundDeadlineTimer.reset();
}

void Application::scheduleLocalNotification(LocalNotification notification)
{
    // A fire date in the past gives a negative interval, clamped to 0: five seconds ago fires at
    // the next turn.
    double delay = notification.fireDate ? std::max(0.0, notification.fireDate->timeIntervalSinceNow()) : 0.0;
    auto pending = std::make_shared<PendingNotification>();
    pending->notification = std::move(notification);
    // The timer's callback holds only a weak pointer, so the entry is not kept alive by its own
    // timer; after cancelAllLocalNotifications clears the list, the lock fails.
    std::weak_ptr<PendingNotification> weakPending = pending;
    pending->timer = Timer::create(delay, false, [this, weakPending](Timer&) {
        auto fired = weakPending.lock();
        if (!fired)
            return;
        // Removed before delivery, so the delegate no longer sees it among the scheduled ones.
        std::erase(m_pendingNotifications, fired);
        deliver(fired->notification);
    });
    m_pendingNotifications.push_back(pending);
    RunLoop::main().addTimer(pending->timer);
}

void Application::presentLocalNotificationNow(const LocalNotification& notification)
{
    deliver(notification);
}

std::vector<LocalNotification> Application::scheduledLocalNotifications() const
{
    std::vector<LocalNotification> scheduled;
    for (auto& pending : m_pendingNotifications)
        scheduled.push_back(pending->notification);
    return scheduled;
}

void Application::cancelAllLocalNotifications()
{
    for (auto& pending : m_pendingNotifications)
        pending->timer->invalidate();
    m_pendingNotifications.clear();
}

void Application::deliver(const LocalNotification& notification)
{
    // Recording and the banner happen in any state; only the delegate call needs the application
    // active.
    m_deliveredNotifications.push_back(notification);
    logf("Local notification: %s", notification.alertBody.value_or("").c_str());
    if (m_keyWindow)
        LocalNotificationBanner::showInWindow(*m_keyWindow, notification);
    if (m_state != State::Active)
        return;
    if (auto delegate = m_delegate.lock())
        delegate->applicationDidReceiveLocalNotification(*this, notification);
}

bool Application::launch(const Dictionary& options)
{
    // A second launch changes nothing and answers false.
    if (m_launched)
        return false;
    m_launched = true;
    // As the system does before the program runs, from the Info property list.
    if (Bundle::main().objectForInfoDictionaryKey("UIStatusBarHidden").boolValue())
        m_statusBarHidden = true;
    bool answer = true;
    if (auto delegate = m_delegate.lock())
        answer = delegate->applicationDidFinishLaunchingWithOptions(*this, options);
    // Empty options post a null user info rather than an empty dictionary.
    post(kDidFinishLaunchingNotification, options.empty() ? Value() : Value(options));
    becomeActive();
    return answer;
}

void Application::becomeActive()
{
    // Works only from Inactive and never after terminate.
    if (m_state != State::Inactive || m_terminated)
        return;
    m_state = State::Active;
    if (auto delegate = m_delegate.lock())
        delegate->applicationDidBecomeActive(*this);
    post(kDidBecomeActiveNotification);
}

void Application::resignActive()
{
    if (m_state != State::Active)
        return;
    if (auto delegate = m_delegate.lock())
        delegate->applicationWillResignActive(*this);
    post(kWillResignActiveNotification);
    // The state changes last, so the delegate and observers still see Active.
    m_state = State::Inactive;
}

void Application::enterBackground()
{
    resignActive();
    // From Background, resignActive leaves the state as it is and this check returns.
    if (m_state != State::Inactive || m_terminated)
        return;
    m_state = State::Background;
    startBackgroundClock();
    if (auto delegate = m_delegate.lock())
        delegate->applicationDidEnterBackground(*this);
    post(kDidEnterBackgroundNotification);
}

void Application::enterForeground()
{
    if (m_state != State::Background)
        return;
    stopBackgroundClock();
    if (auto delegate = m_delegate.lock())
        delegate->applicationWillEnterForeground(*this);
    post(kWillEnterForegroundNotification);
    // Set to Inactive so becomeActive's state check passes.
    m_state = State::Inactive;
    becomeActive();
}

void Application::terminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    // Stopped so tasks do not expire after termination; the state itself is left as it was.
    stopBackgroundClock();
    if (auto delegate = m_delegate.lock())
        delegate->applicationWillTerminate(*this);
    post(kWillTerminateNotification);
}

void Application::receiveMemoryWarning()
{
    if (auto delegate = m_delegate.lock())
        delegate->applicationDidReceiveMemoryWarning(*this);
    post(kDidReceiveMemoryWarningNotification);
}

bool Application::handleOpenURL(const std::string& url)
{
    auto delegate = m_delegate.lock();
    if (!delegate)
        return false;
    // A delegate that does not implement the method answers nullopt, counted as false.
    return delegate->applicationHandleOpenURL(*this, url).value_or(false);
}

void Application::receiveRemoteControlEvent(const Event& event)
{
    // Dropped unless beginReceivingRemoteControlEvents was called.
    if (!m_receivingRemoteControlEvents)
        return;
    if (auto delegate = m_delegate.lock())
        delegate->remoteControlReceivedWithEvent(event);
}

}
