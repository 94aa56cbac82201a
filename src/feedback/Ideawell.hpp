#pragma once

#include <memory>
#include <vector>

namespace plat {
class ViewController;
}

class FdConfig;

// Told when the feedback screens go away.
class IdeawellDelegate {
public:
    virtual ~IdeawellDelegate() = default;
    virtual void userVoiceWasDismissed() { }
};

// The feedback client's entry point.
class Ideawell {
public:
    // Puts `config` into the session and presents `controllers` in a
    // navigation stack modally over `parent`.
    static void presentIdeawellControllers(std::vector<std::shared_ptr<plat::ViewController>> controllers,
        plat::ViewController& parent, const std::shared_ptr<FdConfig>& config);
    static void presentIdeawellController(std::shared_ptr<plat::ViewController> controller, plat::ViewController& parent,
        const std::shared_ptr<FdConfig>& config);

    // The application's entry, and the contact form's and forum's. Until the
    // feedback screens exist these set up the session only.
    static void presentIdeawellInterfaceForParentViewController(plat::ViewController& parent, const std::shared_ptr<FdConfig>& config);
    static void presentIdeawellContactUsFormForParentViewController(plat::ViewController& parent, const std::shared_ptr<FdConfig>& config);
    static void presentIdeawellForumForParentViewController(plat::ViewController& parent, const std::shared_ptr<FdConfig>& config);

    // Not owned.
    static void setDelegate(IdeawellDelegate* delegate);
    static IdeawellDelegate* delegate();

private:
    static void setUpSession(const std::shared_ptr<FdConfig>& config);
};
