#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// An OAuth 1.0 token (request or access) with its secret and, once the user
// has entered it, the verifier (PIN). A key or secret may be absent; signing
// treats an absent one as the empty string.
class OcToken {
public:
    // Empty key and secret, no verifier.
    OcToken();
    OcToken(std::optional<std::string> key, std::optional<std::string> secret);

    // A token reply "oauth_token=...&oauth_token_secret=...": "oauth_token",
    // "oauth_token_secret" and "oauth_verifier" are taken as they stand (no
    // percent-decoding); other names and pieces without '=' are ignored.
    static std::shared_ptr<OcToken> createWithHTTPResponseBody(std::string_view body);
    // The pair stored by storeInUserDefaults; nullptr when either is missing.
    static std::shared_ptr<OcToken> createFromUserDefaults(std::string_view serviceProviderName, std::string_view prefix);

    // Writes key and secret under "OAUTH_<prefix>_<provider>_KEY" and
    // "..._SECRET" (an absent one removes its entry), saves the store, returns 0.
    int storeInUserDefaults(std::string_view serviceProviderName, std::string_view prefix) const;

    const std::optional<std::string>& key() const { return m_key; }
    void setKey(std::optional<std::string> key) { m_key = std::move(key); }
    const std::optional<std::string>& secret() const { return m_secret; }
    void setSecret(std::optional<std::string> secret) { m_secret = std::move(secret); }
    const std::optional<std::string>& pin() const { return m_pin; }
    void setPin(std::optional<std::string> pin) { m_pin = std::move(pin); }

private:
    std::optional<std::string> m_key;
    std::optional<std::string> m_secret;
    std::optional<std::string> m_pin;
};
