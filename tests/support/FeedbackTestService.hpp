/*
 * Runs the feedback API as two local test servers, plain and TLS, with the same routes on each.
 * Every API route goes through requireSignature, which uses signatureProblem to rebuild the
 * signature with expectedSignature. It calls the route's handler only on a match and logs the
 * request with the status sent. Routes built by expect() also accept only fixed method and
 * parameter lists, recording every other call as a refusal. The JSON builders ideaJson,
 * commentJson, articleJson and forumJson produce the fixture data. Server threads write the logs
 * and tests read copies through the accessors, so all four vectors share m_mutex.
 */
#pragma once

// A feedback service on loopback, reached through the site "localhost" over
// both http and https: the service hosts file routes "localhost:80" and
// "localhost:443" to two test servers, so URLs, Host fields and signatures
// keep the site's name. Every request must carry an OAuth header signed by
// the service's own rules (recomputed here), else it gets 401. The forum's
// routes answer only their own method and parameter set (else 400), and
// every signed request goes into a log with the status it got.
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
#include "src/http/json/JsonCodecSerializing.hpp"
#include "tests/support/HttpTestServer.hpp"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace lctest {

class FeedbackTestService {
public:
    static constexpr const char* kSite = "localhost";
    static constexpr const char* kConsumerKey = "fd-consumer-key";
    // These secrets and the password contain spaces, '/', '&' and '@', which a client must
    // percent-encode correctly for the signatures and forms to match.
    static constexpr const char* kConsumerSecret = "fd consumer/secret";
    static constexpr const char* kRequestToken = "fd-request-token";
    static constexpr const char* kRequestSecret = "request secret";
    static constexpr const char* kAccessToken = "fd-access-token";
    static constexpr const char* kAccessSecret = "access&secret";
    static constexpr const char* kEmail = "someone@example.com";
    static constexpr const char* kPassword = "p@ss word";

    // The constructor flag is the TLS setting; the tls value passed to the routes tells them which
    // scheme to put in the signed URL.
    HttpTestServer plain { false };
    HttpTestServer secure { true };

    // Writes the service hosts file: make the service before anything reads it.
    FeedbackTestService()
    {
        // Maps the site's ports 80 and 443 to the loopback ports the two servers actually got.
        plat::Dictionary routes {
            { "localhost:80", plat::Value("127.0.0.1:" + std::to_string(plain.port())) },
            { "localhost:443", plat::Value("127.0.0.1:" + std::to_string(secure.port())) },
        };
        plat::Dictionary hosts { { plat::ServiceHosts::kConnectTo, plat::Value(std::move(routes)) } };
        plat::PropertyList::writeFile(hosts, plat::libraryDirectory() / plat::ServiceHosts::kFileName);
        // The secure server's certificate is added as a trust anchor so that https connections to
        // the site are accepted.
        plat::CertificateTrust::shared().addAnchorCertificate(secure.certificatePEM());
        // Both servers get the same routes; tls changes only the scheme used for signatures and
        // the log, and the user id in some replies.
        for (HttpTestServer* server : { &plain, &secure }) {
            bool tls = server == &secure;
            // The request-token step is signed with no token, so its token secret is empty.
            server->route("/api/v1/oauth/request_token.json", requireSignature(tls, [](const HttpTestRequest&) {
                return json(R"({"token":{"oauth_token":"fd-request-token","oauth_token_secret":"request secret"}})");
            }));
            server->route("/api/v1/oauth/authorize.json", requireSignature(tls, [](const HttpTestRequest& request) {
                auto query = plat::formQueryDictionary(request.query);
                // All three values must match, otherwise the reply is the 401 error body.
                if (query.get("email").stringValue() != kEmail || query.get("password").stringValue() != kPassword
                    || query.get("request_token").stringValue() != kRequestToken)
                    return json(R"({"errors":{"message":"wrong email or password"}})", 401);
                return json(R"({"token":{"oauth_token":"fd-access-token","oauth_token_secret":"access&secret"}})");
            }));
            server->route("/api/v1/client.json", requireSignature(tls, [](const HttpTestRequest&) {
                return json(R"({"client":{"tickets_enabled":true,"feedback_enabled":true,"forum":)" + forumJson()
                    + R"(,"subdomain":{"id":77,"name":"Lenscrest","host":"localhost","default_sort":"hot","statuses":[)"
                      R"({"id":1,"name":"planned"},{"id":2,"name":"started"},{"id":3,"name":"completed"}]},)"
                      R"("custom_fields":[{"id":1,"name":"Device","possible_values":[{"value":"Phone"},{"value":"Tablet"}]},)"
                      R"({"id":2,"name":"Notes"}],"top_articles":[)"
                    + articleJson(31) + "],\"top_suggestions\":[" + ideaJson(1)
                    + R"(],"id":4321}})");
            }));
            addForum(*server, tls);
            server->route("/api/v1/tickets.json", requireSignature(tls, [this](const HttpTestRequest& request) {
                recordForm(request);
                return json(R"({"ticket":{"id":901}})");
            }));
            // Users: 7 answers with a new name each time, so a cached answer shows.
            server->route("/api/v1/users/7.json", requireSignature(tls, [this](const HttpTestRequest& request) {
                // The form is recorded before forms() is read, so the count includes this request;
                // with no earlier forms the name is "Seven 1".
                recordForm(request);
                return json(R"({"user":{"id":7,"name":"Seven )" + std::to_string(forms().size()) + R"(","email":"seven@example.com"}})");
            }));
            for (const char* path : { "/api/v1/users/discover.json", "/api/v1/users/current.json", "/api/v1/users/find_or_create.json",
                     "/api/v1/users.json" }) {
                server->route(path, requireSignature(tls, [this, tls](const HttpTestRequest& request) {
                    recordForm(request);
                    // Id 8 over https and 9 over http, so a test can tell which scheme answered.
                    return json(std::string(R"({"user":{"id":)") + (tls ? "8" : "9")
                        + R"(,"name":"Found","email_confirmed":true,"created_suggestions_count":2,"supported_suggestions_count":3}})");
                }));
            }
            // An address beginning with "new" has no account yet.
            server->route("/api/v1/users/discover.json", requireSignature(tls, [this, tls](const HttpTestRequest& request) {
                recordForm(request);
                // rfind at 0 tests for a prefix: "newbie@..." gets 404.
                if (text(formOf(request), "email").rfind("new", 0) == 0)
                    return json(R"({"errors":{"message":"user not found"}})", 404);
                return json(std::string(R"({"user":{"id":)") + (tls ? "8" : "9")
                    + R"(,"name":"Found","email_confirmed":true,"created_suggestions_count":2,"supported_suggestions_count":3}})");
            }));
            // Needs exactly one parameter, user[email], sent with GET.
            server->route("/api/v1/users/forgot_password.json", expect(tls, { { "GET", { "user[email]" }, [](const Form&) {
                                                                                   return json(R"({"user":{"id":8,"name":"Found"}})");
                                                                               } } }));
            // The signed-in user of https replies renames itself; a changed
            // address waits for its confirmation.
            server->route("/api/v1/users/8.json", expect(tls, { { "PUT", { "user[display_name]", "user[email]" }, [](const Form& form) {
                                                                     // The reply marks the email confirmed only when it
                                                                     // equals kEmail.
                                                                     const bool confirmed = text(form, "user[email]") == kEmail;
                                                                     return json(R"({"user":{"id":8,"name":)" + quoted(text(form, "user[display_name]")) + R"(,"email":)"
                                                                         + quoted(text(form, "user[email]")) + R"(,"email_confirmed":)" + (confirmed ? "true" : "false") + "}}");
                                                                 } } }));
            server->route("/api/v1/oauth/revoke.json", expect(tls, { { "GET", {}, [](const Form&) {
                                                                          return json(R"({"token":{"oauth_token":"fd-access-token","oauth_token_secret":"access&secret"}})");
                                                                      } } }));
            // This route is not signed, so it appears in neither the request log nor the refusals.
            server->route("/track.gif", [this](const HttpTestRequest& request) {
                std::lock_guard lock(m_mutex);
                // Each step that fails yields nullopt: percent-unescape, base64 with padding
                // checked, then JSON. A null Value is then stored, so reports() gets exactly one
                // entry per hit.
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
        // Returns a copy taken under the lock, because server threads may append while a test
        // reads.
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
    // Requests refused for a bad signature or parameters other than the forum's.
    std::vector<std::string> refusals() const
    {
        std::lock_guard lock(m_mutex);
        return m_refusals;
    }
    // Every signed request: method, URL, form body, and the status answered.
    std::vector<std::string> requestLog() const
    {
        std::lock_guard lock(m_mutex);
        return m_log;
    }

    // The forum fixture: forum 12 with one topic, its ideas 1 to 23 in
    // pages of ten (odd ones in category 3, even ones by user 8, the rest by
    // 7), comments on idea 1 over two pages, and what users 7 and 8 support.
    static constexpr int kForumId = 12;
    static constexpr int kIdeaCount = 23;
    static constexpr int kCreatedIdeaId = 100;
    static constexpr int kCommentCount = 12;
    static constexpr int kCreatedCommentId = 500;

    // If JSONString fails, the empty JSON string literal is used instead.
    static std::string quoted(std::string_view text) { return JSONString(text).value_or("\"\""); }
    static std::string forumJson()
    {
        return R"({"id":12,"name":"Ideas","topics":[{"prompt":"I suggest you...","example":"Add zebra stripes","votes_allowed":10,)"
               R"("votes_remaining":7,"open_suggestions_count":23,"categories":[{"id":3,"name":"Video &amp; Audio"},{"id":4,"name":"Sharing"}]}]})";
    }
    // vote_count is 40 - id + votesFor, so idea 3 with 2 votes gives 39. Odd ids up to 23 default
    // to category 3, and idea 1 alone reports 12 comments. The creator is 8 for even ids and the
    // created idea, otherwise 7.
    static std::string ideaJson(int id, int votesFor = 0, std::string title = {}, std::string text = {}, std::string categoryId = {})
    {
        if (title.empty())
            title = "Idea " + std::to_string(id);
        if (categoryId.empty() && id % 2 == 1 && id <= kIdeaCount)
            categoryId = "3";
        std::string category = categoryId.empty() ? "null" : R"({"id":)" + categoryId + R"(,"name":"Video &amp; Audio"})";
        return R"({"id":)" + std::to_string(id) + R"(,"title":)" + quoted(title) + R"(,"text":)" + quoted(text) + R"(,"vote_count":)"
            + std::to_string(40 - id + votesFor) + R"(,"votes_for":)" + std::to_string(votesFor) + R"(,"comments_count":)"
            + std::to_string(id == 1 ? kCommentCount : 0) + R"(,"created_at":"2011/05/04 10:20:30 +0000","status":{"name":"planned","hex_color":"#3a87ad"},)"
            + R"("creator":{"id":)" + (id % 2 == 0 || id == kCreatedIdeaId ? "8" : "7") + R"(,"name":"Ann"},)"
            + R"("topic":{"votes_remaining":7,"forum":{"id":12,"name":"Ideas"}},"category":)" + category + "}";
    }
    static std::string commentJson(int id, std::string text = {})
    {
        if (text.empty())
            text = "Comment " + std::to_string(id);
        // The last comment's creator is gone.
        std::string creator = id == kCommentCount ? "null" : R"({"id":7,"name":"Ann","avatar_url":null,"karma_score":5})";
        return R"({"id":)" + std::to_string(id) + R"(,"text":)" + quoted(text) + R"(,"created_at":"2011/05/04 10:20:30 +0000","creator":)"
            + creator + "}";
    }
    static std::string articleJson(int id)
    {
        return R"({"id":)" + std::to_string(id) + R"(,"question":"How do I share clip )" + std::to_string(id)
            + R"(?","answer_html":"<p>Tap SHARE.</p>"})";
    }

    // The signature the service expects, by its own rules.
    static std::string expectedSignature(const std::string& method, const std::string& url,
        const std::vector<std::pair<std::string, std::string>>& parameters, const std::string& tokenSecret)
    {
        // Each name and value is percent-encoded before the pairs are sorted, so the sort works on
        // the encoded text.
        std::vector<std::string> pairs;
        for (const auto& [name, value] : parameters)
            pairs.push_back(plat::percentEncodeUnreserved(name) + "=" + plat::percentEncodeUnreserved(value));
        std::sort(pairs.begin(), pairs.end());
        std::string normalised;
        for (const auto& pair : pairs)
            normalised += (normalised.empty() ? "" : "&") + pair;
        // The base string is the encoded method, URL and joined pairs, with '&' between them. The
        // HMAC key is the consumer secret and the token secret as they stand, unencoded; before
        // any token the key ends in a bare '&'.
        std::string base = plat::percentEncodeUnreserved(method) + "&" + plat::percentEncodeUnreserved(url) + "&"
            + plat::percentEncodeUnreserved(normalised);
        return plat::base64Encode(plat::hmacSha1(std::string(kConsumerSecret) + "&" + tokenSecret, base));
    }

    // The header's items in order, values decoded.
    static std::vector<std::pair<std::string, std::string>> oauthItems(const std::string& header)
    {
        std::vector<std::pair<std::string, std::string>> items;
        // Anything not starting with "OAuth " yields no items, which signatureProblem reports as a
        // missing header.
        if (header.rfind("OAuth ", 0) != 0)
            return items;
        // 6 is the length of "OAuth ".
        std::size_t at = 6;
        while (at < header.size()) {
            std::size_t equals = header.find("=\"", at);
            // A missing =" leaves equals at npos, and close is then npos too, so the whole header
            // is rejected.
            std::size_t close = equals == std::string::npos ? equals : header.find('"', equals + 2);
            if (close == std::string::npos)
                return {};
            items.emplace_back(header.substr(at, equals - at),
                plat::percentUnescape(header.substr(equals + 2, close - equals - 2)).value_or("?"));
            at = close + 1;
            // Items must be separated by a single comma with no space after it; `OAuth
            // a="1",b="2"` parses, and `a="1", b="2"` parses to nothing.
            if (at < header.size() && header[at] != ',')
                return {};
            ++at;
        }
        return items;
    }

private:
    using Names = std::vector<std::string>;
    using Form = plat::Dictionary;

    static Form formOf(const HttpTestRequest& request)
    {
        // GET and DELETE carry their parameters in the query, other methods in the body.
        return plat::formQueryDictionary(request.method == "GET" || request.method == "DELETE" ? request.query : request.body);
    }
    static std::string text(const Form& form, std::string_view name) { return form.get(name).stringValue().value_or(""); }
    // A missing or non-numeric value counts as 0 through atoi.
    static int number(const Form& form, std::string_view name) { return std::atoi(text(form, name).c_str()); }

    // Answers only `method` with exactly `names`, in that order; anything
    // else is refused and recorded.
    struct Expected {
        std::string method;
        Names names;
        std::function<HttpTestReply(const Form&)> reply;
    };
    HttpTestHandler expect(bool tls, std::vector<Expected> expected)
    {
        return requireSignature(tls, [this, expected](const HttpTestRequest& request) {
            // Recorded before the check, so refused calls still appear in forms().
            recordForm(request);
            Form form = formOf(request);
            std::string sent;
            for (const std::string& name : form.keys())
                sent += (sent.empty() ? "" : ",") + name;
            for (const Expected& each : expected) {
                // Compares the key lists as whole vectors, so one extra, missing or reordered name
                // means no match.
                if (each.method == request.method && each.names == form.keys())
                    return each.reply(form);
            }
            // The lock is taken only for the refusal; reply handlers run without it.
            std::lock_guard lock(m_mutex);
            m_refusals.push_back(request.method + " " + request.path + ": parameters " + sent);
            return json(R"({"errors":{"message":"unexpected parameters"}})", 400);
        });
    }

    static std::string ideaPage(int first, int last)
    {
        std::string list;
        // Ids are clipped at kIdeaCount, so ideaPage(21, 30) gives ideas 21 to 23.
        for (int id = first; id <= last && id <= kIdeaCount; ++id)
            list += (list.empty() ? "" : ",") + ideaJson(id);
        return R"({"response_data":{"page":1},"suggestions":[)" + list + "]}";
    }

    void addForum(HttpTestServer& server, bool tls)
    {
        const std::string forum = "/api/v1/forums/12";
        server.route(forum + "/suggestions.json", expect(tls, {
                                                                  { "GET", { "page", "filter", "sort" }, [](const Form& form) {
                                                                       int page = number(form, "page");
                                                                       // Anything other than filter "public", sort "hot"
                                                                       // and a page of at least 1 is a 400. A page of 0
                                                                       // also covers a page missing or not a number.
                                                                       if (text(form, "filter") != "public" || text(form, "sort") != "hot" || page < 1)
                                                                           return json(R"({"errors":{"message":"bad page"}})", 400);
                                                                       // Page 3 asks for ids 21 to 30 and gets 21 to 23.
                                                                       return json(ideaPage((page - 1) * 10 + 1, page * 10));
                                                                   } },
                                                                  { "POST", { "suggestion[votes]", "suggestion[title]", "suggestion[text]", "suggestion[category_id]" }, [](const Form& form) {
                 // A title the forum has already is refused.
                                                                       if (text(form, "suggestion[title]") == "Idea 1")
                                                                           return json(R"({"errors":{"type":"record_invalid","title":["is not allowed."]}})", 422);
                                                                       return json(R"({"suggestion":)" + ideaJson(kCreatedIdeaId, number(form, "suggestion[votes]"), text(form, "suggestion[title]"), text(form, "suggestion[text]"), text(form, "suggestion[category_id]")) + "}");
                                                                   } },
                                                              }));
        // Returns every idea whose title contains the query: "2" finds ideas 2, 12 and 20 to 23,
        // and an empty query finds all 23.
        server.route(forum + "/suggestions/search.json", expect(tls, { { "GET", { "query" }, [](const Form& form) {
                                                                            std::string found;
                                                                            for (int id = 1; id <= kIdeaCount; ++id) {
                                                                                if (("Idea " + std::to_string(id)).find(text(form, "query")) != std::string::npos)
                                                                                    found += (found.empty() ? "" : ",") + ideaJson(id);
                                                                            }
                                                                            return json(R"({"suggestions":[)" + found + "]}");
                                                                        } } }));
        // Ids run 1 to 23, then jump to 100 (the created idea), then stop at 101.
        for (int id = 1; id <= kCreatedIdeaId; id = id == kIdeaCount ? kCreatedIdeaId : id + 1) {
            const std::string idea = forum + "/suggestions/" + std::to_string(id);
            // The sent "to" value becomes votes_for and raises vote_count by the same amount.
            server.route(idea + "/votes.json", expect(tls, { { "POST", { "to" }, [id](const Form& form) {
                                                                  return json(R"({"suggestion":)" + ideaJson(id, number(form, "to")) + "}");
                                                              } } }));
            server.route(idea + "/flags", expect(tls, { { "POST", { "code" }, [id](const Form&) {
                                                             return json(R"({"suggestion":)" + ideaJson(id) + "}");
                                                         } } }));
            server.route(idea + "/comments.json", expect(tls, {
                                                                  { "GET", { "page" }, [id](const Form& form) {
                                                                       std::string list;
                                                                       int page = number(form, "page");
                                                                       // Only idea 1 has comments; page 2 gives comments 11
                                                                       // and 12, and every other idea gives an empty list.
                                                                       for (int comment = (page - 1) * 10 + 1; id == 1 && comment <= page * 10 && comment <= kCommentCount; ++comment)
                                                                           list += (list.empty() ? "" : ",") + commentJson(comment);
                                                                       return json(R"({"comments":[)" + list + "]}");
                                                                   } },
                                                                  { "POST", { "comment[text]" }, [](const Form& form) {
                                                                       return json(R"({"comment":)" + commentJson(kCreatedCommentId, text(form, "comment[text]")) + "}");
                                                                   } },
                                                              }));
            // Flag routes exist only for comment 1, the last comment and the created one.
            for (int comment : { 1, kCommentCount, kCreatedCommentId }) {
                server.route(idea + "/comments/" + std::to_string(comment) + "/flags", expect(tls, { { "POST", { "code" }, [comment](const Form&) {
                                                                                                          return json(R"({"comment":)" + commentJson(comment) + "}");
                                                                                                      } } }));
            }
        }
        // What each user supports in the forum (and anywhere).
        for (const char* user : { "7", "8" }) {
            auto supported = [user](const Form&) {
                // The ids are read one character at a time, two apart, so each listed id must be a
                // single digit.
                std::string ids = std::string(user) == "8" ? "2,4,5" : "1,3";
                std::string list;
                for (std::size_t at = 0; at < ids.size(); at += 2)
                    list += (list.empty() ? "" : ",") + ideaJson(ids[at] - '0');
                return json(R"({"suggestions":[)" + list + "]}");
            };
            // The forum-scoped and the global route share the same handler and answer alike.
            server.route(forum + "/users/" + user + "/suggestions.json", expect(tls, { { "GET", { "per_page" }, supported } }));
            server.route(std::string("/api/v1/users/") + user + "/suggestions.json", expect(tls, { { "GET", { "per_page" }, supported } }));
        }
        server.route("/api/v1/instant_answers/search.json", expect(tls, { { "GET", { "per_page", "forum_id", "query" }, [](const Form& form) {
                                                                               // Only per_page "3" is accepted; any other value
                                                                               // gets 400.
                                                                               if (text(form, "per_page") != "3")
                                                                                   return json(R"({"errors":{"message":"three at most"}})", 400);
            // One idea between two articles, as the service mixes them.
                                                                               std::string idea = ideaJson(1);
                                                                               // Inserts "type":"suggestion", just after the idea's
                                                                               // opening brace.
                                                                               idea.insert(1, R"("type":"suggestion",)");
                                                                               return json(R"({"instant_answers":[)" + articleJson(31) + "," + idea + "," + articleJson(32) + "]}");
                                                                           } } }));
        server.route("/api/v1/info.json", expect(tls, { { "GET", {}, [](const Form&) {
                                                             return json(R"({"info":{"about":{"title":"About","body":"Lenscrest &amp; you"},"motivation":null}})");
                                                         } } }));
        server.route(forum + "/stream/public.json", expect(tls, { { "GET", { "since" }, [](const Form&) {
                                                                       // The second event has a null object.
                                                                       return json(R"({"events":[{"type":"vote","object":{"suggestion":)" + ideaJson(3, 2) + R"(}},{"type":"suggestion","object":null}]})");
                                                                   } } }));
    }

    static HttpTestReply json(std::string body, int status = 200)
    {
        return HttpTestReply::text(std::move(body), status, "application/json");
    }

    void recordForm(const HttpTestRequest& request)
    {
        FormRequest form { request.method, request.path, {} };
        // Keys are kept in the order formQueryDictionary gives them, which expect() also depends
        // on.
        const plat::Dictionary parameters
            = plat::formQueryDictionary(request.method == "GET" || request.method == "DELETE" ? request.query : request.body);
        for (const std::string& name : parameters.keys())
            form.parameters.emplace_back(name, parameters.get(name).stringValue().value_or(""));
        // Lock only for the append, since requireSignature calls handlers while holding no lock.
        std::lock_guard lock(m_mutex);
        m_forms.push_back(std::move(form));
    }

    HttpTestHandler requireSignature(bool tls, HttpTestHandler handler)
    {
        return [this, tls, handler](const HttpTestRequest& request) {
            // The check runs before the handler, so a refused request never reaches the route or
            // forms().
            std::string why = signatureProblem(tls, request);
            // The handler is called before the lock is taken. Handlers such as recordForm lock
            // m_mutex themselves, and a second lock on this non-recursive mutex from the same
            // thread would block.
            HttpTestReply reply = why.empty() ? handler(request) : json(R"({"errors":{"message":"bad signature"}})", 401);
            std::lock_guard lock(m_mutex);
            if (!why.empty())
                m_refusals.push_back(request.path + ": " + why);
            m_log.push_back(request.method + " " + (tls ? "https://" : "http://") + request.header("Host").value_or("") + request.target
                + (request.body.empty() ? "" : " [" + request.body + "]") + " -> " + std::to_string(reply.status));
            return reply;
        };
    }

    std::string signatureProblem(bool tls, const HttpTestRequest& request) const
    {
        auto items = oauthItems(request.header("Authorization").value_or(""));
        static const std::vector<std::string> order { "oauth_consumer_key", "oauth_signature_method", "oauth_signature",
            "oauth_timestamp", "oauth_nonce", "oauth_version" };
        // The six fixed items must come first, in this order; extra items such as oauth_token may
        // follow them.
        if (items.size() < order.size())
            return "no OAuth header";
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (items[i].first != order[i])
                return "items out of order";
        }
        // If a name occurs twice, the map keeps the first value.
        std::map<std::string, std::string> fields(items.begin(), items.end());
        if (fields["oauth_consumer_key"] != kConsumerKey || fields["oauth_signature_method"] != "HMAC-SHA1"
            || fields["oauth_version"] != "1.0")
            return "wrong consumer or method";
        std::string tokenSecret;
        // With no token the token secret stays empty; an unknown token is refused before any
        // signing.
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
        // A PUT body is left out of the signature, so only the header's items are signed for it.
        if (request.method != "PUT") {
            for (const auto& [name, value] : plat::formQueryDictionary(form))
                parameters.emplace_back(name, value.stringValue().value_or(""));
        }
        std::string host = request.header("Host").value_or("");
        // The URL is built from the Host header and the path alone; the query is left out here and
        // signed through the parameters.
        std::string url = std::string(tls ? "https://" : "http://") + host + request.path;
        if (expectedSignature(request.method, url, parameters, tokenSecret) == fields["oauth_signature"])
            return {};
        // A query the client wrote into the path is signed as part of the URL.
        if (request.method == "GET" && !request.query.empty()) {
            // parameters starts with the header's items minus the signature, items.size() - 1 of
            // them, so this prefix drops the form parameters that the URL now carries.
            std::vector<std::pair<std::string, std::string>> oauthOnly(parameters.begin(), parameters.begin() + (items.size() - 1));
            if (expectedSignature(request.method, url + "?" + request.query, oauthOnly, tokenSecret) == fields["oauth_signature"])
                return {};
        }
        return "signature mismatch";
    }

    // Mutable so that the const accessors can lock it.
    mutable std::mutex m_mutex;
    std::vector<plat::Value> m_reports;
    std::vector<std::string> m_refusals;
    std::vector<FormRequest> m_forms;
    std::vector<std::string> m_log;
};

}
