/*
 * Drives TandleTwitterEngine against a local HTTP test server and records every delegate callback
 * as a line of text, so each test can compare the exact sequence. EngineScene builds the server, a
 * recorder and an engine aimed at the server's port over plain http. Each test starts calls, pumps
 * the run loop until enough connectionFinished events have arrived, then checks the recorded
 * events and the requests the server logged. Together the tests cover defaults and static helpers,
 * how status and response type pick callbacks, closing connections, every API call's request,
 * cutting of long texts, and Basic credentials.
 */
#include "src/social/twitter/TandleTwitterEngine.hpp"

#include "platform/core/TextEscaping.hpp"
#include "platform/core/Utf16.hpp"
#include "platform/graphics/PngCodec.hpp"
#include "platform/net/URLError.hpp"
#include "platform/ui/ImageContext.hpp"
#include "tests/src/social/twitter/TwitterReplies.hpp"
#include "tests/support/HttpTestHandlers.hpp"
#include "tests/support/HttpTestServer.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using lctest::HttpTestReply;
using lctest::HttpTestRequest;
using lctest::HttpTestServer;

namespace {

using RequestType = TandleTwitterRequestType;
using ResponseType = TandleTwitterResponseType;

// Every callback as one line, the identifier left out.
class EngineRecorder : public TandleTwitterEngineDelegate {
public:
    // One entry per callback, in arrival order. identifiers holds each entry's identifier at the
    // same index, so the two vectors always have equal length.
    std::vector<std::string> events;
    std::vector<std::string> identifiers;
    plat::Array lastObjects;

    void requestSucceeded(const std::string& id) override { add("succeeded", id); }
    void requestFailed(const std::string& id, const plat::Error& error) override
    {
        // A failure is recorded as its error's domain and numeric code, for example "failed HTTP
        // 404" for a 404 reply.
        add("failed " + error.domain + " " + std::to_string(error.code), id);
    }
    void statusesReceived(const plat::Array& statuses, const std::string& id) override { received("statuses", statuses, id); }
    void userInfoReceived(const plat::Array& users, const std::string& id) override { received("users", users, id); }
    void directMessagesReceived(const plat::Array& messages, const std::string& id) override
    {
        received("messages", messages, id);
    }
    void miscInfoReceived(const plat::Array& misc, const std::string& id) override { received("misc", misc, id); }
    void imageReceived(const std::optional<plat::Image>& image, const std::string& id) override
    {
        // Images are recorded by pixel width only, so the PNG from pngBytes shows up as "image 3".
        // An absent image, as given for a plain-text body, is recorded as "no image".
        add(image ? "image " + std::to_string(image->pixelWidth()) : std::string("no image"), id);
    }
    void connectionFinished(const std::string& id) override { add("finished", id); }

    // Counts finished events over the recorder's whole life. waitForFinish compares it with a
    // running total, not with a count per call.
    int finishedCount() const { return int(std::count(events.begin(), events.end(), "finished")); }

private:
    // List callbacks record their kind and the number of objects, for example "statuses 2"; an
    // empty array gives "statuses 0".
    void received(const std::string& kind, const plat::Array& objects, const std::string& id)
    {
        lastObjects = objects;
        add(kind + " " + std::to_string(objects.size()), id);
    }
    void add(std::string event, const std::string& id)
    {
        events.push_back(std::move(event));
        identifiers.push_back(id);
    }
};

// Declaration order matters here. server must exist before the constructor body reads its port,
// and recorder must exist before engine's initializer passes it to twitterEngineWithDelegate.
struct EngineScene {
    HttpTestServer server;
    std::shared_ptr<EngineRecorder> recorder { std::make_shared<EngineRecorder>() };
    std::shared_ptr<TandleTwitterEngine> engine { TandleTwitterEngine::twitterEngineWithDelegate(recorder) };

    EngineScene()
    {
        // The engine defaults to secure connections to its own API domain. Both settings are
        // changed so that calls reach the local server over http at the port it listens on.
        engine->setUsesSecureConnection(false);
        engine->setAPIDomain("127.0.0.1:" + std::to_string(server.port()));
    }

    // Returns pumpUntil's result, which callers assert, so a connection that never finishes fails
    // the test instead of being skipped over.
    bool waitForFinish(int count = 1)
    {
        return lctest::pumpUntil([&] { return recorder->finishedCount() >= count; });
    }
};

// Encodes a 3-pixel-wide image as PNG bytes for the image route. If encoding fails, an empty
// string comes back and the image case then fails.
std::string pngBytes()
{
    plat::ImageContext context({ 3, 2 }, true, 1);
    auto png = plat::PngCodec::encode(context.makeImage());
    return png ? std::string(png->begin(), png->end()) : std::string();
}

}

TEST(TandleTwitterEngine, DefaultsAndClientValues)
{
    // An empty delegate pointer is enough here because this test starts no request.
    auto engine = TandleTwitterEngine::twitterEngineWithDelegate({});
    EXPECT_EQ(TandleTwitterEngine::version(), "1.0.8");
    EXPECT_EQ(engine->clientName(), "TandleTwitterEngine");
    EXPECT_EQ(engine->clientVersion(), "1.0");
    EXPECT_EQ(engine->clientSourceToken(), "tandletwitterengine");
    EXPECT_EQ(engine->APIDomain(), "api.twitter.com");
    EXPECT_TRUE(engine->usesSecureConnection());
    EXPECT_FALSE(engine->clearsCookies());
    engine->setAPIDomain("example.test");
    EXPECT_EQ(engine->APIDomain(), "example.test");
    // An empty string and nullopt both restore the default domain instead of storing an empty one.
    engine->setAPIDomain("");
    EXPECT_EQ(engine->APIDomain(), "api.twitter.com");
    engine->setAPIDomain("example.test");
    engine->setAPIDomain(std::nullopt);
    EXPECT_EQ(engine->APIDomain(), "api.twitter.com");
    // With a base, the result is the base, then '?', then the pairs. The space becomes %20 and '&'
    // becomes %26, so a value cannot split the query. Without a base, only the pairs are returned.
    EXPECT_EQ(TandleTwitterEngine::queryStringWithBase("a/b.xml", plat::Dictionary { { "x", "1 2" }, { "y", "a&b" } }, true),
        "a/b.xml?x=1%202&y=a%26b");
    EXPECT_EQ(TandleTwitterEngine::queryStringWithBase(std::nullopt, plat::Dictionary { { "status", "(hi)!" } }, false),
        "status=(hi)!");
    // A round trip: parsing this HTTP date gives 784111777 seconds since 1970, and formatting that
    // date gives back the same text, weekday and GMT included.
    auto date = TandleTwitterEngine::HTTPToDate("Sun, 06 Nov 1994 08:49:37 GMT");
    ASSERT_TRUE(date);
    EXPECT_EQ(date->timeIntervalSince1970(), 784111777);
    EXPECT_EQ(TandleTwitterEngine::dateToHTTP(*date), "Sun, 06 Nov 1994 08:49:37 GMT");
}

// How each kind of reply reaches the delegate; every road ends in exactly
// one connectionFinished and leaves the table empty.
TEST(TandleTwitterEngine, RoutesRepliesByStatusAndResponseType)
{
    // Each case sets the reply that every route returns, the engine call to make, and the exact
    // events expected in order.
    struct Case {
        const char* name;
        HttpTestReply reply;
        std::function<TandleTwitterEngine::Identifier(TandleTwitterEngine&)> call;
        std::vector<std::string> expected;
    };
    auto timeline = [](TandleTwitterEngine& e) { return e.getPublicTimeline(); };
    // A 304 counts as success with an empty status list. 404 and 500 are failures whatever the
    // response type. A Generic call ignores the body and reports only success.
    std::vector<Case> cases {
        { "statuses", HttpTestReply::text(twittertest::kStatusesReply, 200, "text/xml"), timeline,
            { "succeeded", "statuses 2", "finished" } },
        { "not modified", HttpTestReply::text("", 304), timeline, { "succeeded", "statuses 0", "finished" } },
        { "not found", HttpTestReply::text("<error>nope</error>", 404), timeline, { "failed HTTP 404", "finished" } },
        { "server error on a generic call", HttpTestReply::text("", 500), [](TandleTwitterEngine& e) { return e.endUserSession(); },
            { "failed HTTP 500", "finished" } },
        { "generic", HttpTestReply::text("ignored"), [](TandleTwitterEngine& e) { return e.endUserSession(); },
            { "succeeded", "finished" } },
        { "misc", HttpTestReply::text(twittertest::kRateLimitReply, 200, "text/xml"),
            [](TandleTwitterEngine& e) { return e.getRateLimitStatus(); }, { "succeeded", "misc 1", "finished" } },
        { "image", HttpTestReply::text(pngBytes(), 200, "image/png"),
            [](TandleTwitterEngine& e) { return e.getImageAtURL("http://" + e.APIDomain() + "/avatar.png"); },
            { "succeeded", "image 3", "finished" } },
        { "not an image", HttpTestReply::text("plain words"),
            [](TandleTwitterEngine& e) { return e.getImageAtURL("http://" + e.APIDomain() + "/avatar.png"); },
            { "succeeded", "no image", "finished" } },
        // A reply that does not parse is a failure, and only that.
        { "malformed", HttpTestReply::text("<statuses><status><id>1</id></statuses>", 200, "text/xml"), timeline,
            { "failed NSXMLParserErrorDomain 76", "finished" } },
    };
    // A fresh scene for each case means the recorder holds only this call's events and the
    // connection table starts empty.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineScene scene;
        // Every route gives the same reply, so whichever path the call uses is answered the same
        // way.
        scene.server.route("/statuses/public_timeline.xml", [&](const HttpTestRequest&) { return c.reply; });
        scene.server.route("/account/end_session", [&](const HttpTestRequest&) { return c.reply; });
        scene.server.route("/account/rate_limit_status.xml", [&](const HttpTestRequest&) { return c.reply; });
        scene.server.route("/avatar.png", [&](const HttpTestRequest&) { return c.reply; });
        // The call returns its identifier at once; callbacks arrive only while the loop is pumped.
        auto identifier = c.call(*scene.engine);
        ASSERT_TRUE(identifier);
        // 36 characters is the length of a hyphenated UUID string.
        EXPECT_EQ(identifier->size(), 36u);
        // The connection is already in the table when the call returns, before any reply arrives.
        EXPECT_EQ(scene.engine->numberOfConnections(), 1u);
        ASSERT_TRUE(scene.waitForFinish());
        // Pumps a further 0.05 with a condition that never holds, so any callback arriving after
        // connectionFinished is caught by the exact comparison below.
        lctest::pumpUntil([] { return false; }, 0.05);
        EXPECT_EQ(scene.recorder->events, c.expected);
        // Every callback in the case must carry the identifier that the call returned.
        for (const auto& id : scene.recorder->identifiers)
            EXPECT_EQ(id, *identifier);
        // Finishing removes the connection from the engine's table.
        EXPECT_EQ(scene.engine->numberOfConnections(), 0u);
    }

    // No server at all: the transport's error, then the end.
    EngineScene scene;
    std::string closed = lctest::closedPortURL("/");
    scene.engine->setAPIDomain(closed.substr(7, closed.size() - 8));
    ASSERT_TRUE(scene.engine->getPublicTimeline());
    ASSERT_TRUE(scene.waitForFinish());
    // The transport error arrives as one failure with the cannot-connect code, with no succeeded
    // event before it, and then finished.
    EXPECT_EQ(scene.recorder->events,
        (std::vector<std::string> { "failed NSURLErrorDomain " + std::to_string(plat::URLError::kCannotConnectToHost), "finished" }));
}

TEST(TandleTwitterEngine, ClosingConnections)
{
    EngineScene scene;
    // A hanging reply keeps both connections open, so they are closed before any reply and no
    // other callback can interleave.
    HttpTestReply hang;
    hang.hang = true;
    scene.server.route("/statuses/public_timeline.xml", [&](const HttpTestRequest&) { return hang; });

    scene.engine->closeConnection("00000000-0000-0000-0000-000000000000");
    EXPECT_TRUE(scene.recorder->events.empty()) << "an unknown identifier does nothing";

    // Both calls go to the hanging route and stay open.
    auto first = scene.engine->getPublicTimeline();
    auto second = scene.engine->getPublicTimeline();
    ASSERT_TRUE(first && second);
    // Two identical calls still get distinct identifiers and two entries in the table.
    EXPECT_NE(*first, *second);
    EXPECT_EQ(scene.engine->numberOfConnections(), 2u);
    // Closing one connection reports connectionFinished for it alone and leaves the other
    // connection in the table.
    scene.engine->closeConnection(*first);
    EXPECT_EQ(scene.recorder->events, (std::vector<std::string> { "finished" }));
    EXPECT_EQ(scene.recorder->identifiers, (std::vector<std::string> { *first }));
    EXPECT_EQ(scene.engine->connectionIdentifiers(), (std::vector<std::string> { *second }));
    // The 0.1 pump below gives any late callback for the closed connections time to arrive before
    // the event count is checked.
    scene.engine->closeAllConnections();
    EXPECT_EQ(scene.engine->numberOfConnections(), 0u);
    lctest::pumpUntil([] { return false; }, 0.1);
    EXPECT_EQ(scene.recorder->events.size(), 1u) << "closing them all says nothing";
}

// Every API call: its HTTP method, target, body and the two types.
TEST(TandleTwitterEngine, APITable)
{
    // One row per call: the call, the expected method and request target, the expected body, and
    // the request and response types stored on its connection.
    struct Row {
        std::function<TandleTwitterEngine::Identifier(TandleTwitterEngine&)> call;
        const char* method;
        std::string target;
        std::string body;
        RequestType request;
        ResponseType response;
    };
    using E = TandleTwitterEngine;
    // POST bodies end with this pair, built from the default clientSourceToken. GET rows expect an
    // empty body.
    const std::string source = "source=tandletwitterengine";
    // The rows fix the argument rules. Zero counts and nullopt names leave out their parameter or
    // path segment. The ids 5000000000 and 4294967296 (2^32) must print in full. lite=true appears
    // only when the current status is not wanted, and an empty delivery device is sent as none.
    // POST calls with parameters repeat them in the query and in the body.
    const Row rows[] = {
        { [](E& e) { return e.getPublicTimeline(); }, "GET", "/statuses/public_timeline.xml", "", RequestType::PublicTimeline, ResponseType::Statuses },
        { [](E& e) { return e.getFollowedTimeline(5, 9, 2, 20); }, "GET", "/statuses/friends_timeline.xml?since_id=5&max_id=9&page=2&count=20", "", RequestType::FollowedTimeline, ResponseType::Statuses },
        { [](E& e) { return e.getFollowedTimeline(0, 0, 0); }, "GET", "/statuses/friends_timeline.xml", "", RequestType::FollowedTimeline, ResponseType::Statuses },
        { [](E& e) { return e.getUserTimeline(std::nullopt, 0, 2, 0); }, "GET", "/statuses/user_timeline.xml?page=2", "", RequestType::UserTimeline, ResponseType::Statuses },
        { [](E& e) { return e.getUserTimeline("dougw", 7, 0, 0); }, "GET", "/statuses/user_timeline/dougw.xml?since_id=7", "", RequestType::UserTimelineForUser, ResponseType::Statuses },
        { [](E& e) { return e.getUpdate(5000000000ULL); }, "GET", "/statuses/show/5000000000.xml", "", RequestType::UpdateGet, ResponseType::Status },
        { [](E& e) { return e.sendUpdate("hi there", 12); }, "POST", "/statuses/update.xml?status=hi%20there&in_reply_to_status_id=12", "status=hi%20there&in_reply_to_status_id=12&" + source, RequestType::UpdateSend, ResponseType::Status },
        { [](E& e) { return e.getRepliesStartingAtPage(3); }, "GET", "/statuses/replies.xml?page=3", "", RequestType::Replies, ResponseType::Statuses },
        { [](E& e) { return e.deleteUpdate(4294967296ULL); }, "POST", "/statuses/destroy/4294967296.xml", source, RequestType::UpdateDelete, ResponseType::Status },
        { [](E& e) { return e.getFeaturedUsers(); }, "GET", "/statuses/featured.xml", "", RequestType::FeaturedUsers, ResponseType::Users },
        { [](E& e) { return e.getRecentlyUpdatedFriendsFor(std::nullopt, 0); }, "GET", "/statuses/friends.xml", "", RequestType::FriendUpdates, ResponseType::Users },
        { [](E& e) { return e.getRecentlyUpdatedFriendsFor("ann", 4); }, "GET", "/statuses/friends/ann.xml?page=4", "", RequestType::FriendUpdatesForUser, ResponseType::Users },
        { [](E& e) { return e.getFollowersIncludingCurrentStatus(false); }, "GET", "/statuses/followers.xml?lite=true", "", RequestType::Followers, ResponseType::Users },
        { [](E& e) { return e.getFollowersIncludingCurrentStatus(true); }, "GET", "/statuses/followers.xml", "", RequestType::Followers, ResponseType::Users },
        { [](E& e) { return e.getUserInformationFor("ann"); }, "GET", "/users/show/ann.xml", "", RequestType::UserInformation, ResponseType::User },
        { [](E& e) { return e.getUserInformationForEmail("a+b@example.com"); }, "GET", "/users/show.xml?email=a%2Bb%40example.com", "", RequestType::UserInformation, ResponseType::User },
        { [](E& e) { return e.getDirectMessages(0, 0, 0, 5); }, "GET", "/direct_messages.xml?count=5", "", RequestType::DirectMessages, ResponseType::DirectMessages },
        { [](E& e) { return e.getSentDirectMessages(3, 1); }, "GET", "/direct_messages/sent.xml?since_id=3&page=1", "", RequestType::DirectMessagesSent, ResponseType::DirectMessages },
        { [](E& e) { return e.sendDirectMessage("psst", "ann"); }, "POST", "/direct_messages/new.xml?text=psst&user=ann", "text=psst&user=ann&" + source, RequestType::DirectMessageSend, ResponseType::DirectMessage },
        { [](E& e) { return e.deleteDirectMessage(8); }, "POST", "/direct_messages/destroy/8.xml", source, RequestType::DirectMessageDelete, ResponseType::DirectMessage },
        { [](E& e) { return e.enableUpdatesFor("ann"); }, "POST", "/friendships/create/ann.xml", source, RequestType::UpdatesEnable, ResponseType::User },
        { [](E& e) { return e.disableUpdatesFor("ann"); }, "POST", "/friendships/destroy/ann.xml", source, RequestType::UpdatesDisable, ResponseType::User },
        { [](E& e) { return e.isUser("ann", "bob"); }, "GET", "/friendships/exists.xml?user_a=ann&user_b=bob", "", RequestType::UpdatesCheck, ResponseType::Miscellaneous },
        { [](E& e) { return e.checkUserCredentials(); }, "GET", "/account/verify_credentials.xml", "", RequestType::AccountManagement, ResponseType::User },
        { [](E& e) { return e.endUserSession(); }, "GET", "/account/end_session", "", RequestType::AccountManagement, ResponseType::Generic },
        { [](E& e) { return e.setLocation("Paris"); }, "POST", "/account/update_location.xml?location=Paris", "location=Paris&" + source, RequestType::LocationChange, ResponseType::User },
        { [](E& e) { return e.setNotificationsDeliveryMethod(""); }, "POST", "/account/update_delivery_device.xml?device=none", source, RequestType::DeviceNotificationsSettingChange, ResponseType::User },
        { [](E& e) { return e.getRateLimitStatus(); }, "GET", "/account/rate_limit_status.xml", "", RequestType::RateLimitGet, ResponseType::Miscellaneous },
        { [](E& e) { return e.getFavoriteUpdatesFor(std::nullopt, 0); }, "GET", "/favorites.xml", "", RequestType::FavoritesGet, ResponseType::Statuses },
        { [](E& e) { return e.getFavoriteUpdatesFor("ann", 2); }, "GET", "/favorites/ann.xml?page=2", "", RequestType::FavoritesForUserGet, ResponseType::Statuses },
        { [](E& e) { return e.markUpdate(6, true); }, "POST", "/favorites/create/6.xml", source, RequestType::FavoritesEnable, ResponseType::Status },
        { [](E& e) { return e.markUpdate(6, false); }, "POST", "/favorites/destroy/6.xml", source, RequestType::FavoritesDisable, ResponseType::Status },
        { [](E& e) { return e.enableNotificationsFor("ann"); }, "POST", "/notifications/follow/ann.xml", source, RequestType::NotificationsEnable, ResponseType::User },
        { [](E& e) { return e.disableNotificationsFor("ann"); }, "POST", "/notifications/leave/ann.xml", source, RequestType::NotificationsDisable, ResponseType::User },
        { [](E& e) { return e.block("ann"); }, "POST", "/blocks/create/ann.xml", source, RequestType::BlockEnable, ResponseType::User },
        { [](E& e) { return e.unblock("ann"); }, "POST", "/blocks/destroy/ann.xml", source, RequestType::BlockDisable, ResponseType::User },
        { [](E& e) { return e.testService(); }, "GET", "/help/test.xml", "", RequestType::AccountManagement, ResponseType::Miscellaneous },
        { [](E& e) { return e.getDowntimeSchedule(); }, "GET", "/help/downtime_schedule.xml", "", RequestType::AccountManagement, ResponseType::Miscellaneous },
    };

    // One scene serves every row, so finished counts the calls made so far and the server's
    // request log grows by one per row.
    EngineScene scene;
    int finished = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.target);
        auto identifier = row.call(*scene.engine);
        ASSERT_TRUE(identifier);
        // The connection is looked up right after the call, while it is still in the table.
        auto connection = scene.engine->connection(*identifier);
        ASSERT_TRUE(connection);
        EXPECT_EQ(connection->requestType(), row.request);
        EXPECT_EQ(connection->responseType(), row.response);
        // Waiting for this row's connectionFinished before the next call makes requests().back()
        // this row's request.
        ASSERT_TRUE(scene.waitForFinish(++finished));
        auto requests = scene.server.requests();
        ASSERT_EQ(requests.size(), std::size_t(finished));
        const auto& sent = requests.back();
        EXPECT_EQ(sent.method, row.method);
        EXPECT_EQ(sent.target, row.target);
        EXPECT_EQ(sent.body, row.body);
        EXPECT_EQ(sent.header("X-Twitter-Client"), "TandleTwitterEngine");
        EXPECT_EQ(sent.header("X-Twitter-Client-Version"), "1.0");
        // Only the presence of the URL header is checked, not its value.
        EXPECT_TRUE(sent.header("X-Twitter-Client-URL"));
        EXPECT_FALSE(sent.header("Authorization")) << "no credentials, no header";
    }

    // Missing required arguments: no request at all.
    EXPECT_FALSE(scene.engine->sendUpdate(std::nullopt));
    EXPECT_FALSE(scene.engine->getUserInformationFor(std::nullopt));
    EXPECT_FALSE(scene.engine->getUserInformationForEmail(std::nullopt));
    EXPECT_FALSE(scene.engine->sendDirectMessage("text", std::nullopt));
    EXPECT_FALSE(scene.engine->isUser("ann", std::nullopt));
    EXPECT_FALSE(scene.engine->setLocation(std::nullopt));
    EXPECT_FALSE(scene.engine->block(std::nullopt));
    // The count staying at 0 shows that none of the refused calls registered a connection.
    EXPECT_EQ(scene.engine->numberOfConnections(), 0u);
}

// Texts are cut by UTF-16 units, never inside a surrogate pair; without a
// source token a POST carries only its own body.
TEST(TandleTwitterEngine, UpdateTextsAreCutWhole)
{
    EngineScene scene;
    // This client name is checked on the X-Twitter-Client header of a request at the end.
    scene.engine->setClientName("Lenscrest", "2.0", "http://lenscrest.example", std::nullopt);
    const std::string emoji = "\xF0\x9F\x98\x80"; // two UTF-16 units
    // 141 ASCII characters, one past a 140-unit limit, so the cut drops only the final b.
    const std::string text141 = std::string(140, 'a') + "b";
    // 139 + 2 + 1 = 142 units. A cut at 140 would fall between the two halves of the pair, so the
    // whole pair and the z are dropped, leaving 139 characters.
    const std::string split = std::string(139, 'a') + emoji + "z";
    // 29 + 2 = 31 units. The expected body shows that the location cut also drops the whole pair,
    // leaving the 29 p's.
    const std::string location = std::string(29, 'p') + emoji;
    ASSERT_TRUE(scene.engine->sendUpdate(text141));
    ASSERT_TRUE(scene.engine->sendUpdate(split));
    ASSERT_TRUE(scene.engine->setLocation(location));
    ASSERT_TRUE(scene.waitForFinish(3));
    auto requests = scene.server.requests();
    ASSERT_EQ(requests.size(), 3u);
    // The three requests can arrive in any order, so they are sorted by escaped body length,
    // longest first: 147, 146 and 38 characters.
    std::sort(requests.begin(), requests.end(), [](auto& a, auto& b) { return a.body.size() > b.body.size(); });
    std::vector<std::string> bodies;
    for (const auto& request : requests)
        bodies.push_back(plat::percentUnescape(request.body).value_or("<not UTF-8>"));
    EXPECT_EQ(bodies[0], "status=" + std::string(140, 'a'));
    EXPECT_EQ(bodies[1], "status=" + std::string(139, 'a')) << "the pair is left out, not split";
    EXPECT_EQ(bodies[2], "location=" + std::string(29, 'p'));
    EXPECT_EQ(requests[0].header("X-Twitter-Client"), "Lenscrest");
}

// Basic credentials go in one header line however long they are; the
// server's check passes.
TEST(TandleTwitterEngine, BasicAuthenticationOnOneLine)
{
    EngineScene scene;
    // The user is 95 bytes and the password 125 bytes, including a colon. user:password is then
    // 221 bytes, and its base64 is 296 characters, long enough that an encoder that wraps lines
    // would break it.
    const std::string user = "user-" + std::string(90, 'u');
    const std::string password = "pass:" + std::string(120, 'p');
    // requireBasicAuth puts the user reply behind a check of these credentials under the given
    // realm.
    scene.server.route("/account/verify_credentials.xml",
        lctest::requireBasicAuth("Twitter API", user, password, [](const HttpTestRequest&) {
            return HttpTestReply::text("<user><id>1</id><screen_name>u</screen_name></user>", 200, "text/xml");
        }));
    scene.engine->setUsername(user, password);
    ASSERT_TRUE(scene.engine->checkUserCredentials());
    ASSERT_TRUE(scene.waitForFinish());
    EXPECT_EQ(scene.recorder->events, (std::vector<std::string> { "succeeded", "users 1", "finished" }));
    auto header = scene.server.requests().at(0).header("Authorization").value_or("");
    EXPECT_EQ(header.find_first_of("\r\n"), std::string::npos);
    ASSERT_EQ(header.rfind("Basic ", 0), 0u);
    // Strips the six characters of "Basic " and decodes the rest. The colon inside the password
    // must survive, because the whole decoded user:password is compared.
    auto decoded = plat::base64DecodeSkippingWhitespaceAndPadding(header.substr(6));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), user + ":" + password);

    // Wrong credentials: the challenge is answered once, then the refusal
    // comes back as the failure.
    scene.engine->setUsername(user, "wrong");
    ASSERT_TRUE(scene.engine->checkUserCredentials());
    ASSERT_TRUE(scene.waitForFinish(2));
    EXPECT_EQ(scene.recorder->events.at(3), "failed HTTP 401");
}
