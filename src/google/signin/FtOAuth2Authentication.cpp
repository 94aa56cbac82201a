/*
 * Keeps an OAuth 2 token set in a parameter dictionary and uses it to put Bearer headers on URL
 * requests. When the access token is missing or close to expiry, it starts one token fetch at a
 * time. Requests that arrive meanwhile wait in a queue, and finishedRefresh drains that queue
 * through authorizeRequestImmediateArgs. Token replies, form-encoded or JSON, are merged by
 * setKeysForResponseDictionary, which also recomputes the expiration date. Callbacks go to a
 * delegate selector or a completion handler on the caller's run loop. Methods that already hold
 * m_lock call accessors that take it again, so the code relies on that lock being re-entrant.
 */
#include "src/google/signin/FtOAuth2Authentication.hpp"

#include "platform/core/Bundle.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/NotificationCenter.hpp"
#include "platform/core/TextEscaping.hpp"
#include "platform/net/AsciiText.hpp"
#include "src/google/fetcher/FtHTTPFetcher.hpp"
#include "src/google/fetcher/FtHTTPFetcherServiceProtocol.hpp"
#include "src/http/json/AltJSON.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

constexpr std::string_view kFormContentType = "application/x-www-form-urlencoded";

bool isEmpty(const std::optional<std::string>& text)
{
    // A missing value and an empty string are treated alike.
    return !text || text->empty();
}

std::string_view textOf(const plat::Data& data)
{
    // A view over the bytes with no copy. It is valid only while `data` lives and is unchanged.
    return std::string_view(reinterpret_cast<const char*>(data.data()), data.size());
}

// A positive whole number of seconds, from a JSON number or reply text.
std::optional<std::int64_t> positiveWholeSeconds(const plat::Value& value)
{
    if (const std::int64_t* number = value.intIf())
        return *number > 0 ? std::optional(*number) : std::nullopt;
    if (const std::uint64_t* number = value.uintIf()) {
        // Values above the int64 maximum are rejected so that the cast below cannot overflow.
        if (*number == 0 || *number > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return std::int64_t(*number);
    }
    if (const double* number = value.realIf()) {
        // The negated test also rejects NaN. The 1e15 cap keeps the value well inside int64, and
        // fractions are refused: 3600.0 gives 3600, 3600.5 gives nothing.
        if (!(*number >= 1) || *number > 1e15 || std::floor(*number) != *number)
            return std::nullopt;
        return std::int64_t(*number);
    }
    if (const std::string* text = value.stringIf()) {
        std::int64_t seconds = 0;
        auto [end, problem] = std::from_chars(text->data(), text->data() + text->size(), seconds);
        // The whole text must be digits, with no spaces, sign or suffix: "3600" gives 3600, while
        // "3600s", "-5" and "0" give nothing.
        if (problem != std::errc() || end != text->data() + text->size() || seconds <= 0)
            return std::nullopt;
        return seconds;
    }
    return std::nullopt;
}

}

// Waiting authorizations

std::shared_ptr<FtOAuth2AuthorizationArgs> FtOAuth2AuthorizationArgs::argsWithRequest(
    std::shared_ptr<plat::URLRequest> request, Delegate delegate, Selector selector, CompletionHandler handler,
    plat::RunLoop* thread)
{
    auto args = std::make_shared<FtOAuth2AuthorizationArgs>();
    args->m_request = std::move(request);
    args->m_delegate = std::move(delegate);
    args->m_selector = std::move(selector);
    args->m_completionHandler = std::move(handler);
    // A null thread makes invokeCallbackArgs run the callback on whichever thread finishes the
    // authorization.
    args->m_thread = thread;
    return args;
}

// Making one

std::shared_ptr<FtOAuth2Authentication> FtOAuth2Authentication::authenticationWithServiceProvider(
    std::optional<std::string> serviceProvider, std::optional<plat::URL> tokenURL,
    std::optional<std::string> redirectURI, std::optional<std::string> clientID,
    std::optional<std::string> clientSecret)
{
    // Each setter takes the lock on its own; none of them derives any other state.
    auto authentication = std::make_shared<FtOAuth2Authentication>();
    authentication->setServiceProvider(std::move(serviceProvider));
    authentication->setTokenURL(std::move(tokenURL));
    authentication->setRedirectURI(std::move(redirectURI));
    authentication->setClientID(std::move(clientID));
    authentication->setClientSecret(std::move(clientSecret));
    return authentication;
}

FtOAuth2Authentication::~FtOAuth2Authentication() = default;

std::string FtOAuth2Authentication::description() const
{
    // Lists only the values that are present, token values included as plain text. The expiration
    // date appears as whole seconds since 1970.
    std::lock_guard lock(m_lock);
    std::vector<std::string> parts;
    auto add = [&parts](const char* name, const std::optional<std::string>& value) {
        if (value)
            parts.push_back(std::string(name) + "=\"" + *value + "\"");
    };
    add("accessToken", accessToken());
    add("refreshToken", refreshToken());
    add("code", code());
    add("assertion", assertion());
    if (m_expirationDate)
        add("expirationDate", plat::format("%.0f", m_expirationDate->timeIntervalSince1970()));
    add("errorString", errorString());
    std::string joined;
    for (const auto& part : parts)
        joined += (joined.empty() ? "" : ", ") + part;
    return plat::format("FtOAuth2Authentication %p: {%s}", static_cast<const void*>(this), joined.c_str());
}

// Parameters

std::optional<std::string> FtOAuth2Authentication::stringParameter(std::string_view key) const
{
    std::lock_guard lock(m_lock);
    const plat::Value* value = m_parameters.find(key);
    if (!value)
        return std::nullopt;
    // A token is text; a reply that put anything else there gives none.
    if (const std::string* text = value->stringIf())
        return *text;
    return std::nullopt;
}

void FtOAuth2Authentication::setStringParameter(std::string key, std::optional<std::string> value)
{
    std::lock_guard lock(m_lock);
    // A missing value removes the key rather than storing an empty string.
    if (value)
        m_parameters.set(std::move(key), std::move(*value));
    else
        m_parameters.remove(key);
}

std::optional<std::int64_t> FtOAuth2Authentication::expiresIn() const
{
    std::lock_guard lock(m_lock);
    const plat::Value* value = m_parameters.find("expires_in");
    // Parsed again on each call, because a form reply stores "expires_in" as text and a JSON reply
    // stores it as a number; text "3600" and number 3600 both give 3600.
    return value ? positiveWholeSeconds(*value) : std::nullopt;
}

void FtOAuth2Authentication::setExpiresIn(std::optional<std::int64_t> seconds)
{
    std::lock_guard lock(m_lock);
    if (seconds)
        m_parameters.set("expires_in", *seconds);
    else
        m_parameters.remove("expires_in");
    // Changing the lifetime moves the expiration date, measured from now.
    updateExpirationDate();
}

void FtOAuth2Authentication::updateExpirationDate()
{
    std::lock_guard lock(m_lock);
    auto seconds = expiresIn();
    if (seconds)
        m_expirationDate = plat::Date::fromTimeIntervalSince1970(plat::Date::now().timeIntervalSince1970() + double(*seconds));
    else
        m_expirationDate.reset();
}

void FtOAuth2Authentication::setKeysForResponseDictionary(const plat::Dictionary& dictionary)
{
    // The notification is posted after the lock is released, so observers do not run while the
    // lock is held.
    bool refreshTokenChanged = false;
    {
        std::lock_guard lock(m_lock);
        // A new grant starts a new lifetime; one without "expires_in" has none.
        if (dictionary.contains("code") || dictionary.contains("access_token"))
            m_parameters.remove("expires_in");
        if (const plat::Value* newRefreshToken = dictionary.find("refresh_token")) {
            const plat::Value* stored = m_parameters.find("refresh_token");
            // A reply that repeats the stored refresh token posts no notification.
            refreshTokenChanged = !stored || !(*stored == *newRefreshToken);
        }
        // Keys are overwritten one by one, and keys the reply lacks keep their old values: a
        // refresh reply without "refresh_token" keeps the existing one.
        for (const auto& [key, value] : dictionary)
            m_parameters.set(key, value);
        updateExpirationDate();
    }
    if (refreshTokenChanged)
        plat::NotificationCenter::defaultCenter().post(kRefreshTokenChangedNotification, this);
}

bool FtOAuth2Authentication::setKeysForResponseString(std::string_view text)
{
    // Invalid UTF-8 is the only way this returns false, because dictionaryWithResponseString
    // always yields a dictionary for text that is present.
    if (!plat::isValidUtf8(text))
        return false;
    auto dictionary = dictionaryWithResponseString(text);
    if (!dictionary)
        return false;
    setKeysForResponseDictionary(*dictionary);
    return true;
}

bool FtOAuth2Authentication::setKeysForResponseJSONData(const plat::Data& data)
{
    auto dictionary = dictionaryWithJSONData(data);
    if (!dictionary)
        return false;
    setKeysForResponseDictionary(*dictionary);
    return true;
}

std::optional<plat::Dictionary> FtOAuth2Authentication::dictionaryWithJSONData(const plat::Data& data)
{
    std::string_view text = textOf(data);
    if (!plat::isValidUtf8(text))
        return std::nullopt;
    AltJSON parser;
    auto value = parser.objectWithString(text);
    // The top-level JSON value must be an object; an array or scalar gives nullopt.
    if (!value || !value->isDictionary())
        return std::nullopt;
    return value->asDictionary();
}

// Authorizing

bool FtOAuth2Authentication::authorizeRequest(const std::shared_ptr<plat::URLRequest>& request,
    CompletionHandler handler)
{
    // The current run loop is recorded so that the completion runs back on the caller's thread.
    return authorizeRequestArgs(FtOAuth2AuthorizationArgs::argsWithRequest(request, nullptr, {}, std::move(handler),
        &plat::RunLoop::current()));
}

bool FtOAuth2Authentication::authorizeRequest(const std::shared_ptr<plat::URLRequest>& request, Delegate delegate,
    FinishedSelector selector)
{
    return authorizeRequestArgs(FtOAuth2AuthorizationArgs::argsWithRequest(request, std::move(delegate),
        std::move(selector), {}, &plat::RunLoop::current()));
}

bool FtOAuth2Authentication::authorizeRequest(const std::shared_ptr<plat::URLRequest>& request,
    FtFetcherAuthorizationProtocol::AuthorizationHandler didFinish)
{
    // Adapts the fetcher-protocol handler and always answers true whatever happens. Capturing self
    // keeps this object alive until the handler runs.
    authorizeRequest(request, [request, didFinish = std::move(didFinish), self = shared_from_this()](const std::optional<plat::Error>& error) {
        if (didFinish)
            didFinish(*self, request, error);
    });
    return true;
}

bool FtOAuth2Authentication::authorizeRequest(plat::URLRequest& request)
{
    // The synchronous form works on a copy with no callbacks and no thread, and never starts a
    // refresh: it applies whatever token is held now. The headers are then copied back into the
    // caller's request.
    auto shared = std::make_shared<plat::URLRequest>(request);
    bool authorized
        = authorizeRequestImmediateArgs(FtOAuth2AuthorizationArgs::argsWithRequest(shared, nullptr, {}, {}, nullptr));
    request = *shared;
    return authorized;
}

bool FtOAuth2Authentication::authorizeRequestArgs(const std::shared_ptr<FtOAuth2AuthorizationArgs>& args)
{
    std::lock_guard lock(m_lock);
    // Three outcomes: authorize now; join a refresh already running; or start a refresh and wait
    // on it. A true result on the last two means pending, not authorized.
    if (!shouldRefreshAccessToken())
        return authorizeRequestImmediateArgs(args);
    if (m_refreshFetcher) {
        m_authorizationQueue.push_back(args);
        return true;
    }
    plat::Error beginError;
    auto fetcher = beginTokenFetchWithDelegate(
        shared_from_this(),
        [](FtOAuth2Authentication& self, const std::shared_ptr<FtHTTPFetcher>& fetcher,
            const std::optional<plat::Error>& error) { self.finishedRefresh(fetcher, error); },
        &beginError);
    // Stored even when null, so a fetch that fails to start leaves no running refresh behind.
    m_refreshFetcher = fetcher;
    if (fetcher) {
        m_authorizationQueue.push_back(args);
        return true;
    }
    // The refresh could not start: without a token to fall back on, its
    // error is this request's answer.
    if (isEmpty(accessToken()) && !args->error())
        args->setError(beginError);
    // If a stale access token exists, the request still receives it even though the refresh could
    // not start.
    return authorizeRequestImmediateArgs(args);
}

bool FtOAuth2Authentication::authorizeRequestImmediateArgs(const std::shared_ptr<FtOAuth2AuthorizationArgs>& args)
{
    std::lock_guard lock(m_lock);
    const std::shared_ptr<plat::URLRequest>& request = args->request();
    std::optional<plat::Error> error;
    // The scheme is compared in lowercase, so "HTTPS" counts as https. A request with no URL gets
    // an empty scheme and is refused unless all requests are authorized.
    std::string scheme = request && request->url() ? plat::asciiLowercase(request->url()->scheme()) : "";
    plat::Dictionary userInfo;
    if (request && request->url())
        userInfo.set(kErrorRequestKey, request->url()->absoluteString());
    if (m_shouldAuthorizeAllRequests || scheme == "https") {
        auto token = accessToken();
        if (!isEmpty(token)) {
            if (request)
                request->setValue("Bearer " + *token, "Authorization");
            // A present token clears any earlier error, so a queued request whose refresh failed
            // still succeeds when an older token remains.
            args->setError(std::nullopt);
        } else {
            error = plat::Error(kErrorDomain, kErrorAuthorizationFailed, std::move(userInfo));
        }
    } else {
        error = plat::Error(kErrorDomain, kErrorUnauthorizableRequest, std::move(userInfo));
    }
    // A refresh failure already held stays the reported error.
    if (error && !args->error())
        args->setError(error);
    // Requests made through the synchronous form carry neither callback, so nothing is called
    // back.
    if (args->delegate() || args->completionHandler())
        invokeCallbackArgs(args);
    return !args->error();
}

void FtOAuth2Authentication::invokeCallbackArgs(const std::shared_ptr<FtOAuth2AuthorizationArgs>& args)
{
    auto self = shared_from_this();
    // Both the selector and the completion handler are called when both are set. Capturing self
    // and args keeps them alive while the call is posted.
    auto call = [self, args] {
        if (args->delegate() && args->selector())
            args->selector()(*self, args->request(), args->error());
        if (args->completionHandler())
            args->completionHandler()(args->error());
    };
    plat::RunLoop* thread = args->thread();
    // Runs inline when there is no target run loop or when it is the current one; otherwise the
    // call is posted to that loop.
    if (!thread || thread == &plat::RunLoop::current())
        call();
    else
        thread->post(std::move(call));
}

void FtOAuth2Authentication::finishedRefresh(const std::shared_ptr<FtHTTPFetcher>&,
    const std::optional<plat::Error>& error)
{
    // Holds a reference so this object outlives callbacks that may drop the last outside owner.
    auto self = shared_from_this();
    std::lock_guard lock(m_lock);
    // Cleared first, so an authorization issued from a callback below can start a new refresh
    // instead of joining this finished one.
    m_refreshFetcher.reset();
    auto waiting = std::move(m_authorizationQueue);
    // A moved-from vector is left in an unspecified state, so it is cleared to guarantee an empty
    // queue.
    m_authorizationQueue.clear();
    bool hasToken = !isEmpty(accessToken());
    if (hasToken && !error)
        plat::NotificationCenter::defaultCenter().post(kAccessTokenRefreshedNotification, this);
    for (const auto& args : waiting) {
        // The fetch error is attached only when no token came back, and it never replaces an error
        // the request already holds.
        if (!hasToken && !args->error())
            args->setError(error);
        authorizeRequestImmediateArgs(args);
    }
}

bool FtOAuth2Authentication::isAuthorizingRequest(const std::shared_ptr<plat::URLRequest>& request) const
{
    std::lock_guard lock(m_lock);
    // Compares shared pointers by identity: a different request object with the same URL does not
    // count.
    return std::any_of(m_authorizationQueue.begin(), m_authorizationQueue.end(),
        [&](const auto& args) { return args->request() == request; });
}

bool FtOAuth2Authentication::isAuthorizedRequest(const plat::URLRequest& request) const
{
    // Any non-empty Authorization header counts, whoever set it.
    return !request.valueForHTTPHeaderField("Authorization").value_or("").empty();
}

void FtOAuth2Authentication::stopAuthorization()
{
    std::shared_ptr<FtHTTPFetcher> fetcher;
    {
        std::lock_guard lock(m_lock);
        // Waiting requests are dropped without any callback. The fetcher is stopped outside the
        // lock.
        m_authorizationQueue.clear();
        fetcher = std::move(m_refreshFetcher);
        m_refreshFetcher.reset();
    }
    if (fetcher)
        fetcher->stopFetching();
}

bool FtOAuth2Authentication::canAuthorize() const
{
    std::lock_guard lock(m_lock);
    auto refresh = refreshToken();
    // A refresh token that is present but empty answers false, even when an access token is held.
    if (refresh)
        return !refresh->empty();
    return !isEmpty(accessToken());
}

bool FtOAuth2Authentication::shouldRefreshAccessToken() const
{
    std::lock_guard lock(m_lock);
    // With neither a refresh token nor an assertion there is nothing to refresh with, so an
    // authorization code alone never starts a fetch from here.
    if (isEmpty(refreshToken()) && isEmpty(assertion()))
        return false;
    if (isEmpty(accessToken()) || !m_expirationDate)
        return true;
    // Refreshes when fewer than kRefreshMargin seconds remain before the expiration date.
    return m_expirationDate->timeIntervalSinceNow() < kRefreshMargin;
}

bool FtOAuth2Authentication::waitForCompletionWithTimeout(double seconds)
{
    auto fetcher = refreshFetcher();
    // True at once when no refresh is running.
    return !fetcher || fetcher->waitForCompletionWithTimeout(seconds);
}

std::string FtOAuth2Authentication::userAgent() const
{
    const plat::Bundle& bundle = plat::Bundle::main();
    // With identifier "com.example.app" and short version "2.1", the fixed prefix is followed by "
    // com.example.app/2.1". Without a short version the build version is used, and without either
    // the slash part is omitted.
    std::string agent = "gtm-oauth2";
    auto identifier = bundle.bundleIdentifier();
    if (isEmpty(identifier))
        return agent;
    agent += " " + *identifier;
    auto version = bundle.objectForInfoDictionaryKey("CFBundleShortVersionString").stringValue();
    if (isEmpty(version))
        version = bundle.objectForInfoDictionaryKey("CFBundleVersion").stringValue();
    if (!isEmpty(version))
        agent += "/" + *version;
    return agent;
}

// Token fetches

std::shared_ptr<FtHTTPFetcher> FtOAuth2Authentication::beginTokenFetchWithDelegate(Delegate delegate,
    TokenFetchSelector selector, plat::Error* beginError)
{
    plat::Dictionary parameters;
    const char* fetchType = nullptr;
    std::string commentFormat;
    // Read before the lock block; the accessor takes the lock itself.
    auto tokenURL = this->tokenURL();
    {
        std::lock_guard lock(m_lock);
        auto refresh = refreshToken();
        auto theCode = code();
        auto theAssertion = assertion();
        // The grant is chosen in order: refresh token, then authorization code, then assertion.
        // With none of them the function returns null without setting beginError or calling the
        // selector.
        if (!isEmpty(refresh)) {
            parameters.set("grant_type", "refresh_token");
            parameters.set("refresh_token", *refresh);
            fetchType = kFetchTypeRefresh;
            commentFormat = "refresh token for %s";
        } else if (!isEmpty(theCode)) {
            parameters.set("grant_type", "authorization_code");
            parameters.set("code", *theCode);
            // The redirect URI and scope are sent only with the authorization-code grant.
            if (auto redirect = redirectURI(); !isEmpty(redirect))
                parameters.set("redirect_uri", *redirect);
            if (auto theScope = scope(); !isEmpty(theScope))
                parameters.set("scope", *theScope);
            fetchType = kFetchTypeToken;
            commentFormat = "fetch tokens for %s";
        } else if (!isEmpty(theAssertion)) {
            parameters.set("assertion", *theAssertion);
            parameters.set("grant_type", kJWTBearerGrantType);
            fetchType = kFetchTypeAssertion;
            commentFormat = "fetch tokens for %s";
        } else {
            return nullptr;
        }
        // Client credentials go with every grant type, when they are set.
        if (auto id = clientID(); !isEmpty(id))
            parameters.set("client_id", *id);
        if (auto secret = clientSecret(); !isEmpty(secret))
            parameters.set("client_secret", *secret);
        // Added last, so an extra parameter replaces a standard one of the same name; an extra
        // "scope" overrides the scope set above.
        for (const auto& [key, value] : m_additionalTokenRequestParameters)
            parameters.set(key, value);
    }
    if (!tokenURL) {
        // Nowhere to ask: reported like any fetch that cannot start.
        plat::Error error(FtHTTPFetcher::kStatusDomain, kErrorTokenFetchNotStarted);
        if (beginError)
            *beginError = error;
        if (delegate && selector)
            selector(*this, nullptr, error);
        return nullptr;
    }

    plat::URLRequest request(*tokenURL);
    request.setHTTPMethod("POST");
    request.setValue(std::string(kFormContentType), "Content-Type");
    request.setValue(userAgent(), "User-Agent");
    // The body is form-encoded, with keys in case-insensitive order.
    std::string body = encodedQueryParametersForDictionary(parameters);

    std::shared_ptr<FtHTTPFetcher> fetcher;
    if (auto service = m_fetcherService.lock()) {
        fetcher = service->fetcherWithRequest(request);
        // The service's fetcher loses its authorizer, so the token request itself is not sent
        // through an authorizer.
        fetcher->setAuthorizer(nullptr);
    } else {
        fetcher = FtHTTPFetcher::fetcherWithRequest(request);
    }
    fetcher->setCommentWithFormat(commentFormat.c_str(), tokenURL->host().value_or("").c_str());
    fetcher->setPostData(plat::Data(body.begin(), body.end()));
    fetcher->setRetryEnabled(true);
    fetcher->setMaxRetryInterval(kTokenFetchMaxRetryInterval);

    // Whether "started" went out, so "stopped" only pairs with it, and the
    // error of a fetch that ended inside its own begin.
    struct FetchState {
        bool announced { false };
        std::optional<plat::Error> endedWithError;
    };
    // Shared with the reply callback because that callback can run inside beginFetchWithDelegate,
    // before this function continues.
    auto state = std::make_shared<FetchState>();
    auto self = shared_from_this();
    bool began = fetcher->beginFetchWithDelegate(self,
        [self, state, delegate, selector](FtHTTPFetcher& ended, const std::optional<plat::Data>& data,
            const std::optional<plat::Error>& error) {
            state->endedWithError = error;
            // The fetcher must be owned by a shared_ptr for shared_from_this to work.
            self->tokenFetcherFinished(ended.shared_from_this(), data, error, state->announced, delegate, selector);
        });
    if (!began) {
        // The fetcher has already reported its failure through the reply
        // path; a second report would end a sign-in twice.
        if (beginError)
            *beginError = state->endedWithError.value_or(
                plat::Error(FtHTTPFetcher::kStatusDomain, kErrorTokenFetchNotStarted));
        return nullptr;
    }
    // Set only after a successful begin, so a callback that fires during begin does not post an
    // unpaired "stopped".
    state->announced = true;
    notifyFetchIsRunning(true, fetcher, std::string(fetchType));
    return fetcher;
}

void FtOAuth2Authentication::tokenFetcherFinished(const std::shared_ptr<FtHTTPFetcher>& fetcher,
    const std::optional<plat::Data>& data, std::optional<plat::Error> error, bool wasAnnounced,
    const Delegate& delegate, const TokenFetchSelector& selector)
{
    auto self = shared_from_this();
    // Posts "stopped" only when "started" was posted for this fetch.
    if (wasAnnounced)
        notifyFetchIsRunning(false, fetcher, std::nullopt);

    auto headers = fetcher->responseHeaders();
    std::string contentType = headers ? headers->value("Content-Type").value_or("") : "";
    // A lowercase prefix test, so "Application/JSON; charset=utf-8" counts as JSON.
    bool isJSON = plat::asciiLowercase(contentType).starts_with("application/json");
    bool hasReply = data && !data->empty();

    if (error) {
        // On failure, a non-empty JSON object body is attached under kErrorJSONKey. The fetcher's
        // own user-info keys are copied after it and win any clash.
        if (isJSON && hasReply) {
            auto json = dictionaryWithJSONData(*data);
            if (json && !json->empty()) {
                plat::Dictionary userInfo;
                userInfo.set(kErrorJSONKey, *json);
                for (const auto& [key, value] : error->userInfo)
                    userInfo.set(key, value);
                error = plat::Error(error->domain, error->code, std::move(userInfo));
            }
        }
    } else if (hasReply) {
        // Non-JSON replies are read as form text. A successful fetch with an empty body stores
        // nothing and reports no error.
        bool stored = isJSON ? setKeysForResponseJSONData(*data) : setKeysForResponseString(textOf(*data));
        if (!stored) {
            // The reply is kept out of the error: it may hold tokens.
            error = plat::Error(kErrorDomain, kErrorUnreadableTokenReply);
        }
    }

    if (delegate && selector)
        selector(*this, fetcher, error);
}

void FtOAuth2Authentication::notifyFetchIsRunning(bool isStarting, const std::shared_ptr<FtHTTPFetcher>& fetcher,
    const std::optional<std::string>& type)
{
    plat::Dictionary userInfo;
    // Notifications carry values only: the fetcher by its description.
    if (fetcher)
        userInfo.set(kFetcherKey, fetcher->description());
    if (type)
        userInfo.set(kFetchTypeKey, *type);
    plat::NotificationCenter::defaultCenter().post(isStarting ? kFetchStartedNotification : kFetchStoppedNotification,
        this, std::move(userInfo));
}

// Persistence

std::string FtOAuth2Authentication::persistenceResponseString() const
{
    std::lock_guard lock(m_lock);
    plat::Dictionary saved;
    auto keep = [&](const char* key) {
        if (const plat::Value* value = m_parameters.find(key))
            saved.set(key, *value);
    };
    keep("refresh_token");
    // Tests whether the refresh token is present, not whether it is empty, so an empty refresh
    // token still leaves out the access token. With refresh_token "r" and scope "s", the result is
    // "refresh_token=r&scope=s".
    if (!refreshToken())
        keep("access_token");
    keep("serviceProvider");
    keep("email");
    keep("isVerified");
    keep("scope");
    return encodedQueryParametersForDictionary(saved);
}

std::optional<bool> FtOAuth2Authentication::primeForRefresh()
{
    // Always returns a value. Clearing the access token, lifetime and error string makes the next
    // authorization start a refresh.
    std::lock_guard lock(m_lock);
    if (isEmpty(refreshToken()))
        return false;
    setAccessToken(std::nullopt);
    setExpiresIn(std::nullopt);
    m_expirationDate.reset();
    setErrorString(std::nullopt);
    return true;
}

void FtOAuth2Authentication::reset()
{
    std::lock_guard lock(m_lock);
    // The service provider, scope and client settings survive a reset, and so does the token URL.
    for (const char* key : { "code", "access_token", "refresh_token", "assertion", "expires_in", "error", "email",
             "isVerified" })
        m_parameters.remove(key);
    m_expirationDate.reset();
}

// Settings

std::optional<std::string> FtOAuth2Authentication::clientID() const
{
    std::lock_guard lock(m_lock);
    return m_clientID;
}

void FtOAuth2Authentication::setClientID(std::optional<std::string> value)
{
    std::lock_guard lock(m_lock);
    m_clientID = std::move(value);
}

std::optional<std::string> FtOAuth2Authentication::clientSecret() const
{
    std::lock_guard lock(m_lock);
    return m_clientSecret;
}

void FtOAuth2Authentication::setClientSecret(std::optional<std::string> value)
{
    std::lock_guard lock(m_lock);
    m_clientSecret = std::move(value);
}

std::optional<std::string> FtOAuth2Authentication::redirectURI() const
{
    std::lock_guard lock(m_lock);
    return m_redirectURI;
}

void FtOAuth2Authentication::setRedirectURI(std::optional<std::string> value)
{
    std::lock_guard lock(m_lock);
    m_redirectURI = std::move(value);
}

std::optional<plat::URL> FtOAuth2Authentication::tokenURL() const
{
    std::lock_guard lock(m_lock);
    return m_tokenURL;
}

void FtOAuth2Authentication::setTokenURL(std::optional<plat::URL> url)
{
    std::lock_guard lock(m_lock);
    m_tokenURL = std::move(url);
}

std::optional<plat::Date> FtOAuth2Authentication::expirationDate() const
{
    std::lock_guard lock(m_lock);
    return m_expirationDate;
}

void FtOAuth2Authentication::setExpirationDate(std::optional<plat::Date> date)
{
    std::lock_guard lock(m_lock);
    // Sets the date directly without touching "expires_in"; the next reply or setExpiresIn
    // recomputes and overwrites it.
    m_expirationDate = date;
}

plat::Dictionary FtOAuth2Authentication::parameters() const
{
    std::lock_guard lock(m_lock);
    return m_parameters;
}

void FtOAuth2Authentication::setParameters(plat::Dictionary parameters)
{
    std::lock_guard lock(m_lock);
    // Replaces every parameter but leaves the expiration date as it was.
    m_parameters = std::move(parameters);
}

plat::Dictionary FtOAuth2Authentication::additionalTokenRequestParameters() const
{
    std::lock_guard lock(m_lock);
    return m_additionalTokenRequestParameters;
}

void FtOAuth2Authentication::setAdditionalTokenRequestParameters(plat::Dictionary parameters)
{
    std::lock_guard lock(m_lock);
    m_additionalTokenRequestParameters = std::move(parameters);
}

std::shared_ptr<FtHTTPFetcher> FtOAuth2Authentication::refreshFetcher() const
{
    std::lock_guard lock(m_lock);
    return m_refreshFetcher;
}

bool FtOAuth2Authentication::shouldAuthorizeAllRequests() const
{
    std::lock_guard lock(m_lock);
    return m_shouldAuthorizeAllRequests;
}

void FtOAuth2Authentication::setShouldAuthorizeAllRequests(bool flag)
{
    std::lock_guard lock(m_lock);
    m_shouldAuthorizeAllRequests = flag;
}

std::any FtOAuth2Authentication::userData() const
{
    std::lock_guard lock(m_lock);
    return m_userData;
}

void FtOAuth2Authentication::setUserData(std::any data)
{
    std::lock_guard lock(m_lock);
    m_userData = std::move(data);
}

void FtOAuth2Authentication::setProperty(std::any value, const std::string& key)
{
    std::lock_guard lock(m_lock);
    // An empty std::any removes the property.
    if (value.has_value())
        m_properties[key] = std::move(value);
    else
        m_properties.erase(key);
}

std::any FtOAuth2Authentication::propertyForKey(const std::string& key) const
{
    std::lock_guard lock(m_lock);
    auto found = m_properties.find(key);
    return found == m_properties.end() ? std::any() : found->second;
}

std::size_t FtOAuth2Authentication::authorizationQueueCount() const
{
    std::lock_guard lock(m_lock);
    return m_authorizationQueue.size();
}

std::optional<std::shared_ptr<FtHTTPFetcherServiceProtocol>> FtOAuth2Authentication::fetcherService()
{
    std::lock_guard lock(m_lock);
    // An expired service gives an engaged optional that holds a null pointer, not nullopt.
    return m_fetcherService.lock();
}

bool FtOAuth2Authentication::setFetcherService(std::weak_ptr<FtHTTPFetcherServiceProtocol> service)
{
    std::lock_guard lock(m_lock);
    // Held weakly, so the service is not kept alive. The call always answers true.
    m_fetcherService = std::move(service);
    return true;
}

// Encodings

std::string FtOAuth2Authentication::encodedOAuthValueForString(std::string_view text)
{
    return plat::percentEncodeUnreserved(text);
}

std::optional<std::string> FtOAuth2Authentication::textOfValue(const plat::Value& value)
{
    if (const std::string* text = value.stringIf())
        return *text;
    if (const std::int64_t* number = value.intIf())
        return std::to_string(*number);
    if (const std::uint64_t* number = value.uintIf())
        return std::to_string(*number);
    // "%.17g" keeps a double exact when read back: 0.1 becomes "0.10000000000000001". Booleans
    // become "1" or "0", and arrays and dictionaries give nullopt.
    if (const double* number = value.realIf())
        return plat::format("%.17g", *number);
    if (const bool* flag = value.boolIf())
        return *flag ? "1" : "0";
    return std::nullopt;
}

std::string FtOAuth2Authentication::encodedQueryParametersForDictionary(const plat::Dictionary& parameters)
{
    std::vector<std::string> keys = parameters.keys();
    // The sort is case-insensitive and stable: {"b": 1, "A": "x"} gives "A=x&b=1". Values with no
    // text form are skipped entirely.
    std::stable_sort(keys.begin(), keys.end(),
        [](const std::string& a, const std::string& b) { return plat::asciiLowercase(a) < plat::asciiLowercase(b); });
    std::string encoded;
    for (const auto& key : keys) {
        auto value = textOfValue(parameters.get(key));
        if (!value)
            continue;
        if (!encoded.empty())
            encoded += '&';
        encoded += encodedOAuthValueForString(key) + "=" + encodedOAuthValueForString(*value);
    }
    return encoded;
}

std::string FtOAuth2Authentication::unencodedOAuthParameterForString(std::string_view text)
{
    // Text whose unescaping fails is kept unchanged.
    return plat::percentUnescape(text).value_or(std::string(text));
}

std::optional<plat::Dictionary> FtOAuth2Authentication::dictionaryWithResponseString(
    std::optional<std::string_view> text)
{
    if (!text)
        return std::nullopt;
    plat::Dictionary dictionary;
    std::size_t start = 0;
    // Using <= lets a trailing piece be read. "a=1&&b" gives a="1" and b="", with the empty piece
    // skipped. "a=b=c" gives a="b=c". A later duplicate name wins, and empty text gives an empty
    // dictionary rather than nullopt.
    while (start <= text->size()) {
        std::size_t end = text->find('&', start);
        if (end == std::string_view::npos)
            end = text->size();
        std::string_view piece = text->substr(start, end - start);
        std::size_t equals = piece.find('=');
        std::string_view name = piece.substr(0, equals);
        std::string_view value = equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1);
        if (!piece.empty())
            dictionary.set(unencodedOAuthParameterForString(name), unencodedOAuthParameterForString(value));
        start = end + 1;
    }
    return dictionary;
}

std::optional<plat::Dictionary> FtOAuth2Authentication::dictionaryWithResponseData(const plat::Data& data)
{
    std::string_view text = textOf(data);
    // Invalid UTF-8 gives nullopt; valid text always gives a dictionary.
    if (!plat::isValidUtf8(text))
        return std::nullopt;
    return dictionaryWithResponseString(text);
}

std::string FtOAuth2Authentication::scopeWithStrings(const std::vector<std::string>& scopes)
{
    // Joins with single spaces: {"a", "b"} gives "a b".
    std::string joined;
    for (const auto& scope : scopes) {
        if (!joined.empty())
            joined += ' ';
        joined += scope;
    }
    return joined;
}
