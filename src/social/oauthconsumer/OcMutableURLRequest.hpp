#pragma once

// src/social/oauthconsumer: OAuth 1.0 signing for the Twitter road: consumer,
// token, parameters and this signed request.

#include "platform/net/URLRequest.hpp"
#include "src/social/oauthconsumer/OcConsumer.hpp"
#include "src/social/oauthconsumer/OcRequestParameter.hpp"
#include "src/social/oauthconsumer/OcSignatureProviding.hpp"
#include "src/social/oauthconsumer/OcToken.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A request that signs itself with OAuth 1.0 into its "Authorization" header.
// Set the method, URL and body, then prepare(); prepare() may run again after
// changes and signs with the same nonce and timestamp.
class OcMutableURLRequest : public plat::URLRequest {
public:
    static constexpr double kTimeoutInterval = 10;

    // Reloads ignoring cached data, times out after 10 seconds; a missing
    // token becomes an empty one, a missing realm the empty string and a
    // missing provider HMAC-SHA1. The timestamp and nonce are made now.
    OcMutableURLRequest(plat::URL url, std::shared_ptr<OcConsumer> consumer, std::shared_ptr<OcToken> token,
        std::optional<std::string> realm, std::shared_ptr<OcSignatureProviding> signatureProvider);
    // The same with a given nonce and timestamp.
    OcMutableURLRequest(plat::URL url, std::shared_ptr<OcConsumer> consumer, std::shared_ptr<OcToken> token,
        std::optional<std::string> realm, std::shared_ptr<OcSignatureProviding> signatureProvider, std::string nonce,
        std::string timestamp);

    void prepare();

    // The request's own parameters, names and values normalised by
    // URLEncodedString (see OcParameterAdditions for where they come from).
    std::vector<OcRequestParameter> parameters() const;
    void setParameters(const std::vector<OcRequestParameter>& parameters);

    // Replaces the escapes, then percent-encodes: encoded text is normalised,
    // not encoded twice.
    static std::string URLEncodedString(std::string_view text);
    static std::string URLStringWithoutQueryFromURL(const plat::URL& url);

    // What prepare() signs: method, URL without query and the sorted OAuth
    // and request parameters, each encoded.
    std::string signatureBaseString() const;

    const std::shared_ptr<OcConsumer>& consumer() const { return m_consumer; }
    void setConsumer(std::shared_ptr<OcConsumer> consumer) { m_consumer = std::move(consumer); }
    const std::shared_ptr<OcToken>& token() const { return m_token; }
    void setToken(std::shared_ptr<OcToken> token) { m_token = token ? std::move(token) : std::make_shared<OcToken>(); }
    const std::string& realm() const { return m_realm; }
    void setRealm(std::string realm) { m_realm = std::move(realm); }
    const std::shared_ptr<OcSignatureProviding>& signatureProvider() const { return m_signatureProvider; }
    // Empty until prepare().
    const std::string& signature() const { return m_signature; }
    const std::string& nonce() const { return m_nonce; }
    const std::string& timestamp() const { return m_timestamp; }

private:
    // Whole seconds since 1970 in 64 bits, so 2038 does not wrap.
    static std::string generateTimestamp();
    static std::string generateNonce();

    std::shared_ptr<OcConsumer> m_consumer;
    std::shared_ptr<OcToken> m_token;
    std::string m_realm;
    std::shared_ptr<OcSignatureProviding> m_signatureProvider;
    std::string m_signature;
    std::string m_nonce;
    std::string m_timestamp;
};
