#pragma once

#include "tests/support/HttpTestServer.hpp"

#include <string>

namespace lctest {

// 401 "WWW-Authenticate: NTLM" until the client completes the handshake on
// one connection: its first message is answered with a challenge (a fresh
// server challenge, the domain and a time in the target info), and its
// third message must come on that same connection, for this user, domain
// and password, with a correct NTLMv2 response; then `inner` answers.
// Anything else starts over with a bare challenge. As a proxy: 407 with
// "Proxy-Authenticate", reading "Proxy-Authorization".
HttpTestHandler requireNtlmAuth(std::string user, std::string domain, std::string password, HttpTestHandler inner,
    bool asProxy = false);

}
