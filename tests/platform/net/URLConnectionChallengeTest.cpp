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

lctest::HttpTestHandler secret()
{
    return [](const HttpTestRequest&) { return HttpTestReply::text("secret"); };
}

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
            auto answer = [challenge] { challenge->sender()->useCredential(URLCredential("ann", "pw"), *challenge); };
            if (c.answerLater)
                RunLoop::main().post(answer);
            else
                answer();
            return true;
        };
        load(server.url("/clips?all=1"), recorder);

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
    EXPECT_EQ(recorder->challenges[1]->proposedCredential(), URLCredential("ann", "wrong0"));
    EXPECT_EQ(recorder->challenges[2]->proposedCredential(), URLCredential("ann", "wrong1"));
    EXPECT_EQ(server.requestCount(), 3u);
}

TEST(URLConnection, UnansweredChallengeDeliversTheRefusalAsTheReply)
{
    HttpTestServer server;
    server.route("/clips", lctest::requireBasicAuth("Clips", "ann", "pw", secret()));

    auto notHandled = load(server.url("/clips"), std::make_shared<ConnectionRecorder>());
    auto withoutCredential = std::make_shared<ConnectionRecorder>();
    withoutCredential->onChallenge = [](URLConnection&, const std::shared_ptr<AuthenticationChallenge>& challenge) {
        challenge->sender()->continueWithoutCredential(*challenge);
        return true;
    };
    load(server.url("/clips"), withoutCredential);

    for (auto& recorder : { notHandled, withoutCredential }) {
        EXPECT_EQ(recorder->log, (std::vector<std::string> { "send /clips", "challenge 0", "response 401", "data", "finish" }));
        EXPECT_EQ(recorder->body, "authentication needed");
    }
    EXPECT_EQ(server.requestCount(), 2u);
}
