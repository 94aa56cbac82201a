#pragma once

#include "platform/core/Date.hpp"
#include "platform/core/Error.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/core/Value.hpp"
#include "platform/net/URL.hpp"
#include "platform/net/URLRequest.hpp"
#include "src/google/fetcher/FtFetcherAuthorizationProtocol.hpp"

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class FtHTTPFetcher;
class FtHTTPFetcherServiceProtocol;
class FtOAuth2Authentication;

// One authorization waiting for a token: the request, who to tell, and the
// run loop of the thread that asked, where the answer goes.
class FtOAuth2AuthorizationArgs {
public:
    using Delegate = std::shared_ptr<void>;
    using Selector = std::function<void(FtOAuth2Authentication& authentication,
        const std::shared_ptr<plat::URLRequest>& request, const std::optional<plat::Error>& error)>;
    using CompletionHandler = std::function<void(const std::optional<plat::Error>& error)>;

    static std::shared_ptr<FtOAuth2AuthorizationArgs> argsWithRequest(std::shared_ptr<plat::URLRequest> request,
        Delegate delegate, Selector selector, CompletionHandler handler, plat::RunLoop* thread);

    const std::shared_ptr<plat::URLRequest>& request() const { return m_request; }
    void setRequest(std::shared_ptr<plat::URLRequest> request) { m_request = std::move(request); }
    const Delegate& delegate() const { return m_delegate; }
    void setDelegate(Delegate delegate) { m_delegate = std::move(delegate); }
    const Selector& selector() const { return m_selector; }
    void setSelector(Selector selector) { m_selector = std::move(selector); }
    const CompletionHandler& completionHandler() const { return m_completionHandler; }
    void setCompletionHandler(CompletionHandler handler) { m_completionHandler = std::move(handler); }
    plat::RunLoop* thread() const { return m_thread; }
    void setThread(plat::RunLoop* thread) { m_thread = thread; }
    const std::optional<plat::Error>& error() const { return m_error; }
    void setError(std::optional<plat::Error> error) { m_error = std::move(error); }

private:
    std::shared_ptr<plat::URLRequest> m_request;
    Delegate m_delegate;
    Selector m_selector;
    CompletionHandler m_completionHandler;
    plat::RunLoop* m_thread { nullptr };
    std::optional<plat::Error> m_error;
};

// An OAuth 2.0 client identity and the tokens of one signed-in account.
// Trades a code, a refresh token or an assertion for an access token at the
// token endpoint and puts "Bearer <token>" on https requests, refreshing
// first when the token is missing or about to expire. One refresh runs at a
// time; authorizations that arrive meanwhile wait for it and are answered in
// order. Any thread with a running run loop may ask: the answer comes on
// that thread, at once when it can.
class FtOAuth2Authentication : public FtFetcherAuthorizationProtocol,
                               public std::enable_shared_from_this<FtOAuth2Authentication> {
public:
    static constexpr const char* kErrorDomain = "org.lenscrest.FtOAuth2";
    // An https (or allowed) request but no access token.
    static constexpr int kErrorAuthorizationFailed = -1001;
    // A token reply that is not the JSON or form text it claims to be.
    static constexpr int kErrorUnreadableTokenReply = -1002;
    // Not https, and not every request may carry the token.
    static constexpr int kErrorUnauthorizableRequest = -1004;
    // In the fetcher's status domain: a token fetch that could not start.
    static constexpr int kErrorTokenFetchNotStarted = -1;

    static constexpr const char* kFetchStartedNotification = "kFtOAuth2FetchStarted";
    static constexpr const char* kFetchStoppedNotification = "kFtOAuth2FetchStopped";
    static constexpr const char* kAccessTokenRefreshedNotification = "kFtOAuth2AccessTokenRefreshed";
    static constexpr const char* kRefreshTokenChangedNotification = "kFtOAuth2RefreshTokenChanged";
    static constexpr const char* kFetcherKey = "fetcher";
    static constexpr const char* kFetchTypeKey = "FetchType";
    static constexpr const char* kFetchTypeToken = "token";
    static constexpr const char* kFetchTypeRefresh = "refresh";
    static constexpr const char* kFetchTypeAssertion = "assertion";
    static constexpr const char* kFetchTypeUserInfo = "userInfo";
    // The decoded JSON error reply of the token endpoint, in the error's user information.
    static constexpr const char* kErrorJSONKey = "json";
    static constexpr const char* kErrorRequestKey = "request";
    static constexpr const char* kJWTBearerGrantType = "http://oauth.net/grant_type/jwt/1.0/bearer";
    // A token closer to its end than this is refreshed before use.
    static constexpr double kRefreshMargin = 60;
    static constexpr double kTokenFetchMaxRetryInterval = 15;

    using Delegate = std::shared_ptr<void>;
    using FinishedSelector = FtOAuth2AuthorizationArgs::Selector;
    using CompletionHandler = FtOAuth2AuthorizationArgs::CompletionHandler;
    using TokenFetchSelector = std::function<void(FtOAuth2Authentication& authentication,
        const std::shared_ptr<FtHTTPFetcher>& fetcher, const std::optional<plat::Error>& error)>;

    static std::shared_ptr<FtOAuth2Authentication> authenticationWithServiceProvider(
        std::optional<std::string> serviceProvider, std::optional<plat::URL> tokenURL,
        std::optional<std::string> redirectURI, std::optional<std::string> clientID,
        std::optional<std::string> clientSecret);
    FtOAuth2Authentication() = default;
    ~FtOAuth2Authentication() override;
    FtOAuth2Authentication(const FtOAuth2Authentication&) = delete;
    FtOAuth2Authentication& operator=(const FtOAuth2Authentication&) = delete;

    // "FtOAuth2Authentication 0x...: {accessToken="...", ...}".
    std::string description() const;

    // Authorizing. The callback comes on the asking thread's run loop, at
    // once when no refresh is needed; the answer is whether the request was
    // authorized or waits for a refresh.
    bool authorizeRequest(const std::shared_ptr<plat::URLRequest>& request, CompletionHandler handler);
    bool authorizeRequest(const std::shared_ptr<plat::URLRequest>& request, Delegate delegate,
        FinishedSelector selector);
    bool authorizeRequest(const std::shared_ptr<plat::URLRequest>& request,
        FtFetcherAuthorizationProtocol::AuthorizationHandler didFinish) override;
    // With the token held now; never refreshes. Whether the header was set.
    bool authorizeRequest(plat::URLRequest& request);
    bool isAuthorizingRequest(const std::shared_ptr<plat::URLRequest>& request) const override;
    bool isAuthorizedRequest(const plat::URLRequest& request) const override;
    // Drops every waiting authorization without a callback and stops the refresh.
    void stopAuthorization() override;
    bool canAuthorize() const;
    bool shouldRefreshAccessToken() const;
    // Runs this thread's run loop until the refresh ends or the time is up.
    bool waitForCompletionWithTimeout(double seconds);
    // "gtm-oauth2" and the application's identifier and version.
    std::string userAgent() const;

    // POSTs the token request this authentication calls for (refresh token,
    // else code, else assertion) and reports its end once to `selector`.
    // Null when there is nothing to ask for, or when the fetch could not
    // start (then already reported, its error in `beginError`).
    std::shared_ptr<FtHTTPFetcher> beginTokenFetchWithDelegate(Delegate delegate, TokenFetchSelector selector,
        plat::Error* beginError = nullptr);

    // "kFtOAuth2FetchStarted" (with the kind) or "kFtOAuth2FetchStopped".
    void notifyFetchIsRunning(bool isStarting, const std::shared_ptr<FtHTTPFetcher>& fetcher,
        const std::optional<std::string>& type);

    // Storing replies. The JSON and text forms answer false, changing
    // nothing, when the reply cannot be read.
    void setKeysForResponseDictionary(const plat::Dictionary& dictionary);
    bool setKeysForResponseString(std::string_view text);
    bool setKeysForResponseJSONData(const plat::Data& data);
    static std::optional<plat::Dictionary> dictionaryWithJSONData(const plat::Data& data);

    // The keychain form: refresh token (access token only without one),
    // provider, e-mail, its verification and scope.
    std::string persistenceResponseString() const;
    bool setKeysForPersistenceResponseString(std::string_view text) { return setKeysForResponseString(text); }
    // Makes the next authorization refresh; false without a refresh token.
    std::optional<bool> primeForRefresh() override;
    // Forgets code, tokens, assertion, expiry, error and e-mail.
    void reset();

    std::optional<std::string> accessToken() const { return stringParameter("access_token"); }
    void setAccessToken(std::optional<std::string> value) { setStringParameter("access_token", std::move(value)); }
    std::optional<std::string> refreshToken() const { return stringParameter("refresh_token"); }
    void setRefreshToken(std::optional<std::string> value) { setStringParameter("refresh_token", std::move(value)); }
    std::optional<std::string> code() const { return stringParameter("code"); }
    void setCode(std::optional<std::string> value) { setStringParameter("code", std::move(value)); }
    std::optional<std::string> assertion() const { return stringParameter("assertion"); }
    void setAssertion(std::optional<std::string> value) { setStringParameter("assertion", std::move(value)); }
    std::optional<std::string> errorString() const { return stringParameter("error"); }
    void setErrorString(std::optional<std::string> value) { setStringParameter("error", std::move(value)); }
    std::optional<std::string> tokenType() const { return stringParameter("token_type"); }
    void setTokenType(std::optional<std::string> value) { setStringParameter("token_type", std::move(value)); }
    std::optional<std::string> scope() const { return stringParameter("scope"); }
    void setScope(std::optional<std::string> value) { setStringParameter("scope", std::move(value)); }
    // Seconds, when the stored value is a positive whole number.
    std::optional<std::int64_t> expiresIn() const;
    // Also recomputes the expiration date.
    void setExpiresIn(std::optional<std::int64_t> seconds);
    std::optional<std::string> serviceProvider() const { return stringParameter("serviceProvider"); }
    void setServiceProvider(std::optional<std::string> value) { setStringParameter("serviceProvider", std::move(value)); }
    std::optional<std::string> userEmail() const override { return stringParameter("email"); }
    void setUserEmail(std::optional<std::string> value) { setStringParameter("email", std::move(value)); }
    std::optional<std::string> userEmailIsVerified() const { return stringParameter("isVerified"); }
    void setUserEmailIsVerified(std::optional<std::string> value) { setStringParameter("isVerified", std::move(value)); }

    std::optional<std::string> clientID() const;
    void setClientID(std::optional<std::string> value);
    std::optional<std::string> clientSecret() const;
    void setClientSecret(std::optional<std::string> value);
    std::optional<std::string> redirectURI() const;
    void setRedirectURI(std::optional<std::string> value);
    std::optional<plat::URL> tokenURL() const;
    void setTokenURL(std::optional<plat::URL> url);
    std::optional<plat::Date> expirationDate() const;
    void setExpirationDate(std::optional<plat::Date> date);
    plat::Dictionary parameters() const;
    void setParameters(plat::Dictionary parameters);
    plat::Dictionary additionalTokenRequestParameters() const;
    void setAdditionalTokenRequestParameters(plat::Dictionary parameters);
    std::shared_ptr<FtHTTPFetcher> refreshFetcher() const;
    bool shouldAuthorizeAllRequests() const;
    void setShouldAuthorizeAllRequests(bool flag);
    std::any userData() const;
    void setUserData(std::any data);
    // An empty value removes the key.
    void setProperty(std::any value, const std::string& key);
    std::any propertyForKey(const std::string& key) const;
    std::size_t authorizationQueueCount() const;

    std::optional<std::shared_ptr<FtHTTPFetcherServiceProtocol>> fetcherService() override;
    bool setFetcherService(std::weak_ptr<FtHTTPFetcherServiceProtocol> service) override;

    // Every character but letters, digits and "-._~" as "%XX" per UTF-8 byte.
    static std::string encodedOAuthValueForString(std::string_view text);
    // Keys sorted ignoring case, "key=value" encoded, joined with "&".
    static std::string encodedQueryParametersForDictionary(const plat::Dictionary& parameters);
    // Escapes replaced ("+" stays); the text unchanged when they do not
    // decode to UTF-8.
    static std::string unencodedOAuthParameterForString(std::string_view text);
    static std::optional<plat::Dictionary> dictionaryWithResponseString(std::optional<std::string_view> text);
    // nullopt when the bytes are not UTF-8.
    static std::optional<plat::Dictionary> dictionaryWithResponseData(const plat::Data& data);
    static std::string scopeWithStrings(const std::vector<std::string>& scopes);
    // Form text of a parameter value: strings as they are, numbers in decimal.
    static std::optional<std::string> textOfValue(const plat::Value& value);

private:
    std::optional<std::string> stringParameter(std::string_view key) const;
    void setStringParameter(std::string key, std::optional<std::string> value);
    void updateExpirationDate();
    bool authorizeRequestArgs(const std::shared_ptr<FtOAuth2AuthorizationArgs>& args);
    bool authorizeRequestImmediateArgs(const std::shared_ptr<FtOAuth2AuthorizationArgs>& args);
    void invokeCallbackArgs(const std::shared_ptr<FtOAuth2AuthorizationArgs>& args);
    void finishedRefresh(const std::shared_ptr<FtHTTPFetcher>& fetcher, const std::optional<plat::Error>& error);
    void tokenFetcherFinished(const std::shared_ptr<FtHTTPFetcher>& fetcher, const std::optional<plat::Data>& data,
        std::optional<plat::Error> error, bool wasAnnounced, const Delegate& delegate,
        const TokenFetchSelector& selector);

    // Guards every field: the waiting queue, the tokens and the settings.
    mutable std::recursive_mutex m_lock;
    std::optional<std::string> m_clientID;
    std::optional<std::string> m_clientSecret;
    std::optional<std::string> m_redirectURI;
    std::optional<plat::URL> m_tokenURL;
    std::optional<plat::Date> m_expirationDate;
    plat::Dictionary m_parameters;
    plat::Dictionary m_additionalTokenRequestParameters;
    std::shared_ptr<FtHTTPFetcher> m_refreshFetcher;
    std::vector<std::shared_ptr<FtOAuth2AuthorizationArgs>> m_authorizationQueue;
    std::weak_ptr<FtHTTPFetcherServiceProtocol> m_fetcherService;
    bool m_shouldAuthorizeAllRequests { false };
    std::any m_userData;
    std::map<std::string, std::any> m_properties;
};
