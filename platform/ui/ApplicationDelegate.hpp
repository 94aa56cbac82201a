#pragma once

#include "platform/core/Value.hpp"

#include <optional>
#include <string>

namespace plat {

class Application;
class Event;
struct LocalNotification;

// What the application tells the object the program hands to its loop.
// Every method is optional; the ones whose answer matters say "not
// implemented" by default.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;

    // The launch options are empty for a plain start.
    virtual bool applicationDidFinishLaunchingWithOptions(Application&, const Dictionary& options) { return true; }
    virtual void applicationDidBecomeActive(Application&) { }
    virtual void applicationWillResignActive(Application&) { }
    virtual void applicationDidEnterBackground(Application&) { }
    virtual void applicationWillEnterForeground(Application&) { }
    virtual void applicationWillTerminate(Application&) { }
    virtual void applicationDidReceiveMemoryWarning(Application&) { }
    // A URL of one of the application's schemes opened it; the URL's
    // absolute string.
    virtual std::optional<bool> applicationHandleOpenURL(Application&, const std::string& url) { return std::nullopt; }
    // A local notification fired while the application was active.
    virtual void applicationDidReceiveLocalNotification(Application&, const LocalNotification&) { }
    // Play, pause and the like from headphones or the lock screen, once
    // the application asked to receive them.
    virtual void remoteControlReceivedWithEvent(const Event&) { }
};

}
