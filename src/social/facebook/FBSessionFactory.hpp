#pragma once

#include "platform/core/Value.hpp"
#include "platform/net/URL.hpp"

#include <memory>
#include <string>

class FBDialog;
class FBDialogDelegate;
class FBFrictionlessRequestSettings;
class FBLoginDialogDelegate;
class FBRequest;
class FBRequestDelegate;

// Everything the session reaches outside itself: the requests it starts,
// the sign-in dialog it shows, and the platform's hand-over of a URL to
// another application. The application passes the real one; tests pass one
// that records.
class FBSessionFactory {
public:
    virtual ~FBSessionFactory() = default;

    // A request not yet started; the session starts it.
    virtual std::shared_ptr<FBRequest> requestWithParams(const plat::Dictionary& params,
        const std::string& httpMethod, std::weak_ptr<FBRequestDelegate> delegate, const std::string& url)
        = 0;
    // A sign-in dialog for the page, not yet shown.
    virtual std::shared_ptr<FBDialog> loginDialog(const std::string& url, const plat::Dictionary& params,
        std::weak_ptr<FBLoginDialogDelegate> delegate)
        = 0;
    // Any other web dialog for the page, not yet shown.
    virtual std::shared_ptr<FBDialog> dialog(const std::string& url, const plat::Dictionary& params,
        bool isViewInvisible, std::shared_ptr<FBFrictionlessRequestSettings> frictionlessSettings,
        std::weak_ptr<FBDialogDelegate> delegate)
        = 0;
    // Whether another application (the Facebook application, the browser) took the URL.
    virtual bool openURL(const plat::URL& url) = 0;
    // Whether the device can leave the application and come back to it.
    virtual bool isMultitaskingSupported() = 0;
};
