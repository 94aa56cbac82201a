#pragma once

// A feedback service on loopback, reached through the site "localhost" over
// both http and https: the service hosts file routes "localhost:80" and
// "localhost:443" to two test servers, so URLs, Host fields and signatures
// keep the site's name. Every request must carry an OAuth header signed by
// the service's own rules (recomputed here), else it gets 401.
//
// Header-only: it needs the network layer and a JSON reader, which the
// general test support library does not link.

#include "platform/core/Crypto.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/PropertyList.hpp"
#include "platform/core/TextEscaping.hpp"
#include "platform/net/CertificateTrust.hpp"
#include "platform/net/ServiceHosts.hpp"
#include "src/http/json/JSONDecoder.hpp"
#include "tests/support/HttpTestServer.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace lctest {

class FeedbackTestService {
public:
    static constexpr const char* kSite = "localhost";
    static constexpr const char* kConsumerKey = "fd-consumer-key";
    static constexpr const char* kConsumerSecret = "fd consumer/secret";
    static constexpr const char* kRequestToken = "fd-request-token";
    static constexpr const char* kRequestSecret = "request secret";
    static constexpr const char* kAccessToken = "fd-access-token";
    static constexpr const char* kAccessSecret = "access&secret";
    static constexpr const char* kEmail = "someone@example.com";
    static constexpr const char* kPassword = "p@ss word";

    HttpTestServer plain { false };
    HttpTestServer secure { true };

    // Writes the service hosts file: make the service before anything reads it.
    FeedbackTestService()
    {
        plat::Dictionary routes {
            { "localhost:80", plat::Value("127.0.0.1:" + std::to_string(plain.port())) },
            { "localhost:443", plat::Value("127.0.0.1:" + std::to_string(secure.port())) },
        };
        plat::Dictionary hosts { { plat::ServiceHosts::kConnectTo, plat::Value(std::move(routes)) } };
        plat::PropertyList::writeFile(hosts, plat::libraryDirectory() / plat::ServiceHosts::kFileName);
        plat::CertificateTrust::shared().addAnchorCertificate(secure.certificatePEM());
        for (HttpTestServer* server : { &plain, &secure }) {
            bool tls = server == &secure;
            server->route("/api/v1/oauth/request_token.json", requireSignature(tls, [](const HttpTestRequest&) {
                return json(R"({"token":{"oauth_token":"fd-request-token","oauth_token_secret":"request secret"}})");
            }));
            server->route("/api/v1/oauth/authorize.json", requireSignature(tls, [](const HttpTestRequest& request) {
                auto query = plat::formQueryDictionary(request.query);
                if (query.get("email").stringValue() != kEmail || query.get("password").stringValue() != kPassword
                    || query.get("request_token").stringValue() != kRequestToken)
                    return json(R"({"errors":{"message":"wrong email or password"}})", 401);
                return json(R"({"token":{"oauth_token":"fd-access-token","oauth_token_secret":"access&secret"}})");
            }));
            server->route("/api/v1/client.json", requireSignature(tls, [](const HttpTestRequest&) {
                return json(R"({"client":{"tickets_enabled":true,"feedback_enabled":true,"forum":{"id":12,"name":"Ideas"},)"
                            R"("subdomain":{"id":77},"custom_fields":[],"top_articles":null,"id":4321}})");
            }));
            server->route("/api/v1/tickets.json", requireSignature(tls, [this](const HttpTestRequest& request) {
                recordForm(request);
                return json(R"({"ticket":{"id":901}})");
            }));
            // Users: 7 answers with a new name each time, so a cached answer shows.
            server->route("/api/v1/users/7.json", requireSignature(tls, [this](const HttpTestRequest& request) {
                recordForm(request);
                return json(R"({"user":{"id":7,"name":"Seven )" + std::to_string(forms().size()) + R"(","email":"seven@example.com"}})");
            }));
            for (const char* path : { "/api/v1/users/discover.json", "/api/v1/users/current.json", "/api/v1/users/find_or_create.json",
                     "/api/v1/users.json" }) {
                server->route(path, requireSignature(tls, [this, tls](const HttpTestRequest& request) {
                    recordForm(request);
                    return json(std::string(R"({"user":{"id":)") + (tls ? "8" : "9") + R"(,"name":"Found","email_confirmed":true}})");
                }));
            }
            server->route("/track.gif", [this](const HttpTestRequest& request) {
                std::lock_guard lock(m_mutex);
                auto base64 = plat::percentUnescape(request.query);
                auto bytes = base64 ? plat::base64DecodeCheckingPadding(*base64) : std::nullopt;
                auto report = bytes ? JSONDecoder().objectWithData(*bytes) : std::nullopt;
                m_reports.push_back(report.value_or(plat::Value()));
                return HttpTestReply::text("GIF89a", 200, "image/gif");
            });
        }
    }

    // Usage reports as the service decoded them (null for one it could not).
    std::vector<plat::Value> reports() const
    {
        std::lock_guard lock(m_mutex);
        return m_reports;
    }
    // Signed requests of the model routes: method and path, then the
    // parameters in the order they were sent.
    struct FormRequest {
        std::string method;
        std::string path;
        std::vector<std::pair<std::string, std::string>> parameters;
    };
    std::vector<FormRequest> forms() const
    {
        std::lock_guard lock(m_mutex);
        return m_forms;
    }
    // Requests refused for a bad signature.
    std::vector<std::string> refusals() const
    {
        std::lock_guard lock(m_mutex);
        return m_refusals;
    }

    // The signature the service expects, by its own rules.
    static std::string expectedSignature(const std::string& method, const std::string& url,
        const std::vector<std::pair<std::string, std::string>>& parameters, const std::string& tokenSecret)
    {
        std::vector<std::string> pairs;
        for (const auto& [name, value] : parameters)
            pairs.push_back(plat::percentEncodeUnreserved(name) + "=" + plat::percentEncodeUnreserved(value));
        std::sort(pairs.begin(), pairs.end());
        std::string normalised;
        for (const auto& pair : pairs)
            normalised += (normalised.empty() ? "" : "&") + pair;
        std::string base = plat::percentEncodeUnreserved(method) + "&" + plat::percentEncodeUnreserved(url) + "&"
            + plat::percentEncodeUnreserved(normalised);
        return plat::base64Encode(plat::hmacSha1(std::string(kConsumerSecret) + "&" + tokenSecret, base));
    }

    // The header's items in order, values decoded.
    static std::vector<std::pair<std::string, std::string>> oauthItems(const std::string& header)
    {
        std::vector<std::pair<std::string, std::string>> items;
        if (header.rfind("OAuth ", 0) != 0)
            return items;
        std::size_t at = 6;
        while (at < header.size()) {
            std::size_t equals = header.find("=\"", at);
            std::size_t close = equals == std::string::npos ? equals : header.find('"', equals + 2);
            if (close == std::string::npos)
                return {};
            items.emplace_back(header.substr(at, equals - at),
                plat::percentUnescape(header.substr(equals + 2, close - equals - 2)).value_or("?"));
            at = close + 1;
            if (at < header.size() && header[at] != ',')
                return {};
            ++at;
        }
        return items;
    }

private:
    static HttpTestReply json(std::string body, int status = 200)
    {
        return HttpTestReply::text(std::move(body), status, "application/json");
    }

    void recordForm(const HttpTestRequest& request)
    {
        FormRequest form { request.method, request.path, {} };
        const plat::Dictionary parameters
            = plat::formQueryDictionary(request.method == "GET" || request.method == "DELETE" ? request.query : request.body);
        for (const std::string& name : parameters.keys())
            form.parameters.emplace_back(name, parameters.get(name).stringValue().value_or(""));
        std::lock_guard lock(m_mutex);
        m_forms.push_back(std::move(form));
    }

    HttpTestHandler requireSignature(bool tls, HttpTestHandler handler)
    {
        return [this, tls, handler](const HttpTestRequest& request) {
            std::string why = signatureProblem(tls, request);
            if (!why.empty()) {
                std::lock_guard lock(m_mutex);
                m_refusals.push_back(request.path + ": " + why);
                return json(R"({"errors":{"message":"bad signature"}})", 401);
            }
            return handler(request);
        };
    }

    std::string signatureProblem(bool tls, const HttpTestRequest& request) const
    {
        auto items = oauthItems(request.header("Authorization").value_or(""));
        static const std::vector<std::string> order { "oauth_consumer_key", "oauth_signature_method", "oauth_signature",
            "oauth_timestamp", "oauth_nonce", "oauth_version" };
        if (items.size() < order.size())
            return "no OAuth header";
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (items[i].first != order[i])
                return "items out of order";
        }
        std::map<std::string, std::string> fields(items.begin(), items.end());
        if (fields["oauth_consumer_key"] != kConsumerKey || fields["oauth_signature_method"] != "HMAC-SHA1"
            || fields["oauth_version"] != "1.0")
            return "wrong consumer or method";
        std::string tokenSecret;
        if (fields.count("oauth_token")) {
            if (fields["oauth_token"] == kRequestToken)
                tokenSecret = kRequestSecret;
            else if (fields["oauth_token"] == kAccessToken)
                tokenSecret = kAccessSecret;
            else
                return "unknown token";
        }
        std::vector<std::pair<std::string, std::string>> parameters;
        for (const auto& [name, value] : items) {
            if (name != "oauth_signature")
                parameters.emplace_back(name, value);
        }
        std::string form = request.method == "GET" || request.method == "DELETE" ? request.query : request.body;
        if (request.method != "PUT") {
            for (const auto& [name, value] : plat::formQueryDictionary(form))
                parameters.emplace_back(name, value.stringValue().value_or(""));
        }
        std::string host = request.header("Host").value_or("");
        std::string url = std::string(tls ? "https://" : "http://") + host + request.path;
        if (expectedSignature(request.method, url, parameters, tokenSecret) == fields["oauth_signature"])
            return {};
        // A query the client wrote into the path is signed as part of the URL.
        if (request.method == "GET" && !request.query.empty()) {
            std::vector<std::pair<std::string, std::string>> oauthOnly(parameters.begin(), parameters.begin() + (items.size() - 1));
            if (expectedSignature(request.method, url + "?" + request.query, oauthOnly, tokenSecret) == fields["oauth_signature"])
                return {};
        }
        return "signature mismatch";
        return {};
    }

    mutable std::mutex m_mutex;
    std::vector<plat::Value> m_reports;
    std::vector<std::string> m_refusals;
    std::vector<FormRequest> m_forms;
};

}
