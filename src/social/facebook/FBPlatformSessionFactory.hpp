#pragma once

#include "src/social/facebook/FBSessionFactory.hpp"

// The application's own factory: requests that go over the network, the
// dialogs as panels over the key window, URLs handed to the platform, and
// multitasking as the device has it.
class FBPlatformSessionFactory : public FBSessionFactory {
public:
    std::shared_ptr<FBRequest> requestWithParams(const plat::Dictionary& params, const std::string& httpMethod,
        std::weak_ptr<FBRequestDelegate> delegate, const std::string& url) override;
    std::shared_ptr<FBDialog> loginDialog(const std::string& url, const plat::Dictionary& params,
        std::weak_ptr<FBLoginDialogDelegate> delegate) override;
    std::shared_ptr<FBDialog> dialog(const std::string& url, const plat::Dictionary& params, bool isViewInvisible,
        std::shared_ptr<FBFrictionlessRequestSettings> frictionlessSettings,
        std::weak_ptr<FBDialogDelegate> delegate) override;
    bool openURL(const plat::URL& url) override;
    bool isMultitaskingSupported() override;
};
