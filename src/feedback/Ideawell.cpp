/*
 * Entry points that present the feedback screens modally. Each presenter picks its first screens
 * by whether the session already holds a client configuration. All of them go through
 * presentIdeawellControllers, which installs the caller's configuration into the shared session
 * and then wraps the stack in a tinted navigation controller. The delegate is one process-wide
 * pointer.
 */
#include "src/feedback/Ideawell.hpp"

#include "platform/ui/NavigationController.hpp"
#include "src/feedback/FdSession.hpp"
#include "src/feedback/screens/FdConnectScreens.hpp"
#include "src/feedback/screens/FdSuggestionScreens.hpp"
#include "src/feedback/ui/FdStyleSheet.hpp"
#include "src/feedback/ui/FdViewSupport.hpp"

namespace {
// Not owned; it holds whatever setDelegate last stored and is null until then.
IdeawellDelegate* g_delegate = nullptr;
}

void Ideawell::setDelegate(IdeawellDelegate* delegate) { g_delegate = delegate; }
IdeawellDelegate* Ideawell::delegate() { return g_delegate; }

void Ideawell::setUpSession(const std::shared_ptr<FdConfig>& config)
{
    FdSession& session = FdSession::currentSession();
    // This is read before setConfig replaces the configuration, so the check below sees whether
    // the previous configuration had a site.
    bool hadSite = session.config() && !session.config()->site().empty();
    session.setConfig(config);
    session.setIsModal(true);
    FdClientConfig::setOrientation();
    // The session's first report found no site; it goes out now.
    if (!hadSite && !session.interactionSequence().empty())
        session.sendInteractions(false);
}

void Ideawell::presentIdeawellControllers(std::vector<std::shared_ptr<plat::ViewController>> controllers, plat::ViewController& parent,
    const std::shared_ptr<FdConfig>& config)
{
    setUpSession(config);
    auto navigation = std::make_shared<plat::NavigationController>();
    navigation->navigationBar()->setTintColor(FdStyleSheet::styleSheet()->navigationBarTintColor());
    navigation->setViewControllers(std::move(controllers));
    parent.presentModalViewController(navigation, true);
}

void Ideawell::presentIdeawellController(std::shared_ptr<plat::ViewController> controller, plat::ViewController& parent,
    const std::shared_ptr<FdConfig>& config)
{
    presentIdeawellControllers({ std::move(controller) }, parent, config);
}

void Ideawell::presentIdeawellInterfaceForParentViewController(plat::ViewController& parent, const std::shared_ptr<FdConfig>& config)
{
    // Installed on every entry path, so the screen makers are filled before any screen is built.
    fdInstallScreenMakers();
    // The screens are made before the configuration goes into the session.
    std::shared_ptr<plat::ViewController> first;
    // The choice is made from the session as it stands before setUpSession runs.
    if (FdSession::currentSession().clientConfig())
        first = std::make_shared<FdWelcomeViewController>();
    else
        first = std::make_shared<FdRootViewController>();
    presentIdeawellController(std::move(first), parent, config);
}

void Ideawell::presentIdeawellContactUsFormForParentViewController(plat::ViewController& parent, const std::shared_ptr<FdConfig>& config)
{
    fdInstallScreenMakers();
    std::vector<std::shared_ptr<plat::ViewController>> screens;
    const auto& newTicket = FdScreenMakers::shared().newTicket;
    if (FdSession::currentSession().clientConfig()) {
        screens.push_back(std::make_shared<FdWelcomeViewController>());
        // The maker may be empty, in which case only the welcome screen is presented.
        if (newTicket)
            screens.push_back(newTicket());
    } else {
        // Without a client configuration a single root screen is pushed and given "new_ticket"
        // instead of a second screen.
        screens.push_back(std::make_shared<FdRootViewController>("new_ticket"));
    }
    presentIdeawellControllers(std::move(screens), parent, config);
}

void Ideawell::presentIdeawellForumForParentViewController(plat::ViewController& parent, const std::shared_ptr<FdConfig>& config)
{
    fdInstallScreenMakers();
    std::vector<std::shared_ptr<plat::ViewController>> screens;
    const auto& clientConfig = FdSession::currentSession().clientConfig();
    if (clientConfig) {
        screens.push_back(std::make_shared<FdWelcomeViewController>());
        // The forum comes from the session's client configuration read above, not from the
        // configuration passed in.
        screens.push_back(std::make_shared<FdSuggestionListViewController>(clientConfig->forum()));
    } else {
        screens.push_back(std::make_shared<FdRootViewController>("suggestions"));
    }
    presentIdeawellControllers(std::move(screens), parent, config);
}
