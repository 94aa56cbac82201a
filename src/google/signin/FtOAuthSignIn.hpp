#pragma once

#include "platform/core/Error.hpp"
#include "platform/net/URL.hpp"
#include "platform/net/URLRequest.hpp"
#include "src/google/signin/FtOAuthAuthentication.hpp"

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class FtHTTPFetcher;
class FtHTTPFetcherServiceProtocol;
class FtSignInNetworkWatch;

// The three-legged OAuth 1.0a sign-in for one authentication: fetches a
// request token, hands the authorization page to its delegate to show,
// recognises the provider's redirect to the callback among the pages the
// delegate is about to load, fetches the access token (and, for Google, the
// account's e-mail address), and reports the result once. It shows nothing
// itself. Main thread; every callback comes from the run loop it was
// started on.
class FtOAuthSignIn : public std::enable_shared_from_this<FtOAuthSignIn> {
public:
    static constexpr const char* kErrorDomain = FtOAuthAuthentication::kErrorDomain;
    // The user closed the window before the end.
    static constexpr int kErrorWindowClosed = -1000;
    // A token reply without a token (the reply under "data").
    static constexpr int kErrorNoTokenInReply = -1001;

    static constexpr const char* kUserWillSignInNotification = "kFtOAuthUserWillSignIn";
    static constexpr const char* kUserHasSignedInNotification = "kFtOAuthUserHasSignedIn";
    static constexpr const char* kFetchStartedNotification = "kFtOAuthFetchStarted";
    static constexpr const char* kFetchStoppedNotification = "kFtOAuthFetchStopped";
    static constexpr const char* kNetworkLostNotification = "kFtOAuthNetworkLost";
    static constexpr const char* kNetworkFoundNotification = "kFtOAuthNetworkFound";
    // The key of the fetch notifications and the fetcher property.
    static constexpr const char* kFetchTypeKey = "FetchType";
    static constexpr const char* kFetchTypeRequest = "request";
    static constexpr const char* kFetchTypeAccess = "access";
    static constexpr const char* kFetchTypeUserInfo = "userInfo";

    static constexpr double kDefaultNetworkLossTimeoutInterval = 30;

    // Whoever the callbacks belong to: held weakly, and strongly while a
    // sign-in runs (from start to the final callback or a cancel).
    using Delegate = std::shared_ptr<void>;
    // A request asks the delegate to show that page; nullopt to close the window.
    using WebRequestSelector = std::function<void(FtOAuthSignIn& signIn, const std::optional<plat::URLRequest>& request)>;
    using FinishedSelector = std::function<void(FtOAuthSignIn& signIn,
        const std::shared_ptr<FtOAuthAuthentication>& authentication, const std::optional<plat::Error>& error)>;

    // A sign-in with a provider's own endpoints. The e-mail address is
    // fetched when the authorize URL is on Google's web host.
    FtOAuthSignIn(std::shared_ptr<FtOAuthAuthentication> authentication, plat::URL requestTokenURL,
        plat::URL authorizeTokenURL, plat::URL accessTokenURL, const Delegate& delegate,
        WebRequestSelector webRequestSelector, FinishedSelector finishedSelector);
    // Google's endpoints with an installed application's identity.
    static std::shared_ptr<FtOAuthSignIn> createForGoogle(std::optional<std::string> scope,
        std::optional<std::string> language, const Delegate& delegate, WebRequestSelector webRequestSelector,
        FinishedSelector finishedSelector);
    ~FtOAuthSignIn();
    FtOAuthSignIn(const FtOAuthSignIn&) = delete;
    FtOAuthSignIn& operator=(const FtOAuthSignIn&) = delete;

    // Fetches the request token; answers whether that fetch began (when it
    // cannot, the sign-in has already ended with its error).
    bool startSigningIn();
    // For each page about to load: true when it is the callback, which is
    // then taken over (the caller must not load it).
    bool requestRedirectedToRequest(const plat::URLRequest& request);
    // The user closed the window: ends with kErrorWindowClosed unless over.
    void windowWasClosed();
    // The application gives up: the window closes, nothing is reported.
    void cancelSigningIn();

    // Google's token revocation, for a Google authentication that can
    // authorize: the request is sent and not waited for, and the token is
    // cleared at once.
    static void revokeTokenForGoogleAuthentication(FtOAuthAuthentication& authentication);

    // A fetcher from the fetcher service when one is set.
    std::shared_ptr<FtHTTPFetcher> fetcherWithRequest(const plat::URLRequest& request);

    Delegate delegate() const { return m_delegate.lock(); }
    void setDelegate(const Delegate& delegate);
    const std::shared_ptr<FtOAuthAuthentication>& authentication() const { return m_authentication; }
    void setAuthentication(std::shared_ptr<FtOAuthAuthentication> authentication) { m_authentication = std::move(authentication); }
    const std::shared_ptr<FtHTTPFetcherServiceProtocol>& fetcherService() const { return m_fetcherService; }
    void setFetcherService(std::shared_ptr<FtHTTPFetcherServiceProtocol> service) { m_fetcherService = std::move(service); }
    const std::any& userData() const { return m_userData; }
    void setUserData(std::any data) { m_userData = std::move(data); }
    const plat::URL& requestTokenURL() const { return m_requestTokenURL; }
    void setRequestTokenURL(plat::URL url) { m_requestTokenURL = std::move(url); }
    const plat::URL& authorizeTokenURL() const { return m_authorizeTokenURL; }
    void setAuthorizeTokenURL(plat::URL url) { m_authorizeTokenURL = std::move(url); }
    const plat::URL& accessTokenURL() const { return m_accessTokenURL; }
    void setAccessTokenURL(plat::URL url) { m_accessTokenURL = std::move(url); }
    bool shouldFetchGoogleUserInfo() const { return m_shouldFetchGoogleUserInfo; }
    void setShouldFetchGoogleUserInfo(bool flag) { m_shouldFetchGoogleUserInfo = flag; }
    // Seconds without the network before "kFtOAuthNetworkLost"; 0 or less
    // turns the watch off.
    double networkLossTimeoutInterval() const { return m_networkLossTimeoutInterval; }
    void setNetworkLossTimeoutInterval(double seconds) { m_networkLossTimeoutInterval = seconds; }

    const std::shared_ptr<FtHTTPFetcher>& pendingFetcher() const { return m_pendingFetcher; }
    // The watch while the authorization page is shown, else null.
    const std::shared_ptr<FtSignInNetworkWatch>& networkWatch() const { return m_networkWatch; }

private:
    void requestFetcherFinished(const std::optional<plat::Data>& data, const std::optional<plat::Error>& error);
    void startWebRequest();
    void closeTheWindow();
    void accessFetcherFinished(const std::optional<plat::Data>& data, const std::optional<plat::Error>& error);
    void fetchGoogleUserInfo();
    void infoFetcherFinished(const std::optional<plat::Data>& data, const std::optional<plat::Error>& error);
    void invokeFinalCallbackWithError(const std::optional<plat::Error>& error);
    // Begins the fetch with `finished`; when it began, it becomes the pending
    // fetch of `fetchType`. Answers whether it began.
    bool beginPendingFetch(const std::shared_ptr<FtHTTPFetcher>& fetcher, const char* fetchType,
        void (FtOAuthSignIn::*finished)(const std::optional<plat::Data>&, const std::optional<plat::Error>&));
    void setPendingFetcher(std::shared_ptr<FtHTTPFetcher> fetcher, const char* fetchType);
    void stopPendingFetch();
    void notifyFetch(const char* name, const std::string& fetchType);
    void askDelegateToShow(const std::optional<plat::URLRequest>& request);
    void startReachabilityCheck();
    void stopReachabilityCheck();

    std::shared_ptr<FtOAuthAuthentication> m_authentication;
    plat::URL m_requestTokenURL;
    plat::URL m_authorizeTokenURL;
    plat::URL m_accessTokenURL;
    std::weak_ptr<void> m_delegate;
    Delegate m_retainedDelegate;
    WebRequestSelector m_webRequestSelector;
    FinishedSelector m_finishedSelector;
    std::shared_ptr<FtHTTPFetcherServiceProtocol> m_fetcherService;
    std::shared_ptr<FtHTTPFetcher> m_pendingFetcher;
    std::any m_userData;
    bool m_shouldFetchGoogleUserInfo { false };
    double m_networkLossTimeoutInterval { kDefaultNetworkLossTimeoutInterval };
    std::shared_ptr<FtSignInNetworkWatch> m_networkWatch;
};
