#pragma once

#include "platform/net/URLCredential.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// One authentication scheme a server offered in "WWW-Authenticate" (or a
// proxy in "Proxy-Authenticate"), and the "Authorization" value answering it
// with a credential. Basic and Digest (MD5, MD5-sess, qop "auth") are known.
class HTTPAuthorization {
public:
    // The strongest known scheme among the header values; nullopt when none
    // is known (or a Digest challenge lacks its nonce).
    static std::optional<HTTPAuthorization> fromChallenges(const std::vector<std::string>& headerValues);

    const std::string& scheme() const { return m_scheme; }
    std::optional<std::string> realm() const { return parameter("realm"); }
    std::optional<std::string> parameter(std::string_view name) const;
    // The platform's name for the scheme (URLProtectionSpace constants).
    std::string authenticationMethod() const;

    // The header value for a request of `method` to `requestTarget`
    // (path and query). Digest uses `clientNonce` and nonce count 1.
    std::string authorizationValue(const URLCredential& credential, std::string_view method,
        std::string_view requestTarget, std::string_view clientNonce) const;

    // A fresh random client nonce (16 hex digits).
    static std::string makeClientNonce();

private:
    std::string m_scheme;
    std::map<std::string, std::string> m_parameters; // names lower-cased
};

}
