/*
 * Builds OAuth tokens from a token reply body or from user defaults, and writes key and secret
 * back to user defaults under names made from a prefix and a provider name. createFromUserDefaults
 * reads exactly the entries storeInUserDefaults writes; the verifier is never stored.
 */
#include "src/social/oauthconsumer/OcToken.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/UserDefaults.hpp"

namespace {

// %.*s is needed because a string_view need not end in a null byte. Example: prefix "P", provider
// "S" and suffix "KEY" give "OAUTH_P_S_KEY".
std::string userDefaultsKey(std::string_view prefix, std::string_view serviceProviderName, const char* suffix)
{
    return plat::format("OAUTH_%.*s_%.*s_%s", int(prefix.size()), prefix.data(), int(serviceProviderName.size()),
        serviceProviderName.data(), suffix);
}

}

// Key and secret are present but empty, not absent; OcMutableURLRequest::setToken uses this form
// in place of a missing token.
OcToken::OcToken()
    : m_key(std::string())
    , m_secret(std::string())
{
}

OcToken::OcToken(std::optional<std::string> key, std::optional<std::string> secret)
    : m_key(std::move(key))
    , m_secret(std::move(secret))
{
}

std::shared_ptr<OcToken> OcToken::createWithHTTPResponseBody(std::string_view body)
{
    // Both start absent, so a reply lacking a name leaves that field absent rather than empty.
    auto token = std::make_shared<OcToken>(std::nullopt, std::nullopt);
    std::size_t start = 0;
    // The <= lets the loop run once for an empty body and once for the empty piece after a
    // trailing '&'; start passes size() only after the last piece. Example:
    // "oauth_token=a&oauth_token_secret=b=c" gives key "a" and secret "b".
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string_view::npos)
            end = body.size();
        std::string_view pair = body.substr(start, end - start);
        start = end + 1;
        std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos)
            continue;
        std::string_view name = pair.substr(0, equals);
        std::string_view rest = pair.substr(equals + 1);
        // Only the piece up to a further '=' is the value.
        std::string value(rest.substr(0, rest.find('=')));
        // A name that appears twice keeps its last value.
        if (name == "oauth_token")
            token->m_key = std::move(value);
        else if (name == "oauth_token_secret")
            token->m_secret = std::move(value);
        else if (name == "oauth_verifier")
            token->m_pin = std::move(value);
    }
    return token;
}

std::shared_ptr<OcToken> OcToken::createFromUserDefaults(std::string_view serviceProviderName, std::string_view prefix)
{
    auto& defaults = plat::UserDefaults::standardUserDefaults();
    auto key = defaults.stringForKey(userDefaultsKey(prefix, serviceProviderName, "KEY"));
    auto secret = defaults.stringForKey(userDefaultsKey(prefix, serviceProviderName, "SECRET"));
    // Both entries must exist; a key alone or a secret alone gives no token.
    if (!key || !secret)
        return nullptr;
    return std::make_shared<OcToken>(std::move(key), std::move(secret));
}

int OcToken::storeInUserDefaults(std::string_view serviceProviderName, std::string_view prefix) const
{
    auto& defaults = plat::UserDefaults::standardUserDefaults();
    auto store = [&](const char* suffix, const std::optional<std::string>& value) {
        std::string name = userDefaultsKey(prefix, serviceProviderName, suffix);
        if (value)
            defaults.setObject(name, plat::Value(*value));
        else
            defaults.removeObjectForKey(name);
    };
    store("KEY", m_key);
    store("SECRET", m_secret);
    // The store is written out once, after both entries have changed.
    defaults.synchronize();
    // Always 0; no step here reports a failure.
    return 0;
}
