#pragma once

#include "platform/ui/ApplicationDelegate.hpp"

#include <memory>

namespace plat {
class Window;
}

// Stands in for the camera application's delegate until the camera screen
// is built: a window with one screen that says so and counts the touches it
// gets, so the host's window and scripts have something to show.
class PlaceholderAppDelegate : public plat::ApplicationDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(plat::Application& application, const plat::Dictionary& options) override;
    void applicationWillTerminate(plat::Application& application) override;

private:
    std::shared_ptr<plat::Window> m_window;
};
