#pragma once

#include "platform/core/Error.hpp"
#include "platform/core/Value.hpp"
#include "platform/net/URLRequest.hpp"
#include "src/google/fetcher/FtFetcherAuthorizationProtocol.hpp"
#include "src/google/signin/OAuthParameter.hpp"

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One OAuth 1.0a consumer identity (HMAC-SHA1, consumer key and secret) with
// the token a sign-in obtained; signs requests with it, as an "Authorization"
// header or as URL query parameters. Used on the main thread.
//
// Every string property is an entry of one table keyed by its wire name
// ("oauth_token", "scope"...); setting nullopt removes it, and a missing or
// empty value is never sent.
class FtOAuthAuthentication : public FtFetcherAuthorizationProtocol {
public:
    static constexpr const char* kErrorDomain = "org.lenscrest.FtOAuth";
    static constexpr int kErrorCodeCannotAuthorize = -1;

    using Parameters = std::vector<OAuthParameter>;
    using KeyList = std::vector<std::string>;
    using ResponseDictionary = std::map<std::string, std::string>;
    using AuthorizationHandler = std::function<void(
        FtOAuthAuthentication& authentication, plat::URLRequest& request, const std::optional<plat::Error>& error)>;

    // HMAC-SHA1 with consumer key and secret "anonymous".
    static std::shared_ptr<FtOAuthAuthentication> authForInstalledApp();
    // Also sets the version "1.0".
    FtOAuthAuthentication(std::string signatureMethod, std::string consumerKey, std::string privateKey);

    // Signing a resource request. Without a token nothing changes and the
    // answer is false; otherwise the request carries the resource parameters
    // (header, or query with shouldUseParamsToAuthorize) and the answer is true.
    bool authorizeRequest(plat::URLRequest& request);
    // The same, then `didFinish` (when given) runs before returning, with an
    // error of code -1 in kErrorDomain when the request could not be signed.
    void authorizeRequest(plat::URLRequest& request, const AuthorizationHandler& didFinish);
    // As the fetcher's authorizer: signs at once, then calls `didFinish`.
    bool authorizeRequest(const std::shared_ptr<plat::URLRequest>& request,
        FtFetcherAuthorizationProtocol::AuthorizationHandler didFinish) override;
    bool canAuthorize() const { return hasAccessToken(); }
    // Signing is immediate: there is nothing to stop or wait for.
    void stopAuthorization() override { }
    bool isAuthorizingRequest(const plat::URLRequest&) const { return false; }
    bool isAuthorizingRequest(const std::shared_ptr<plat::URLRequest>&) const override { return false; }
    // A non-empty "oauth_token" in the query (parameter mode) or a non-empty
    // "Authorization" header.
    bool isAuthorizedRequest(const plat::URLRequest& request) const override;

    // The parameters of a key list in the list's order (those with a value),
    // then the nonce, the timestamp and the signature when the list names them.
    Parameters paramsForKeys(const KeyList& keys, const plat::URLRequest& request) const;
    // What is signed: method, normalised URL, and the parameters with those
    // of the query (and of a form body, except for GET), sorted and encoded.
    std::string signatureBaseString(Parameters params, const plat::URLRequest& request) const;
    // nullopt unless the signature method is "HMAC-SHA1".
    std::optional<std::string> signatureForParams(Parameters params, const plat::URLRequest& request) const;

    static const KeyList& tokenRequestKeys();
    static const KeyList& tokenAuthorizeKeys();
    static const KeyList& tokenAccessKeys();
    static const KeyList& tokenResourceKeys();

    void addRequestTokenHeaderToRequest(plat::URLRequest& request) const { addAuthorizationHeaderToRequest(request, tokenRequestKeys()); }
    void addRequestTokenParamsToRequest(plat::URLRequest& request) const { addParamsForKeys(tokenRequestKeys(), request); }
    void addAuthorizeTokenHeaderToRequest(plat::URLRequest& request) const { addAuthorizationHeaderToRequest(request, tokenAuthorizeKeys()); }
    void addAuthorizeTokenParamsToRequest(plat::URLRequest& request) const { addParamsForKeys(tokenAuthorizeKeys(), request); }
    void addAccessTokenHeaderToRequest(plat::URLRequest& request) const { addAuthorizationHeaderToRequest(request, tokenAccessKeys()); }
    void addAccessTokenParamsToRequest(plat::URLRequest& request) const { addParamsForKeys(tokenAccessKeys(), request); }
    void addResourceTokenHeaderToRequest(plat::URLRequest& request) const { addAuthorizationHeaderToRequest(request, tokenResourceKeys()); }
    void addResourceTokenParamsToRequest(plat::URLRequest& request) const { addParamsForKeys(tokenResourceKeys(), request); }

    // Appends the parameters, in the given order, to the URL's query.
    static void addParams(const Parameters& params, plat::URLRequest& request);
    void addParamsForKeys(const KeyList& keys, plat::URLRequest& request) const;
    // The "oauth_" parameters of the list go into the "Authorization" header
    // (after the realm, when one is set); the others into the URL's query.
    void addAuthorizationHeaderToRequest(plat::URLRequest& request, const KeyList& keys) const;

    // Takes the token, its secret and the other reply keys that are present.
    void setKeysForResponseDictionary(const ResponseDictionary& dictionary);
    void setKeysForResponseData(const plat::Data& data);
    void setKeysForResponseString(std::string_view text);

    // The keychain form: token, token secret, provider and e-mail entries
    // that have values, encoded and joined with '&'.
    std::string persistenceResponseString() const;
    void setKeysForPersistenceResponseString(std::string_view text) { setKeysForResponseString(text); }
    // Back to the consumer identity: no token, secret or e-mail.
    void reset();

    // "+" is a space, then each "&" piece splits at its first '=' and both
    // halves are percent-decoded; a piece without '=' has an empty value.
    static void addQueryString(std::string_view query, Parameters& params);
    static void addQueryFromRequest(const plat::URLRequest& request, Parameters& params);
    // Only a non-empty body of "application/x-www-form-urlencoded" counts.
    static void addBodyFromRequest(const plat::URLRequest& request, Parameters& params);
    static std::string paramStringForParams(Parameters params, std::string_view joiner, bool shouldQuote, bool shouldSort);
    // Lower-cased scheme and host, the port unless it is the scheme's
    // default, and the path as written ("/" when empty); no query.
    static std::string normalizedRequestURLStringForRequest(const plat::URLRequest& request);

    // Every character but letters, digits and "-._~" as "%XX" per UTF-8 byte.
    static std::string encodedOAuthParameterForString(std::string_view text);
    // Replaces escapes ('+' stays); nullopt when they do not decode as UTF-8.
    static std::optional<std::string> unencodedOAuthParameterForString(std::string_view text);
    // A form-encoded reply: empty pieces and pieces starting with '=' are
    // skipped, names and values decoded, a later name replaces an earlier one.
    static ResponseDictionary dictionaryWithResponseString(std::string_view text);
    // UTF-8 text, else an empty dictionary.
    static ResponseDictionary dictionaryWithResponseData(const plat::Data& data);
    static std::string scopeWithStrings(const std::vector<std::string>& scopes);
    static std::string HMACSHA1HashForConsumerSecret(std::string_view consumerSecret, std::string_view tokenSecret,
        std::string_view body);
    static std::string stringWithBase64ForData(const plat::Data& data);
    // The query's parameters sorted and joined with '&' in encoded form.
    static std::string normalizeQueryString(std::string_view query);

    std::optional<std::string> scope() const { return paramValue("scope"); }
    void setScope(std::optional<std::string> value) { setParamValue("scope", std::move(value)); }
    std::optional<std::string> displayName() const { return paramValue("xoauth_displayname"); }
    void setDisplayName(std::optional<std::string> value) { setParamValue("xoauth_displayname", std::move(value)); }
    std::optional<std::string> hostedDomain() const { return paramValue("hd"); }
    void setHostedDomain(std::optional<std::string> value) { setParamValue("hd", std::move(value)); }
    std::optional<std::string> domain() const { return paramValue("domain"); }
    void setDomain(std::optional<std::string> value) { setParamValue("domain", std::move(value)); }
    std::optional<std::string> iconURLString() const { return paramValue("iconUrl"); }
    void setIconURLString(std::optional<std::string> value) { setParamValue("iconUrl", std::move(value)); }
    std::optional<std::string> language() const { return paramValue("hl"); }
    void setLanguage(std::optional<std::string> value) { setParamValue("hl", std::move(value)); }
    std::optional<std::string> mobile() const { return paramValue("btmpl"); }
    void setMobile(std::optional<std::string> value) { setParamValue("btmpl", std::move(value)); }
    std::optional<std::string> signatureMethod() const { return paramValue("oauth_signature_method"); }
    void setSignatureMethod(std::optional<std::string> value) { setParamValue("oauth_signature_method", std::move(value)); }
    std::optional<std::string> consumerKey() const { return paramValue("oauth_consumer_key"); }
    void setConsumerKey(std::optional<std::string> value) { setParamValue("oauth_consumer_key", std::move(value)); }
    std::optional<std::string> token() const { return paramValue("oauth_token"); }
    void setToken(std::optional<std::string> value) { setParamValue("oauth_token", std::move(value)); }
    std::optional<std::string> callback() const { return paramValue("oauth_callback"); }
    void setCallback(std::optional<std::string> value) { setParamValue("oauth_callback", std::move(value)); }
    std::optional<std::string> verifier() const { return paramValue("oauth_verifier"); }
    void setVerifier(std::optional<std::string> value) { setParamValue("oauth_verifier", std::move(value)); }
    std::optional<std::string> serviceProvider() const { return paramValue("serviceProvider"); }
    void setServiceProvider(std::optional<std::string> value) { setParamValue("serviceProvider", std::move(value)); }
    std::optional<std::string> userEmail() const override { return paramValue("email"); }
    void setUserEmail(std::optional<std::string> value) { setParamValue("email", std::move(value)); }
    std::optional<std::string> userEmailIsVerified() const { return paramValue("isVerified"); }
    void setUserEmailIsVerified(std::optional<std::string> value) { setParamValue("isVerified", std::move(value)); }
    std::optional<std::string> tokenSecret() const { return paramValue("oauth_token_secret"); }
    void setTokenSecret(std::optional<std::string> value) { setParamValue("oauth_token_secret", std::move(value)); }
    std::optional<std::string> callbackConfirmed() const { return paramValue("oauth_callback_confirmed"); }
    void setCallbackConfirmed(std::optional<std::string> value) { setParamValue("oauth_callback_confirmed", std::move(value)); }
    std::optional<std::string> version() const { return paramValue("oauth_version"); }
    void setVersion(std::optional<std::string> value) { setParamValue("oauth_version", std::move(value)); }

    // Normally unset: each signature then gets a fresh value.
    const std::optional<std::string>& timestamp() const { return m_timestamp; }
    void setTimestamp(std::optional<std::string> timestamp) { m_timestamp = std::move(timestamp); }
    const std::optional<std::string>& nonce() const { return m_nonce; }
    void setNonce(std::optional<std::string> nonce) { m_nonce = std::move(nonce); }

    // True only while the flag is set and the token is not empty.
    bool hasAccessToken() const;
    void setHasAccessToken(bool flag) { m_hasAccessToken = flag; }
    // The token while the flag is set.
    std::optional<std::string> accessToken() const;
    // Stores the token and sets the flag.
    void setAccessToken(std::optional<std::string> token);

    const std::optional<std::string>& realm() const { return m_realm; }
    void setRealm(std::optional<std::string> realm) { m_realm = std::move(realm); }
    // The consumer secret.
    const std::optional<std::string>& privateKey() const { return m_privateKey; }
    void setPrivateKey(std::optional<std::string> key) { m_privateKey = std::move(key); }
    bool shouldUseParamsToAuthorize() const { return m_shouldUseParamsToAuthorize; }
    void setShouldUseParamsToAuthorize(bool flag) { m_shouldUseParamsToAuthorize = flag; }
    const std::any& userData() const { return m_userData; }
    void setUserData(std::any data) { m_userData = std::move(data); }

private:
    std::optional<std::string> paramValue(const std::string& name) const;
    void setParamValue(const std::string& name, std::optional<std::string> value);
    std::string currentTimestamp() const;
    std::string currentNonce() const;

    std::map<std::string, std::string> m_paramValues;
    std::optional<std::string> m_realm;
    std::optional<std::string> m_privateKey;
    std::optional<std::string> m_timestamp;
    std::optional<std::string> m_nonce;
    bool m_hasAccessToken { false };
    bool m_shouldUseParamsToAuthorize { false };
    std::any m_userData;
};
