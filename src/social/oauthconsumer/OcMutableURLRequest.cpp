/*
 * Builds an OAuth 1.0 signed request. Construction fixes the consumer, token, realm, signature
 * provider, nonce and timestamp, and uses an empty token and the HMAC-SHA1 provider when none is
 * given. prepare() must run after the URL, method and parameters are final. It builds the
 * signature base string from the oauth_ fields plus the request's own parameters, signs it with
 * the consumer and token secrets, and writes the Authorization header. The nonce and timestamp
 * stay fixed for the object, so each prepare() on one request reuses them.
 */
#include "src/social/oauthconsumer/OcMutableURLRequest.hpp"

#include "platform/core/Date.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/TextEscaping.hpp"
#include "platform/core/UUID.hpp"
#include "src/social/oauthconsumer/OcBaseAdditions.hpp"
#include "src/social/oauthconsumer/OcHMAC_SHA1SignatureProvider.hpp"
#include "src/social/oauthconsumer/OcParameterAdditions.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

OcMutableURLRequest::OcMutableURLRequest(plat::URL url, std::shared_ptr<OcConsumer> consumer,
    std::shared_ptr<OcToken> token, std::optional<std::string> realm,
    std::shared_ptr<OcSignatureProviding> signatureProvider)
    : OcMutableURLRequest(std::move(url), std::move(consumer), std::move(token), std::move(realm),
        std::move(signatureProvider), generateNonce(), generateTimestamp())
{
}

// Because this constructor takes the nonce and timestamp directly, a signature can be reproduced
// from known inputs; the constructor above generates them.
OcMutableURLRequest::OcMutableURLRequest(plat::URL url, std::shared_ptr<OcConsumer> consumer,
    std::shared_ptr<OcToken> token, std::optional<std::string> realm,
    std::shared_ptr<OcSignatureProviding> signatureProvider, std::string nonce, std::string timestamp)
    : plat::URLRequest(std::move(url), plat::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, kTimeoutInterval)
    , m_consumer(std::move(consumer))
    , m_token(token ? std::move(token) : std::make_shared<OcToken>())
    , m_realm(std::move(realm).value_or(""))
    , m_signatureProvider(signatureProvider ? std::move(signatureProvider)
                                            : std::make_shared<OcHMAC_SHA1SignatureProvider>())
    , m_nonce(std::move(nonce))
    , m_timestamp(std::move(timestamp))
{
}

std::string OcMutableURLRequest::generateTimestamp()
{
    // Whole seconds since 1970, rounded down: 12.7 seconds becomes "12".
    auto seconds = static_cast<long long>(std::floor(plat::Date::now().timeIntervalSince1970()));
    return plat::format("%lld", seconds);
}

std::string OcMutableURLRequest::generateNonce()
{
    // A fresh UUID string is the nonce for this request object.
    return plat::newUUIDString();
}

std::string OcMutableURLRequest::URLEncodedString(std::string_view text)
{
    return plat::percentReencodeUnreserved(text);
}

std::string OcMutableURLRequest::URLStringWithoutQueryFromURL(const plat::URL& url)
{
    return OcBaseAdditions::URLStringWithoutQuery(url);
}

std::vector<OcRequestParameter> OcMutableURLRequest::parameters() const
{
    std::vector<OcRequestParameter> result;
    for (auto& [name, value] : OcParameterAdditions::encodedParameterPairs(*this))
        result.emplace_back(URLEncodedString(name), URLEncodedString(value));
    return result;
}

void OcMutableURLRequest::setParameters(const std::vector<OcRequestParameter>& parameters)
{
    OcParameterAdditions::setParameters(*this, parameters);
}

std::string OcMutableURLRequest::signatureBaseString() const
{
    std::string consumerKey = m_consumer ? m_consumer->key() : std::string();
    std::vector<OcRequestParameter> all {
        { "oauth_consumer_key", consumerKey },
        { "oauth_signature_method", m_signatureProvider->name() },
        { "oauth_timestamp", m_timestamp },
        { "oauth_nonce", m_nonce },
        { "oauth_version", "1.0" },
    };
    // An absent or empty token key leaves oauth_token out of the base string, the same way
    // prepare() leaves it out of the header.
    if (!m_token->key().value_or("").empty())
        all.emplace_back("oauth_token", *m_token->key());
    // The verifier is signed only when a non-empty pin is present.
    if (!m_token->pin().value_or("").empty())
        all.emplace_back("oauth_verifier", *m_token->pin());
    for (auto& parameter : parameters())
        all.push_back(std::move(parameter));

    // Sorted by encoded name, then encoded value: the order the receiver
    // rebuilds, also when one name is the start of another ("file", "file2").
    std::vector<std::pair<std::string, std::string>> encoded;
    for (const auto& parameter : all)
        encoded.emplace_back(parameter.URLEncodedName(), parameter.URLEncodedValue());
    std::sort(encoded.begin(), encoded.end());
    std::string joined;
    for (const auto& [name, value] : encoded) {
        // The '&' goes only between pairs: a=1 and b=2 join as "a=1&b=2".
        if (!joined.empty())
            joined += '&';
        joined += name + "=" + value;
    }
    // Without a URL, the base string's URL part is empty.
    std::string baseURL = url() ? URLStringWithoutQueryFromURL(*url()) : std::string();
    // Layout is method, encoded URL and encoded pairs joined by '&'. The joined pairs are encoded
    // a second time, so their own '=' and '&' are escaped inside the third part.
    return httpMethod() + "&" + URLEncodedString(baseURL) + "&" + URLEncodedString(joined);
}

void OcMutableURLRequest::prepare()
{
    std::string consumerSecret = m_consumer ? m_consumer->secret() : std::string();
    // The signing key is the encoded consumer secret, '&', then the encoded token secret. With no
    // token secret it ends in '&', e.g. "abc&".
    std::string key = URLEncodedString(consumerSecret) + "&" + URLEncodedString(m_token->secret().value_or(""));
    // Signing comes first so the header below can carry the result. The base string is rebuilt
    // here, so it reflects the parameters as they are at this call.
    m_signature = m_signatureProvider->signClearText(signatureBaseString(), key);

    auto item = [](const char* name, const std::string& value) { return plat::format("%s=\"%s\"", name, value.c_str()); };
    std::vector<std::string> items;
    // realm is always sent, empty when none was given, but unlike the oauth_ fields it is not part
    // of the base string.
    items.push_back(item("realm", URLEncodedString(m_realm)));
    items.push_back(item("oauth_consumer_key", URLEncodedString(m_consumer ? m_consumer->key() : std::string())));
    std::string tokenKey = m_token->key().value_or("");
    if (!tokenKey.empty())
        items.push_back(item("oauth_token", URLEncodedString(tokenKey)));
    items.push_back(item("oauth_signature_method", URLEncodedString(m_signatureProvider->name())));
    items.push_back(item("oauth_signature", URLEncodedString(m_signature)));
    // The timestamp and nonce go in unencoded, while the base string uses their encoded forms.
    items.push_back(item("oauth_timestamp", m_timestamp));
    items.push_back(item("oauth_nonce", m_nonce));
    items.push_back(item("oauth_version", "1.0"));
    std::string pin = m_token->pin().value_or("");
    if (!pin.empty())
        items.push_back(item("oauth_verifier", pin));

    std::string header = "OAuth ";
    // Items join with ", " after "OAuth ", giving OAuth realm="", oauth_consumer_key="k", and so
    // on.
    for (std::size_t i = 0; i < items.size(); ++i)
        header += (i ? ", " : "") + items[i];
    // Each prepare() writes the header again from the current signature.
    setValue(header, "Authorization");
}
