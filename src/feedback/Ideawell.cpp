#include "src/feedback/Ideawell.hpp"

#include "platform/core/Log.hpp"
#include "platform/ui/NavigationController.hpp"
#include "src/feedback/FdSession.hpp"
#include "src/feedback/ui/FdStyleSheet.hpp"

namespace {
IdeawellDelegate* g_delegate = nullptr;
}

void Ideawell::setDelegate(IdeawellDelegate* delegate) { g_delegate = delegate; }
IdeawellDelegate* Ideawell::delegate() { return g_delegate; }

void Ideawell::setUpSession(const std::shared_ptr<FdConfig>& config)
{
    FdSession& session = FdSession::currentSession();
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

void Ideawell::presentIdeawellInterfaceForParentViewController(plat::ViewController&, const std::shared_ptr<FdConfig>& config)
{
    setUpSession(config);
    plat::log("feedback client not available: the feedback screens are not built yet");
}

void Ideawell::presentIdeawellContactUsFormForParentViewController(plat::ViewController&, const std::shared_ptr<FdConfig>& config)
{
    setUpSession(config);
    plat::log("feedback client not available: the feedback screens are not built yet");
}

void Ideawell::presentIdeawellForumForParentViewController(plat::ViewController&, const std::shared_ptr<FdConfig>& config)
{
    setUpSession(config);
    plat::log("feedback client not available: the feedback screens are not built yet");
}
