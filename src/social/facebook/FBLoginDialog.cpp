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
    if (cancelledLoad || interruptedLoad)
        return;
    auto keep = std::static_pointer_cast<FBLoginDialog>(shared_from_this());
    bool wasEnded = isEnded();
    FBDialog::webViewDidFailLoadWithError(webView, error);
    if (auto delegate = m_loginDelegate.lock(); delegate && !wasEnded)
        delegate->fbDialogNotLogin(false);
}
