#pragma once

// src/google/signin: OAuth 1 and 2 sign-in: the flows, their screens in the
// web view, and the tokens kept in the keychain. Start here.

#include "platform/core/Error.hpp"
#include "platform/core/Value.hpp"
#include "platform/net/URL.hpp"
#include "platform/net/URLRequest.hpp"
#include "src/google/signin/FtOAuth2Authentication.hpp"

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class FtHTTPFetcher;
class FtSignInNetworkWatch;

// The OAuth 2.0 authorization-code sign-in of an installed application for
// one authentication: hands the authorization page to its delegate to show,
// recognises the result in a redirect to the redirect URI or, with the
// out-of-band URI, in the title of the page the provider shows, trades the
// code for tokens, for Google fetches the account's e-mail and profile, and
// reports the result once. It shows nothing itself. Main thread.
class FtOAuth2SignIn : public std::enable_shared_from_this<FtOAuth2SignIn> {
public:
    static constexpr const char* kErrorDomain = FtOAuth2Authentication::kErrorDomain;
    // The user closed the window before the end.
    static constexpr int kErrorWindowClosed = -1000;
    // The provider returned no code (its text under "error").
    static constexpr int kErrorAuthorizationFailed = -1001;
    static constexpr const char* kErrorProviderTextKey = "error";

    static constexpr const char* kUserSignedInNotification = "kFtOAuth2UserSignedIn";
    static constexpr const char* kNetworkLostNotification = "kFtOAuthNetworkLost";
    static constexpr const char* kNetworkFoundNotification = "kFtOAuthNetworkFound";
    static constexpr const char* kNativeClientRedirectURI = "urn:ietf:wg:oauth:2.0:oob";
    static constexpr double kDefaultNetworkLossTimeoutInterval = 30;

    // Held weakly, and strongly from the start until the final callback or a cancel.
    using Delegate = std::shared_ptr<void>;
    // A request asks the delegate to show that page; nullopt to close the window.
    using WebRequestSelector
        = std::function<void(FtOAuth2SignIn& signIn, const std::optional<plat::URLRequest>& request)>;
    using FinishedSelector = std::function<void(FtOAuth2SignIn& signIn,
        const std::shared_ptr<FtOAuth2Authentication>& authentication, const std::optional<plat::Error>& error)>;

    // Google's endpoints, on the configured accounts and APIs hosts.
    static plat::URL googleAuthorizationURL();
    static plat::URL googleTokenURL();
    static plat::URL googleRevocationURL();
    static plat::URL googleUserInfoURL();
    static std::string nativeClientRedirectURI() { return kNativeClientRedirectURI; }
    static std::string googleUserInfoEmailScope();
    static std::string googleUserInfoProfileScope();
    // Provider "Google", Google's token URL and the out-of-band redirect URI.
    static std::shared_ptr<FtOAuth2Authentication> standardGoogleAuthenticationForScope(
        std::optional<std::string> scope, std::optional<std::string> clientID, std::optional<std::string> clientSecret);

    // The e-mail is fetched when the authorization URL is in Google's domain.
    FtOAuth2SignIn(std::shared_ptr<FtOAuth2Authentication> authentication, plat::URL authorizationURL,
        const Delegate& delegate, WebRequestSelector webRequestSelector, FinishedSelector finishedSelector);
    virtual ~FtOAuth2SignIn();
    FtOAuth2SignIn(const FtOAuth2SignIn&) = delete;
    FtOAuth2SignIn& operator=(const FtOAuth2SignIn&) = delete;

    // Hands the authorization page to the delegate; always true.
    virtual bool startSigningIn();
    // "response_type", "client_id", "scope" and "redirect_uri"; nullopt
    // without a client identifier or redirect URI.
    std::optional<plat::Dictionary> parametersForWebRequest() const;
    void startWebRequest();
    // The URL with `paramString` appended to its query.
    static plat::URLRequest mutableURLRequestWithURL(const plat::URL& url, std::string_view paramString);

    // Each page request of the web view: true when it is the redirect,
    // which is then taken over (the caller must not load it).
    virtual bool requestRedirectedToRequest(const plat::URLRequest& request);
    // The page title after each finished load: true when it carried the result.
    virtual bool titleChanged(std::string_view title);
    // No use for them: always false.
    virtual bool cookiesChanged() { return false; }
    // True when the authorization page itself failed, ending the sign-in.
    virtual bool loadFailedWithError(const plat::Error& error);
    // The user closed the window: ends with kErrorWindowClosed unless over.
    virtual void windowWasClosed();
    // The application gives up: nothing is reported.
    virtual void cancelSigningIn();

    // A POST of the token to Google's revocation endpoint, not waited for,
    // when the authentication is Google's and can authorize; the
    // authentication is reset either way.
    static void revokeTokenForGoogleAuthentication(FtOAuth2Authentication& authentication);

    Delegate delegate() const { return m_delegate.lock(); }
    void setDelegate(const Delegate& delegate);
    const std::shared_ptr<FtOAuth2Authentication>& authentication() const { return m_authentication; }
    void setAuthentication(std::shared_ptr<FtOAuth2Authentication> authentication) { m_authentication = std::move(authentication); }
    const plat::URL& authorizationURL() const { return m_authorizationURL; }
    void setAuthorizationURL(plat::URL url) { m_authorizationURL = std::move(url); }
    const plat::Dictionary& additionalAuthorizationParameters() const { return m_additionalAuthorizationParameters; }
    void setAdditionalAuthorizationParameters(plat::Dictionary parameters) { m_additionalAuthorizationParameters = std::move(parameters); }
    bool hasHandledCallback() const { return m_hasHandledCallback; }
    void setHasHandledCallback(bool flag) { m_hasHandledCallback = flag; }
    const std::shared_ptr<FtHTTPFetcher>& pendingFetcher() const { return m_pendingFetcher; }
    const std::any& userData() const { return m_userData; }
    void setUserData(std::any data) { m_userData = std::move(data); }
    bool shouldFetchGoogleUserEmail() const { return m_shouldFetchGoogleUserEmail; }
    void setShouldFetchGoogleUserEmail(bool flag) { m_shouldFetchGoogleUserEmail = flag; }
    bool shouldFetchGoogleUserProfile() const { return m_shouldFetchGoogleUserProfile; }
    void setShouldFetchGoogleUserProfile(bool flag) { m_shouldFetchGoogleUserProfile = flag; }
    const std::optional<plat::Dictionary>& userProfile() const { return m_userProfile; }
    void setUserProfile(std::optional<plat::Dictionary> profile) { m_userProfile = std::move(profile); }
    // Seconds without the network before "kFtOAuthNetworkLost"; 0 or less
    // turns the watch off.
    double networkLossTimeoutInterval() const { return m_networkLossTimeoutInterval; }
    void setNetworkLossTimeoutInterval(double seconds) { m_networkLossTimeoutInterval = seconds; }
    const std::shared_ptr<FtSignInNetworkWatch>& networkWatch() const { return m_networkWatch; }

private:
    void handleCallbackReached();
    void tokenExchangeFinished(const std::optional<plat::Error>& error);
    void fetchGoogleUserInfo();
    void infoFetcherFinished(const std::shared_ptr<FtHTTPFetcher>& fetcher, const std::optional<plat::Data>& data,
        const std::optional<plat::Error>& error);
    void finishSignInWithError(const std::optional<plat::Error>& error);
    void closeTheWindow();
    void askDelegateToShow(const std::optional<plat::URLRequest>& request);
    void startReachabilityCheck();
    void stopReachabilityCheck();

    std::shared_ptr<FtOAuth2Authentication> m_authentication;
    plat::URL m_authorizationURL;
    plat::Dictionary m_additionalAuthorizationParameters;
    std::weak_ptr<void> m_delegate;
    Delegate m_retainedDelegate;
    WebRequestSelector m_webRequestSelector;
    FinishedSelector m_finishedSelector;
    bool m_hasHandledCallback { false };
    std::shared_ptr<FtHTTPFetcher> m_pendingFetcher;
    std::any m_userData;
    bool m_shouldFetchGoogleUserEmail { false };
    bool m_shouldFetchGoogleUserProfile { false };
    std::optional<plat::Dictionary> m_userProfile;
    double m_networkLossTimeoutInterval { kDefaultNetworkLossTimeoutInterval };
    std::shared_ptr<FtSignInNetworkWatch> m_networkWatch;
};

// The class operations a screen asks of its sign-in class; a replacement
// sign-in class supplies its own.
struct FtOAuth2SignInClass {
    std::function<std::shared_ptr<FtOAuth2SignIn>(std::shared_ptr<FtOAuth2Authentication> authentication,
        plat::URL authorizationURL, const FtOAuth2SignIn::Delegate& delegate,
        FtOAuth2SignIn::WebRequestSelector webRequestSelector, FtOAuth2SignIn::FinishedSelector finishedSelector)>
        create;
    std::function<plat::URL()> googleAuthorizationURL;
    std::function<plat::URL()> googleTokenURL;
    std::function<std::string()> nativeClientRedirectURI;
    std::function<std::shared_ptr<FtOAuth2Authentication>(std::optional<std::string> scope,
        std::optional<std::string> clientID, std::optional<std::string> clientSecret)>
        standardGoogleAuthenticationForScope;
    std::function<void(FtOAuth2Authentication& authentication)> revokeTokenForGoogleAuthentication;

    // FtOAuth2SignIn's own.
    static FtOAuth2SignInClass standard();
};
