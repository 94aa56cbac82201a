/*
 * Checks that a connection reused across URLConnection loads to one local test server carries
 * nothing from earlier requests into later ones, and that sequential loads to one host share one
 * server-side connection. The local load helper starts an asynchronous connection with a
 * ConnectionRecorder as delegate and can answer an authentication challenge with a given
 * credential. It then pumps the run loop until the recorder reports done. Each test then inspects
 * what the server saw per request, including which server connection carried it.
 */
#include "platform/net/URLConnection.hpp"

#include "tests/platform/net/ConnectionRecorder.hpp"
#include "tests/support/HttpTestHandlers.hpp"
#include "tests/support/HttpTestServer.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

using namespace plat;
using lctest::ConnectionRecorder;
using lctest::HttpTestReply;
using lctest::HttpTestRequest;
using lctest::HttpTestServer;

namespace {

// Returns the recorder rather than the connection; a pump that times out records a failure through
// EXPECT_TRUE but still returns, so callers see whatever the recorder gathered.
std::shared_ptr<ConnectionRecorder> load(const URLRequest& request, const std::optional<URLCredential>& credential = std::nullopt)
{
    auto recorder = std::make_shared<ConnectionRecorder>();
    if (credential) {
        // The optional is captured by value, so the lambda stays valid after load returns;
        // returning true tells the recorder the challenge was handled.
        recorder->onChallenge = [credential](URLConnection& connection, const std::shared_ptr<AuthenticationChallenge>& challenge) {
            connection.useCredential(*credential, *challenge);
            return true;
        };
    }
    // The handle from create is not kept; every result is read from the recorder.
    URLConnection::create(request, recorder);
    EXPECT_TRUE(lctest::pumpUntil([&] { return recorder->done(); }));
    return recorder;
}

}

TEST(URLConnectionReuse, ARequestOnAReusedConnectionCarriesNothingFromTheOnesBefore)
{
    HttpTestServer server;
    // Echoes method, path and body, and sets a cookie named after the path without its slash, e.g.
    // "/secret" gives "kept=secret".
    auto echo = [](const HttpTestRequest& request) {
        HttpTestReply reply = HttpTestReply::text(request.method + " " + request.path + " " + request.body);
        reply.header("Set-Cookie", "kept=" + request.path.substr(1) + "; Path=/");
        return reply;
    };
    server.route("/plain", echo);
    // The first unauthenticated try at /secret is challenged, which is why the server sees one
    // more request than there are loads.
    server.route("/secret", lctest::requireBasicAuth("vault", "ann", "pw", echo));

    // Everything a request can carry: a body, fields of its own, a cookie,
    // a credential, a range, compressed bodies.
    URLRequest loaded(*URL::create(server.url("/secret")));
    loaded.setHTTPMethod("POST");
    loaded.setHTTPBody(Data { 'p', 'a', 'y' });
    loaded.setValue("one", "X-Private");
    loaded.setValue("c=1", "Cookie");
    loaded.setValue("bytes=0-1", "Range");
    loaded.setValue("gzip", "Accept-Encoding");
    // Persistence::None keeps the credential from being stored, so no later request may carry an
    // Authorization field.
    auto first = load(loaded, URLCredential("ann", "pw", URLCredential::Persistence::None));
    EXPECT_EQ(first->status(), 200);
    EXPECT_EQ(first->body, "POST /secret pay");

    URLRequest synchronous(*URL::create(server.url("/plain")));
    synchronous.setHTTPMethod("DELETE");
    synchronous.setValue("two", "X-Sync");
    Error error;
    // No response pointer is asked for; only the boolean result and the error are used.
    EXPECT_TRUE(URLConnection::sendSynchronousRequest(synchronous, nullptr, &error));

    URLRequest head(*URL::create(server.url("/plain")));
    head.setHTTPMethod("HEAD");
    EXPECT_TRUE(load(head)->finished);

    URLRequest plain(*URL::create(server.url("/plain")));
    // With cookie handling off, the GET must carry no Cookie even though the store holds one by
    // now.
    plain.setHTTPShouldHandleCookies(false);
    auto last = load(plain);
    EXPECT_EQ(last->body, "GET /plain ");

    auto seen = server.requests();
    // Order is: challenged try, authorized retry, DELETE, HEAD, GET.
    ASSERT_EQ(seen.size(), 5u); // the challenge costs one more
    EXPECT_EQ(seen[1].header("Authorization").has_value(), true);
    EXPECT_EQ(seen[1].header("X-Private"), "one");
    EXPECT_EQ(seen[2].method, "DELETE");
    EXPECT_EQ(seen[2].header("X-Sync"), "two");
    // From the DELETE onwards, none of the loaded request's fields or its body may appear.
    for (std::size_t i = 2; i < seen.size(); ++i) {
        SCOPED_TRACE(seen[i].method + " " + seen[i].path);
        for (const char* field : { "X-Private", "Authorization", "Range", "Accept-Encoding", "Content-Length", "Content-Type" })
            EXPECT_FALSE(seen[i].header(field)) << field;
        EXPECT_EQ(seen[i].body, "");
        // X-Sync belonged to the DELETE alone, so only later requests must lack it.
        if (i > 2) {
            EXPECT_FALSE(seen[i].header("X-Sync"));
        }
    }
    // Cookies come from the cookie store only, never from an earlier request.
    EXPECT_EQ(seen[2].header("Cookie"), "kept=secret");
    EXPECT_FALSE(seen[4].header("Cookie"));
    EXPECT_EQ(seen[3].method, "HEAD");
    EXPECT_EQ(seen[4].method, "GET");
    // Everything after the loaded request went over its connection. (The
    // challenged first try may have had one of its own: the retry can start
    // before that try has handed its connection back.)
    for (std::size_t i = 2; i < seen.size(); ++i)
        EXPECT_EQ(seen[i].connectionNumber, seen[1].connectionNumber) << i;
    // One connection for the challenged try at most, and one shared by everything else.
    EXPECT_LE(server.connectionCount(), 2u);
}

// Fifty loads run one after another, each waiting for the last to finish, so a kept-alive
// connection can serve them all.
TEST(URLConnectionReuse, ManyRequestsToOneHostShareOneConnection)
{
    HttpTestServer server;
    server.route("/n", [](const HttpTestRequest& request) { return HttpTestReply::text(request.query); });
    for (int i = 0; i < 50; ++i) {
        // The query is echoed back, e.g. "/n?7" answers "7", which checks each reply matches its
        // own request.
        auto recorder = load(URLRequest(*URL::create(server.url("/n?" + std::to_string(i)))));
        ASSERT_TRUE(recorder->finished);
        EXPECT_EQ(recorder->body, std::to_string(i));
    }
    EXPECT_EQ(server.connectionCount(), 1u);
}
