#pragma once

// src/widgets: the widget kit: notices, calendars, cover flow, progress
// circles and image helpers. Start here.

#include "platform/core/NotificationCenter.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/graphics/Rect.hpp"
#include "platform/ui/InterfaceOrientation.hpp"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class WkAlertView;

// Short self-dismissing notices over the key window, one at a time: each
// pops in (0.15 s), holds (0.2 s) and fades; later posts wait in order.
// Notices stay clear of a shown keyboard and turn with the status bar.
// Main thread only.
class WkAlertCenter {
public:
    static WkAlertCenter& defaultCenter();

    // An empty image shows none.
    void postAlertWithMessage(std::string message, plat::Image image);
    void postAlertWithMessage(std::string message) { postAlertWithMessage(std::move(message), {}); }

    // Showing or animating a notice; posts then only wait.
    bool isActive() const { return m_active; }
    // Notices not yet finished, the one on screen first.
    std::size_t pendingAlertCount() const { return m_alerts.size(); }
    const std::shared_ptr<WkAlertView>& alertView() const { return m_alertView; }
    // The area (key-window coordinates) notices are centred in.
    const plat::Rect& alertFrame() const { return m_alertFrame; }

    // The strip of the window a keyboard at `keyboardFrame` leaves free.
    static plat::Rect areaOutsideKeyboard(const plat::Rect& windowBounds, plat::Rect keyboardFrame);

private:
    struct Alert {
        std::string message;
        plat::Image image;
    };

    WkAlertCenter();

    void showAlerts();
    void animationStep2();
    void animationStep3();
    void keyboardWillAppear(const plat::Notification& notification);
    void keyboardWillDisappear(const plat::Notification& notification);
    void orientationWillChange(const plat::Notification& notification);

    std::deque<Alert> m_alerts;
    std::shared_ptr<WkAlertView> m_alertView;
    bool m_active { false };
    plat::Rect m_alertFrame;
    // Kept for the life of the process, as the centre is.
    std::vector<plat::NotificationCenter::Token> m_observers;
};
