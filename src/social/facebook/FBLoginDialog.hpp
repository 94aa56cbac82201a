#pragma once

#include "src/social/facebook/FBDialog.hpp"
#include "src/social/facebook/FBLoginDialogDelegate.hpp"

// The sign-in dialog: reads the access token and its lifetime from the
// success redirect and reports the outcome to the session. When the sign-in
// was meant to come back from the browser, the page ends at the
// application's own "fb<app id>://authorize" address instead; the dialog
// hands that to the session and closes.
class FBLoginDialog : public FBDialog {
public:
    FBLoginDialog(std::string url, plat::Dictionary loginParams, std::weak_ptr<FBLoginDialogDelegate> delegate);
    std::string className() const override { return "FBLoginDialog"; }

    bool webViewShouldStartLoad(plat::WebView&, const plat::URLRequest& request,
        plat::WebViewNavigationType type) override;
    void webViewDidFailLoadWithError(plat::WebView&, const plat::Error& error) override;

protected:
    void dialogDidSucceed(const plat::URL& url) override;
    void dialogDidCancel(const std::optional<plat::URL>& url) override;

private:
    // The "redirect_uri" the page was given, when it is an address of the
    // application's own rather than the dialog's "fbconnect" one.
    bool isOwnReturnAddress(const plat::URL& url) const;
    void returnToApplication(const plat::URL& url);

    std::weak_ptr<FBLoginDialogDelegate> m_loginDelegate;
};
