/*
 * Runs an OAuth 1.0a provider on a test server. Every token, resource and revocation path shares
 * one handler built by routePaths(). That handler returns a stored override if one exists.
 * Otherwise it picks the token secret from the path, and answerSigned() verifies and logs the
 * HMAC-SHA1 signature before the form-encoded reply is built. The authorization page and its allow
 * link skip signing, and the allow link reads the callback from setCallback(), so that must be set
 * before the link is followed.
 */
#include "tests/src/google/signin/OAuthTestProvider.hpp"

#include "platform/core/Crypto.hpp"
#include "platform/core/TextEscaping.hpp"

#include <algorithm>

using lctest::HttpTestReply;
using lctest::HttpTestRequest;

namespace signintest {

namespace {

std::string encode(std::string_view text)
{
    return plat::percentEncodeUnreserved(text);
}

// Falls back to the raw text when unescaping fails, so a stray '%' survives unchanged.
std::string decode(std::string_view text)
{
    return plat::percentUnescape(text).value_or(std::string(text));
}

// Splits on separator, then on the first '='. A piece without '=' gets an empty value and empty
// pieces are dropped, so "a=1,,b" with ',' gives (a,"1"), (b,""). When form is set, '+' turns into
// a space in both names and values; the header split passes false, so '+' stays literal there.
// Order and repeats are kept.
std::vector<std::pair<std::string, std::string>> splitPairs(std::string_view text, char separator, bool form)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        std::string_view field = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!field.empty()) {
            std::size_t equals = field.find('=');
            std::string name(field.substr(0, equals));
            std::string value(equals == std::string_view::npos ? std::string_view() : field.substr(equals + 1));
            if (form) {
                std::replace(name.begin(), name.end(), '+', ' ');
                std::replace(value.begin(), value.end(), '+', ' ');
            }
            pairs.emplace_back(decode(name), decode(value));
        }
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return pairs;
}

// Removes leading spaces only, which is what a ", " between header parameters leaves on a name.
std::string trim(std::string text)
{
    while (!text.empty() && text.front() == ' ')
        text.erase(text.begin());
    return text;
}

}

OAuthTestProvider::OAuthTestProvider(lctest::HttpTestServer& server, std::string consumerSecret)
    : m_server(server)
    , m_consumerSecret(std::move(consumerSecret))
{
    routePaths("/oauth/request_token");
    routePaths("/accounts/OAuthGetRequestToken");
    server.route("/oauth/authorize", [](const HttpTestRequest& request) {
        std::string token;
        for (auto& [name, value] : splitPairs(request.query, '&', true))
            if (name == "oauth_token")
                token = value;
        std::string page = "<html><head><title>Authorize Lenscrest</title></head><body>"
                           "<p><a href=\"/oauth/allow?oauth_token="
            + encode(token) + "\">Allow Lenscrest to upload</a></p>"
                              "<h1>Lenscrest wants your videos</h1>"
                              "<p>It will upload clips to your account. You can take this back at any time.</p>"
                              "</body></html>";
        return HttpTestReply::text(page, 200, "text/html; charset=utf-8");
    });
    // Ignores the request. The location is m_callback plus the fixed request token and verifier,
    // joined with '&' when the callback already has a query.
    server.route("/oauth/allow", [this](const HttpTestRequest& request) {
        std::lock_guard lock(m_mutex);
        std::string location = m_callback + (m_callback.find('?') == std::string::npos ? "?" : "&")
            + "oauth_token=" + kRequestToken + "&oauth_verifier=" + kVerifier;
        (void)request;
        return HttpTestReply::redirect(302, location);
    });
    routePaths("/oauth/access_token");
    routePaths("/accounts/OAuthGetAccessToken");
    routePaths("/api/resource");
    routePaths("/userinfo/email");
    routePaths("/accounts/accounts/AuthSubRevokeToken");
}

void OAuthTestProvider::routePaths(const std::string& path)
{
    m_server.route(path, [this, path](const HttpTestRequest& request) {
        {
            std::lock_guard lock(m_mutex);
            // The lock is released before answerSigned(), which takes m_mutex itself. std::mutex
            // is not recursive, so holding it across that call would deadlock.
            if (auto found = m_overrides.find(path); found != m_overrides.end())
                return found->second;
        }
        // The substring tests cover both spellings. "/oauth/request_token" and
        // "/accounts/OAuthGetRequestToken" contain "equest" and "oken", and the two access-token
        // paths contain "ccess". The resource, e-mail and revoke paths match neither.
        bool isRequestToken = path.find("equest") != std::string::npos && path.find("oken") != std::string::npos;
        bool isAccessToken = path.find("ccess") != std::string::npos;
        // Picks the secret that signs each step: none yet for a request token, the request secret
        // for the access-token exchange, and the access secret for everything else.
        std::string tokenSecret = isRequestToken ? "" : isAccessToken ? kRequestSecret
                                                                      : kAccessSecret;
        return answerSigned(request, tokenSecret, [&](const std::map<std::string, std::string>& params) {
            auto value = [&](const char* name) {
                auto found = params.find(name);
                return found == params.end() ? std::string() : found->second;
            };
            if (isRequestToken)
                return HttpTestReply::text(std::string("oauth_token=") + kRequestToken + "&oauth_token_secret="
                    + encode(kRequestSecret) + "&oauth_callback_confirmed=true");
            if (isAccessToken) {
                if (value("oauth_token") != kRequestToken || value("oauth_verifier") != kVerifier)
                    return HttpTestReply::text("oauth_problem=token_rejected", 401);
                return HttpTestReply::text(std::string("oauth_token=") + kAccessToken + "&oauth_token_secret="
                    + encode(kAccessSecret));
            }
            if (value("oauth_token") != kAccessToken)
                return HttpTestReply::text("oauth_problem=token_rejected", 401);
            if (path == "/userinfo/email")
                return HttpTestReply::text("email=ann%40example.com&isVerified=true");
            return HttpTestReply::text("signed in");
        });
    });
}

void OAuthTestProvider::setCallback(std::string callback)
{
    std::lock_guard lock(m_mutex);
    m_callback = std::move(callback);
}

void OAuthTestProvider::overrideReply(const std::string& path, HttpTestReply reply)
{
    std::lock_guard lock(m_mutex);
    m_overrides[path] = std::move(reply);
}

std::vector<std::string> OAuthTestProvider::checks() const
{
    std::lock_guard lock(m_mutex);
    return m_checks;
}

std::map<std::string, std::string> OAuthTestProvider::lastParams(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_lastParams.find(path);
    return found == m_lastParams.end() ? std::map<std::string, std::string> {} : found->second;
}

// Logs each request and its parameters whether or not the signature holds. answer runs only for
// valid requests, after the lock is released.
HttpTestReply OAuthTestProvider::answerSigned(const HttpTestRequest& request, const std::string& tokenSecret,
    const std::function<HttpTestReply(const std::map<std::string, std::string>&)>& answer)
{
    std::map<std::string, std::string> params;
    bool valid = verifySignature(request, m_consumerSecret, tokenSecret, &params);
    {
        std::lock_guard lock(m_mutex);
        m_checks.push_back(request.path + (valid ? " ok" : " bad signature"));
        m_lastParams[request.path] = params;
    }
    if (!valid)
        return HttpTestReply::text("oauth_problem=signature_invalid", 401);
    return answer(params);
}

// Rebuilds the signature base string and compares its HMAC-SHA1, in base64, with the header's
// oauth_signature. Only the Authorization header and the query take part; the body is never read.
// A header value not wrapped in double quotes fails at once, and so does a missing signature.
bool OAuthTestProvider::verifySignature(const HttpTestRequest& request, const std::string& consumerSecret,
    const std::string& tokenSecret, std::map<std::string, std::string>* paramsOut)
{
    std::string header = request.header("Authorization").value_or("");
    if (!header.starts_with("OAuth "))
        return false;
    std::vector<std::pair<std::string, std::string>> params;
    std::string signature;
    // splitPairs percent-decodes each value while it is still quoted. realm is skipped because the
    // signature base leaves it out.
    for (auto& [name, quoted] : splitPairs(header.substr(6), ',', false)) {
        std::string key = trim(name);
        std::string value = quoted;
        if (value.size() < 2 || value.front() != '"' || value.back() != '"')
            return false;
        value = value.substr(1, value.size() - 2);
        if (key == "realm")
            continue;
        if (key == "oauth_signature")
            signature = value;
        else
            params.emplace_back(key, value);
    }
    for (auto& pair : splitPairs(request.query, '&', true))
        params.push_back(pair);
    if (paramsOut) {
        for (auto& [name, value] : params)
            (*paramsOut)[name] = value;
    }

    // Parameters are re-encoded and then sorted by encoded name and then value, which std::sort on
    // pairs gives, before being joined as name=value with '&'.
    std::vector<std::pair<std::string, std::string>> encoded;
    for (auto& [name, value] : params)
        encoded.emplace_back(encode(name), encode(value));
    std::sort(encoded.begin(), encoded.end());
    std::string joined;
    for (auto& [name, value] : encoded)
        joined += (joined.empty() ? "" : "&") + name + "=" + value;
    std::string baseURL = "http://" + request.header("Host").value_or("") + request.path;
    std::string base = request.method + "&" + encode(baseURL) + "&" + encode(joined);
    // Both secrets are encoded before joining, so kConsumerSecret "consumer secret&1" with no
    // token secret gives the key "consumer%20secret%261&".
    std::string key = encode(consumerSecret) + "&" + encode(tokenSecret);
    return !signature.empty() && plat::base64Encode(plat::hmacSha1(key, base)) == signature;
}

}
