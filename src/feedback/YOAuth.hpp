#pragma once

// The feedback client's OAuth 1.0 signer. It keeps the service's own rules:
// parameter pairs sorted by their encoded pair text, a signing key whose two
// secrets are not percent-encoded, and a header whose items are joined by a
// bare comma.

#include "platform/core/Value.hpp"
#include "platform/net/URL.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct YOAuthConsumer {
    std::string key;
    std::string secret;

    static std::shared_ptr<YOAuthConsumer> consumerWithKey(std::string key, std::string secret);
};

struct YOAuthToken {
    std::string key;
    std::string secret;

    static std::shared_ptr<YOAuthToken> tokenWithKey(std::string key, std::string secret);
    // From "oauth_token" and "oauth_token_secret"; a missing one is empty.
    static std::shared_ptr<YOAuthToken> tokenWithDictionary(const plat::Value& dictionary);
};

class YOAuthSignatureMethod {
public:
    virtual ~YOAuthSignatureMethod() = default;
    virtual std::string name() const = 0;
    virtual std::string buildSignature(std::string_view signableString, std::string_view secrets) const = 0;
    bool checkSignature(std::string_view signature, std::string_view signableString, std::string_view secrets) const
    {
        return buildSignature(signableString, secrets) == signature;
    }
};

class YOAuthSignatureMethod_HMAC_SHA1 : public YOAuthSignatureMethod {
public:
    std::string name() const override { return "HMAC-SHA1"; }
    // HMAC-SHA1 of the UTF-8 bytes, in Base64 (28 characters).
    std::string buildSignature(std::string_view signableString, std::string_view secrets) const override;
};

class YOAuthSignatureMethod_PLAINTEXT : public YOAuthSignatureMethod {
public:
    std::string name() const override { return "PLAINTEXT"; }
    std::string buildSignature(std::string_view, std::string_view secrets) const override { return std::string(secrets); }
};

struct YOAuthUtil {
    // Seconds since 1970, in decimal; 64-bit so it does not wrap in 2038.
    static std::string oauth_timestamp();
    // A new UUID in its canonical upper-case text.
    static std::string oauth_nonce();
    static std::string oauth_version() { return "1.0"; }
};

// One signed request: made, given its parameters, prepared, then read.
class YOAuthRequest {
public:
    // An empty name or "HMAC-SHA1" signs with HMAC-SHA1, "PLAINTEXT" in plain
    // text; any other name is logged and leaves no signature method, and such
    // a request is not to be prepared.
    YOAuthRequest(std::shared_ptr<YOAuthConsumer> consumer, plat::URL url, std::string httpMethod,
        std::shared_ptr<YOAuthToken> token = nullptr, std::string_view signatureMethod = {});

    void setRequestParams(plat::Dictionary params) { m_requestParams = std::move(params); }
    void setRealm(std::string realm) { m_realm = std::move(realm); }
    void setToken(std::shared_ptr<YOAuthToken> token) { m_token = std::move(token); }

    // Draws a new nonce and timestamp and signs.
    void prepareRequest();
    // "OAuth realm=...,oauth_consumer_key=...,..." (realm only when set).
    std::string buildAuthorizationHeaderValue() const;

    plat::Dictionary allRequestParametersAsDictionary() const;
    plat::Dictionary allNonOAuthRequestParametersAsDictionary() const { return m_requestParams; }
    plat::Dictionary allOAuthRequestParametersAsDictionary() const { return m_oauthParams; }

    const YOAuthSignatureMethod* signatureMethod() const { return m_signatureMethod.get(); }
    const std::string& oauthSignature() const { return m_oauthSignature; }
    const std::string& oauthNonce() const { return m_oauthNonce; }
    const std::string& oauthTimestamp() const { return m_oauthTimestamp; }
    const std::string& oauthVersion() const { return m_oauthVersion; }

    // The three parts of what is signed, and the key it is signed with.
    std::string signableParameters() const;
    std::string signableString() const;
    std::string signableSecrets() const;

private:
    bool hasTokenKey() const { return m_token && !m_token->key.empty(); }

    std::shared_ptr<YOAuthConsumer> m_consumer;
    std::shared_ptr<YOAuthToken> m_token;
    std::string m_realm;
    std::string m_httpMethod;
    plat::URL m_url;
    plat::Dictionary m_requestParams;
    std::unique_ptr<YOAuthSignatureMethod> m_signatureMethod;
    plat::Dictionary m_oauthParams;
    std::string m_oauthSignature;
    std::string m_oauthNonce;
    std::string m_oauthVersion;
    std::string m_oauthTimestamp;
};
