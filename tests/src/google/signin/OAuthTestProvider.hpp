#pragma once

#include "tests/support/HttpTestServer.hpp"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace signintest {

// An OAuth 1.0a provider on a loopback test server. It checks the HMAC-SHA1
// signature of every token and resource request on its own (a 401 when it
// does not hold), hands out a request token, shows an authorization page
// whose link redirects to the callback with the token and a verifier, and
// trades the verified request token for an access token. The Google paths
// answer the same way, with the e-mail reply and the revocation endpoint.
class OAuthTestProvider {
public:
    static constexpr const char* kConsumerKey = "lenscrest-key";
    static constexpr const char* kConsumerSecret = "consumer secret&1";
    static constexpr const char* kRequestToken = "request-token-1";
    static constexpr const char* kRequestSecret = "request secret";
    static constexpr const char* kVerifier = "verifier-42";
    static constexpr const char* kAccessToken = "access-token-7";
    static constexpr const char* kAccessSecret = "access/secret=";

    explicit OAuthTestProvider(lctest::HttpTestServer& server, std::string consumerSecret = kConsumerSecret);
    // The server's routes use this object: they stop before it goes.
    ~OAuthTestProvider() { m_server.stop(); }
    OAuthTestProvider(const OAuthTestProvider&) = delete;
    OAuthTestProvider& operator=(const OAuthTestProvider&) = delete;

    // Where the allow link sends the browser; set before the page is shown.
    void setCallback(std::string callback);

    // Replaces the answer of one path (a failure, a reply without a token).
    void overrideReply(const std::string& path, lctest::HttpTestReply reply);

    // One line per checked request: "<path> ok" or "<path> bad signature".
    std::vector<std::string> checks() const;
    // The OAuth parameters (header and query, decoded) of the last request
    // on `path`.
    std::map<std::string, std::string> lastParams(const std::string& path) const;

    // Whether `request` carries a valid signature for `tokenSecret`.
    static bool verifySignature(const lctest::HttpTestRequest& request, const std::string& consumerSecret,
        const std::string& tokenSecret, std::map<std::string, std::string>* params = nullptr);

private:
    lctest::HttpTestReply answerSigned(const lctest::HttpTestRequest& request, const std::string& tokenSecret,
        const std::function<lctest::HttpTestReply(const std::map<std::string, std::string>&)>& answer);
    void routePaths(const std::string& prefix);

    lctest::HttpTestServer& m_server;
    std::string m_consumerSecret;
    mutable std::mutex m_mutex;
    std::string m_callback;
    std::map<std::string, lctest::HttpTestReply> m_overrides;
    std::vector<std::string> m_checks;
    std::map<std::string, std::map<std::string, std::string>> m_lastParams;
};

}
