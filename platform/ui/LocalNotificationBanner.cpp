/*
 * Builds and shows the notification banner. showInWindow skips a notification whose alert text is
 * missing or empty. Otherwise it makes a banner as wide as the window and kHeight tall, holding
 * the application's name and the alert text, and sets it as the window's overlay. A timer takes
 * the banner down after kShowDuration, and the destructor invalidates that timer.
 */
#include "platform/ui/LocalNotificationBanner.hpp"

#include "platform/core/Bundle.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/Window.hpp"

#include <cerrno>

namespace plat {

namespace {

// The name the system shows for the application.
std::string bannerApplicationName()
{
    const Bundle& bundle = Bundle::main();
    // An empty value is skipped like a missing one, so an empty display name falls back to
    // CFBundleName.
    for (const char* key : { "CFBundleDisplayName", "CFBundleName" }) {
        const std::string* name = bundle.objectForInfoDictionaryKey(key).stringIf();
        if (name && !name->empty())
            return *name;
    }
    // Used when neither key holds a non-empty string: glibc's short name of the running program.
    return program_invocation_short_name;
}

}

LocalNotificationBanner::LocalNotificationBanner(const Rect& frame, const std::string& applicationName,
    const std::string& text)
    : View(frame)
{
    setBackgroundColor(Color::withWhite(0.1, 0.94));
    setUserInteractionEnabled(false);
    setAutoresizingMask(FlexibleWidth | FlexibleBottomMargin);
    const double width = frame.width();
    // Labels are inset 12 points on each side. For a 320-point window they are 296 wide: the title
    // at y 5 and the message at y 24, each 18 high, inside the 48-point banner.
    m_titleLabel = std::make_shared<Label>(Rect { 12, 5, width - 24, 18 });
    m_titleLabel->setFont(Font::boldSystemFont(14));
    m_titleLabel->setBackgroundColor(Color::clearColor());
    m_titleLabel->setTextColor(Color::whiteColor());
    m_titleLabel->setText(applicationName);
    m_titleLabel->setAutoresizingMask(FlexibleWidth);
    addSubview(m_titleLabel);
    m_messageLabel = std::make_shared<Label>(Rect { 12, 24, width - 24, 18 });
    m_messageLabel->setFont(Font::systemFont(13));
    m_messageLabel->setBackgroundColor(Color::clearColor());
    m_messageLabel->setTextColor(Color::withWhite(0.85));
    m_messageLabel->setText(text);
    m_messageLabel->setAutoresizingMask(FlexibleWidth);
    addSubview(m_messageLabel);
}

LocalNotificationBanner::~LocalNotificationBanner()
{
    if (m_hideTimer)
        m_hideTimer->invalidate();
}

std::shared_ptr<LocalNotificationBanner> LocalNotificationBanner::showInWindow(Window& window,
    const LocalNotification& notification)
{
    // value_or("") treats a missing body and an empty one alike, and the caller gets null.
    if (notification.alertBody.value_or("").empty())
        return nullptr;
    auto banner = std::make_shared<LocalNotificationBanner>(Rect { 0, 0, window.bounds().width(), kHeight },
        bannerApplicationName(), *notification.alertBody);
    // The timer holds the banner only weakly, so it never keeps a dismissed banner alive. If the
    // banner is gone, lock fails and nothing happens.
    std::weak_ptr<LocalNotificationBanner> weakBanner = banner;
    banner->m_hideTimer = Timer::scheduled(kShowDuration, false, [weakBanner](Timer&) {
        if (auto shown = weakBanner.lock())
            shown->removeFromSuperview();
    });
    window.setOverlayView(banner);
    return banner;
}

}
