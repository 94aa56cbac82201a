#pragma once

#include "platform/ui/ApplicationDelegate.hpp"

#include <memory>

namespace plat {
class Window;
}

// A small application delegate base: it makes sure there is a window (a
// WkWindow, so shakes are broadcast) and sends the launch and every return
// to the foreground through one hook.
class WkAppDelegate : public plat::ApplicationDelegate {
public:
    // Makes a black WkWindow the size of the main screen, key and visible,
    // only when no window was set; then the hook. Answers yes.
    bool applicationDidFinishLaunchingWithOptions(plat::Application& application, const plat::Dictionary& options) override;
    void applicationWillEnterForeground(plat::Application& application) override;
    // Override to (re)start the application's work; does nothing here.
    virtual void applicationDidStartup(plat::Application&) { }

    const std::shared_ptr<plat::Window>& window() const { return m_window; }
    void setWindow(std::shared_ptr<plat::Window> window) { m_window = std::move(window); }

private:
    std::shared_ptr<plat::Window> m_window;
};
