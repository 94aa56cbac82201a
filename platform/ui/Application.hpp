#pragma once

#include "platform/core/Value.hpp"
#include "platform/ui/BackgroundTasks.hpp"
#include "platform/ui/InterfaceOrientation.hpp"
#include "platform/ui/LocalNotification.hpp"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace plat {

class ApplicationDelegate;
class Event;
class Timer;
class Window;

// The running application, one per process. The program's side sets the
// delegate and asks for things (the idle timer, background time, opening a
// URL); the system's side (the host, or a test) drives the life cycle with
// launch, resignActive, enterBackground, enterForeground, terminate, a
// memory warning, an incoming URL or a remote-control event. Each step
// tells the delegate and then posts the platform's notification.
class Application {
public:
    enum class State {
        Active = 0,
        Inactive = 1,
        Background = 2
    };
    using BackgroundTaskIdentifier = BackgroundTasks::Identifier;
    static constexpr BackgroundTaskIdentifier kBackgroundTaskInvalid = BackgroundTasks::kInvalid;
    // How long the system lets a backgrounded application finish its tasks.
    static constexpr double kBackgroundTimeAllowed = 600;
    static constexpr double kStatusBarOrientationAnimationDuration = 0.3;

    static constexpr const char* kDidFinishLaunchingNotification = "UIApplicationDidFinishLaunchingNotification";
    static constexpr const char* kDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
    static constexpr const char* kWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
    static constexpr const char* kDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
    static constexpr const char* kWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
    static constexpr const char* kWillTerminateNotification = "UIApplicationWillTerminateNotification";
    static constexpr const char* kDidReceiveMemoryWarningNotification = "UIApplicationDidReceiveMemoryWarningNotification";
    static constexpr const char* kWillChangeStatusBarOrientationNotification = "UIApplicationWillChangeStatusBarOrientationNotification";
    static constexpr const char* kDidChangeStatusBarOrientationNotification = "UIApplicationDidChangeStatusBarOrientationNotification";
    static constexpr const char* kStatusBarOrientationUserInfoKey = "UIApplicationStatusBarOrientationUserInfoKey";

    // Made on first use and never destroyed, so windows and delegates it
    // reaches outlive every static they use.
    static Application& sharedApplication();

    // Not owned: whoever starts the application keeps the delegate alive.
    std::shared_ptr<ApplicationDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<ApplicationDelegate> delegate) { m_delegate = std::move(delegate); }

    State applicationState() const { return m_state; }

    // The window made key last (Window::makeKeyAndVisible), or null.
    std::shared_ptr<Window> keyWindow() const { return m_keyWindow; }
    void setKeyWindow(std::shared_ptr<Window> window) { m_keyWindow = std::move(window); }

    bool isIdleTimerDisabled() const { return m_idleTimerDisabled; }
    void setIdleTimerDisabled(bool disabled) { m_idleTimerDisabled = disabled; }
    bool isNetworkActivityIndicatorVisible() const { return m_networkActivityIndicatorVisible; }
    void setNetworkActivityIndicatorVisible(bool visible) { m_networkActivityIndicatorVisible = visible; }

    // Hands a URL to whichever application handles its scheme. Every URL is
    // recorded and logged; the answer is whether a handler registered for
    // the scheme took it (no scheme has one unless the host or a test sets
    // one), so a caller never waits for an application that is not there.
    bool openURL(const std::string& url);
    const std::vector<std::string>& openedURLs() const { return m_openedURLs; }
    using URLHandler = std::function<bool(const std::string& url)>;
    // Schemes compare without regard to case; an empty handler removes one.
    void setURLHandler(const std::string& scheme, URLHandler handler);

    // Landscape right unless set. A change posts the will-change
    // notification (the new value under kStatusBarOrientationUserInfoKey),
    // then the did-change one (the old value).
    InterfaceOrientation statusBarOrientation() const { return m_statusBarOrientation; }
    void setStatusBarOrientation(InterfaceOrientation orientation, bool animated = false);
    double statusBarOrientationAnimationDuration() const { return kStatusBarOrientationAnimationDuration; }
    bool isStatusBarHidden() const { return m_statusBarHidden; }
    void setStatusBarHidden(bool hidden) { m_statusBarHidden = hidden; }

    void beginReceivingRemoteControlEvents() { m_receivingRemoteControlEvents = true; }
    void endReceivingRemoteControlEvents() { m_receivingRemoteControlEvents = false; }
    bool isReceivingRemoteControlEvents() const { return m_receivingRemoteControlEvents; }

    // Background tasks; callable from any thread. Expiry handlers run on
    // the main thread once the allowed background time is spent.
    BackgroundTaskIdentifier beginBackgroundTaskWithExpirationHandler(std::function<void()> handler);
    void endBackgroundTask(BackgroundTaskIdentifier task);
    bool isBackgroundTaskRunning(BackgroundTaskIdentifier task) const { return m_backgroundTasks.isRunning(task); }
    std::size_t backgroundTaskCount() const { return m_backgroundTasks.count(); }
    // Seconds of background time left; the largest double while in the
    // foreground.
    double backgroundTimeRemaining() const;
    // The system's side: the background time is up now. Answers how many
    // tasks their handlers left running.
    std::size_t expireBackgroundTasks() { return m_backgroundTasks.expireAll(); }

    // A notification with no fire date, or one not after now, fires at the
    // main loop's next turn; a later one fires at its date. Firing records
    // it, logs it, shows its banner over the key window, and tells the
    // delegate when the application is active.
    void scheduleLocalNotification(LocalNotification notification);
    void presentLocalNotificationNow(const LocalNotification& notification);
    std::vector<LocalNotification> scheduledLocalNotifications() const;
    void cancelAllLocalNotifications();
    const std::vector<LocalNotification>& deliveredLocalNotifications() const { return m_deliveredNotifications; }

    // While screens move (a push, a pop, a presentation, a dismissal), a
    // touch that begins and a key reach nothing: a second click lands on no
    // screen rather than on the next one. Begins and ends nest; an end
    // without its begin does nothing.
    void beginIgnoringInteractionEvents();
    void endIgnoringInteractionEvents();
    bool isIgnoringInteractionEvents() const { return m_ignoringInteraction.load() > 0; }

    // One begin, ended by release() or by the hold's end, so a transition
    // cut short or whose controller goes away leaves nothing deaf.
    class InteractionHold {
    public:
        InteractionHold() = default;
        ~InteractionHold() { release(); }
        InteractionHold(InteractionHold&& other) noexcept
            : m_held(std::exchange(other.m_held, false))
        {
        }
        InteractionHold& operator=(InteractionHold&& other) noexcept
        {
            if (this != &other) {
                release();
                m_held = std::exchange(other.m_held, false);
            }
            return *this;
        }
        InteractionHold(const InteractionHold&) = delete;
        InteractionHold& operator=(const InteractionHold&) = delete;
        void release()
        {
            if (std::exchange(m_held, false))
                Application::sharedApplication().endIgnoringInteractionEvents();
        }

    private:
        friend class Application;
        explicit InteractionHold(bool held)
            : m_held(held)
        {
        }
        bool m_held { false };
    };
    InteractionHold holdInteractionEvents();

    // The system's side of the life cycle. Each does nothing when the
    // application is not in the state it leaves.
    // Launch: the status bar hidden when the Info property list says
    // "UIStatusBarHidden", the delegate's launch callback, then active.
    bool launch(const Dictionary& options = {});
    void becomeActive();
    void resignActive();
    // Resigns active first when needed.
    void enterBackground();
    // Back to inactive, then active.
    void enterForeground();
    void terminate();
    bool isTerminated() const { return m_terminated; }
    void receiveMemoryWarning();
    // A URL of the application's own scheme: the delegate's answer, or no.
    bool handleOpenURL(const std::string& url);
    // Delivered only while the application receives remote-control events.
    void receiveRemoteControlEvent(const Event& event);

private:
    Application() = default;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    struct PendingNotification {
        LocalNotification notification;
        std::shared_ptr<Timer> timer;
    };

    void post(const char* name, Value userInfo = {});
    void deliver(const LocalNotification& notification);
    void startBackgroundClock();
    void stopBackgroundClock();

    std::weak_ptr<ApplicationDelegate> m_delegate;
    State m_state { State::Inactive };
    bool m_launched { false };
    bool m_terminated { false };
    std::shared_ptr<Window> m_keyWindow;
    bool m_idleTimerDisabled { false };
    bool m_networkActivityIndicatorVisible { false };
    bool m_statusBarHidden { false };
    bool m_receivingRemoteControlEvents { false };
    std::atomic<int> m_ignoringInteraction { 0 };
    InterfaceOrientation m_statusBarOrientation { InterfaceOrientation::LandscapeRight };
    std::vector<std::string> m_openedURLs;
    std::map<std::string, URLHandler> m_urlHandlers;
    BackgroundTasks m_backgroundTasks;
    std::shared_ptr<Timer> m_backgroundDeadlineTimer;
    double m_backgroundDeadline { 0 };
    std::vector<std::shared_ptr<PendingNotification>> m_pendingNotifications;
    std::vector<LocalNotification> m_deliveredNotifications;
};

}
