#pragma once

#include "src/social/facebook/FBDialog.hpp"
#include "src/social/facebook/FBLoginDialogDelegate.hpp"

// The sign-in dialog: reads the access token and its lifetime from the
// success redirect and reports the outcome to the session.
class FBLoginDialog : public FBDialog {
public:
    FBLoginDialog(std::string url, plat::Dictionary loginParams, std::weak_ptr<FBLoginDialogDelegate> delegate);
    std::string className() const override { return "FBLoginDialog"; }

    void webViewDidFailLoadWithError(plat::WebView&, const plat::Error& error) override;

protected:
    void dialogDidSucceed(const plat::URL& url) override;
    void dialogDidCancel(const std::optional<plat::URL>& url) override;

private:
    std::weak_ptr<FBLoginDialogDelegate> m_loginDelegate;
};
