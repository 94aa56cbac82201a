/*
 * Tests the fetch history's ETag handling against a local server: which GETs carry If-None-Match,
 * how a 304 is answered from cached data or turned into an error, and when a remembered URL is
 * forgotten. Further tests cover how the history keeps cookies and how its two flags switch each
 * other and empty the cache. FeedServer scripts the feed's current ETag and numbers each full
 * reply. fetch() runs one fetcher to completion through a FetchRecorder and returns the body, the
 * error and the request as the fetcher holds it afterwards. The server's recorded requests are
 * then checked in order.
 */
#include "src/google/fetcher/FtHTTPFetchHistory.hpp"

#include "src/google/fetcher/FtHTTPFetcher.hpp"
#include "tests/src/google/fetcher/FetchRecorder.hpp"
#include "tests/support/HttpTestServer.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using fttest::FetchRecorder;
using lctest::HttpTestReply;
using lctest::HttpTestRequest;
using lctest::HttpTestServer;

namespace {

// A feed whose replies the test scripts: the current ETag (none when
// empty), and a 304 whenever the client sends that ETag back.
struct FeedServer {
    FeedServer()
    {
        server.route("/feed", [this](const HttpTestRequest& request) {
            std::string current = currentETag();
            // Answers 304 only when an ETag is set and the client sent exactly that value back;
            // the 304 repeats the ETag.
            if (!current.empty() && request.header("If-None-Match") == current) {
                HttpTestReply notModified;
                notModified.status = 304;
                notModified.headers.emplace_back("ETag", current);
                return notModified;
            }
            // Every full reply bumps version, so the body tells which request produced it: the
            // first full reply is "feed 1", the next "feed 2".
            HttpTestReply reply = HttpTestReply::text("feed " + std::to_string(++version));
            // With the ETag cleared, the full reply has no ETag header at all.
            if (!current.empty())
                reply.header("ETag", current);
            return reply;
        });
    }
    // Guarded by mutex because the route handler reads the ETag while the test may be changing it.
    void setETag(std::string value)
    {
        std::lock_guard lock(mutex);
        etag = std::move(value);
    }
    std::string currentETag()
    {
        std::lock_guard lock(mutex);
        return etag;
    }

    std::mutex mutex;
    // Starts set, so the very first full reply already carries an ETag.
    std::string etag { "\"v1\"" };
    HttpTestServer server;
    std::atomic<int> version { 0 };
};

struct Outcome {
    std::string body;
    std::optional<plat::Error> error;
    plat::URLRequest sent;
};

// prepare runs before the recorder attaches and before the fetch begins, so it can change the
// request or set post data.
Outcome fetch(const std::string& url, const std::shared_ptr<FtHTTPFetchHistory>& history,
    const std::function<void(FtHTTPFetcher&)>& prepare = {})
{
    auto fetcher = FtHTTPFetcher::fetcherWithURLString(url);
    fetcher->setFetchHistory(history);
    if (prepare)
        prepare(*fetcher);
    FetchRecorder recorder(fetcher);
    fetcher->setCompletionBlock(recorder.completionHandler());
    // No finished selector is given, so only the completion block reports.
    fetcher->beginFetchWithDelegate(recorder.delegate, nullptr);
    // EXPECT rather than ASSERT, because ASSERT cannot return from a function returning Outcome;
    // on a timeout the outcome keeps whatever was recorded, an empty body included.
    EXPECT_TRUE(lctest::pumpUntil([&] { return recorder.done(); }));
    // The request is read after the fetch, so the tests can see what the history set on it, such
    // as the cache policy.
    return { recorder.body(), recorder.error, *fetcher->mutableRequest() };
}

}

TEST(FtHTTPFetchHistory, AGetCarriesTheRememberedETagAndANotModifiedReplyGetsTheBody)
{
    FeedServer feed;
    // The second argument turns on caching of ETagged data, and the next check expects that to
    // turn on remembering ETags as well.
    auto history = std::make_shared<FtHTTPFetchHistory>(FtURLCache::kDefaultMemoryCapacity, true);
    EXPECT_TRUE(history->shouldRememberETags());

    Outcome first = fetch(feed.server.url("/feed"), history);
    EXPECT_EQ(first.body, "feed 1");
    // Expected: once ETags are remembered, a GET skips the platform's local cache and leaves
    // validation to the history.
    EXPECT_EQ(first.sent.cachePolicy(), plat::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);

    Outcome second = fetch(feed.server.url("/feed"), history);
    // The 304 reaches the caller as a success with the remembered body.
    EXPECT_FALSE(second.error);
    // The server answered this one with 304, so "feed 1" came out of the history's cache and not
    // from a new version.
    EXPECT_EQ(second.body, "feed 1");

    // A POST to the same URL is not revalidated.
    fetch(feed.server.url("/feed"), history, [](FtHTTPFetcher& fetcher) { fetcher.setPostData(fttest::bytes("q=1")); });

    auto seen = feed.server.requests();
    // Three requests in order: a plain GET, a GET with the remembered validator, and a POST
    // without one.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FALSE(seen[0].header("If-None-Match"));
    EXPECT_EQ(seen[1].header("If-None-Match"), "\"v1\"");
    EXPECT_EQ(seen[2].method, "POST");
    EXPECT_FALSE(seen[2].header("If-None-Match"));
}

TEST(FtHTTPFetchHistory, WithoutDataCachingANotModifiedReplyIsAnError)
{
    FeedServer feed;
    // Default history: data caching is off and only ETag remembering is turned on, so the history
    // has no stored body to answer a 304 with.
    auto history = std::make_shared<FtHTTPFetchHistory>();
    history->setShouldRememberETags(true);
    fetch(feed.server.url("/feed"), history);
    Outcome second = fetch(feed.server.url("/feed"), history);
    ASSERT_TRUE(second.error);
    EXPECT_EQ(second.error->domain, FtHTTPFetcher::kStatusDomain);
    // The 304 surfaces in the fetcher's status domain, with the HTTP status as the error code.
    EXPECT_EQ(second.error->code, 304);
    EXPECT_EQ(feed.server.requests()[1].header("If-None-Match"), "\"v1\"");
    // The 304 left the entry in place: the next GET validates again.
    fetch(feed.server.url("/feed"), history);
    EXPECT_EQ(feed.server.requests()[2].header("If-None-Match"), "\"v1\"");
}

TEST(FtHTTPFetchHistory, AReplyWithoutETagOrACallersOwnValidatorForgetsTheURL)
{
    FeedServer feed;
    auto history = std::make_shared<FtHTTPFetchHistory>(FtURLCache::kDefaultMemoryCapacity, true);
    fetch(feed.server.url("/feed"), history);

    // The caller validates on its own: its header stays and the remembered
    // reply is forgotten.
    plat::URLRequest own(*plat::URL::create(feed.server.url("/feed")));
    own.setValue("\"mine\"", "If-None-Match");
    // Expected: when a request already carries its own If-None-Match, updateRequest keeps that
    // header and drops the stored entry for the URL.
    history->updateRequest(own, true);
    EXPECT_EQ(own.valueForHTTPHeaderField("If-None-Match"), "\"mine\"");
    EXPECT_TRUE(history->etaggedDataCache().responses().empty());
    fetch(feed.server.url("/feed"), history);
    // With the entry gone this GET goes out without a validator; its full reply carries "v1"
    // again, so the URL is remembered anew.
    EXPECT_FALSE(feed.server.requests()[1].header("If-None-Match"));

    // That reply carried the ETag again; a later one without it forgets.
    feed.setETag("");
    // This request still sends "v1" from the entry stored by the last reply, but the server now
    // has no ETag and answers in full without one.
    fetch(feed.server.url("/feed"), history);
    EXPECT_EQ(feed.server.requests()[2].header("If-None-Match"), "\"v1\"");
    // The reply without an ETag made the history forget the URL, so no validator is sent.
    fetch(feed.server.url("/feed"), history);
    EXPECT_FALSE(feed.server.requests()[3].header("If-None-Match"));
}

TEST(FtHTTPFetchHistory, ARetryAfterAnErrorReplyDoesNotSendTheForgottenValidator)
{
    lctest::VirtualClock clock;
    HttpTestServer server;
    std::atomic<int> calls { 0 };
    // Scripted by call number: first a full reply with "v1", then a 503, then a 304 only if a
    // validator is sent, and "feed 2" otherwise.
    server.route("/feed", [&](const HttpTestRequest& request) {
        int call = ++calls;
        if (call == 1)
            return HttpTestReply::text("feed 1").header("ETag", "\"v1\"");
        if (call == 2)
            return HttpTestReply::text("busy", 503);
        if (request.header("If-None-Match")) {
            HttpTestReply notModified;
            notModified.status = 304;
            return notModified;
        }
        return HttpTestReply::text("feed 2");
    });
    auto history = std::make_shared<FtHTTPFetchHistory>(FtURLCache::kDefaultMemoryCapacity, true);
    // This first fetch stores "feed 1" under "v1".
    fetch(server.url("/feed"), history);

    auto fetcher = FtHTTPFetcher::fetcherWithURLString(server.url("/feed"));
    fetcher->setFetchHistory(history);
    // Retry on with a one-second minimum interval; the VirtualClock lets the test end the wait by
    // advancing time instead of sleeping.
    fetcher->setRetryEnabled(true);
    fetcher->setMinRetryInterval(1);
    FetchRecorder recorder(fetcher);
    fetcher->setCompletionBlock(recorder.completionHandler());
    fetcher->beginFetchWithDelegate(recorder.delegate, nullptr);
    // The retry-wait notification follows the 503 on the second request.
    ASSERT_TRUE(lctest::pumpUntil([&] { return recorder.count("retry wait") == 1; }));
    // Advancing exactly the minimum interval releases the wait and starts the retry.
    clock.advance(1);
    ASSERT_TRUE(lctest::pumpUntil([&] { return recorder.done(); }));

    // The 503 made the history forget the body; a validator left over from
    // the first attempt would have drawn a 304 nothing can answer.
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].header("If-None-Match"), "\"v1\"");
    EXPECT_FALSE(seen[2].header("If-None-Match"));
    EXPECT_FALSE(recorder.error);
    // The body "feed 2" shows the retry got a full reply and not a 304.
    EXPECT_EQ(recorder.body(), "feed 2");
}

TEST(FtHTTPFetchHistory, ADefaultHistoryRemembersNothingButKeepsCookies)
{
    FeedServer feed;
    // This route always sends both an ETag and a cookie, so one fetcher shows the default history
    // ignoring the ETag while still storing the cookie.
    feed.server.route("/cookie", [](const HttpTestRequest&) {
        return HttpTestReply::text("ok").header("ETag", "\"c\"").header("Set-Cookie", "seen=1; Path=/");
    });
    auto history = std::make_shared<FtHTTPFetchHistory>();
    EXPECT_FALSE(history->shouldRememberETags());
    EXPECT_FALSE(history->shouldCacheETaggedData());
    // Expected default memory capacity: 1024 * 1024 = 1,048,576.
    EXPECT_EQ(history->memoryCapacity(), 1024u * 1024u);

    Outcome first = fetch(feed.server.url("/cookie"), history);
    // Without remembered ETags the request keeps the protocol's own cache policy.
    EXPECT_EQ(first.sent.cachePolicy(), plat::URLRequestCachePolicy::UseProtocolCachePolicy);
    fetch(feed.server.url("/cookie"), history);
    auto seen = feed.server.requests();
    EXPECT_FALSE(seen[1].header("If-None-Match"));
    EXPECT_EQ(seen[1].header("Cookie"), "seen=1");
    EXPECT_TRUE(history->etaggedDataCache().responses().empty());

    // clearHistory is expected to drop the stored cookies too, so the third request goes out
    // without a Cookie header.
    history->clearHistory();
    fetch(feed.server.url("/cookie"), history);
    EXPECT_FALSE(feed.server.requests()[2].header("Cookie"));
}

TEST(FtHTTPFetchHistory, TheFlagsSwitchEachOtherAndEmptyTheCache)
{
    FeedServer feed;
    auto history = std::make_shared<FtHTTPFetchHistory>();
    // Turning data caching on also turns ETag remembering on.
    history->setShouldCacheETaggedData(true);
    EXPECT_TRUE(history->shouldRememberETags());
    fetch(feed.server.url("/feed"), history);
    ASSERT_EQ(history->etaggedDataCache().responses().size(), 1u);

    // Turning data caching off empties the cache but leaves ETag remembering on.
    history->setShouldCacheETaggedData(false);
    EXPECT_TRUE(history->etaggedDataCache().responses().empty());
    EXPECT_TRUE(history->shouldRememberETags());
    fetch(feed.server.url("/feed"), history);
    // Without data caching the entry holds the response only.
    auto entries = history->etaggedDataCache().responses();
    ASSERT_EQ(entries.size(), 1u);
    // The entry holds no data, which is the mode in which the earlier test got a 304 back as an
    // error.
    EXPECT_FALSE(entries.begin()->second->data());

    // Turning ETag remembering off empties the cache as well.
    history->setShouldRememberETags(false);
    EXPECT_TRUE(history->etaggedDataCache().responses().empty());
}
