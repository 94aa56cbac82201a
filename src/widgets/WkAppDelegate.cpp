/*
 * Gives the launch and every return to the foreground the same applicationDidStartup hook. The
 * launch creates a window only when setWindow has not supplied one beforehand.
 */
#include "src/widgets/WkAppDelegate.hpp"

#include "platform/ui/Screen.hpp"
#include "src/widgets/WkWindow.hpp"

bool WkAppDelegate::applicationDidFinishLaunchingWithOptions(plat::Application& application, const plat::Dictionary&)
{
    if (!m_window) {
        m_window = std::make_shared<WkWindow>(plat::Screen::mainScreen().bounds());
        m_window->setBackgroundColor(plat::Color::blackColor());
        m_window->makeKeyAndVisible();
    }
    applicationDidStartup(application);
    return true;
}

void WkAppDelegate::applicationWillEnterForeground(plat::Application& application)
{
    applicationDidStartup(application);
}
