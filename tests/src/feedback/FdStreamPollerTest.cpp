/*
 * Checks the stream poller singleton's repeating timer against the virtual clock, and how the
 * poller folds stream events into the session's current topic. The timer starts once, ticks every
 * 60 clock seconds and records each poll time; stopping it invalidates the timer. The fold fixture
 * installs a client configuration whose forum topic holds ideas 1 to 3, with 0 votes each. Tests
 * then feed events straight to didRetrievePublicStream, or let the public stream fetch them from
 * the loopback service, and count the topic-updated notifications the poller posts.
 */
#include "src/feedback/FdStreamPoller.hpp"

#include "platform/core/Exception.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/NotificationCenter.hpp"
#include "src/feedback/FdSession.hpp"
#include "src/feedback/json/FdJson.hpp"
#include "tests/support/FeedbackTestService.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace {

using Service = lctest::FeedbackTestService;

TEST(FdStreamPoller, TicksEveryMinuteOnTheRunLoopClock)
{
    lctest::VirtualClock clock;
    // Date::now follows the virtual clock, so the poller's dates read as clock seconds; the
    // StartDate check shows the clock starting at 1000. The provider is reset to its default at
    // the end.
    plat::Date::setNowProvider([] { return plat::Date::fromTimeIntervalSince1970(plat::Clock::now()); });
    FdStreamPoller& poller = FdStreamPoller::instance();
    EXPECT_EQ(&FdStreamPoller::instance(), &poller);
    // Making a second poller throws, so instance() is the only way to reach one.
    EXPECT_THROW(FdStreamPoller second, plat::Exception);

    poller.stopTimer(); // stopped already: harmless
    EXPECT_FALSE(poller.timerIsRunning());
    poller.startTimer();
    auto timer = poller.repeatingTimer();
    // A second start keeps the same timer, so starts never stack.
    poller.startTimer();
    EXPECT_EQ(poller.repeatingTimer(), timer);
    ASSERT_TRUE(poller.timerIsRunning());
    EXPECT_EQ(timer->userInfo()["StartDate"], plat::Value(plat::Date::fromTimeIntervalSince1970(1000)));

    // At 59 s there is no poll yet; the 60th second gives the first, at 1060. Advancing 125 more
    // seconds reaches 1185, and the last poll is the tick at 1180, after the one at 1120.
    clock.advance(59);
    EXPECT_FALSE(poller.lastPollTime());
    clock.advance(1);
    EXPECT_EQ(poller.lastPollTime(), plat::Date::fromTimeIntervalSince1970(1060));
    clock.advance(125);
    EXPECT_EQ(poller.lastPollTime(), plat::Date::fromTimeIntervalSince1970(1180));

    poller.stopTimer();
    EXPECT_FALSE(poller.timerIsRunning());
    EXPECT_FALSE(timer->isValid());
    // Once the timer is stopped, 600 more seconds add no poll.
    clock.advance(600);
    EXPECT_EQ(poller.lastPollTime(), plat::Date::fromTimeIntervalSince1970(1180));
    plat::Date::setNowProvider({});
}

class FdStreamFold : public testing::Test {
protected:
    void SetUp() override
    {
        auto config = std::make_shared<FdClientConfig>(
            JSONValue(R"({"feedback_enabled":true,"forum":)" + Service::forumJson() + "}").value());
        // The configuration goes into the shared session, where the poller finds this topic as the
        // current one.
        FdSession::currentSession().setClientConfig(config);
        topic = config->forum()->currentTopic();
        topic->setSuggestions(FdSuggestions { idea(1), idea(2), idea(3) });
        // Cleared so that a later true can only come from a folded event.
        topic->setSuggestionsNeedReload(false);
    }
    static std::shared_ptr<FdSuggestion> idea(int id, int votesFor = 0)
    {
        return std::make_shared<FdSuggestion>(JSONValue(Service::ideaJson(id, votesFor)).value());
    }
    static std::shared_ptr<FdStreamEvent> event(const std::string& json) { return std::make_shared<FdStreamEvent>(JSONValue(json).value()); }
    static std::shared_ptr<FdStreamEvent> vote(int id, int votesFor)
    {
        return event(R"({"type":"vote","object":{"suggestion":)" + Service::ideaJson(id, votesFor) + "}}");
    }
    std::vector<std::int64_t> votes() const
    {
        std::vector<std::int64_t> each;
        for (const auto& held : *topic->suggestions())
            each.push_back(held->votesFor());
        return each;
    }

    std::shared_ptr<FdTopic> topic;
    int posts { 0 };
    // Counts each kTopicSuggestionsUpdated post and checks that the poller is its object.
    plat::ScopedObserver observer { plat::NotificationCenter::defaultCenter().addObserver(FdStreamPoller::kTopicSuggestionsUpdated,
        [this](const plat::Notification& notification) {
            EXPECT_EQ(notification.object, &FdStreamPoller::instance());
            ++posts;
        }) };
};

TEST_F(FdStreamFold, EventsReplaceTheTopicsIdeasAndANewIdeaMarksIt)
{
    plat::LogCapture log;
    FdStreamPoller& poller = FdStreamPoller::instance();
    auto kept = topic->suggestions()->front();

    // An idea the topic does not hold changes nothing and posts nothing.
    poller.didRetrievePublicStream({ vote(99, 1), event(R"({"type":"comment","object":null})"), event(R"({"type":7})") });
    EXPECT_EQ(posts, 0);
    EXPECT_EQ(votes(), (std::vector<std::int64_t> { 0, 0, 0 }));
    EXPECT_FALSE(topic->suggestionsNeedReload());

    // Two events for the same idea replace it twice.
    poller.didRetrievePublicStream({ vote(2, 1), event(R"({"type":"suggestion_status","object":{"suggestion":)" + Service::ideaJson(2, 4) + "}}") });
    EXPECT_EQ(posts, 2);
    EXPECT_EQ(votes(), (std::vector<std::int64_t> { 0, 4, 0 }));
    EXPECT_EQ(topic->suggestions()->front(), kept);

    // A "suggestion" event for the unseen id 77 adds nothing and posts nothing; it only marks the
    // topic for reload.
    poller.didRetrievePublicStream({ event(R"({"type":"suggestion","object":{"suggestion":{"id":77}}})") });
    EXPECT_EQ(posts, 2);
    EXPECT_TRUE(topic->suggestionsNeedReload());
    EXPECT_EQ(topic->suggestions()->size(), 3u);
    // An empty batch folds nothing. The log checks read the lines written for the status event and
    // the new idea earlier.
    poller.didRetrievePublicStream({});
    EXPECT_TRUE(log.contains("New status"));
    EXPECT_TRUE(log.contains("New suggestion"));
}

// Counts the errors handed to the private stream's delegate.
struct StreamListener : FdStreamEvent::Delegate {
    int errors { 0 };
    void didReceiveError(const plat::Error&) override { ++errors; }
};

TEST_F(FdStreamFold, StreamsComeSignedAndTheirFailuresAreOnlyLogged)
{
    Service service;
    FdSession::currentSession().setConfig(FdConfig::configWithSite(Service::kSite, Service::kConsumerKey, Service::kConsumerSecret));
    plat::LogCapture log;
    FdStreamPoller& poller = FdStreamPoller::instance();
    const FdForum& forum = *FdSession::currentSession().clientConfig()->forum();

    // The since date goes out as the request's only form parameter. The service's reply raises
    // idea 3 to 2 votes, marks the topic for reload, and posts once.
    FdStreamEvent::publicForForum(forum, poller.asDelegate(), "2011-05-04 10:20:30 +0000");
    ASSERT_TRUE(lctest::pumpUntil([&] { return posts == 1; }));
    EXPECT_EQ(votes(), (std::vector<std::int64_t> { 0, 0, 2 }));
    EXPECT_TRUE(topic->suggestionsNeedReload());
    EXPECT_EQ(service.forms().back().parameters,
        (std::vector<std::pair<std::string, std::string>> { { "since", "2011-05-04 10:20:30 +0000" } }));
    EXPECT_TRUE(service.refusals().empty());

    // The private stream has no route on the loopback site: a 404.
    auto listener = std::make_shared<StreamListener>();
    // The private stream's 404 is only logged as "Error polling". The listener hears nothing, the
    // base model's error line never appears, and the request carries no query string.
    FdStreamEvent::privateForForum(forum, listener, "ignored");
    ASSERT_TRUE(lctest::pumpUntil([&] { return log.contains("Error polling"); }));
    lctest::pumpUntil([] { return false; }, 0.1);
    EXPECT_EQ(listener->errors, 0);
    EXPECT_FALSE(log.contains("[FdBaseModel didReceiveError]"));
    EXPECT_EQ(service.plain.requests().back().query, "");
}

// type and object are read only when their JSON kinds fit: a string and an object. Nulls, missing
// keys, a number or an array all give empty values.
TEST(FdStreamEvent, ReadsTypeAndObject)
{
    FdStreamEvent full(JSONValue(R"({"type":"vote","object":{"suggestion":{"id":3}}})").value());
    EXPECT_EQ(full.type(), "vote");
    ASSERT_TRUE(full.object());
    EXPECT_EQ(full.description(), "[StreamEvent] type: vote, object: " + plat::describe(plat::Value(*full.object())));
    for (const char* json : { R"({"type":null,"object":null})", R"({})", R"({"type":3,"object":[1]})" }) {
        SCOPED_TRACE(json);
        FdStreamEvent bare(JSONValue(json).value());
        EXPECT_FALSE(bare.type());
        EXPECT_FALSE(bare.object());
    }
}

}
