/*
 * Tests the user model and its requests. The model tests parse user JSON that has nulls and
 * wrongly typed values. The request tests run against the local FeedbackTestService: fetching
 * users by id through the session's user cache, discovering users by email or GUID,
 * find-or-create, and choosing http or https for the base URL. The request fixture points the
 * session at the service, empties the user cache and turns https off both before and after each
 * test, because the cache and the https switch are process-wide. Answers arrive through
 * UserRecorder, which tags each success with its callback, and waitFor pumps until enough answers
 * or errors have come in.
 */
#include "src/feedback/FdUser.hpp"

#include "src/feedback/FdSession.hpp"
#include "src/feedback/json/FdJson.hpp"
#include "tests/support/FeedbackTestService.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace {

using Service = lctest::FeedbackTestService;
using Parameters = std::vector<std::pair<std::string, std::string>>;

// Logs each success with the name of the callback that delivered it, and each error separately;
// events() counts both.
struct UserRecorder : FdUser::Delegate {
    std::vector<std::pair<std::string, std::shared_ptr<FdUser>>> heard;
    std::vector<plat::Error> errors;
    void didRetrieveUser(const std::shared_ptr<FdUser>& user) override { heard.emplace_back("retrieve", user); }
    void didDiscoverUser(const std::shared_ptr<FdUser>& user) override { heard.emplace_back("discover", user); }
    void didRetrieveCurrentUser(const std::shared_ptr<FdUser>& user) override { heard.emplace_back("current", user); }
    void didCreateUser(const std::shared_ptr<FdUser>& user) override { heard.emplace_back("create", user); }
    void didReceiveError(const plat::Error& error) override { errors.push_back(error); }
    std::size_t events() const { return heard.size() + errors.size(); }
};

// Builds a user straight from JSON text.
FdUser userFrom(std::string_view json)
{
    return FdUser(JSONValue(json).value());
}

TEST(FdUserModel, ReadsFieldsWithNullsAndWrongKinds)
{
    // activity_score is a numeric string and still reads as 4, while a null karma_score reads as
    // 0.
    FdUser user = userFrom(R"({"id":7,"name":"Ann","email":"ann@example.com","email_confirmed":true,"idea_score":3,
        "activity_score":"4","karma_score":null,"url":"http://x/ann","avatar_url":null,"created_at":"2011/05/04 10:20:30 +0000",
        "created_suggestions_count":2,"supported_suggestions_count":5})");
    EXPECT_EQ(user.userId(), 7);
    EXPECT_EQ(user.name(), "Ann");
    EXPECT_EQ(user.displayName(), "Ann");
    EXPECT_TRUE(user.hasConfirmedEmail());
    EXPECT_FALSE(user.hasUnconfirmedEmail());
    EXPECT_EQ(user.ideaScore(), 3);
    EXPECT_EQ(user.activityScore(), 4);
    EXPECT_EQ(user.karmaScore(), 0);
    EXPECT_FALSE(user.avatarUrl());
    EXPECT_TRUE(user.createdAt());
    // Nonzero suggestion counts (2 and 5) mark suggestions as needing a reload; the anonymous
    // user's zero counts below do not.
    EXPECT_TRUE(user.suggestionsNeedReload());
    // id, name and email, one per line.
    EXPECT_EQ(user.description(), "userId: 7\nname: Ann\nemail: ann@example.com");

    // Null id and name, an empty email and a numeric created_at give id 0, no name, no email and
    // no creation date; nameOrAnonymous supplies the fallback text.
    FdUser anonymous = userFrom(R"({"id":null,"name":null,"email":"","email_confirmed":null,"created_at":12,
        "created_suggestions_count":0,"supported_suggestions_count":0})");
    EXPECT_EQ(anonymous.userId(), 0);
    EXPECT_FALSE(anonymous.name());
    EXPECT_FALSE(anonymous.displayName());
    EXPECT_EQ(anonymous.nameOrAnonymous(), "Anonymous");
    EXPECT_FALSE(anonymous.hasEmail());
    EXPECT_FALSE(anonymous.hasConfirmedEmail());
    EXPECT_FALSE(anonymous.hasUnconfirmedEmail());
    EXPECT_FALSE(anonymous.createdAt());
    EXPECT_FALSE(anonymous.suggestionsNeedReload());

    // An email with email_confirmed false counts as unconfirmed.
    EXPECT_TRUE(userFrom(R"({"email":"b@example.com","email_confirmed":false})").hasUnconfirmedEmail());
}

class FdUserRequests : public testing::Test {
protected:
    void SetUp() override
    {
        FdSession::currentSession().setConfig(FdConfig::configWithSite(Service::kSite, Service::kConsumerKey, Service::kConsumerSecret));
        FdSession::currentSession().userCache().clear();
        FdUser::useHTTPS(false);
    }
    void TearDown() override
    {
        FdSession::currentSession().userCache().clear();
        FdUser::useHTTPS(false);
    }
    // Pumps until the recorder holds at least this many answers plus errors, and returns whatever
    // pumpUntil reports.
    bool waitFor(std::size_t events)
    {
        return lctest::pumpUntil([&] { return recorder->events() >= events; });
    }

    Service service;
    std::shared_ptr<UserRecorder> recorder { std::make_shared<UserRecorder>() };
};

TEST_F(FdUserRequests, TheFirstUserCachedAnswersLaterAsksAtOnce)
{
    // The first request for id 7 goes to the service, whose first reply is named "Seven 1".
    FdUser::getWithUserId(7, recorder);
    ASSERT_TRUE(waitFor(1));
    ASSERT_TRUE(recorder->errors.empty()) << service.refusals().size();
    ASSERT_EQ(recorder->heard[0].second->name(), "Seven 1");
    // Answered from the cache before the call returns, with nothing sent.
    EXPECT_FALSE(FdUser::getWithUserId(7, recorder));
    ASSERT_EQ(recorder->heard.size(), 2u);
    EXPECT_EQ(recorder->heard[1].second, recorder->heard[0].second);
    EXPECT_EQ(service.forms().size(), 1u);
    // A later reply for the same id does not replace the cached user.
    FdSession::currentSession().userCache()["7"] = nullptr;
    FdUser::getWithUserId(7, recorder);
    ASSERT_TRUE(waitFor(3));
    EXPECT_EQ(recorder->heard[2].second->name(), "Seven 2");
    // With the key erased, processing the first user caches it, and processing a second user with
    // the same id keeps the first.
    FdSession::currentSession().userCache().erase("7");
    FdUser::processModel(recorder->heard[0].second);
    FdUser::processModel(recorder->heard[2].second);
    EXPECT_EQ(FdSession::currentSession().userCache()["7"], recorder->heard[0].second);
}

TEST_F(FdUserRequests, DiscoverEncodesTheEmailAndHttpsStaysOn)
{
    // "+", "&" and "@" must arrive in the decoded email parameter exactly as given.
    FdUser::discoverWithEmail("a+b&c@example.com", recorder);
    ASSERT_TRUE(waitFor(1));
    ASSERT_TRUE(recorder->errors.empty()) << (service.refusals().empty() ? "" : service.refusals()[0]);
    ASSERT_EQ(service.forms().size(), 1u);
    EXPECT_EQ(service.forms()[0].parameters, (Parameters { { "email", "a+b&c@example.com" } }));
    EXPECT_EQ(recorder->heard[0].second->userId(), 9); // over http

    FdUser::retrieveCurrentUser(recorder);
    ASSERT_TRUE(waitFor(2));
    // The current user is reported through its own callback, not through discover.
    EXPECT_EQ(recorder->heard[1].first, "current");
    EXPECT_EQ(recorder->heard[1].second->userId(), 8); // over https
    // The GUID lookup also gets id 8, the https reply, though SetUp turned https off, so https
    // stays in use after the current user is fetched.
    FdUser::discoverWithGUID("g/1 2", recorder);
    ASSERT_TRUE(waitFor(3));
    EXPECT_EQ(recorder->heard[2].second->userId(), 8);
    // The GUID lookup is the third recorded form, and its "/" and space arrive unchanged.
    EXPECT_EQ(service.forms()[2].parameters, (Parameters { { "guid", "g/1 2" } }));
    EXPECT_TRUE(service.refusals().empty()) << service.refusals()[0];
}

TEST_F(FdUserRequests, FindOrCreateSendsEveryParameterAndRefusesAMissingGuid)
{
    // The request token in the session is sent as request_token with each find-or-create.
    auto requestToken = std::make_shared<FdToken>(JSONValue(R"({"oauth_token":"fd-request-token","oauth_token_secret":"request secret"})").value());
    FdSession::currentSession().setCurrentToken(requestToken);
    // With no GUID the call reports an error at once, and no form reaches the service.
    FdUser::findOrCreateWithGUID(std::nullopt, "e@example.com", "E", recorder);
    ASSERT_EQ(recorder->errors.size(), 1u);
    // A missing email is sent as an empty user[email].
    FdUser::findOrCreateWithGUID("guid-1", std::nullopt, "Name", recorder);
    ASSERT_TRUE(waitFor(2));
    // With neither email nor name there is no user[guid], and the name and email are sent empty.
    FdUser::findOrCreateWithEmail(std::nullopt, std::nullopt, recorder);
    ASSERT_TRUE(waitFor(3));
    // The token is session-wide, so it is cleared before the checks.
    FdSession::currentSession().setCurrentToken(nullptr);
    ASSERT_EQ(recorder->errors.size(), 1u) << (service.refusals().empty() ? "" : service.refusals()[0]);
    ASSERT_EQ(service.forms().size(), 2u);
    EXPECT_EQ(service.forms()[0].path, "/api/v1/users/find_or_create.json");
    EXPECT_EQ(service.forms()[0].parameters,
        (Parameters { { "user[guid]", "guid-1" }, { "user[name]", "Name" }, { "user[email]", "" }, { "request_token", "fd-request-token" } }));
    EXPECT_EQ(service.forms()[1].parameters,
        (Parameters { { "user[name]", "" }, { "user[email]", "" }, { "request_token", "fd-request-token" } }));
    // Nothing went over plain http.
    EXPECT_EQ(service.plain.requestCount(), 0u);
}

}

namespace {

TEST(FdUserBase, HttpsOnlyWhenAskedAndTheSiteTakesIt)
{
    struct Case {
        const char* site;
        bool https;
        const char* scheme;
    };
    // https is used only when asked for and the site accepts it; the third site gets http even
    // when https is asked for.
    const Case cases[] = {
        { "feedback.example.com", true, "https" },
        { "feedback.example.com", false, "http" },
        { "lenscrest.ideawell.local", true, "http" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.site);
        FdSession::currentSession().setConfig(FdConfig::configWithSite(c.site, Service::kConsumerKey, Service::kConsumerSecret));
        FdUser::useHTTPS(c.https);
        std::optional<plat::URL> base = FdUser::modelClass().baseURL();
        ASSERT_TRUE(base);
        EXPECT_EQ(base->absoluteString(), std::string(c.scheme) + "://" + c.site);
    }
    // With no config there is no site, so there is no base URL.
    FdSession::currentSession().setConfig(nullptr);
    EXPECT_FALSE(FdUser::modelClass().baseURL());
    // The switch is static, so it is turned off for later tests.
    FdUser::useHTTPS(false);
}

}
