/*
 * Serves a scripted OAuth 2.0 flow from one test server. Every path routes to answer(), which
 * works under m_mutex. It first records the decoded form and the Bearer token, and for the token
 * path it counts the request by grant type. Only then does it pick a reply, and a stored override
 * wins over the built-in one. The built-in replies chain together: the code from the approve link
 * is what the token endpoint accepts, and only tokens that endpoint handed out open user info and
 * upload.
 */
#include "tests/src/google/signin/OAuth2TestProvider.hpp"

#include "platform/core/TextEscaping.hpp"

#include <algorithm>

using lctest::HttpTestReply;
using lctest::HttpTestRequest;

namespace signintest {

namespace {

// Keeps only unreserved characters, so kCode "4/code+one" reaches the redirect as
// "4%2Fcode%2Bone".
std::string encode(std::string_view text)
{
    return plat::percentEncodeUnreserved(text);
}

HttpTestReply json(std::string body, int status = 200)
{
    return HttpTestReply::text(std::move(body), status, "application/json; charset=utf-8");
}

std::string page(const std::string& title, const std::string& body)
{
    return "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
}

}

// Splits on '&', then on the first '='. A piece without '=' gets an empty value and empty pieces
// are skipped. '+' becomes a space in values only. Text that fails to unescape stays raw, and a
// repeated name keeps its last value. Example: "a=1&&b=x+y" gives {a:"1", b:"x y"}; empty text
// gives an empty map.
std::map<std::string, std::string> OAuth2TestProvider::parseForm(std::string_view text)
{
    std::map<std::string, std::string> fields;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = std::min(text.find('&', start), text.size());
        std::string_view piece = text.substr(start, end - start);
        if (!piece.empty()) {
            std::size_t equals = piece.find('=');
            std::string name(piece.substr(0, equals));
            std::string value(equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1));
            std::replace(value.begin(), value.end(), '+', ' ');
            fields[plat::percentUnescape(name).value_or(name)] = plat::percentUnescape(value).value_or(value);
        }
        start = end + 1;
    }
    return fields;
}

OAuth2TestProvider::OAuth2TestProvider(lctest::HttpTestServer& server)
    : m_server(server)
{
    for (const char* path : { "/o/oauth2/auth", "/o/oauth2/approve", "/o/oauth2/deny", "/o/oauth2/token",
             "/o/oauth2/revoke", "/oauth2/v1/userinfo", "/youtube/upload" }) {
        std::string route = path;
        server.route(route, [this, route](const HttpTestRequest& request) { return answer(route, request); });
    }
}

void OAuth2TestProvider::overrideReply(const std::string& path, HttpTestReply reply)
{
    std::lock_guard lock(m_mutex);
    m_overrides[path] = std::move(reply);
}

void OAuth2TestProvider::clearOverride(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    m_overrides.erase(path);
}

void OAuth2TestProvider::clearOverrides()
{
    std::lock_guard lock(m_mutex);
    m_overrides.clear();
}

std::map<std::string, std::string> OAuth2TestProvider::lastForm(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_lastForms.find(path);
    return found == m_lastForms.end() ? std::map<std::string, std::string> {} : found->second;
}

int OAuth2TestProvider::tokenRequestCount(const std::string& grantType) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_tokenRequests.find(grantType);
    return found == m_tokenRequests.end() ? 0 : found->second;
}

std::string OAuth2TestProvider::lastBearer(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_lastBearers.find(path);
    return found == m_lastBearers.end() ? "" : found->second;
}

// Accepts the first access token, or any token starting with kRefreshedPrefix once a refresh has
// been issued, whatever its number. It reads m_refreshes without locking; its only caller,
// answer(), already holds m_mutex.
bool OAuth2TestProvider::issued(const std::string& token) const
{
    return token == kAccessToken || (token.starts_with(kRefreshedPrefix) && m_refreshes > 0);
}

HttpTestReply OAuth2TestProvider::answer(const std::string& path, const HttpTestRequest& request)
{
    std::lock_guard lock(m_mutex);
    auto fields = parseForm(request.method == "POST" ? request.body : request.query);
    m_lastForms[path] = fields;
    std::string authorization = request.header("Authorization").value_or("");
    // Strips the 7-character "Bearer " scheme. Any other scheme, or no header at all, is recorded
    // as "", which issued() rejects.
    m_lastBearers[path] = authorization.starts_with("Bearer ") ? authorization.substr(7) : "";
    // A request without grant_type is counted under the empty key, which operator[] inserts.
    if (path == "/o/oauth2/token")
        ++m_tokenRequests[fields["grant_type"]];
    if (auto found = m_overrides.find(path); found != m_overrides.end())
        return found->second;

    if (path == "/o/oauth2/auth") {
        std::string back = "redirect_uri=" + encode(fields["redirect_uri"]);
        return HttpTestReply::text(page("Authorize Lenscrest",
                                       "<p><a href=\"/o/oauth2/approve?" + back + "\">Allow Lenscrest to upload</a></p>"
                                                                                  "<h1>Lenscrest wants your videos</h1>"
                                                                                  "<p>It will upload clips to your YouTube account.</p>"
                                                                                  "<p><a href=\"/o/oauth2/deny?"
                                           + back + "\">No thanks</a></p>"),
            200, "text/html; charset=utf-8");
    }
    if (path == "/o/oauth2/approve" || path == "/o/oauth2/deny") {
        std::string result = path == "/o/oauth2/approve" ? "code=" + encode(kCode) : "error=access_denied";
        std::string redirect = fields["redirect_uri"];
        // For the out-of-band URI the result rides in the page title instead of a redirect, e.g.
        // "Success code=4%2Fcode%2Bone".
        if (redirect == "urn:ietf:wg:oauth:2.0:oob")
            return HttpTestReply::text(page("Success " + result, "<p>Copy this code to your application.</p>"), 200,
                "text/html; charset=utf-8");
        return HttpTestReply::redirect(302, redirect + (redirect.find('?') == std::string::npos ? "?" : "&") + result);
    }
    if (path == "/o/oauth2/token") {
        // Client credentials are checked first, so a wrong secret yields 401 invalid_client even
        // with a valid code.
        if (fields["client_id"] != kClientID || fields["client_secret"] != kClientSecret)
            return json("{\"error\":\"invalid_client\"}", 401);
        if (fields["grant_type"] == "authorization_code" && fields["code"] == kCode)
            return json(std::string("{\"access_token\":\"") + kAccessToken + "\",\"refresh_token\":\"" + kRefreshToken
                + "\",\"expires_in\":3600,\"token_type\":\"Bearer\"}");
        // The counter is bumped before formatting, so refreshes number from 1. No refresh_token is
        // returned, which leaves kRefreshToken usable for the next refresh.
        if (fields["grant_type"] == "refresh_token" && fields["refresh_token"] == kRefreshToken)
            return json(std::string("{\"access_token\":\"") + kRefreshedPrefix + std::to_string(++m_refreshes)
                + "\",\"expires_in\":3600,\"token_type\":\"Bearer\"}");
        return json("{\"error\":\"invalid_grant\"}", 400);
    }
    // Revocation answers an empty 200 whatever token is sent.
    if (path == "/o/oauth2/revoke")
        return HttpTestReply::text("");
    // User info and upload both need a Bearer token that issued() accepts; anything else gets a
    // JSON 401.
    if (!issued(m_lastBearers[path]))
        return json("{\"error\":{\"code\":401}}", 401);
    if (path == "/oauth2/v1/userinfo")
        return json(std::string("{\"id\":\"1234\",\"email\":\"") + kEmail
            + "\",\"verified_email\":true,\"name\":\"Ann Example\"}");
    // Among the constructor's paths, only /youtube/upload reaches this line.
    return HttpTestReply::text("uploaded");
}

}
