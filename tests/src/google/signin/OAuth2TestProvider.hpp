#pragma once

#include "tests/support/HttpTestServer.hpp"

#include <map>
#include <mutex>
#include <string>

namespace signintest {

// An OAuth 2.0 provider in Google's shape on a loopback test server (the
// accounts and the APIs host at once): an authorization page with allow and
// deny links that send the browser to the redirect URI with a code or an
// error (for the out-of-band URI, a page whose title carries the result), a
// token endpoint that trades the code or the refresh token for JSON tokens,
// a user-info endpoint and a resource that want a Bearer token it issued,
// and the revocation endpoint.
class OAuth2TestProvider {
public:
    static constexpr const char* kClientID = "lenscrest.apps.example";
    static constexpr const char* kClientSecret = "client secret/1";
    static constexpr const char* kCode = "4/code+one";
    static constexpr const char* kAccessToken = "ya29.first-access";
    static constexpr const char* kRefreshToken = "1/refresh-token";
    static constexpr const char* kEmail = "ann@example.com";
    // Refreshes hand out this followed by their number: "ya29.refreshed-1".
    static constexpr const char* kRefreshedPrefix = "ya29.refreshed-";

    explicit OAuth2TestProvider(lctest::HttpTestServer& server);
    // The server's routes use this object: they stop before it goes.
    ~OAuth2TestProvider() { m_server.stop(); }
    OAuth2TestProvider(const OAuth2TestProvider&) = delete;
    OAuth2TestProvider& operator=(const OAuth2TestProvider&) = delete;

    // Replaces the answer of one path (a failure, an odd reply).
    void overrideReply(const std::string& path, lctest::HttpTestReply reply);
    void clearOverride(const std::string& path);
    void clearOverrides();
    // The form fields of the last request on `path`, decoded.
    std::map<std::string, std::string> lastForm(const std::string& path) const;
    // Token requests with this grant type so far.
    int tokenRequestCount(const std::string& grantType) const;
    // The Bearer token of the last request on `path`, "" without one.
    std::string lastBearer(const std::string& path) const;

    static std::map<std::string, std::string> parseForm(std::string_view text);

private:
    lctest::HttpTestReply answer(const std::string& path, const lctest::HttpTestRequest& request);
    bool issued(const std::string& token) const;

    lctest::HttpTestServer& m_server;
    mutable std::mutex m_mutex;
    std::map<std::string, lctest::HttpTestReply> m_overrides;
    std::map<std::string, std::map<std::string, std::string>> m_lastForms;
    std::map<std::string, std::string> m_lastBearers;
    std::map<std::string, int> m_tokenRequests;
    int m_refreshes { 0 };
};

}
