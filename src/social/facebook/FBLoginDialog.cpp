/*
 * Runs the sign-in web dialog and reports its ends to the login delegate instead of the base
 * dialog delegate, which it leaves empty. A navigation to the app's own redirect address ends it
 * through returnToApplication, dialogDidSucceed reads the token and expiry, and cancellations and
 * load failures report no sign-in. Each path holds a shared reference to itself while dismissing,
 * since the delegate may drop the dialog.
 */
#include "src/social/facebook/FBLoginDialog.hpp"

#include "platform/core/Date.hpp"
#include "platform/net/URLError.hpp"
#include "platform/ui/WebView.hpp"

FBLoginDialog::FBLoginDialog(std::string url, plat::Dictionary loginParams,
    std::weak_ptr<FBLoginDialogDelegate> delegate)
    : FBDialog(std::move(url), std::move(loginParams), false, nullptr, {})
    , m_loginDelegate(std::move(delegate))
{
}

bool FBLoginDialog::webViewShouldStartLoad(plat::WebView& webView, const plat::URLRequest& request,
    plat::WebViewNavigationType type)
{
    // The return address is never loaded; only a navigation to it before the dialog has ended
    // returns to the app.
    if (request.url() && isOwnReturnAddress(*request.url())) {
        if (!isEnded())
            returnToApplication(*request.url());
        return false;
    }
    return FBDialog::webViewShouldStartLoad(webView, request, type);
}

bool FBLoginDialog::isOwnReturnAddress(const plat::URL& url) const
{
    auto redirect = params().get("redirect_uri").stringValue();
    if (!redirect || redirect->empty())
        return false;
    auto address = plat::URL::create(*redirect);
    if (!address || address->scheme() == kRedirectScheme || address->scheme() == "http" || address->scheme() == "https")
        return false;
    return url.absoluteString().starts_with(address->absoluteString());
}

void FBLoginDialog::returnToApplication(const plat::URL& url)
{
    auto keep = std::static_pointer_cast<FBLoginDialog>(shared_from_this());
    // Closed first: the session may answer with a new sign-in dialog.
    dismissWithSuccess(true, true);
    auto delegate = m_loginDelegate.lock();
    // A return URL the delegate does not handle is reported with false, as a load failure is, not
    // with the true of a cancellation.
    if (delegate && !delegate->fbDialogHandleReturnURL(url))
        delegate->fbDialogNotLogin(false);
}

void FBLoginDialog::dialogDidSucceed(const plat::URL& url)
{
    std::string text = url.absoluteString();
    auto token = getStringFromUrl(text, "access_token=");
    if (!token || token->empty()) {
        dialogDidCancel(url);
        return;
    }
    // A sign-in that names no lifetime gets the distant future, as the
    // return URL does; without an expiry the session would not be valid.
    plat::Date expirationDate = plat::Date::distantFuture();
    // With "expires_in=3600" the expiry is now plus 3600 seconds; a value that reads as 0 keeps
    // the distant future.
    if (auto expiresIn = getStringFromUrl(text, "expires_in=")) {
        auto seconds = plat::Value(*expiresIn).integerValue();
        if (seconds != 0)
            expirationDate = plat::Date::now().addingTimeInterval(double(seconds));
    }
    auto keep = std::static_pointer_cast<FBLoginDialog>(shared_from_this());
    if (auto delegate = m_loginDelegate.lock())
        delegate->fbDialogLogin(*token, expirationDate);
    dismissWithSuccess(true, true);
}

void FBLoginDialog::dialogDidCancel(const std::optional<plat::URL>&)
{
    auto keep = std::static_pointer_cast<FBLoginDialog>(shared_from_this());
    dismissWithSuccess(false, true);
    if (auto delegate = m_loginDelegate.lock())
        delegate->fbDialogNotLogin(true);
}

void FBLoginDialog::webViewDidFailLoadWithError(plat::WebView& webView, const plat::Error& error)
{
    bool cancelledLoad = error.domain == plat::URLError::kDomain && error.code == plat::URLError::kCancelled;
    bool interruptedLoad = error.domain == plat::WebView::kWebKitErrorDomain
        && error.code == plat::WebView::kFrameLoadInterruptedError;
    // Cancelled or interrupted loads are ignored and do not end the dialog.
    if (cancelledLoad || interruptedLoad)
        return;
    auto keep = std::static_pointer_cast<FBLoginDialog>(shared_from_this());
    // Read before the base call, which can end the dialog, so the delegate hears only of a failure
    // that ended it, not of one after an earlier end.
    bool wasEnded = isEnded();
    FBDialog::webViewDidFailLoadWithError(webView, error);
    if (auto delegate = m_loginDelegate.lock(); delegate && !wasEnded)
        delegate->fbDialogNotLogin(false);
}
