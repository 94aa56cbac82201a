/*
 * Builds the platform's real requests and dialogs for the session, and passes URL opening and the
 * multitasking check to the shared application and the current device. Each call returns a new
 * object that has not been started or shown.
 */
#include "src/social/facebook/FBPlatformSessionFactory.hpp"

#include "platform/ui/Application.hpp"
#include "platform/ui/Device.hpp"
#include "src/social/facebook/FBLoginDialog.hpp"
#include "src/social/facebook/FBRequest.hpp"

std::shared_ptr<FBRequest> FBPlatformSessionFactory::requestWithParams(const plat::Dictionary& params,
    const std::string& httpMethod, std::weak_ptr<FBRequestDelegate> delegate, const std::string& url)
{
    return FBRequest::getRequestWithParams(params, httpMethod, std::move(delegate), url);
}

std::shared_ptr<FBDialog> FBPlatformSessionFactory::loginDialog(const std::string& url, const plat::Dictionary& params,
    std::weak_ptr<FBLoginDialogDelegate> delegate)
{
    // The dialog gets the page URL and parameters as given, and it reports its result to
    // `delegate`, which it holds weakly.
    return std::make_shared<FBLoginDialog>(url, params, std::move(delegate));
}

std::shared_ptr<FBDialog> FBPlatformSessionFactory::dialog(const std::string& url, const plat::Dictionary& params,
    bool isViewInvisible, std::shared_ptr<FBFrictionlessRequestSettings> frictionlessSettings,
    std::weak_ptr<FBDialogDelegate> delegate)
{
    return std::make_shared<FBDialog>(url, params, isViewInvisible, std::move(frictionlessSettings), std::move(delegate));
}

bool FBPlatformSessionFactory::openURL(const plat::URL& url)
{
    // The URL is handed over as its absolute text, and the answer says whether the application
    // accepted it.
    return plat::Application::sharedApplication().openURL(url.absoluteString());
}

bool FBPlatformSessionFactory::isMultitaskingSupported()
{
    return plat::Device::currentDevice().isMultitaskingSupported();
}
