/*
 * Runs a browser-based OAuth 2.0 sign-in: it builds the authorization request, asks the delegate
 * through the web request selector to show it, and watches redirects, page titles and load
 * failures for the provider's callback. A callback with a code leads to a token fetch through the
 * authentication, then for Google optionally a user-info fetch, and finally one report to the
 * finished selector. m_hasHandledCallback stops a second callback being acted on, m_pendingFetcher
 * holds the running fetch, and the delegate is held strongly only from startSigningIn until the
 * sign-in ends or is cancelled.
 */
#include "src/google/signin/FtOAuth2SignIn.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/NotificationCenter.hpp"
#include "platform/net/URLError.hpp"
#include "src/google/fetcher/FtHTTPFetcher.hpp"
#include "src/google/fetcher/FtHTTPFetcherServiceProtocol.hpp"
#include "src/google/signin/FtGoogleHosts.hpp"
#include "src/google/signin/FtSignInNetworkWatch.hpp"

namespace {

// A missing string and an empty one count alike.
bool isEmpty(const std::optional<std::string>& text)
{
    return !text || text->empty();
}

// The authentication's fetcher service is used when it is set and not null; value_or turns an
// absent service into null, so either case falls back to a standalone fetcher.
std::shared_ptr<FtHTTPFetcher> fetcherFor(FtOAuth2Authentication& authentication, const plat::URLRequest& request)
{
    if (auto service = authentication.fetcherService().value_or(nullptr))
        return service->fetcherWithRequest(request);
    return FtHTTPFetcher::fetcherWithRequest(request);
}

// "1" or "0" from the user-info reply's verification flag.
std::optional<std::string> verificationText(const plat::Value& value)
{
    // Tried as bool, then number, then string: 2.0 gives "1", "yes" gives "0", and any other type
    // gives nullopt so the verification is left unset.
    if (const bool* flag = value.boolIf())
        return *flag ? "1" : "0";
    if (value.isNumber())
        return value.doubleValue() != 0 ? "1" : "0";
    if (const std::string* text = value.stringIf())
        return (*text == "true" || *text == "1") ? "1" : "0";
    return std::nullopt;
}

}

plat::URL FtOAuth2SignIn::googleAuthorizationURL()
{
    return FtGoogleHosts::accountsURL("/o/oauth2/auth");
}

plat::URL FtOAuth2SignIn::googleTokenURL()
{
    return FtGoogleHosts::accountsURL("/o/oauth2/token");
}

plat::URL FtOAuth2SignIn::googleRevocationURL()
{
    return FtGoogleHosts::accountsURL("/o/oauth2/revoke");
}

plat::URL FtOAuth2SignIn::googleUserInfoURL()
{
    return FtGoogleHosts::apisURL("/oauth2/v1/userinfo");
}

std::string FtOAuth2SignIn::googleUserInfoEmailScope()
{
    return FtGoogleHosts::apisScope("/auth/userinfo.email");
}

std::string FtOAuth2SignIn::googleUserInfoProfileScope()
{
    return FtGoogleHosts::apisScope("/auth/userinfo.profile");
}

std::shared_ptr<FtOAuth2Authentication> FtOAuth2SignIn::standardGoogleAuthenticationForScope(
    std::optional<std::string> scope, std::optional<std::string> clientID, std::optional<std::string> clientSecret)
{
    // The "Google" provider name matters later: tokenExchangeFinished and
    // revokeTokenForGoogleAuthentication act only on that exact text.
    auto authentication = FtOAuth2Authentication::authenticationWithServiceProvider("Google", googleTokenURL(),
        nativeClientRedirectURI(), std::move(clientID), std::move(clientSecret));
    authentication->setScope(std::move(scope));
    return authentication;
}

FtOAuth2SignIn::FtOAuth2SignIn(std::shared_ptr<FtOAuth2Authentication> authentication, plat::URL authorizationURL,
    const Delegate& delegate, WebRequestSelector webRequestSelector, FinishedSelector finishedSelector)
    : m_authentication(std::move(authentication))
    , m_authorizationURL(std::move(authorizationURL))
    , m_delegate(delegate)
    , m_webRequestSelector(std::move(webRequestSelector))
    , m_finishedSelector(std::move(finishedSelector))
    , m_shouldFetchGoogleUserEmail(FtGoogleHosts::isGoogleDomain(m_authorizationURL))
{
}

FtOAuth2SignIn::~FtOAuth2SignIn()
{
    stopReachabilityCheck();
}

void FtOAuth2SignIn::setDelegate(const Delegate& delegate)
{
    m_delegate = delegate;
    // The strong reference is replaced only while a sign-in already holds one, so setting a
    // delegate on an idle sign-in does not start retaining it.
    if (m_retainedDelegate)
        m_retainedDelegate = delegate;
}

bool FtOAuth2SignIn::startSigningIn()
{
    // Held until finishSignInWithError or cancelSigningIn releases it.
    m_retainedDelegate = m_delegate.lock();
    auto addScope = [this](const std::string& extra) {
        std::string scope = m_authentication->scope().value_or("");
        // An empty scope stays empty, and a scope already containing the extra text anywhere, even
        // inside a longer scope, is left as is.
        if (!scope.empty() && scope.find(extra) == std::string::npos)
            m_authentication->setScope(FtOAuth2Authentication::scopeWithStrings({ scope, extra }));
    };
    if (m_shouldFetchGoogleUserEmail)
        addScope(googleUserInfoEmailScope());
    if (m_shouldFetchGoogleUserProfile)
        addScope(googleUserInfoProfileScope());
    startWebRequest();
    // Always answers true.
    return true;
}

// Without a client ID or redirect URI this gives nullopt, and startWebRequest then shows the bare
// authorization URL; an empty scope is left out.
std::optional<plat::Dictionary> FtOAuth2SignIn::parametersForWebRequest() const
{
    auto clientID = m_authentication->clientID();
    auto redirectURI = m_authentication->redirectURI();
    if (isEmpty(clientID) || isEmpty(redirectURI))
        return std::nullopt;
    plat::Dictionary parameters;
    parameters.set("response_type", "code");
    parameters.set("client_id", *clientID);
    if (auto scope = m_authentication->scope(); !isEmpty(scope))
        parameters.set("scope", *scope);
    parameters.set("redirect_uri", *redirectURI);
    return parameters;
}

void FtOAuth2SignIn::startWebRequest()
{
    auto parameters = parametersForWebRequest();
    if (parameters) {
        // Set after the standard keys, so an additional parameter of the same name replaces it.
        for (const auto& [key, value] : m_additionalAuthorizationParameters)
            parameters->set(key, value);
        std::string paramString = FtOAuth2Authentication::encodedQueryParametersForDictionary(*parameters);
        askDelegateToShow(mutableURLRequestWithURL(m_authorizationURL, paramString));
    } else {
        askDelegateToShow(plat::URLRequest(m_authorizationURL));
    }
    // Started after the page is asked for; it does nothing when already running.
    startReachabilityCheck();
}

plat::URLRequest FtOAuth2SignIn::mutableURLRequestWithURL(const plat::URL& url, std::string_view paramString)
{
    std::string query = url.query().value_or("");
    if (!paramString.empty())
        query = query.empty() ? std::string(paramString) : query + "&" + std::string(paramString);
    std::string port = url.port() ? plat::format(":%d", *url.port()) : "";
    std::string text = url.scheme() + "://" + url.host().value_or("") + port + url.path()
        + (query.empty() ? "" : "?" + query);
    // The parts came from a URL, so the text parses; the original stays
    // should it not.
    return plat::URLRequest(plat::URL::create(text).value_or(url));
}

bool FtOAuth2SignIn::requestRedirectedToRequest(const plat::URLRequest& request)
{
    auto redirectURI = m_authentication->redirectURI();
    // The native client redirect is not a loadable page, so it is never matched here; titleChanged
    // handles that flow.
    if (isEmpty(redirectURI) || *redirectURI == kNativeClientRedirectURI || !request.url())
        return false;
    auto redirectURL = plat::URL::create(*redirectURI);
    if (!redirectURL)
        return false;
    const plat::URL& url = *request.url();
    // With a host and path, only those are compared and the query is ignored; otherwise the whole
    // strings must be equal.
    bool matches = url.host() && !url.path().empty()
        ? url.host() == redirectURL->host() && url.path() == redirectURL->path()
        : url.absoluteString() == redirectURL->absoluteString();
    if (!matches)
        return false;
    // A repeat callback still answers true as a match but is not handled again.
    if (m_hasHandledCallback)
        return true;
    // Keeps this object alive until the method returns, even if a callback drops the last other
    // reference; the same holds in the methods below.
    auto self = shared_from_this();
    // The callback's query carries the code or the provider's error into the authentication's
    // parameters.
    m_authentication->setKeysForResponseString(url.query().value_or(""));
    handleCallbackReached();
    return true;
}

bool FtOAuth2SignIn::titleChanged(std::string_view title)
{
    // Only the text after the last space is read: a title "Success code=xyz" is parsed as
    // "code=xyz", and a title with no space answers false.
    std::size_t space = title.rfind(' ');
    if (space == std::string_view::npos)
        return false;
    auto reply = FtOAuth2Authentication::dictionaryWithResponseString(title.substr(space + 1));
    auto nonEmpty = [&](const char* key) {
        const std::string* text = reply ? reply->get(key).stringIf() : nullptr;
        return text && !text->empty();
    };
    // The title counts only when it yields a non-empty code or error.
    if (!nonEmpty("code") && !nonEmpty("error"))
        return false;
    if (m_hasHandledCallback)
        return true;
    auto self = shared_from_this();
    m_authentication->setKeysForResponseDictionary(*reply);
    handleCallbackReached();
    return true;
}

bool FtOAuth2SignIn::loadFailedWithError(const plat::Error& error)
{
    const std::string* failing = error.userInfo.get(plat::URLError::kFailingURLStringKey).stringIf();
    auto failingURL = failing ? plat::URL::create(*failing) : std::nullopt;
    // Only failures of the authorization page itself, matched on host and path, end the sign-in;
    // any other failure answers false and is left to the caller.
    if (!failingURL || failingURL->host() != m_authorizationURL.host()
        || failingURL->path() != m_authorizationURL.path())
        return false;
    auto self = shared_from_this();
    closeTheWindow();
    finishSignInWithError(error);
    return true;
}

void FtOAuth2SignIn::handleCallbackReached()
{
    auto self = shared_from_this();
    // Set first, so redirects or titles arriving later are ignored.
    m_hasHandledCallback = true;
    closeTheWindow();
    // No code means the provider refused; its error text, when present, goes into the error's user
    // information.
    if (isEmpty(m_authentication->code())) {
        plat::Dictionary userInfo;
        if (auto text = m_authentication->errorString())
            userInfo.set(kErrorProviderTextKey, *text);
        finishSignInWithError(plat::Error(kErrorDomain, kErrorAuthorizationFailed, std::move(userInfo)));
        return;
    }
    // The callback holds the sign-in weakly; if it is gone when the token fetch ends, the result
    // is dropped.
    std::weak_ptr<FtOAuth2SignIn> weakSelf = self;
    m_pendingFetcher = m_authentication->beginTokenFetchWithDelegate(self,
        [weakSelf](FtOAuth2Authentication&, const std::shared_ptr<FtHTTPFetcher>&,
            const std::optional<plat::Error>& error) {
            if (auto signIn = weakSelf.lock())
                signIn->tokenExchangeFinished(error);
        });
    // Posted once the callback is handled, whether or not the token fetch started.
    plat::NotificationCenter::defaultCenter().post(kUserSignedInNotification, this);
}

void FtOAuth2SignIn::tokenExchangeFinished(const std::optional<plat::Error>& error)
{
    auto self = shared_from_this();
    m_pendingFetcher.reset();
    // User info is fetched only after a successful exchange, when a flag asks for it and the
    // provider is "Google"; otherwise the sign-in ends now, with no error on success.
    if (!error && (m_shouldFetchGoogleUserEmail || m_shouldFetchGoogleUserProfile)
        && m_authentication->serviceProvider() == "Google")
        fetchGoogleUserInfo();
    else
        finishSignInWithError(error);
}

void FtOAuth2SignIn::fetchGoogleUserInfo()
{
    plat::URLRequest request(googleUserInfoURL());
    request.setValue(m_authentication->userAgent(), "User-Agent");
    request.setValue("no-cache", "Cache-Control");
    // Uses the access token just obtained; this overload never refreshes.
    m_authentication->authorizeRequest(request);
    auto fetcher = fetcherFor(*m_authentication, request);
    fetcher->setRetryEnabled(true);
    fetcher->setMaxRetryInterval(FtOAuth2Authentication::kTokenFetchMaxRetryInterval);
    fetcher->setComment("user info");
    std::weak_ptr<FtOAuth2SignIn> weakSelf = weak_from_this();
    bool began = fetcher->beginFetchWithDelegate(shared_from_this(),
        [weakSelf](FtHTTPFetcher& ended, const std::optional<plat::Data>& data, const std::optional<plat::Error>& error) {
            if (auto signIn = weakSelf.lock())
                signIn->infoFetcherFinished(ended.shared_from_this(), data, error);
        });
    // A fetch that could not begin has already ended the sign-in.
    if (!began)
        return;
    m_pendingFetcher = fetcher;
    // Announced as a userInfo fetch; infoFetcherFinished announces the stop only for this same
    // fetcher.
    m_authentication->notifyFetchIsRunning(true, fetcher, std::string(FtOAuth2Authentication::kFetchTypeUserInfo));
}

void FtOAuth2SignIn::infoFetcherFinished(const std::shared_ptr<FtHTTPFetcher>& fetcher,
    const std::optional<plat::Data>& data, const std::optional<plat::Error>& error)
{
    auto self = shared_from_this();
    // Only the recorded fetcher is announced as stopped, matching the start notification.
    if (m_pendingFetcher == fetcher) {
        m_authentication->notifyFetchIsRunning(false, fetcher, std::nullopt);
        m_pendingFetcher.reset();
    }
    // The profile is stored only when the reply parses as JSON, and the e-mail only when it is a
    // string; a failed fetch still ends the sign-in with its error while the tokens already stored
    // stay.
    if (data && !error) {
        if (auto profile = FtOAuth2Authentication::dictionaryWithJSONData(*data)) {
            if (const std::string* email = profile->get("email").stringIf())
                m_authentication->setUserEmail(*email);
            if (auto verified = verificationText(profile->get("verified_email")))
                m_authentication->setUserEmailIsVerified(*verified);
            m_userProfile = std::move(*profile);
        }
    }
    finishSignInWithError(error);
}

void FtOAuth2SignIn::finishSignInWithError(const std::optional<plat::Error>& error)
{
    auto self = shared_from_this();
    stopReachabilityCheck();
    // Without a live delegate nothing is reported, but the sign-in still ends.
    auto delegate = m_delegate.lock();
    FinishedSelector finished = m_finishedSelector;
    // Forgotten before the call, so a second end reports nothing.
    m_delegate.reset();
    m_retainedDelegate.reset();
    if (delegate && finished)
        finished(*this, m_authentication, error);
}

void FtOAuth2SignIn::windowWasClosed()
{
    auto self = shared_from_this();
    stopReachabilityCheck();
    // After the sign-in has ended the delegate is already gone, so a late close reports nothing.
    finishSignInWithError(plat::Error(kErrorDomain, kErrorWindowClosed));
}

void FtOAuth2SignIn::cancelSigningIn()
{
    auto self = shared_from_this();
    // Detached before stopping, so a stop callback finds no pending fetcher and announces nothing.
    if (auto fetcher = std::move(m_pendingFetcher)) {
        m_pendingFetcher.reset();
        fetcher->stopFetching();
    }
    m_authentication->stopAuthorization();
    closeTheWindow();
    // With both delegate references cleared, no finished report follows the cancel.
    m_delegate.reset();
    m_retainedDelegate.reset();
}

void FtOAuth2SignIn::closeTheWindow()
{
    stopReachabilityCheck();
    // nullopt asks the delegate to close the page.
    askDelegateToShow(std::nullopt);
}

void FtOAuth2SignIn::askDelegateToShow(const std::optional<plat::URLRequest>& request)
{
    auto delegate = m_delegate.lock();
    // Nothing is shown or closed without both a live delegate and a selector.
    if (delegate && m_webRequestSelector)
        m_webRequestSelector(*this, request);
}

void FtOAuth2SignIn::startReachabilityCheck()
{
    // Off when the interval is zero or negative, and never started twice.
    if (m_networkLossTimeoutInterval <= 0 || m_networkWatch)
        return;
    std::weak_ptr<FtOAuth2SignIn> weakSelf = weak_from_this();
    // Watches the authorization host; the loss and return callbacks post notifications with this
    // sign-in as object, and do nothing once it is gone.
    m_networkWatch = FtSignInNetworkWatch::start(
        m_authorizationURL.host().value_or(""), m_networkLossTimeoutInterval,
        [weakSelf] {
            if (auto self = weakSelf.lock())
                plat::NotificationCenter::defaultCenter().post(kNetworkLostNotification, self.get());
        },
        [weakSelf] {
            if (auto self = weakSelf.lock())
                plat::NotificationCenter::defaultCenter().post(kNetworkFoundNotification, self.get());
        });
}

void FtOAuth2SignIn::stopReachabilityCheck()
{
    // Moved out first, so m_networkWatch is empty before stop runs and repeated calls do nothing.
    if (auto watch = std::move(m_networkWatch))
        watch->stop();
}

void FtOAuth2SignIn::revokeTokenForGoogleAuthentication(FtOAuth2Authentication& authentication)
{
    // Revocation is asked only of Google and only when a token exists; in every case the
    // authentication is reset afterwards.
    if (authentication.canAuthorize() && authentication.serviceProvider() == "Google") {
        // With only an access token, that token is the one to revoke.
        std::string token = authentication.refreshToken().value_or("");
        if (token.empty())
            token = authentication.accessToken().value_or("");
        plat::URLRequest request(googleRevocationURL());
        request.setHTTPMethod("POST");
        request.setValue("application/x-www-form-urlencoded", "Content-Type");
        request.setValue(authentication.userAgent(), "User-Agent");
        std::string body = "token=" + FtOAuth2Authentication::encodedOAuthValueForString(token);
        auto fetcher = fetcherFor(authentication, request);
        fetcher->setPostData(plat::Data(body.begin(), body.end()));
        fetcher->setComment("revoke token");
        // The reply is not read; the fetcher keeps itself alive until it ends.
        fetcher->beginFetchWithCompletionHandler([](const std::optional<plat::Data>&, const std::optional<plat::Error>&) {});
    }
    authentication.reset();
}

// A table of this class's factory and static functions, filled with the standard ones.
FtOAuth2SignInClass FtOAuth2SignInClass::standard()
{
    FtOAuth2SignInClass signInClass;
    signInClass.create = [](std::shared_ptr<FtOAuth2Authentication> authentication, plat::URL authorizationURL,
                             const FtOAuth2SignIn::Delegate& delegate,
                             FtOAuth2SignIn::WebRequestSelector webRequestSelector,
                             FtOAuth2SignIn::FinishedSelector finishedSelector) {
        return std::make_shared<FtOAuth2SignIn>(std::move(authentication), std::move(authorizationURL), delegate,
            std::move(webRequestSelector), std::move(finishedSelector));
    };
    signInClass.googleAuthorizationURL = &FtOAuth2SignIn::googleAuthorizationURL;
    signInClass.googleTokenURL = &FtOAuth2SignIn::googleTokenURL;
    signInClass.nativeClientRedirectURI = &FtOAuth2SignIn::nativeClientRedirectURI;
    signInClass.standardGoogleAuthenticationForScope = &FtOAuth2SignIn::standardGoogleAuthenticationForScope;
    signInClass.revokeTokenForGoogleAuthentication = &FtOAuth2SignIn::revokeTokenForGoogleAuthentication;
    return signInClass;
}
