/*
 * Signs OAuth 1.0 requests for the feedback client. A YOAuthRequest holds a consumer, an optional
 * token, the HTTP method, the URL and the caller's parameters. prepareRequest fills in the oauth_*
 * parameters, builds the base string from the method, the URL and the sorted parameters, and signs
 * it with the consumer and token secrets through the chosen YOAuthSignatureMethod. The results are
 * stored in the request, so buildAuthorizationHeaderValue and the signable readers give signed
 * values only after prepareRequest has run. Each call to prepareRequest draws a fresh nonce and
 * timestamp.
 */
#include "src/feedback/YOAuth.hpp"

#include "platform/core/Crypto.hpp"
#include "platform/core/Date.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/TextEscaping.hpp"
#include "platform/core/UUID.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

std::string encoded(std::string_view text) { return plat::percentEncodeUnreserved(text); }

// A missing or non-string value reads as an empty string, so an absent field is signed and printed
// as "" instead of failing.
std::string textOf(const plat::Value& value) { return value.stringValue().value_or(""); }

}

std::shared_ptr<YOAuthConsumer> YOAuthConsumer::consumerWithKey(std::string key, std::string secret)
{
    return std::make_shared<YOAuthConsumer>(YOAuthConsumer { std::move(key), std::move(secret) });
}

std::shared_ptr<YOAuthToken> YOAuthToken::tokenWithKey(std::string key, std::string secret)
{
    return std::make_shared<YOAuthToken>(YOAuthToken { std::move(key), std::move(secret) });
}

std::shared_ptr<YOAuthToken> YOAuthToken::tokenWithDictionary(const plat::Value& dictionary)
{
    return tokenWithKey(textOf(dictionary["oauth_token"]), textOf(dictionary["oauth_token_secret"]));
}

std::string YOAuthSignatureMethod_HMAC_SHA1::buildSignature(std::string_view signableString, std::string_view secrets) const
{
    // An HMAC-SHA1 digest is 20 bytes, which Base64 turns into 28 characters, so 32 holds it.
    // length goes in as the buffer size and is then used as the count of characters to keep. A
    // failed encode gives an empty signature.
    plat::Data digest = plat::hmacSha1(secrets, signableString);
    char buffer[32];
    std::size_t length = sizeof buffer;
    if (!plat::base64EncodeIntoBuffer(plat::bytesOf(digest), buffer, length))
        return {};
    return std::string(buffer, length);
}

std::string YOAuthUtil::oauth_timestamp()
{
    // The value is whole seconds rounded down: 12.9 seconds after the epoch gives "12".
    return std::to_string(static_cast<long long>(std::floor(plat::Date::now().timeIntervalSince1970())));
}

std::string YOAuthUtil::oauth_nonce()
{
    return plat::newUUIDString();
}

YOAuthRequest::YOAuthRequest(std::shared_ptr<YOAuthConsumer> consumer, plat::URL url, std::string httpMethod,
    std::shared_ptr<YOAuthToken> token, std::string_view signatureMethod)
    : m_consumer(std::move(consumer))
    , m_token(std::move(token))
    , m_httpMethod(std::move(httpMethod))
    , m_url(std::move(url))
{
    // An unknown name leaves m_signatureMethod null. prepareRequest then writes an empty method
    // name and an empty signature instead of calling through it.
    if (signatureMethod.empty() || signatureMethod == "HMAC-SHA1")
        m_signatureMethod = std::make_unique<YOAuthSignatureMethod_HMAC_SHA1>();
    else if (signatureMethod == "PLAINTEXT")
        m_signatureMethod = std::make_unique<YOAuthSignatureMethod_PLAINTEXT>();
    else
        plat::logWarningf("Signature Method: \"%s\" not supported.", std::string(signatureMethod).c_str());
}

void YOAuthRequest::prepareRequest()
{
    m_oauthTimestamp = YOAuthUtil::oauth_timestamp();
    m_oauthNonce = YOAuthUtil::oauth_nonce();
    m_oauthVersion = YOAuthUtil::oauth_version();
    // The map is rebuilt from scratch, so a second call drops the earlier nonce, token and
    // signature. m_consumer is dereferenced here and must not be null.
    m_oauthParams = plat::Dictionary {
        { "oauth_nonce", plat::Value(m_oauthNonce) },
        { "oauth_timestamp", plat::Value(m_oauthTimestamp) },
        { "oauth_version", plat::Value(m_oauthVersion) },
        { "oauth_consumer_key", plat::Value(m_consumer->key) },
        { "oauth_signature_method", plat::Value(m_signatureMethod ? m_signatureMethod->name() : std::string()) },
    };
    // oauth_token is added only for a token with a non-empty key, the same test the header uses,
    // so the set that is signed and the set that is sent agree.
    if (hasTokenKey())
        m_oauthParams.set("oauth_token", plat::Value(m_token->key));
    // Signing has to come after every other oauth_* entry is in place, because signableString
    // reads m_oauthParams through signableParameters.
    m_oauthSignature = m_signatureMethod ? m_signatureMethod->buildSignature(signableString(), signableSecrets()) : std::string();
    m_oauthParams.set("oauth_signature", plat::Value(m_oauthSignature));
}

plat::Dictionary YOAuthRequest::allRequestParametersAsDictionary() const
{
    // Caller parameters are set after the OAuth ones, so a caller entry named, for example,
    // oauth_nonce replaces the generated value in what is signed.
    plat::Dictionary all = m_oauthParams;
    for (const auto& [name, value] : m_requestParams)
        all.set(name, value);
    return all;
}

std::string YOAuthRequest::signableParameters() const
{
    std::vector<std::string> pairs;
    for (const auto& [name, value] : allRequestParametersAsDictionary()) {
        // The signature is never part of its own input. Skipping it lets signableParameters run
        // again after prepareRequest and give the same text.
        if (name != "oauth_signature")
            pairs.push_back(encoded(name) + "=" + encoded(textOf(value)));
    }
    // Pairs are sorted by their whole encoded text, so caller parameters {b:2, a:1} come out as
    // "a=1&b=2". When one key is a prefix of another, '=' is compared against the longer key's
    // next character.
    std::sort(pairs.begin(), pairs.end());
    std::string joined;
    for (const std::string& pair : pairs) {
        if (!joined.empty())
            joined += '&';
        joined += pair;
    }
    return joined;
}

std::string YOAuthRequest::signableString() const
{
    // Each part is encoded on its own, so the '&' characters inside the parameter part become %26
    // while the two joining '&' stay bare.
    return encoded(m_httpMethod) + "&" + encoded(m_url.absoluteString()) + "&" + encoded(signableParameters());
}

std::string YOAuthRequest::signableSecrets() const
{
    // With no token the key still ends in '&': a consumer secret "cs" gives "cs&".
    return m_consumer->secret + "&" + (m_token ? m_token->secret : std::string());
}

std::string YOAuthRequest::buildAuthorizationHeaderValue() const
{
    std::vector<std::pair<std::string, std::string>> items;
    // realm, when set, comes first and is percent-encoded like every other item.
    if (!m_realm.empty())
        items.emplace_back("realm", m_realm);
    for (const char* name : { "oauth_consumer_key", "oauth_signature_method", "oauth_signature", "oauth_timestamp",
             "oauth_nonce", "oauth_version" })
        items.emplace_back(name, textOf(m_oauthParams.get(name)));
    // The token item always comes last, after the six fixed oauth_* items.
    if (hasTokenKey())
        items.emplace_back("oauth_token", m_token->key);
    std::string header = "OAuth ";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i)
            header += ',';
        header += items[i].first + "=\"" + encoded(items[i].second) + "\"";
    }
    return header;
}
