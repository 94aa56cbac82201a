#pragma once

// src/social/facebook: the Facebook session, its requests and dialogs.
// Start here.

#include "platform/core/Date.hpp"
#include "platform/core/Value.hpp"
#include "platform/net/URL.hpp"
#include "src/social/facebook/FBDialog.hpp"
#include "src/social/facebook/FBDialogDelegate.hpp"
#include "src/social/facebook/FBFrictionlessRequestSettings.hpp"
#include "src/social/facebook/FBLoginDialogDelegate.hpp"
#include "src/social/facebook/FBRequest.hpp"
#include "src/social/facebook/FBRequestDelegate.hpp"
#include "src/social/facebook/FBSessionDelegate.hpp"
#include "src/social/facebook/FBSessionFactory.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The application's one session with Facebook: the application id, the
// access token and its expiry, sign-in (the Facebook application, the
// browser, or a login dialog) and its return URL, token extension, log-out,
// and the maker of every Graph and REST request. Main thread only.
class Facebook : public FBLoginDialogDelegate,
                 public FBRequestDelegate,
                 public std::enable_shared_from_this<Facebook> {
public:
    static std::shared_ptr<Facebook> create(std::string appId, std::weak_ptr<FBSessionDelegate> sessionDelegate,
        std::shared_ptr<FBSessionFactory> factory);
    static std::shared_ptr<Facebook> create(std::string appId, std::optional<std::string> urlSchemeSuffix,
        std::weak_ptr<FBSessionDelegate> sessionDelegate, std::shared_ptr<FBSessionFactory> factory);
    ~Facebook() override;
    Facebook(const Facebook&) = delete;
    Facebook& operator=(const Facebook&) = delete;

    const std::optional<std::string>& accessToken() const { return m_accessToken; }
    void setAccessToken(std::optional<std::string> token) { m_accessToken = std::move(token); }
    const std::optional<plat::Date>& expirationDate() const { return m_expirationDate; }
    void setExpirationDate(std::optional<plat::Date> date) { m_expirationDate = date; }
    std::shared_ptr<FBSessionDelegate> sessionDelegate() const { return m_sessionDelegate.lock(); }
    void setSessionDelegate(std::weak_ptr<FBSessionDelegate> delegate) { m_sessionDelegate = std::move(delegate); }
    const std::optional<std::string>& urlSchemeSuffix() const { return m_urlSchemeSuffix; }
    void setUrlSchemeSuffix(std::optional<std::string> suffix) { m_urlSchemeSuffix = std::move(suffix); }
    const std::optional<std::vector<std::string>>& permissions() const { return m_permissions; }
    void setPermissions(std::optional<std::vector<std::string>> permissions) { m_permissions = std::move(permissions); }
    const std::string& appId() const { return m_appId; }
    void setAppId(std::string appId) { m_appId = std::move(appId); }
    const std::shared_ptr<FBDialog>& loginDialog() const { return m_loginDialog; }
    // The other dialog shown last (also a sign-in opened as the "oauth" dialog).
    const std::shared_ptr<FBDialog>& fbDialog() const { return m_fbDialog; }

    // A token and an expiry are set, and the expiry is still to come.
    bool isSessionValid() const;
    // Drops the token and its expiry, the login site's cookies and the
    // frictionless recipients.
    void invalidateSession();

    // "fb<app id><suffix>://authorize": where a sign-in outside the application returns.
    std::string getOwnBaseUrl() const;
    void authorize(std::vector<std::string> permissions);
    // The return URL's "key=value&..." text, values decoded as UTF-8.
    static plat::Dictionary parseURLParams(std::string_view text);
    // True when `url` is the sign-in return address, whatever its outcome.
    bool handleOpenURL(const plat::URL& url);

    void extendAccessToken();
    void extendAccessTokenIfNeeded();
    // Valid, and the token was last set more than 23 whole hours ago.
    bool shouldExtendAccessToken() const;
    // An extension request is on its way.
    bool isExtendingAccessToken() const { return m_isExtendingAccessToken; }

    void logout();
    // Also tells `delegate` when it is not the session delegate.
    void logout(const std::shared_ptr<FBSessionDelegate>& delegate);

    // The requests: `params` gains the common parameters in place. Each is
    // kept until it finishes; nullptr when none could be made.
    std::shared_ptr<FBRequest> openUrl(const std::string& url, plat::Dictionary& params,
        const std::string& httpMethod, std::weak_ptr<FBRequestDelegate> delegate);
    // The REST method named by "method", which is taken out of `params`.
    std::shared_ptr<FBRequest> requestWithParams(plat::Dictionary& params, std::weak_ptr<FBRequestDelegate> delegate);
    std::shared_ptr<FBRequest> requestWithMethodName(const std::string& methodName, plat::Dictionary& params,
        const std::string& httpMethod, std::weak_ptr<FBRequestDelegate> delegate);
    std::shared_ptr<FBRequest> requestWithGraphPath(const std::string& graphPath,
        std::weak_ptr<FBRequestDelegate> delegate);
    std::shared_ptr<FBRequest> requestWithGraphPath(const std::string& graphPath, plat::Dictionary& params,
        std::weak_ptr<FBRequestDelegate> delegate);
    std::shared_ptr<FBRequest> requestWithGraphPath(const std::string& graphPath, plat::Dictionary& params,
        const std::string& httpMethod, std::weak_ptr<FBRequestDelegate> delegate);

    // Opens the web dialog `action` ("apprequests", ...); `params` gains the
    // dialog's parameters in place. "oauth" is a sign-in reported to the
    // session itself, not to `delegate`. For "apprequests" the dialog stays
    // invisible while every recipient in "to" (a JSON array or a comma
    // list) may be asked without it; a list item that is neither text nor a
    // number throws an invalid-argument exception.
    void dialog(const std::string& action, std::weak_ptr<FBDialogDelegate> delegate);
    void dialog(const std::string& action, plat::Dictionary& params, std::weak_ptr<FBDialogDelegate> delegate);

    bool isFrictionlessRequestsEnabled() const { return m_frictionlessRequestSettings->enabled(); }
    void enableFrictionlessRequests();
    void reloadFrictionlessRecipientCache();
    bool isFrictionlessEnabledForRecipient(const std::string& recipientId) const;
    bool isFrictionlessEnabledForRecipients(const plat::Array& recipientIds) const;
    const std::shared_ptr<FBFrictionlessRequestSettings>& frictionlessRequestSettings() const
    {
        return m_frictionlessRequestSettings;
    }

    void fbDialogLogin(const std::string& accessToken, std::optional<plat::Date> expirationDate) override;
    void fbDialogNotLogin(bool cancelled) override;
    // A login dialog that reached the own return address: read as handleOpenURL() reads it.
    bool fbDialogHandleReturnURL(const plat::URL& url) override { return handleOpenURL(url); }

    // The token extension's reply and failure.
    bool requestDidLoad(FBRequest&, const plat::Value& result) override;
    bool fbRequestDidFailWithError(FBRequest&, const plat::Error&) override;

private:
    Facebook(std::string appId, std::optional<std::string> urlSchemeSuffix,
        std::weak_ptr<FBSessionDelegate> sessionDelegate, std::shared_ptr<FBSessionFactory> factory);
    void authorizeWithFBAppAuth(bool tryFBAppAuth, bool trySafariAuth);
    bool openOutside(const std::string& url);
    void requestStateChanged(FBRequest& request);

    struct TrackedRequest {
        std::shared_ptr<FBRequest> request;
        FBRequest::ObservationToken observation;
    };

    std::optional<std::string> m_accessToken;
    std::optional<plat::Date> m_expirationDate;
    std::weak_ptr<FBSessionDelegate> m_sessionDelegate;
    std::vector<TrackedRequest> m_requests;
    std::shared_ptr<FBDialog> m_loginDialog;
    std::shared_ptr<FBDialog> m_fbDialog;
    std::string m_appId;
    std::optional<std::string> m_urlSchemeSuffix;
    std::optional<std::vector<std::string>> m_permissions;
    bool m_isExtendingAccessToken { false };
    plat::Date m_lastAccessTokenUpdate { plat::Date::distantPast() };
    std::shared_ptr<FBFrictionlessRequestSettings> m_frictionlessRequestSettings;
    std::shared_ptr<FBSessionFactory> m_factory;
};
