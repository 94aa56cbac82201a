/*
 * Checks how FdModelRequests turns HTTP replies into FdReply values, target errors and session
 * changes, against a local test HTTP server. The fixture routes a canned body onto a path, issues
 * a GET through a model class whose factory builds EchoModel objects, and pumps the event loop
 * until the Target has heard either a reply or an error. Both hooks of the model class bump one
 * counter, so a test can count the models and arrays handed on. The other tests cover request
 * headers, transport failures and their logging, log redaction, and the date and null helpers.
 */
#include "src/feedback/FdBaseModel.hpp"

#include "platform/core/Log.hpp"
#include "platform/net/URLError.hpp"
#include "src/feedback/FdSession.hpp"
#include "src/feedback/json/FdJson.hpp"
#include "tests/support/HttpTestServer.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Keeps its own copy of the dictionary it was built from, so a test can read back exactly which
// fields the decoder gave the factory.
struct EchoModel : FdBaseModel {
    explicit EchoModel(const plat::Value& dictionary)
        : FdBaseModel(dictionary), dictionary(dictionary) { }
    plat::Value dictionary;
};

// Replies arrive through the invocation callback set up in get, errors through didReceiveError;
// heard turns true on the first of either, which is what pumpUntil waits for.
struct Target : FdRequestTarget {
    std::vector<FdReply> replies;
    std::vector<plat::Error> errors;
    void didReceiveError(const plat::Error& error) override { errors.push_back(error); }
    bool heard() const { return !replies.empty() || !errors.empty(); }
};

class FdReplyDecoding : public ::testing::Test {
protected:
    lctest::HttpTestServer server;
    // Members initialise in declaration order, so server must stay declared above serverURL for
    // url() to be called on a live server.
    std::string serverURL = server.url("");
    int processed { 0 };
    // Both hooks increment processed: the first receives one decoded model, the second a list of
    // models.
    FdModelClass modelClass {
        "EchoModel",
        [](const plat::Value& dictionary) { return std::make_shared<EchoModel>(dictionary); },
        [this] { return plat::URL::create(serverURL); },
        [this](const std::shared_ptr<FdBaseModel>&) { ++processed; },
        [this](const FdModels&) { ++processed; },
        nullptr,
    };

    void reply(const std::string& path, std::string body, int status = 200)
    {
        // Body and status are captured by value so the route keeps working after reply returns.
        server.route(path, [body, status](const lctest::HttpTestRequest&) { return lctest::HttpTestReply::text(body, status, "application/json"); });
    }
    std::shared_ptr<Target> get(const std::string& path)
    {
        auto target = std::make_shared<Target>();
        // The callback holds its own shared_ptr to target, keeping it alive for as long as the
        // request can still answer.
        FdModelRequests::getPath(modelClass, path, {}, FdInvocation { target, [target](const FdReply& r) { target->replies.push_back(r); } });
        // EXPECT rather than ASSERT, because ASSERT_* only compiles in functions returning void.
        EXPECT_TRUE(lctest::pumpUntil([&] { return target->heard(); }));
        return target;
    }
    static const plat::Value& fieldsOf(const std::shared_ptr<FdBaseModel>& model)
    {
        // Every model in these tests comes from the fixture's factory, so the cast yields an
        // EchoModel.
        return std::dynamic_pointer_cast<EchoModel>(model)->dictionary;
    }
};

TEST_F(FdReplyDecoding, EveryReplyRule)
{
    // The expected fields are only the user entry's, so response_data is not passed to the
    // factory.
    reply("/user", R"({"response_data":{"page":1},"user":{"id":7}})");
    // A list under suggestions comes back as one reply with isArray set and one model per element.
    reply("/list", R"({"suggestions":[{"id":1},{"id":2}]})");
    reply("/none", R"({"suggestions":[]})");
    // An empty body and a top-level array both decode to nothing, yet each still produces exactly
    // one reply.
    reply("/empty", "");
    reply("/array", "[1]");
    // An error status with an errors dictionary becomes an error in the ideawell domain, with the
    // HTTP status as its code and the message taken from the errors entry.
    reply("/denied", R"({"errors":{"message":"Sign in first","type":"unauthorized"}})", 401);
    // 422 with type record_invalid plus field arrays, which the record-invalid helpers match per
    // field and text.
    reply("/invalid", R"({"errors":{"type":"record_invalid","email":["is taken"]}})", 422);
    // A body that is not valid JSON fails in the JSON layer's own error domain rather than the
    // ideawell one.
    reply("/broken", "{");

    auto user = get("/user");
    ASSERT_EQ(user->replies.size(), 1u);
    EXPECT_EQ(fieldsOf(user->replies[0].model), plat::Value(plat::Dictionary { { "id", plat::Value(7) } }));

    auto list = get("/list");
    ASSERT_TRUE(list->replies[0].isArray);
    ASSERT_EQ(list->replies[0].models.size(), 2u);
    EXPECT_EQ(fieldsOf(list->replies[0].models[1])["id"], plat::Value(2));
    auto none = get("/none");
    EXPECT_TRUE(none->replies[0].isArray);
    EXPECT_TRUE(none->replies[0].models.empty());

    // Nothing to decode still ends the request for the target.
    for (const char* path : { "/empty", "/array" }) {
        auto target = get(path);
        ASSERT_EQ(target->replies.size(), 1u) << path;
        EXPECT_FALSE(target->replies[0].model);
        EXPECT_FALSE(target->replies[0].isArray);
    }

    auto denied = get("/denied");
    ASSERT_EQ(denied->errors.size(), 1u);
    const plat::Error& error = denied->errors[0];
    EXPECT_EQ(error.domain, "ideawell");
    EXPECT_EQ(error.code, 401);
    EXPECT_TRUE(isAuthError(error));
    EXPECT_TRUE(isIdeawellError(error));
    EXPECT_TRUE(isUVErrorWithMessage(error, "Sign in first"));
    EXPECT_EQ(userVoiceErrorMessage(error), "Sign in first");

    auto invalid = get("/invalid");
    EXPECT_TRUE(isUnprocessableError(invalid->errors[0]));
    EXPECT_TRUE(isUVRecordInvalid(invalid->errors[0]));
    EXPECT_TRUE(isUVRecordInvalidForField(invalid->errors[0], "email", "is taken"));
    EXPECT_FALSE(isUVRecordInvalidForField(invalid->errors[0], "name", "is taken"));

    EXPECT_EQ(get("/broken")->errors[0].domain, FdJsonBase::kErrorDomain);
    // The hooks see every model and array made (user, list, empty list).
    EXPECT_EQ(processed, 3);
}

TEST_F(FdReplyDecoding, StatusIsJudgedPerRequest)
{
    // A failing and a succeeding request of one class overlap; each body is
    // judged by its own status.
    server.route("/slow-ok", [](const lctest::HttpTestRequest&) {
        auto r = lctest::HttpTestReply::text(R"({"user":{"id":1}})");
        // Sending the body four bytes at a time, 0.05 apart, keeps the slow reply still arriving
        // while /fails completes, so the two requests really overlap.
        r.chunkSize = 4;
        r.chunkDelay = 0.05;
        return r;
    });
    reply("/fails", R"({"errors":{"message":"no"}})", 404);
    auto ok = std::make_shared<Target>();
    auto fails = std::make_shared<Target>();
    FdModelRequests::getPath(modelClass, "/slow-ok", {}, FdInvocation { ok, [ok](const FdReply& r) { ok->replies.push_back(r); } });
    FdModelRequests::getPath(modelClass, "/fails", {}, FdInvocation { fails, [fails](const FdReply& r) { fails->replies.push_back(r); } });
    ASSERT_TRUE(lctest::pumpUntil([&] { return ok->heard() && fails->heard(); }));
    EXPECT_EQ(ok->replies.size(), 1u);
    EXPECT_TRUE(ok->errors.empty());
    ASSERT_EQ(fails->errors.size(), 1u);
    EXPECT_TRUE(isNotFoundError(fails->errors[0]));
}

TEST_F(FdReplyDecoding, TokenEntriesReplaceTheCurrentTokenOnlyWhenWhole)
{
    // The session starts with a complete old token, so any replacement shows up as a changed key.
    FdSession& session = FdSession::currentSession();
    session.setCurrentToken(std::make_shared<FdToken>(plat::Value(plat::Dictionary {
        { "oauth_token", plat::Value("old") }, { "oauth_token_secret", plat::Value("old secret") } })));
    // This token entry lacks the secret: the user still decodes, but the session keeps the old
    // token.
    reply("/half", R"({"token":{"oauth_token":"half"},"user":{"id":1}})");
    reply("/whole", R"({"token":{"oauth_token":"new","oauth_token_secret":"new secret"},"user":{"id":2}})");
    auto half = get("/half");
    EXPECT_EQ(fieldsOf(half->replies[0].model)["id"], plat::Value(1));
    EXPECT_EQ(session.currentToken()->oauthToken()->key, "old");
    auto whole = get("/whole");
    EXPECT_EQ(fieldsOf(whole->replies[0].model)["id"], plat::Value(2));
    EXPECT_EQ(session.currentToken()->oauthToken()->key, "new");
    EXPECT_EQ(session.currentToken()->oauthToken()->secret, "new secret");
}

TEST_F(FdReplyDecoding, HeadersAndTransportFailures)
{
    // The first entry of LANGUAGE, fr_CA, is expected to reach Accept-Language as fr-CA; the
    // variable is unset straight after so later tests see the default.
    setenv("LANGUAGE", "fr_CA:en", 1);
    reply("/h", "{}");
    get("/h");
    unsetenv("LANGUAGE");
    auto request = server.requests().back();
    EXPECT_EQ(request.header("Accept-Language"), "fr-CA");
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    // rfind at position 0 tests for a prefix; value_or("") turns a missing header into a failed
    // match instead of an exception.
    EXPECT_EQ(request.header("Authorization").value_or("").rfind("OAuth oauth_consumer_key=", 0), 0u);

    // A copy of the model class whose base URL points at a closed port, so the connection itself
    // fails.
    FdModelClass closed = modelClass;
    closed.name = "ClosedModel";
    std::string closedURL = lctest::closedPortURL("");
    closed.baseURL = [closedURL] { return plat::URL::create(closedURL); };
    auto target = std::make_shared<Target>();
    plat::LogCapture log;
    // The password parameter is there to prove it never reaches the log; with a null callback the
    // failure still reaches the target through didReceiveError.
    FdModelRequests::getPath(closed, "/oauth/authorize.json", plat::Dictionary { { "password", plat::Value("hunter2") } },
        FdInvocation { target, nullptr });
    ASSERT_TRUE(lctest::pumpUntil([&] { return target->heard(); }));
    EXPECT_TRUE(isConnectionError(target->errors[0]));
    EXPECT_EQ(target->errors[0].code, -1004);
    EXPECT_TRUE(log.contains("Error (HTTP connection failed)"));
    // Every captured log line is checked, not just the one reporting the failure.
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
}

TEST(FdLogging, PasswordsAreHidden)
{
    // Only the password value is masked, even when percent-encoded; the other parameters stay as
    // they are.
    EXPECT_EQ(redactedForLog("https://s/api/v1/oauth/authorize.json?password=p%40ss&email=a"),
        "https://s/api/v1/oauth/authorize.json?password=*&email=a");
}

TEST(FdBaseModel, DatesAndNulls)
{
    // The expected form is year/month/day, then time, then zone offset; any other text gives an
    // empty result.
    auto date = FdBaseModel::parseJsonDate("2011/03/04 05:06:07 +0000");
    ASSERT_TRUE(date);
    EXPECT_EQ(date->timeIntervalSince1970(), 1299215167);
    EXPECT_FALSE(FdBaseModel::parseJsonDate("March 4"));
    plat::Value dictionary(plat::Dictionary { { "a", plat::Value() }, { "b", plat::Value(1) } });
    // A key holding a null value comes back as null, and a real value comes back unchanged.
    EXPECT_TRUE(FdBaseModel::objectOrNilForDict(dictionary, "a").isNull());
    EXPECT_EQ(FdBaseModel::objectOrNilForDict(dictionary, "b"), plat::Value(1));
}

}
