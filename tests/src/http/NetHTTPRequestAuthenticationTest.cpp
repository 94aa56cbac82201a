/*
 * Tests how NetHTTPRequest answers authentication challenges from a local HttpTestServer whose
 * routes require Basic, Digest or NTLM credentials. Credentials can come from the request itself,
 * from the URL, from the process-wide session store or from a keychain file. They can also come
 * from whoever is asked: a delegate, the request's queue or an authentication block. The fixture
 * clears the shared session before and after every test, so records cannot leak from one test to
 * the next. Asynchronous runs go through runQueued or pumpUntil, which drive the main run loop
 * until the request ends; a synchronous run does not ask its delegate and fails instead.
 */
#include "platform/core/Files.hpp"
#include "platform/net/URLCredentialStorage.hpp"
#include "src/http/NetHTTPRequest.hpp"

#include "tests/support/HttpTestHandlers.hpp"
#include "tests/support/HttpTestServer.hpp"
#include "tests/support/NtlmChallengeHandler.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

using lctest::HttpTestReply;
using lctest::HttpTestRequest;

namespace {

std::optional<plat::URL> url(const std::string& text)
{
    return plat::URL::create(text);
}

// Handler behind every protected route; getting past the challenge yields the body "inside".
HttpTestReply inside(const HttpTestRequest&)
{
    return HttpTestReply::text("inside");
}

std::string body(const NetHTTPRequest& request)
{
    auto data = request.responseData();
    return data ? std::string(data->begin(), data->end()) : std::string("<none>");
}

// Answers a challenge with the next pair it holds, or cancels when none is
// left; notes the thread it was asked on and what the session store held.
class AnsweringDelegate : public NetHTTPRequestDelegate {
public:
    // Consumed front first, one pair per challenge.
    std::vector<std::pair<std::string, std::string>> answers;
    int asked { 0 };
    // Starts true and is ANDed at every call, so a single call off the main thread leaves it
    // false.
    bool onMainThread { true };
    // Size of the shared session store at the latest call, used to see whether a refused record
    // was removed before asking.
    std::size_t sessionRecordsWhenAsked { 0 };
    bool ended { false };

    bool authenticationNeededForRequest(NetHTTPRequest& request) override
    {
        ++asked;
        onMainThread = onMainThread && plat::RunLoop::isMainThread();
        sessionRecordsWhenAsked = NetHTTPRequest::sessionCredentialsStore().size();
        if (answers.empty()) {
            // With no answers left, cancelling makes the request fail.
            request.cancelAuthentication();
            return true;
        }
        request.setUsername(answers.front().first);
        request.setPassword(answers.front().second);
        answers.erase(answers.begin());
        request.retryUsingSuppliedCredentials();
        return true;
    }
    // The assignment yields true, so both callbacks return true and mark the run as over.
    bool requestFinished(NetHTTPRequest&) override { return ended = true; }
    bool requestFailed(NetHTTPRequest&) override { return ended = true; }
};

void runQueued(const std::shared_ptr<NetHTTPRequest>& request, const std::shared_ptr<AnsweringDelegate>& delegate)
{
    request->setDelegate(delegate);
    request->startAsynchronous();
    // Drives the main loop until either callback has fired, with a limit of 20 passed to
    // pumpUntil; a failing ASSERT in this void helper returns only from the helper, not from the
    // calling test.
    ASSERT_TRUE(lctest::pumpUntil([&] { return delegate->ended; }, 20));
}

class NetHTTPRequestAuthenticationTest : public ::testing::Test {
protected:
    void SetUp() override { NetHTTPRequest::clearSession(); }
    void TearDown() override { NetHTTPRequest::clearSession(); }
};

}

TEST_F(NetHTTPRequestAuthenticationTest, BasicAndDigestAnsweredFromTheRequestTheURLAndTheSessionStore)
{
    for (bool digest : { false, true }) {
        SCOPED_TRACE(digest ? "Digest" : "Basic");
        // The session store is shared by the whole process, so each pass starts without the
        // previous scheme's record.
        NetHTTPRequest::clearSession();
        lctest::HttpTestServer server;
        for (const char* path : { "/a", "/b", "/c" })
            server.route(path,
                digest ? lctest::requireDigestAuth("lab", "ann", "s3cret", inside)
                       : lctest::requireBasicAuth("lab", "ann", "s3cret", inside));

        // From the request's own pair, after the challenge.
        auto first = NetHTTPRequest::requestWithURL(url(server.url("/a")));
        first->setUsername("ann");
        first->setPassword("s3cret");
        first->startSynchronous();
        ASSERT_FALSE(first->error()) << first->error()->localizedDescription();
        EXPECT_EQ(body(*first), "inside");
        EXPECT_EQ(first->authenticationScheme(), digest ? "Digest" : "Basic");
        EXPECT_EQ(first->authenticationRealm(), "lab");
        // One retry: the first send goes out bare and gets the 401, then the request's own pair is
        // sent.
        EXPECT_EQ(first->authenticationRetryCount(), 1);
        // The accepted pair is stored in the session exactly once.
        ASSERT_EQ(NetHTTPRequest::sessionCredentialsStore().size(), 1u);

        // Another path on the same server presents the session record at once.
        std::size_t before = server.requestCount();
        auto second = NetHTTPRequest::requestWithURL(url(server.url("/b")));
        // This request has no credentials of its own; only the session record can get it in.
        second->startSynchronous();
        ASSERT_FALSE(second->error()) << second->error()->localizedDescription();
        EXPECT_EQ(body(*second), "inside");
        // A Digest answer is tied to its nonce and target, and may be challenged once.
        if (!digest) {
            // Basic presents the record with the very first send, so the server sees exactly one
            // request.
            EXPECT_EQ(server.requestCount() - before, 1u);
        }

        // From the URL, with no session to help.
        NetHTTPRequest::clearSession();
        std::string withUser = server.url("/c");
        withUser.insert(withUser.find("//") + 2, "ann:s3cret@");
        auto third = NetHTTPRequest::requestWithURL(url(withUser));
        third->startSynchronous();
        ASSERT_FALSE(third->error()) << third->error()->localizedDescription();
        EXPECT_EQ(body(*third), "inside");
    }
}

TEST_F(NetHTTPRequestAuthenticationTest, ARejectedPasswordIsForgottenBeforeTheDelegateIsAsked)
{
    lctest::HttpTestServer server;
    server.route("/a", lctest::requireBasicAuth("lab", "ann", "right", inside));
    auto request = NetHTTPRequest::requestWithURL(url(server.url("/a")));
    request->setUsername("ann");
    request->setPassword("wrong");
    auto delegate = std::make_shared<AnsweringDelegate>();
    delegate->answers = { { "ann", "right" } };
    // The request's wrong pair is refused first; only then is the delegate asked, and its single
    // answer gets in.
    runQueued(request, delegate);
    ASSERT_FALSE(request->error()) << request->error()->localizedDescription();
    EXPECT_EQ(body(*request), "inside");
    EXPECT_EQ(delegate->asked, 1);
    EXPECT_TRUE(delegate->onMainThread);
    // No record was in the session when the delegate was asked, so the refused pair was not kept.
    EXPECT_EQ(delegate->sessionRecordsWhenAsked, 0u);
    auto store = NetHTTPRequest::sessionCredentialsStore();
    ASSERT_EQ(store.size(), 1u);
    // The store ends with one record holding the accepted password.
    EXPECT_EQ(store[0].credentials->password(), "right");
}

TEST_F(NetHTTPRequestAuthenticationTest, TheDelegateTheQueueOrTheBlockIsAskedAndCancellingEndsWithCodeThree)
{
    lctest::HttpTestServer server;
    server.route("/a", lctest::requireBasicAuth("lab", "ann", "right", inside));

    // The delegate gives up.
    auto refused = NetHTTPRequest::requestWithURL(url(server.url("/a")));
    auto giving = std::make_shared<AnsweringDelegate>();
    // No answers are queued, so the delegate cancels at once.
    runQueued(refused, giving);
    EXPECT_EQ(giving->asked, 1);
    ASSERT_TRUE(refused->error());
    EXPECT_EQ(refused->error()->code, 3);

    // Without a delegate the queue is asked.
    class Queue : public NetRequestQueueDelegate {
    public:
        bool asked { false };
        bool authenticationNeededForRequest(NetHTTPRequest& request) override
        {
            asked = plat::RunLoop::isMainThread();
            request.setUsername("ann");
            request.setPassword("right");
            request.retryUsingSuppliedCredentials();
            return true;
        }
    };
    auto queue = std::make_shared<Queue>();
    auto viaQueue = NetHTTPRequest::requestWithURL(url(server.url("/a")));
    // Both later requests turn off session persistence, so each one is challenged and has to ask
    // for itself.
    viaQueue->setUseSessionPersistence(false);
    viaQueue->setQueue(queue);
    bool ended = false;
    viaQueue->setCompletionBlock([&] { ended = true; });
    viaQueue->setFailedBlock([&] { ended = true; });
    viaQueue->startAsynchronous();
    ASSERT_TRUE(lctest::pumpUntil([&] { return ended; }, 20));
    EXPECT_TRUE(queue->asked);
    EXPECT_FALSE(viaQueue->error());

    // The block, on the main thread.
    auto viaBlock = NetHTTPRequest::requestWithURL(url(server.url("/a")));
    viaBlock->setUseSessionPersistence(false);
    // The block is stored on the request, so it holds only a weak reference; a shared_ptr captured
    // inside would keep the request alive through its own block.
    std::weak_ptr<NetHTTPRequest> weak = viaBlock;
    bool blockOnMain = false;
    viaBlock->setAuthenticationNeededBlock([&] {
        blockOnMain = plat::RunLoop::isMainThread();
        auto held = weak.lock();
        held->setUsername("ann");
        held->setPassword("right");
        held->retryUsingSuppliedCredentials();
    });
    // The same flag is reused for the second run, so it is reset first.
    ended = false;
    viaBlock->setCompletionBlock([&] { ended = true; });
    viaBlock->setFailedBlock([&] { ended = true; });
    viaBlock->startAsynchronous();
    ASSERT_TRUE(lctest::pumpUntil([&] { return ended; }, 20));
    EXPECT_TRUE(blockOnMain);
    EXPECT_FALSE(viaBlock->error());
    EXPECT_EQ(body(*viaBlock), "inside");
}

TEST_F(NetHTTPRequestAuthenticationTest, ASynchronousRequestNeverAsks)
{
    lctest::HttpTestServer server;
    server.route("/a", lctest::requireBasicAuth("lab", "ann", "right", inside));
    auto request = NetHTTPRequest::requestWithURL(url(server.url("/a")));
    auto delegate = std::make_shared<AnsweringDelegate>();
    request->setDelegate(delegate);
    // A synchronous run must end on its own: it fails with code 3 and does not ask the delegate.
    request->startSynchronous();
    ASSERT_TRUE(request->error());
    EXPECT_EQ(request->error()->code, 3);
    // The predicate never holds, so this just runs the main loop briefly; any call queued to the
    // main thread gets a chance to reach the delegate before the count is checked.
    lctest::pumpUntil([] { return false; }, 0.05);
    EXPECT_EQ(delegate->asked, 0);
}

TEST_F(NetHTTPRequestAuthenticationTest, MalformedChallengesEndWithACodeNotAHang)
{
    lctest::HttpTestServer server;
    auto challenge = [](std::string value) {
        return [value](const HttpTestRequest&) {
            return HttpTestReply::text("no", 401).header("WWW-Authenticate", value);
        };
    };
    // Unknown scheme, Digest with no nonce, an empty header and no header at all: none can be
    // answered, and each is expected to end with code 7.
    server.route("/unknown", challenge("Bearer realm=\"x\""));
    server.route("/garbage-digest", challenge("Digest realm=\"x\", qop=\"auth\""));
    server.route("/empty", challenge(""));
    // A bare Basic challenge can be answered, but this route always replies 401, so the request
    // stops retrying and ends with code 3.
    server.route("/no-realm", challenge("Basic"));
    server.route("/none", [](const HttpTestRequest&) { return HttpTestReply::text("no", 401); });
    struct Case {
        const char* path;
        std::int64_t code;
    };
    for (auto c : { Case { "/unknown", 7 }, Case { "/garbage-digest", 7 }, Case { "/empty", 7 }, Case { "/none", 7 },
             // Answerable, but the server never accepts: the request gives up.
             Case { "/no-realm", 3 } }) {
        auto request = NetHTTPRequest::requestWithURL(url(server.url(c.path)));
        request->setUsername("ann");
        request->setPassword("pw");
        request->startSynchronous();
        ASSERT_TRUE(request->error()) << c.path;
        // The path streamed into each assertion names the failing case.
        EXPECT_EQ(request->error()->code, c.code) << c.path;
    }
}

TEST_F(NetHTTPRequestAuthenticationTest, CredentialsAreNeverPresentedToAnotherOrigin)
{
    lctest::HttpTestServer home;
    lctest::HttpTestServer other;
    home.route("/a", lctest::requireBasicAuth("lab", "ann", "s3cret", inside));
    home.route("/away", [&](const HttpTestRequest&) { return HttpTestReply::redirect(302, other.url("/x")); });
    other.route("/x", inside);

    auto first = NetHTTPRequest::requestWithURL(url(home.url("/a")));
    // Adds the Authorization header straight away, before any challenge.
    first->addBasicAuthenticationHeader("ann", "s3cret");
    EXPECT_EQ(first->requestHeaders().value("Authorization"), "Basic YW5uOnMzY3JldA==");
    first->startSynchronous();
    ASSERT_FALSE(first->error());
    // With the header already set, the request gets in with a single send and no 401 round.
    EXPECT_EQ(home.requestCount(), 1u);

    // A session record of home, and the request's own Basic pair, stay home.
    auto elsewhere = NetHTTPRequest::requestWithURL(url(other.url("/x")));
    // A fresh request to the other server with nothing of its own; its result is not checked, only
    // the headers the other server saw.
    elsewhere->startSynchronous();
    auto redirected = NetHTTPRequest::requestWithURL(url(home.url("/away")));
    redirected->setUsername("ann");
    redirected->setPassword("s3cret");
    // With the scheme set ahead of time, home's last request, the one to /away, is expected to
    // carry Authorization before the redirect.
    redirected->setAuthenticationScheme("Basic");
    redirected->startSynchronous();
    ASSERT_FALSE(redirected->error());
    EXPECT_TRUE(home.requests().back().header("Authorization"));
    for (auto& seen : other.requests())
        EXPECT_FALSE(seen.header("Authorization")) << seen.target;
}

TEST_F(NetHTTPRequestAuthenticationTest, KeychainCredentialsOutliveTheSessionAndTheStorage)
{
    auto path = plat::temporaryDirectory() / "credential-keychain.plist";
    // Starts with no keychain file, so only this test's writes can be read back.
    std::filesystem::remove(path);
    auto previous = plat::Keychain::defaultKeychain();
    // Points the default keychain at the file for the rest of the test; the previous one is
    // restored at the end.
    plat::Keychain::setDefaultKeychain(plat::Keychain::atPath(path));

    lctest::HttpTestServer server;
    server.route("/a", lctest::requireDigestAuth("lab", "ann", "s3cret", inside));
    auto first = NetHTTPRequest::requestWithURL(url(server.url("/a")));
    first->setUseKeychainPersistence(true);
    first->setUsername("ann");
    first->setPassword("s3cret");
    first->startSynchronous();
    ASSERT_FALSE(first->error());

    // A fresh storage on the same keychain file reads it back.
    plat::URLCredentialStorage fresh(plat::Keychain::atPath(path));
    // The protection space for the test server's host, port, scheme and realm "lab", where the
    // first request's credentials should have been saved.
    auto saved = fresh.defaultCredentialForProtectionSpace(plat::URLProtectionSpace("127.0.0.1", server.port(), "http",
        "lab", plat::URLProtectionSpace::kAuthenticationMethodDefault, false));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->user(), "ann");
    EXPECT_EQ(saved->password(), "s3cret");

    // With the session gone, a request that may use the keychain gets in;
    // one that may not has to give up.
    NetHTTPRequest::clearSession();
    auto second = NetHTTPRequest::requestWithURL(url(server.url("/a")));
    second->setUseKeychainPersistence(true);
    // Only the keychain can answer now, because the session was just cleared.
    second->startSynchronous();
    EXPECT_FALSE(second->error());
    NetHTTPRequest::clearSession();
    auto third = NetHTTPRequest::requestWithURL(url(server.url("/a")));
    third->startSynchronous();
    // Without keychain persistence nothing answers the challenge, so the request fails with code
    // 3.
    ASSERT_TRUE(third->error());
    EXPECT_EQ(third->error()->code, 3);

    // Removing by host, port, scheme and realm clears the saved record; the proxy calls below make
    // the same round trip with no realm.
    NetHTTPRequest::removeCredentials("127.0.0.1", server.port(), "http", "lab");
    EXPECT_FALSE(NetHTTPRequest::savedCredentials("127.0.0.1", server.port(), "http", "lab"));
    NetHTTPRequest::saveCredentialsForProxy(plat::URLCredential("p", "q", plat::URLCredential::Persistence::Permanent),
        "proxy.test", 3128, std::nullopt);
    EXPECT_EQ(NetHTTPRequest::savedCredentialsForProxy("proxy.test", 3128, std::nullopt)->user(), "p");
    NetHTTPRequest::removeCredentialsForProxy("proxy.test", 3128, std::nullopt);
    EXPECT_FALSE(NetHTTPRequest::savedCredentialsForProxy("proxy.test", 3128, std::nullopt));
    plat::Keychain::setDefaultKeychain(previous);
    std::filesystem::remove(path);
}

TEST_F(NetHTTPRequestAuthenticationTest, NtlmHandshakesOnOneConnectionWithTheDomainFromTheUserName)
{
    lctest::HttpTestServer server;
    server.setKeepsRequests(true);
    server.route("/a", lctest::requireNtlmAuth("alice", "CORP", "s3cret", inside));
    server.route("/b", lctest::requireNtlmAuth("alice", "CORP", "s3cret", inside));

    struct Case {
        const char* user;
        std::optional<std::string> domain;
    };
    // The domain either comes before a single backslash in the user name or is set on its own;
    // both forms must authenticate.
    for (const Case& c : { Case { "CORP\\alice", std::nullopt }, Case { "alice", "CORP" } }) {
        SCOPED_TRACE(c.user);
        // Cleared on each pass, so the handshake starts without a session record.
        NetHTTPRequest::clearSession();
        std::size_t before = server.requests().size();
        auto request = NetHTTPRequest::requestWithURL(url(server.url("/a")));
        request->setUsername(c.user);
        request->setPassword("s3cret");
        if (c.domain)
            request->setDomain(*c.domain);
        request->startSynchronous();
        ASSERT_FALSE(request->error()) << request->error()->localizedDescription();
        EXPECT_EQ(body(*request), "inside");
        EXPECT_EQ(request->authenticationScheme(), "NTLM");
        // The NTLM challenge here carries no realm.
        EXPECT_FALSE(request->authenticationRealm());
        // Bare challenge, first message, third message.
        auto seen = server.requests();
        ASSERT_EQ(seen.size() - before, 3u);
        // The first and third messages must go out on the same connection, since the handshake is
        // tied to it.
        EXPECT_EQ(seen[before + 1].connectionNumber, seen[before + 2].connectionNumber);
    }

    // Another path begins its own handshake from the session record.
    auto next = NetHTTPRequest::requestWithURL(url(server.url("/b")));
    // Has no credentials of its own; the record left by the loop's last pass supplies them.
    next->startSynchronous();
    ASSERT_FALSE(next->error()) << next->error()->localizedDescription();
    EXPECT_EQ(body(*next), "inside");

    // Two backslashes do not split: the whole name, no domain, refused.
    NetHTTPRequest::clearSession();
    auto odd = NetHTTPRequest::requestWithURL(url(server.url("/a")));
    // Only a single backslash splits; here the whole string is used as the user name with no
    // domain, and the server refuses it.
    odd->setUsername("CORP\\alice\\x");
    odd->setPassword("s3cret");
    odd->startSynchronous();
    ASSERT_TRUE(odd->error());
    EXPECT_EQ(odd->error()->code, 3);
    // A failed handshake leaves no record behind.
    EXPECT_TRUE(NetHTTPRequest::sessionCredentialsStore().empty());
}

TEST_F(NetHTTPRequestAuthenticationTest, NtlmRefusedTwiceEndsWithCodeThree)
{
    lctest::HttpTestServer server;
    server.route("/a", lctest::requireNtlmAuth("alice", "CORP", "right", inside));
    auto request = NetHTTPRequest::requestWithURL(url(server.url("/a")));
    request->setUsername("CORP\\alice");
    request->setPassword("wrong");
    auto delegate = std::make_shared<AnsweringDelegate>();
    // Two answers are queued, but the second is never reached.
    delegate->answers = { { "CORP\\alice", "still wrong" }, { "CORP\\alice", "right" } };
    runQueued(request, delegate);
    ASSERT_TRUE(request->error());
    EXPECT_EQ(request->error()->code, 3);
    // After the request's wrong pair and the delegate's wrong answer the request gives up, so the
    // delegate is asked only once and its correct second answer goes unused.
    EXPECT_EQ(delegate->asked, 1);
    EXPECT_EQ(delegate->sessionRecordsWhenAsked, 0u);
}
