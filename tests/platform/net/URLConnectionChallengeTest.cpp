/*
 * Drives URLConnection through HTTP authentication challenges. A local test server demands
 * credentials, and a ConnectionRecorder delegate logs each event as a string. Its onChallenge
 * handler answers through the challenge's sender in one of three ways: useCredential,
 * cancelAuthenticationChallenge or continueWithoutCredential. The tests then compare the event
 * log, the protection space, the failure count and the requests the server saw. A factory test
 * puts a scripted URLConnection subclass in the sender's place. The last test shows that a
 * challenge waiting for an answer is not ended by the request's time-out.
 */
#include "platform/net/URLConnection.hpp"
#include "platform/net/URLError.hpp"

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

// This is the reply the auth handlers give once the right credential arrives.
lctest::HttpTestHandler secret()
{
    return [](const HttpTestRequest&) { return HttpTestReply::text("secret"); };
}

// Pumps the run loop until the recorder reports done. On a time-out, EXPECT_TRUE records the
// failure but the recorder is still returned.
std::shared_ptr<ConnectionRecorder> load(const std::string& url, std::shared_ptr<ConnectionRecorder> recorder)
{
    URLConnection::create(URLRequest(*URL::create(url)), recorder);
    EXPECT_TRUE(lctest::pumpUntil([&] { return recorder->done(); }));
    return recorder;
}

}

TEST(URLConnection, ChallengesAnsweredWithACredential)
{
    struct Case {
        const char* name;
        lctest::HttpTestHandler handler;
        const char* method;
        bool isProxy;
        bool answerLater;
        // This names the request header that must be missing from the first request and present on
        // the retry.
        const char* authorizationField;
    };
    const Case cases[] = {
        { "basic", lctest::requireBasicAuth("Clips", "ann", "pw", secret()),
            URLProtectionSpace::kAuthenticationMethodHTTPBasic, false, false, "Authorization" },
        { "digest, answered from a later turn of the run loop", lctest::requireDigestAuth("Clips", "ann", "pw", secret()),
            URLProtectionSpace::kAuthenticationMethodHTTPDigest, false, true, "Authorization" },
        { "proxy", lctest::requireBasicAuth("Clips", "ann", "pw", secret(), true),
            URLProtectionSpace::kAuthenticationMethodHTTPBasic, true, false, "Proxy-Authorization" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpTestServer server;
        server.route("/clips", c.handler);
        auto recorder = std::make_shared<ConnectionRecorder>();
        recorder->onChallenge = [&](URLConnection&, const std::shared_ptr<AuthenticationChallenge>& challenge) {
            // The lambda captures the challenge by shared_ptr, so the challenge outlives the
            // handler when the answer is posted.
            auto answer = [challenge] { challenge->sender()->useCredential(URLCredential("ann", "pw"), *challenge); };
            // With answerLater, the handler returns before any answer exists, and the connection
            // must hold the challenge until a later run-loop turn answers it.
            if (c.answerLater)
                RunLoop::main().post(answer);
            else
                answer();
            return true;
        };
        load(server.url("/clips?all=1"), recorder);

        // One challenge, then the retried request succeeds: the response, data and finish events
        // follow only after the credential.
        EXPECT_EQ(recorder->log, (std::vector<std::string> { "send /clips?all=1", "challenge 0", "response 200", "data", "finish" }));
        EXPECT_EQ(recorder->body, "secret");
        ASSERT_EQ(recorder->challenges.size(), 1u);
        auto& challenge = *recorder->challenges[0];
        const URLProtectionSpace& space = challenge.protectionSpace();
        EXPECT_EQ(space.host(), "127.0.0.1");
        EXPECT_EQ(space.port(), server.port());
        EXPECT_EQ(space.protocol(), "http");
        EXPECT_EQ(space.realm(), "Clips");
        EXPECT_EQ(space.authenticationMethod(), c.method);
        EXPECT_EQ(space.isProxy(), c.isProxy);
        EXPECT_FALSE(challenge.proposedCredential());
        auto failure = std::dynamic_pointer_cast<HTTPURLResponse>(challenge.failureResponse());
        ASSERT_TRUE(failure);
        // A proxy challenge fails with 407, a server challenge with 401.
        EXPECT_EQ(failure->statusCode(), c.isProxy ? 407 : 401);
        auto seen = server.requests();
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_FALSE(seen[0].header(c.authorizationField));
        EXPECT_TRUE(seen[1].header(c.authorizationField));
    }
}

TEST(URLConnection, WrongCredentialsRaiseTheFailureCountUntilCancelled)
{
    HttpTestServer server;
    server.route("/clips", lctest::requireBasicAuth("Clips", "ann", "pw", secret()));
    auto recorder = std::make_shared<ConnectionRecorder>();
    recorder->onChallenge = [](URLConnection&, const std::shared_ptr<AuthenticationChallenge>& challenge) {
        // Counts 0 and 1 send the wrong passwords "wrong0" and "wrong1". At count 2 the handler
        // cancels, which ends the load with error -1012 and no response.
        if (challenge->previousFailureCount() < 2)
            challenge->sender()->useCredential(URLCredential("ann", "wrong" + std::to_string(challenge->previousFailureCount())), *challenge);
        else
            challenge->sender()->cancelAuthenticationChallenge(*challenge);
        return true;
    };
    load(server.url("/clips"), recorder);

    EXPECT_EQ(recorder->log, (std::vector<std::string> { "send /clips", "challenge 0", "challenge 1", "challenge 2", "fail -1012" }));
    ASSERT_TRUE(recorder->error);
    EXPECT_EQ(recorder->error->domain, URLError::kDomain);
    EXPECT_EQ(recorder->error->code, URLError::kUserCancelledAuthentication);
    EXPECT_FALSE(recorder->response);
    ASSERT_EQ(recorder->challenges.size(), 3u);
    // Each later challenge proposes the credential that was last refused.
    EXPECT_EQ(recorder->challenges[1]->proposedCredential(), URLCredential("ann", "wrong0"));
    EXPECT_EQ(recorder->challenges[2]->proposedCredential(), URLCredential("ann", "wrong1"));
    // Three requests: the bare one and two retries; the cancel sends none.
    EXPECT_EQ(server.requestCount(), 3u);
}

TEST(URLConnection, UnansweredChallengeDeliversTheRefusalAsTheReply)
{
    HttpTestServer server;
    server.route("/clips", lctest::requireBasicAuth("Clips", "ann", "pw", secret()));

    // This recorder has no onChallenge handler, yet the log still shows "challenge 0". It ends the
    // same way as continueWithoutCredential.
    auto notHandled = load(server.url("/clips"), std::make_shared<ConnectionRecorder>());
    auto withoutCredential = std::make_shared<ConnectionRecorder>();
    withoutCredential->onChallenge = [](URLConnection&, const std::shared_ptr<AuthenticationChallenge>& challenge) {
        challenge->sender()->continueWithoutCredential(*challenge);
        return true;
    };
    load(server.url("/clips"), withoutCredential);

    for (auto& recorder : { notHandled, withoutCredential }) {
        // Either way, the 401 is delivered as an ordinary reply with its body.
        EXPECT_EQ(recorder->log, (std::vector<std::string> { "send /clips", "challenge 0", "response 401", "data", "finish" }));
        EXPECT_EQ(recorder->body, "authentication needed");
    }
    EXPECT_EQ(server.requestCount(), 2u);
}

namespace {

// A connection of a test's own, made through a factory, whose events the
// test scripts; answers to challenges come back to it as their sender.
class ScriptedConnection : public URLConnection {
public:
    ScriptedConnection(const URLRequest& request, std::weak_ptr<URLConnectionDelegate> delegate)
        : URLConnection(request, std::move(delegate))
    {
    }
    void start() override { started = true; }
    void cancel() override { cancelled = true; }
    // Only records the credential, so the test can check what the handler answered.
    void useCredential(const URLCredential& credential, const AuthenticationChallenge&) override { answer = credential; }

    bool started { false };
    bool cancelled { false };
    std::optional<URLCredential> answer;
};

}

TEST(URLConnection, FactoryIsTheSeamForAScriptedConnection)
{
    std::shared_ptr<ScriptedConnection> made;
    // The factory gets the request, the delegate as a weak_ptr and the start flag, and must return
    // the connection it made.
    URLConnection::Factory scripted = [&](const URLRequest& request, std::weak_ptr<URLConnectionDelegate> delegate, bool startImmediately) {
        made = std::make_shared<ScriptedConnection>(request, std::move(delegate));
        if (startImmediately)
            made->start();
        return made;
    };
    auto recorder = std::make_shared<ConnectionRecorder>();
    recorder->onChallenge = [](URLConnection&, const std::shared_ptr<AuthenticationChallenge>& challenge) {
        challenge->sender()->useCredential(URLCredential("ann", "pw"), *challenge);
        return true;
    };
    auto connection = scripted(URLRequest(*URL::create("https://upload.example/clip")), recorder, true);
    ASSERT_TRUE(made->started);

    URLProtectionSpace space("upload.example", 443, "https", "Clips", URLProtectionSpace::kAuthenticationMethodHTTPBasic, false);
    // The scripted connection is set as sender, so the handler's useCredential lands in
    // made->answer.
    auto challenge = std::make_shared<AuthenticationChallenge>(space, std::nullopt, 0, nullptr,
        std::static_pointer_cast<AuthenticationChallengeSender>(made));
    // The test calls the delegate directly, playing the part the network would.
    connection->delegate()->didReceiveAuthenticationChallenge(*connection, challenge);
    connection->delegate()->didFailWithError(*connection, URLError::make(URLError::kNetworkConnectionLost));
    EXPECT_EQ(made->answer, URLCredential("ann", "pw"));
    EXPECT_EQ(recorder->log, (std::vector<std::string> { "challenge 0", "fail -1005" }));

    // The default factory makes the platform's own connection.
    HttpTestServer server;
    server.route("/r", [](const HttpTestRequest&) { return HttpTestReply::text("real"); });
    auto real = std::make_shared<ConnectionRecorder>();
    auto platformConnection = URLConnection::defaultFactory()(URLRequest(*URL::create(server.url("/r"))), real, true);
    ASSERT_TRUE(lctest::pumpUntil([&] { return real->done(); }));
    EXPECT_EQ(real->body, "real");
}

TEST(URLConnection, ChallengeWaitingForAnAnswerDoesNotTimeOut)
{
    lctest::VirtualClock clock;
    HttpTestServer server;
    server.route("/clips", lctest::requireBasicAuth("Clips", "ann", "pw", secret()));
    auto recorder = std::make_shared<ConnectionRecorder>();
    // The handler takes the challenge but leaves it unanswered; the test answers it after the
    // clock moves.
    recorder->onChallenge = [](URLConnection&, const std::shared_ptr<AuthenticationChallenge>&) { return true; };
    URLRequest request(*URL::create(server.url("/clips")));
    request.setTimeoutInterval(5);
    auto connection = URLConnection::create(request, recorder);
    ASSERT_TRUE(lctest::pumpUntil([&] { return !recorder->challenges.empty(); }));

    // Someone takes a minute to type the password.
    clock.advance(60);
    EXPECT_FALSE(recorder->done());
    auto challenge = recorder->challenges[0];
    challenge->sender()->useCredential(URLCredential("ann", "pw"), *challenge);
    ASSERT_TRUE(lctest::pumpUntil([&] { return recorder->done(); }));
    EXPECT_EQ(recorder->body, "secret");
}
