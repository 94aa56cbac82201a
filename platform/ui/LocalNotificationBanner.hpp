#pragma once

#include "platform/ui/LocalNotification.hpp"
#include "platform/ui/View.hpp"

#include <memory>

namespace plat {

class Label;
class Timer;
class Window;

// How a local notification shows when it fires: a dark banner across the
// top of the window with the application's name and the alert's text,
// above every other view, for kShowDuration seconds on the run loop's
// clock. A newer notification takes the place of the one showing. Touches
// pass through it to the screen beneath.
class LocalNotificationBanner : public View {
public:
    static constexpr double kShowDuration = 4;
    static constexpr double kHeight = 48;

    // Nothing shows for a notification without alert text.
    static std::shared_ptr<LocalNotificationBanner> showInWindow(Window& window, const LocalNotification& notification);

    LocalNotificationBanner(const Rect& frame, const std::string& applicationName, const std::string& text);
    ~LocalNotificationBanner() override;
    std::string className() const override { return "SBBannerView"; }

    const std::shared_ptr<Label>& titleLabel() const { return m_titleLabel; }
    const std::shared_ptr<Label>& messageLabel() const { return m_messageLabel; }

private:
    std::shared_ptr<Label> m_titleLabel;
    std::shared_ptr<Label> m_messageLabel;
    std::shared_ptr<Timer> m_hideTimer;
};

}
