#pragma once

#include "platform/net/URLCredential.hpp"

#include "platform/core/Value.hpp"
#include <map>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// One authentication scheme a server offered in "WWW-Authenticate" (or a
// proxy in "Proxy-Authenticate"), and the "Authorization" value answering it
// with a credential. Basic, Digest (MD5, MD5-sess, qop "auth") and NTLM
// (NTLMv2) are known. NTLM is a handshake on one connection: a bare "NTLM"
// challenge is answered with the client's first message, a challenge
// carrying the server's message with the third.
//
// A Digest challenge is refused when its nonce is empty, or when its nonce,
// realm or opaque value (echoed in the answer) is longer than
// kMaxDigestEchoLength bytes or holds a control character (CR and LF
// included).
class HTTPAuthorization {
public:
    static constexpr std::size_t kMaxDigestEchoLength = 1024;

    // The strongest known scheme among the header values; nullopt when none
    // is known (or a Digest challenge is refused, see above, or an NTLM one carries
    // something that is not a challenge message).
    static std::optional<HTTPAuthorization> fromChallenges(const std::vector<std::string>& headerValues);

    const std::string& scheme() const { return m_scheme; }
    std::optional<std::string> realm() const { return parameter("realm"); }
    std::optional<std::string> parameter(std::string_view name) const;
    // The platform's name for the scheme (URLProtectionSpace constants).
    std::string authenticationMethod() const;
    // NTLM names an account domain with the user.
    bool needsAccountDomain() const { return m_scheme == "NTLM"; }
    // A challenge that carries the server's step of a handshake under way:
    // it answers what was sent rather than rejecting it.
    bool continuesHandshake() const { return !m_serverMessage.empty(); }
    // The same scheme before any server step, to begin a handshake afresh.
    HTTPAuthorization handshakeStart() const;

    // The header value for a request of `method` to `requestTarget`
    // (path and query). Digest uses `clientNonce` and nonce count 1. Empty
    // when no answer can be made (NTLM without MD4, or names too long).
    std::string authorizationValue(const URLCredential& credential, std::string_view method,
        std::string_view requestTarget, std::string_view clientNonce) const;

    // A fresh random client nonce (16 hex digits).
    static std::string makeClientNonce();

private:
    std::string m_scheme;
    std::map<std::string, std::string> m_parameters; // names lower-cased
    Data m_serverMessage;                           // NTLM's challenge message
};

}
