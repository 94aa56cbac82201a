/*
 * Shows queued short notices one at a time in a single shared WkAlertView on the key window. A
 * post only adds to m_alerts and starts the chain when it is idle. The chain runs showAlerts, then
 * animationStep2, then animationStep3, each started by the previous animation's did-stop callback,
 * and it loops until the queue is empty. The notice on screen stays at the front of the queue
 * until animationStep3 removes it. Keyboard and orientation notifications change m_alertFrame or
 * the view's rotation while this happens.
 */
#include "src/widgets/WkAlertCenter.hpp"

#include "platform/ui/Application.hpp"
#include "platform/ui/Keyboard.hpp"
#include "platform/ui/ViewAnimation.hpp"
#include "platform/ui/Window.hpp"
#include "src/widgets/WkAlertView.hpp"

#include <cmath>
#include <numbers>

namespace {

constexpr double kPopInDuration = 0.15;
constexpr double kHoldDelay = 0.2;

// One named begin/commit animation: `changes` apply at once, `didStop` runs
// once the delay and duration have passed on the run loop's clock. Without
// a duration the platform's default holds.
void animate(double delay, std::optional<double> duration, const std::function<void()>& changes,
    std::function<void()> didStop = {})
{
    plat::ViewAnimation::beginAnimations("WkAlertCenter");
    if (duration)
        plat::ViewAnimation::setAnimationDuration(*duration);
    if (delay > 0)
        plat::ViewAnimation::setAnimationDelay(delay);
    if (didStop)
        plat::ViewAnimation::setAnimationDidStop(
            [didStop = std::move(didStop)](const std::string&, bool, const void*) { didStop(); });
    changes();
    plat::ViewAnimation::commitAnimations();
}

// This gives the rotation in radians for the status-bar orientation. For example, LandscapeLeft
// gives -90 × π / 180 ≈ -1.5708, and any orientation not listed gives 0.
float angleFor(plat::InterfaceOrientation orientation)
{
    double degrees = 0;
    switch (orientation) {
    case plat::InterfaceOrientation::LandscapeLeft:
        degrees = -90;
        break;
    case plat::InterfaceOrientation::LandscapeRight:
        degrees = 90;
        break;
    case plat::InterfaceOrientation::PortraitUpsideDown:
        degrees = 180;
        break;
    default:
        break;
    }
    return float(degrees * std::numbers::pi / 180.0);
}

plat::InterfaceOrientation statusBarOrientation()
{
    return plat::Application::sharedApplication().statusBarOrientation();
}

plat::Rect keyWindowBounds()
{
    auto window = plat::Application::sharedApplication().keyWindow();
    return window ? window->bounds() : plat::Rect {};
}

plat::Point centreOf(const plat::Rect& rect)
{
    return { rect.x() + rect.width() * 0.5, rect.y() + rect.height() * 0.5 };
}

void snapOrigin(plat::View& view)
{
    plat::Rect frame = view.frame();
    view.setFrame({ std::trunc(frame.x()), std::trunc(frame.y()), frame.width(), frame.height() });
}

// An empty rect means no overlap. Rects that only touch at an edge (right == left) also count as
// no overlap.
plat::Rect intersection(const plat::Rect& a, const plat::Rect& b)
{
    double left = std::max(a.x(), b.x()), top = std::max(a.y(), b.y());
    double right = std::min(a.maxX(), b.maxX()), bottom = std::min(a.maxY(), b.maxY());
    if (right <= left || bottom <= top)
        return {};
    return { left, top, right - left, bottom - top };
}

}

WkAlertCenter& WkAlertCenter::defaultCenter()
{
    // The centre is allocated once and never destroyed, so the observers' `this` captures stay
    // valid for the whole process.
    static WkAlertCenter* center = new WkAlertCenter;
    return *center;
}

WkAlertCenter::WkAlertCenter()
    : m_alertView(std::make_shared<WkAlertView>())
    , m_alertFrame(keyWindowBounds())
{
    auto& notifications = plat::NotificationCenter::defaultCenter();
    m_observers.push_back(notifications.addObserver(plat::Keyboard::kWillShowNotification,
        [this](const plat::Notification& notification) { keyboardWillAppear(notification); }));
    m_observers.push_back(notifications.addObserver(plat::Keyboard::kDidHideNotification,
        [this](const plat::Notification& notification) { keyboardWillDisappear(notification); }));
    m_observers.push_back(notifications.addObserver(plat::Application::kWillChangeStatusBarOrientationNotification,
        [this](const plat::Notification& notification) { orientationWillChange(notification); }));
}

void WkAlertCenter::postAlertWithMessage(std::string message, plat::Image image)
{
    m_alerts.push_back({ std::move(message), std::move(image) });
    // A post made while a notice is up only waits. animationStep3 picks it up in order.
    if (!m_active)
        showAlerts();
}

void WkAlertCenter::showAlerts()
{
    if (m_alerts.empty()) {
        m_active = false;
        return;
    }
    m_active = true;
    WkAlertView& view = *m_alertView;
    // The transform is reset before the content and position are set, so the frame snapped below
    // is the plain, unrotated one.
    view.setTransform(plat::AffineTransform::identity());
    view.setAlpha(0);
    if (auto window = plat::Application::sharedApplication().keyWindow())
        window->addSubview(m_alertView);

    // The front alert is read but not removed. It leaves the queue only in animationStep3, after
    // it has faded.
    const Alert& alert = m_alerts.front();
    view.setImage(alert.image);
    view.setMessageText(alert.message);
    view.setCenter(centreOf(m_alertFrame));
    snapOrigin(view);

    const float angle = angleFor(statusBarOrientation());
    // The notice starts at twice its size, rotated to match the status bar. Over 0.15 s it settles
    // to normal size at full opacity.
    view.setTransform(plat::AffineTransform::makeRotation(angle).scaled(2, 2));
    animate(
        0, kPopInDuration,
        [&view, angle] {
            view.setTransform(plat::AffineTransform::makeRotation(angle));
            snapOrigin(view);
            view.setAlpha(1);
        },
        [this] { animationStep2(); });
}

void WkAlertCenter::animationStep2()
{
    WkAlertView& view = *m_alertView;
    const float angle = angleFor(statusBarOrientation());
    // After a 0.2 s delay and the platform's default duration, the notice shrinks to half size and
    // fades out.
    animate(
        kHoldDelay, std::nullopt,
        [&view, angle] {
            view.setTransform(plat::AffineTransform::makeRotation(angle).scaled(0.5, 0.5));
            view.setAlpha(0);
        },
        [this] { animationStep3(); });
}

void WkAlertCenter::animationStep3()
{
    m_alertView->removeFromSuperview();
    if (!m_alerts.empty())
        m_alerts.pop_front();
    // This reshows from the new front of the queue. On an empty queue it clears m_active and the
    // chain ends.
    showAlerts();
}

plat::Rect WkAlertCenter::areaOutsideKeyboard(const plat::Rect& windowBounds, plat::Rect keyboardFrame)
{
    const float wfWidth = float(windowBounds.width()), wfHeight = float(windowBounds.height());
    float x = float(keyboardFrame.x()), y = float(keyboardFrame.y());
    float width = float(keyboardFrame.width()), height = float(keyboardFrame.height());
    // A keyboard that is not at the origin leaves the strip before it. For example, keyboard
    // {0,264,320,216} in window {0,0,320,480} gives height 264 and the area {0,0,320,264}.
    if (x != 0 || y != 0) {
        if (x > 0)
            width = x;
        if (y > 0)
            height = y;
        x = y = 0;
    } else {
        // A keyboard at the origin leaves the strip after it. For example, {0,0,320,216} gives dx
        // = 0 and dy = 264, so the area is {0,216,320,264}; {0,0,162,480} in a 320-wide window
        // gives {162,0,158,480}.
        const float dx = std::fabs(std::trunc(width - wfWidth));
        const float dy = std::fabs(std::trunc(height - wfHeight));
        if (dx > 0) {
            x = width;
            y = dy;
            width = dx;
        } else if (dy > 0) {
            x = dx;
            y = height;
            height = dy;
        } else {
            x = dx;
            y = dy;
        }
    }
    return intersection(windowBounds, { x, y, width, height });
}

void WkAlertCenter::keyboardWillAppear(const plat::Notification& notification)
{
    const plat::Rect keyboardFrame = plat::Keyboard::frameFromUserInfo(notification.userInfo, plat::Keyboard::kFrameEndUserInfoKey);
    const plat::Rect windowBounds = keyWindowBounds();
    animate(0, std::nullopt, [&] {
        plat::Rect free = areaOutsideKeyboard(windowBounds, keyboardFrame);
        // A keyboard that leaves nothing free would put the notice nowhere;
        // it stays centred in the window then.
        m_alertFrame = free.isEmpty() ? windowBounds : free;
        m_alertView->setCenter(centreOf(m_alertFrame));
    });
}

void WkAlertCenter::keyboardWillDisappear(const plat::Notification&)
{
    // This runs on the keyboard's did-hide notification. It only resets the area; the view stays
    // where it is until showAlerts centres the next notice.
    m_alertFrame = keyWindowBounds();
}

void WkAlertCenter::orientationWillChange(const plat::Notification& notification)
{
    // The new orientation comes from the notification, because the status bar has not turned yet.
    auto orientation = plat::InterfaceOrientation(
        int(notification.userInfo[plat::Application::kStatusBarOrientationUserInfoKey].integerValue()));
    WkAlertView& view = *m_alertView;
    const float angle = angleFor(orientation);
    animate(0, std::nullopt, [&view, angle] {
        view.setTransform(plat::AffineTransform::makeRotation(angle));
        plat::Rect frame = view.frame();
        view.setFrame({ std::trunc(frame.x()), std::trunc(frame.y()), std::trunc(frame.width()),
            std::trunc(frame.height()) });
    });
}
