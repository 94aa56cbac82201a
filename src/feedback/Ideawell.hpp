#pragma once

// src/feedback: the feedback-service client: its entry point here, the
// models (FdBaseModel.hpp), the session and the REST calls; json/, ui/ and
// screens/ beside it.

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

    // The application's entry (the connecting screen, or the welcome screen
    // once the client configuration is known), the contact form's and the forum's.
    static void presentIdeawellInterfaceForParentViewController(plat::ViewController& parent, const std::shared_ptr<FdConfig>& config);
    static void presentIdeawellContactUsFormForParentViewController(plat::ViewController& parent, const std::shared_ptr<FdConfig>& config);
    static void presentIdeawellForumForParentViewController(plat::ViewController& parent, const std::shared_ptr<FdConfig>& config);

    // Not owned.
    static void setDelegate(IdeawellDelegate* delegate);
    static IdeawellDelegate* delegate();

private:
    static void setUpSession(const std::shared_ptr<FdConfig>& config);
};
