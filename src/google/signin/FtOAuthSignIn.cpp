/*
 * Runs the three OAuth 1.0a steps as a chain of fetches. startSigningIn fetches the request token,
 * and requestFetcherFinished hands the authorize page to the web-request callback.
 * requestRedirectedToRequest spots the callback URL and fetches the access token.
 * accessFetcherFinished then either fetches Google's user e-mail or ends. Each fetch goes through
 * beginPendingFetch, which records it as m_pendingFetcher and posts started and stopped
 * notifications named by fetch type. Success and failure both end in invokeFinalCallbackWithError,
 * which drops the delegate before reporting. cancelSigningIn drops it without reporting anything.
 */
#include "src/google/signin/FtOAuthSignIn.hpp"

#include "platform/core/NotificationCenter.hpp"
#include "src/google/fetcher/FtHTTPFetcher.hpp"
#include "src/google/fetcher/FtHTTPFetcherServiceProtocol.hpp"
#include "src/google/signin/FtGoogleHosts.hpp"
#include "src/google/signin/FtSignInNetworkWatch.hpp"

namespace {

// The path that becomes the e-mail scope. startSigningIn adds it to the scope so the later
// user-info fetch is allowed.
constexpr std::string_view kUserInfoEmailScopePath = "/auth/userinfo.email";

// Gives an empty string when the URL has no host. The result is used for fetcher comments and as
// the host of the network watch.
std::string hostOf(const plat::URL& url)
{
    return url.host().value_or("");
}

// Stores the server's reply bytes under "data", or empty data when there was no reply, so the
// receiver can see what came back.
plat::Error errorWithReply(int code, const std::optional<plat::Data>& reply)
{
    plat::Dictionary userInfo;
    userInfo.set("data", reply.value_or(plat::Data {}));
    return plat::Error(FtOAuthSignIn::kErrorDomain, code, std::move(userInfo));
}

}

// The user-info flag reads the member m_authorizeTokenURL, not the moved-from parameter. This
// works only because that member is declared before the flag.
FtOAuthSignIn::FtOAuthSignIn(std::shared_ptr<FtOAuthAuthentication> authentication, plat::URL requestTokenURL,
    plat::URL authorizeTokenURL, plat::URL accessTokenURL, const Delegate& delegate,
    WebRequestSelector webRequestSelector, FinishedSelector finishedSelector)
    : m_authentication(std::move(authentication))
    , m_requestTokenURL(std::move(requestTokenURL))
    , m_authorizeTokenURL(std::move(authorizeTokenURL))
    , m_accessTokenURL(std::move(accessTokenURL))
    , m_delegate(delegate)
    , m_webRequestSelector(std::move(webRequestSelector))
    , m_finishedSelector(std::move(finishedSelector))
    , m_shouldFetchGoogleUserInfo(FtGoogleHosts::isGoogleWebHost(m_authorizeTokenURL))
{
}

std::shared_ptr<FtOAuthSignIn> FtOAuthSignIn::createForGoogle(std::optional<std::string> scope,
    std::optional<std::string> language, const Delegate& delegate, WebRequestSelector webRequestSelector,
    FinishedSelector finishedSelector)
{
    auto authentication = FtOAuthAuthentication::authForInstalledApp();
    authentication->setScope(std::move(scope));
    authentication->setLanguage(std::move(language));
    authentication->setServiceProvider("Google");
    authentication->setMobile("mobile");
    // Only the host and path of this URL are compared later, so the scheme and any query do not
    // affect the match.
    authentication->setCallback("http://" + FtGoogleHosts::webHost() + "/OAuthCallback");
    return std::make_shared<FtOAuthSignIn>(std::move(authentication),
        FtGoogleHosts::accountsURL("/accounts/OAuthGetRequestToken"),
        FtGoogleHosts::accountsURL("/accounts/OAuthAuthorizeToken"),
        FtGoogleHosts::accountsURL("/accounts/OAuthGetAccessToken"), delegate, std::move(webRequestSelector),
        std::move(finishedSelector));
}

FtOAuthSignIn::~FtOAuthSignIn()
{
    // Ends a running network watch. Its callbacks hold the sign-in only weakly.
    stopReachabilityCheck();
}

void FtOAuthSignIn::setDelegate(const Delegate& delegate)
{
    m_delegate = delegate;
    // The strong hold is replaced only while a sign-in is running. Passing null, as the screen's
    // destructor does, drops both holds.
    if (m_retainedDelegate)
        m_retainedDelegate = delegate;
}

std::shared_ptr<FtHTTPFetcher> FtOAuthSignIn::fetcherWithRequest(const plat::URLRequest& request)
{
    if (m_fetcherService)
        return m_fetcherService->fetcherWithRequest(request);
    return FtHTTPFetcher::fetcherWithRequest(request);
}

bool FtOAuthSignIn::startSigningIn()
{
    // If the delegate is already gone, this holds null, and neither the page nor the result is
    // ever passed on.
    m_retainedDelegate = m_delegate.lock();
    m_authentication->reset();

    if (m_shouldFetchGoogleUserInfo) {
        std::string emailScope = FtGoogleHosts::apisScope(kUserInfoEmailScopePath);
        std::string scope = m_authentication->scope().value_or("");
        // Example: a scope "A" that does not contain the e-mail scope E becomes
        // scopeWithStrings({"A", E}). A scope that already contains E anywhere as a substring is
        // kept as is. An absent or empty scope is left alone.
        if (!scope.empty() && scope.find(emailScope) == std::string::npos)
            m_authentication->setScope(FtOAuthAuthentication::scopeWithStrings({ scope, emailScope }));
    }

    plat::URLRequest request(m_requestTokenURL);
    m_authentication->addRequestTokenHeaderToRequest(request);
    auto fetcher = fetcherWithRequest(request);
    fetcher->setCommentWithFormat("request token for %s", hostOf(m_requestTokenURL).c_str());
    // The return value is whether the request-token fetch began.
    return beginPendingFetch(fetcher, kFetchTypeRequest, &FtOAuthSignIn::requestFetcherFinished);
}

bool FtOAuthSignIn::beginPendingFetch(const std::shared_ptr<FtHTTPFetcher>& fetcher, const char* fetchType,
    void (FtOAuthSignIn::*finished)(const std::optional<plat::Data>&, const std::optional<plat::Error>&))
{
    // The fetcher holds its delegate, this sign-in, until it has called back.
    auto self = shared_from_this();
    // The stored callback captures only a weak pointer, so the lambda kept in the fetcher adds no
    // ownership of its own.
    std::weak_ptr<FtOAuthSignIn> weakSelf = self;
    bool began = fetcher->beginFetchWithDelegate(self,
        [weakSelf, finished](FtHTTPFetcher&, const std::optional<plat::Data>& data,
            const std::optional<plat::Error>& error) {
            if (auto signIn = weakSelf.lock())
                (signIn.get()->*finished)(data, error);
        });
    // A fetch that could not begin has already ended the sign-in.
    if (began)
        setPendingFetcher(fetcher, fetchType);
    return began;
}

void FtOAuthSignIn::requestFetcherFinished(const std::optional<plat::Data>& data, const std::optional<plat::Error>& error)
{
    // Clearing the pending fetch first posts the "request" stopped notification before any result
    // is handled.
    setPendingFetcher(nullptr, nullptr);
    if (error) {
        invokeFinalCallbackWithError(error);
        return;
    }
    m_authentication->setKeysForResponseData(data.value_or(plat::Data {}));
    if (m_authentication->token().value_or("").empty()) {
        // Without a token there is no page to show; waiting would leave the
        // user before a blank window until they close it.
        closeTheWindow();
        invokeFinalCallbackWithError(errorWithReply(kErrorNoTokenInReply, data));
        return;
    }
    // Posted with this sign-in as the sender, before the page is handed to the delegate.
    plat::NotificationCenter::defaultCenter().post(kUserWillSignInNotification, this);
    startWebRequest();
}

void FtOAuthSignIn::startWebRequest()
{
    // Without a request token there is no page to ask for.
    if (m_authentication->token().value_or("").empty())
        return;
    plat::URLRequest request(m_authorizeTokenURL);
    m_authentication->addAuthorizeTokenParamsToRequest(request);
    askDelegateToShow(request);
    // The watch starts only after the page has been handed over, and it watches the authorize
    // URL's host.
    startReachabilityCheck();
}

bool FtOAuthSignIn::requestRedirectedToRequest(const plat::URLRequest& request)
{
    std::string callback = m_authentication->callback().value_or("");
    if (callback.empty() || !request.url())
        return false;
    auto callbackURL = plat::URL::create(callback);
    if (!callbackURL || !callbackURL->host())
        return false;
    const plat::URL& url = *request.url();
    if (url.host() != callbackURL->host() || url.path() != callbackURL->path())
        return false;

    // Keep this sign-in alive through the delegate's closing of the window.
    auto self = shared_from_this();
    // Closing asks the delegate to drop the window, which may release whatever owns this sign-in.
    // That is why self is held above.
    closeTheWindow();
    plat::NotificationCenter::defaultCenter().post(kUserHasSignedInNotification, this);

    // The redirect's query carries the provider's reply keys. They are read before the
    // access-token header is built from them.
    m_authentication->setKeysForResponseString(url.query().value_or(""));
    plat::URLRequest accessRequest(m_accessTokenURL);
    m_authentication->addAccessTokenHeaderToRequest(accessRequest);
    auto fetcher = fetcherWithRequest(accessRequest);
    fetcher->setCommentWithFormat("access token for %s", hostOf(m_accessTokenURL).c_str());
    // The result is ignored. A fetch that could not begin has already ended the sign-in, and the
    // page is still taken over.
    beginPendingFetch(fetcher, kFetchTypeAccess, &FtOAuthSignIn::accessFetcherFinished);
    return true;
}

void FtOAuthSignIn::accessFetcherFinished(const std::optional<plat::Data>& data, const std::optional<plat::Error>& error)
{
    setPendingFetcher(nullptr, nullptr);
    if (error) {
        invokeFinalCallbackWithError(error);
        return;
    }
    // The reply is parsed into a local dictionary first, so the authentication keeps its request
    // token when the reply has no oauth_token.
    auto reply = FtOAuthAuthentication::dictionaryWithResponseData(data.value_or(plat::Data {}));
    auto token = reply.find("oauth_token");
    if (token == reply.end() || token->second.empty()) {
        // Taking the request token for the access token would report a
        // sign-in that can sign nothing.
        invokeFinalCallbackWithError(errorWithReply(kErrorNoTokenInReply, data));
        return;
    }
    m_authentication->setKeysForResponseDictionary(reply);
    m_authentication->setHasAccessToken(true);
    // Both the flag and a "Google" service provider are needed. A custom sign-in whose authorize
    // URL is on Google's host, but whose provider is something else, ends here without the e-mail.
    if (m_shouldFetchGoogleUserInfo && m_authentication->serviceProvider() == "Google")
        fetchGoogleUserInfo();
    else
        invokeFinalCallbackWithError(std::nullopt);
}

void FtOAuthSignIn::fetchGoogleUserInfo()
{
    plat::URLRequest request(FtGoogleHosts::apisURL("/userinfo/email"));
    request.setValue("no-cache", "Cache-Control");
    // The request asks caches not to answer and carries the new access token's authorization.
    m_authentication->authorizeRequest(request);
    auto fetcher = fetcherWithRequest(request);
    fetcher->setComment("user info");
    beginPendingFetch(fetcher, kFetchTypeUserInfo, &FtOAuthSignIn::infoFetcherFinished);
}

void FtOAuthSignIn::infoFetcherFinished(const std::optional<plat::Data>& data, const std::optional<plat::Error>& error)
{
    setPendingFetcher(nullptr, nullptr);
    // An error from this fetch is still passed to the final callback, even though the access token
    // was already stored. A reply without "email" or "isVerified" leaves those fields unset.
    if (data && !error) {
        auto reply = FtOAuthAuthentication::dictionaryWithResponseData(*data);
        if (auto email = reply.find("email"); email != reply.end())
            m_authentication->setUserEmail(email->second);
        if (auto verified = reply.find("isVerified"); verified != reply.end())
            m_authentication->setUserEmailIsVerified(verified->second);
    }
    invokeFinalCallbackWithError(error);
}

void FtOAuthSignIn::invokeFinalCallbackWithError(const std::optional<plat::Error>& error)
{
    // The finished callback may release the last owner of this sign-in, so it is held until the
    // method returns.
    auto self = shared_from_this();
    stopReachabilityCheck();
    auto delegate = m_delegate.lock();
    // The delegate and callback are taken locally before the members are cleared, so they stay
    // usable for the call below.
    FinishedSelector finished = m_finishedSelector;
    // Forgotten before the call, so a second end reports nothing.
    m_delegate.reset();
    m_retainedDelegate.reset();
    // A delegate that no longer exists means no report, even on success.
    if (delegate && finished)
        finished(*this, m_authentication, error);
}

void FtOAuthSignIn::windowWasClosed()
{
    auto self = shared_from_this();
    stopReachabilityCheck();
    // The pending fetch is stopped and forgotten before the closed-window error is reported. After
    // an earlier end, the delegate is already null and nothing is reported.
    stopPendingFetch();
    invokeFinalCallbackWithError(plat::Error(kErrorDomain, kErrorWindowClosed));
}

void FtOAuthSignIn::cancelSigningIn()
{
    auto self = shared_from_this();
    stopPendingFetch();
    // The window is closed before the delegate is dropped, because askDelegateToShow needs a live
    // delegate to pass the close on.
    closeTheWindow();
    m_delegate.reset();
    m_retainedDelegate.reset();
}

void FtOAuthSignIn::closeTheWindow()
{
    stopReachabilityCheck();
    // Passing nullopt to the web-request callback means close the window.
    askDelegateToShow(std::nullopt);
}

void FtOAuthSignIn::askDelegateToShow(const std::optional<plat::URLRequest>& request)
{
    auto delegate = m_delegate.lock();
    // Nothing is shown or closed once the delegate is gone or no callback was given.
    if (delegate && m_webRequestSelector)
        m_webRequestSelector(*this, request);
}

void FtOAuthSignIn::stopPendingFetch()
{
    // A local copy keeps the fetcher alive while setPendingFetcher releases the member.
    if (auto fetcher = m_pendingFetcher) {
        fetcher->stopFetching();
        setPendingFetcher(nullptr, nullptr);
    }
}

void FtOAuthSignIn::setPendingFetcher(std::shared_ptr<FtHTTPFetcher> fetcher, const char* fetchType)
{
    // Setting the same fetcher again, including null over null, posts no duplicate notifications.
    if (fetcher == m_pendingFetcher)
        return;
    auto old = std::move(m_pendingFetcher);
    m_pendingFetcher = std::move(fetcher);
    // The old fetch's stopped notification is posted before the new one's started notification.
    // The type is read back from the property set on that fetcher. Example: going from the access
    // fetch to the user-info fetch posts stopped "access" (from the finished handler), then
    // started "userInfo".
    if (old) {
        std::any oldType = old->propertyForKey(kFetchTypeKey);
        if (auto* type = std::any_cast<std::string>(&oldType))
            notifyFetch(kFetchStoppedNotification, *type);
    }
    if (m_pendingFetcher && fetchType) {
        m_pendingFetcher->setProperty(std::string(fetchType), kFetchTypeKey);
        notifyFetch(kFetchStartedNotification, fetchType);
    }
}

void FtOAuthSignIn::notifyFetch(const char* name, const std::string& fetchType)
{
    plat::Dictionary userInfo;
    userInfo.set(kFetchTypeKey, fetchType);
    plat::NotificationCenter::defaultCenter().post(name, this, std::move(userInfo));
}

void FtOAuthSignIn::startReachabilityCheck()
{
    // An interval of 0 or less turns the watch off. A watch that is already running is not started
    // twice.
    if (m_networkLossTimeoutInterval <= 0 || m_networkWatch)
        return;
    // Weak captures, so the watch does not keep the sign-in alive.
    std::weak_ptr<FtOAuthSignIn> weakSelf = weak_from_this();
    m_networkWatch = FtSignInNetworkWatch::start(
        hostOf(m_authorizeTokenURL), m_networkLossTimeoutInterval,
        [weakSelf] {
            if (auto self = weakSelf.lock())
                plat::NotificationCenter::defaultCenter().post(kNetworkLostNotification, self.get());
        },
        [weakSelf] {
            if (auto self = weakSelf.lock())
                plat::NotificationCenter::defaultCenter().post(kNetworkFoundNotification, self.get());
        });
}

void FtOAuthSignIn::stopReachabilityCheck()
{
    // The member is emptied before stop is called, so a nested call finds no watch.
    if (auto watch = std::move(m_networkWatch))
        watch->stop();
}

void FtOAuthSignIn::revokeTokenForGoogleAuthentication(FtOAuthAuthentication& authentication)
{
    if (!authentication.canAuthorize() || authentication.serviceProvider() != "Google")
        return;
    plat::URLRequest request(FtGoogleHosts::accountsURL("/accounts/accounts/AuthSubRevokeToken"));
    // The header is built from the token before it is cleared. Reversing these steps would send
    // the request without it.
    authentication.addResourceTokenHeaderToRequest(request);
    authentication.setToken(std::nullopt);
    authentication.setHasAccessToken(false);
    // The reply is not read; the fetcher keeps itself alive until it ends.
    FtHTTPFetcher::fetcherWithRequest(request)->beginFetchWithCompletionHandler(
        [](const std::optional<plat::Data>&, const std::optional<plat::Error>&) {});
}
