#pragma once

#include "platform/ui/Window.hpp"

// Names of the notifications a WkWindow posts for a shake, object the window.
extern const char* const kWkMotionBeganNotification;
extern const char* const kWkMotionCancelledNotification;
extern const char* const kWkMotionEndedNotification;

// A window that tells everyone about shakes: each motion hook posts its
// notification instead of passing the event on.
class WkWindow : public plat::Window {
public:
    using Window::Window;

    void motionBegan(const plat::Event* event) override;
    void motionEnded(const plat::Event* event) override;
    void motionCancelled(const plat::Event* event) override;
};
