/*
 * Tests a single fetcher against a local HttpTestServer, reading what it reported and in what
 * order from a FetchRecorder. The cases cover status errors, retries with growing waits and the
 * retry selector and block, and an authorizer that signs, refreshes or fails a request. They also
 * cover redirects with https, credentials and cookies, the cookie storage methods, downloads to a
 * file, an ETag history, and a service that holds a fetcher back. Most tests begin through
 * beginRecorded, so a fetch reports through both the delegate's selector and the completion block,
 * and then pump the run loop until the recorder is done. Tests with retry waits use a
 * VirtualClock, so retry timers fire only when the test advances the clock.
 */
#include "src/google/fetcher/FtHTTPFetcher.hpp"

#include "platform/core/Files.hpp"
#include "platform/net/CertificateTrust.hpp"
#include "platform/net/HTTPCookieStorage.hpp"
#include "platform/net/URLError.hpp"
#include "src/google/fetcher/FtCookieStorage.hpp"
#include "src/google/fetcher/FtFetcherAuthorizationProtocol.hpp"
#include "src/google/fetcher/FtHTTPFetchHistoryProtocol.hpp"
#include "src/google/fetcher/FtHTTPFetcherServiceProtocol.hpp"
#include "tests/src/google/fetcher/FetchRecorder.hpp"
#include "tests/support/HttpTestHandlers.hpp"
#include "tests/support/HttpTestServer.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

using fttest::bytes;
using fttest::FetchRecorder;
using lctest::HttpTestReply;
using lctest::HttpTestRequest;
using lctest::HttpTestServer;
using plat::Data;
using plat::Error;
using plat::URLRequest;

namespace fs = std::filesystem;

namespace {

// Dereferences the parsed URL without checking it, so callers pass only valid URLs.
URLRequest requestFor(const std::string& url)
{
    return URLRequest(*plat::URL::create(url));
}

// Begins with both a delegate's selector and a completion handler.
bool beginRecorded(const std::shared_ptr<FtHTTPFetcher>& fetcher, FetchRecorder& recorder)
{
    // Both callbacks are installed before the begin, which then gets the same delegate with the
    // finished selector, so each fetch reports through both and the test can check afterwards that
    // the delegate was released.
    fetcher->setDelegate(recorder.delegate);
    fetcher->setCompletionBlock(recorder.completionHandler());
    return fetcher->beginFetchWithDelegate(recorder.delegate, recorder.finishedSelector());
}

std::string fileText(const fs::path& path)
{
    auto data = plat::readFile(path);
    return data ? std::string(data->begin(), data->end()) : std::string("<none>");
}

// Lists every entry of the temporary directory; the download test expects this list to be empty
// once each fetch is over, so any partial file left behind would show up.
std::vector<fs::path> temporaryFiles()
{
    std::vector<fs::path> found;
    for (auto& entry : fs::directory_iterator(plat::temporaryDirectory()))
        found.push_back(entry.path());
    return found;
}

}

TEST(FtHTTPFetcher, FinishesOnceWithTheBodyAndAStatusErrorFromThreeHundredOn)
{
    HttpTestServer server;
    server.route("/clip", [](const HttpTestRequest&) { return HttpTestReply::text("clip data"); });
    server.route("/missing", [](const HttpTestRequest&) { return HttpTestReply::text("no such clip", 404); });
    // A 500 with an empty body checks that the error then carries no data entry.
    server.route("/empty", [](const HttpTestRequest&) { return HttpTestReply::text("", 500); });

    struct Case {
        const char* path;
        std::vector<std::string> runLoopModes;
        int status;
        std::string body;
    };
    // The second case gives the default mode plus an extra one, to show that a custom list of run
    // loop modes still completes.
    const Case cases[] = {
        { "/clip", {}, 200, "clip data" },
        { "/clip", { plat::kDefaultRunLoopMode, "FtTestMode" }, 200, "clip data" },
        { "/missing", {}, 404, "no such clip" },
        { "/empty", {}, 500, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto fetcher = FtHTTPFetcher::fetcherWithURLString(server.url(c.path));
        fetcher->setRunLoopModes(c.runLoopModes);
        FetchRecorder recorder(fetcher);
        ASSERT_TRUE(beginRecorded(fetcher, recorder));
        EXPECT_TRUE(fetcher->isFetching());
        // waitForCompletionWithTimeout runs the loop itself, so no pumpUntil is needed here.
        ASSERT_TRUE(fetcher->waitForCompletionWithTimeout(10));

        // Each fetch logs started and stopped before the finished selector, and the completion
        // block comes last, each of them once.
        EXPECT_EQ(recorder.log, (std::vector<std::string> { "started", "stopped", "finished", "completion" }));
        EXPECT_EQ(fetcher->statusCode(), c.status);
        ASSERT_TRUE(recorder.data);
        EXPECT_EQ(recorder.body(), c.body);
        // Statuses below 300 give no error; from 300 on, the error is in the status domain with
        // the status as its code.
        if (c.status < 300) {
            EXPECT_FALSE(recorder.error);
        } else {
            ASSERT_TRUE(recorder.error);
            EXPECT_EQ(recorder.error->domain, FtHTTPFetcher::kStatusDomain);
            EXPECT_EQ(recorder.error->code, c.status);
            // The body rides along in the error only when there is one.
            if (c.body.empty())
                EXPECT_FALSE(recorder.error->userInfo.contains("data"));
            else
                EXPECT_EQ(recorder.error->userInfo.get("data"), plat::Value(bytes(c.body)));
        }
        EXPECT_FALSE(fetcher->isFetching());
        // The callbacks are released and the fetch is over.
        EXPECT_FALSE(fetcher->delegate());
        EXPECT_FALSE(fetcher->completionBlock());
        // A use count of one means only the recorder still holds its delegate.
        EXPECT_EQ(recorder.delegate.use_count(), 1);
    }
}

TEST(FtHTTPFetcher, AFetchBegunOnAnotherThreadRunsAndRetriesOnThatThreadsRunLoop)
{
    lctest::VirtualClock clock;
    HttpTestServer server;
    std::atomic<int> calls { 0 };
    server.route("/flaky", [&](const HttpTestRequest&) {
        // The first request gets a 503 and every later one gets the body in 4-byte chunks, so the
        // retried attempt makes several received-data calls on the worker.
        if (calls++ == 0)
            return HttpTestReply::text("busy", 503);
        HttpTestReply reply = HttpTestReply::text("clip data");
        reply.chunkSize = 4;
        return reply;
    });

    // The main run loop is never run: the worker's own loop must carry the
    // connection, the retry timer and every callback.
    std::vector<std::string> log;
    std::string body;
    std::set<std::thread::id> threads;
    bool waitedForRetry = false;
    bool ended = false;
    std::thread worker([&] {
        auto fetcher = FtHTTPFetcher::fetcherWithURLString(server.url("/flaky"));
        fetcher->setRetryEnabled(true);
        fetcher->setMinRetryInterval(1);
        // Every callback records the thread it ran on; the set must end up holding only the
        // worker's id.
        fetcher->setReceivedDataBlock([&](const std::optional<Data>&) { threads.insert(std::this_thread::get_id()); });
        FetchRecorder recorder(fetcher);
        // The wrapper records the thread and then forwards to the recorder's handler, so the log
        // still gets its completion entry.
        fetcher->setCompletionBlock([&, handler = recorder.completionHandler()](const std::optional<Data>& data,
                                        const std::optional<Error>& error) {
            threads.insert(std::this_thread::get_id());
            handler(data, error);
        });
        fetcher->beginFetchWithDelegate(recorder.delegate, recorder.finishedSelector());
        plat::RunLoop& here = plat::RunLoop::current();
        // Runs the worker's own loop until the 503 has put the fetcher into its first retry wait.
        waitedForRetry = here.runUntil([&] { return recorder.count("retry wait") == 1; });
        // Advancing the virtual clock by the one-second minimum lets the retry timer fire on the
        // worker's loop.
        clock.advance(1);
        // The wait runs the worker's loop through the second request up to the completion.
        ended = fetcher->waitForCompletionWithTimeout(10);
        log = recorder.log;
        body = recorder.body();
    });
    std::thread::id workerId = worker.get_id();
    worker.join();

    EXPECT_TRUE(waitedForRetry);
    ASSERT_TRUE(ended);
    // One failed attempt, then the retry wait and its end, then the successful attempt with its
    // finished selector and completion.
    EXPECT_EQ(log, (std::vector<std::string> { "started", "stopped", "retry wait", "retry wait over", "started", "stopped", "finished", "completion" }));
    EXPECT_EQ(body, "clip data");
    EXPECT_EQ(threads, std::set<std::thread::id> { workerId });
    EXPECT_EQ(server.requestCount(), 2u);
}

TEST(FtHTTPFetcher, ABodyPromotesAGetToPostAndSetsTheRetryCeilingByMethod)
{
    struct Case {
        const char* method;
        std::optional<std::string> methodOverride;
        std::optional<std::string> body;
        const char* sentMethod;
        double maxRetryInterval;
        bool asStream { false };
    };
    // GET with a body is sent as POST, PUT keeps its method, and GET or HEAD without a body stay
    // as they are. The cases with a body get a 600-second retry ceiling and those without one get
    // 60.
    const Case cases[] = {
        { "GET", std::nullopt, "title=Dusk", "POST", 600 },
        { "GET", std::nullopt, "streamed title", "POST", 600, true },
        { "PUT", std::nullopt, "movie bytes", "PUT", 600 },
        { "GET", std::nullopt, std::nullopt, "GET", 60 },
        { "HEAD", std::nullopt, std::nullopt, "HEAD", 60 },
        // The override names the real method, so a body keeps the GET as sent.
        { "GET", "DELETE", "x", "GET", 600 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.body.value_or("(no body)"));
        HttpTestServer server;
        // The reply echoes the method and body, and the server's request log is checked for what
        // was sent.
        server.route("/upload", [](const HttpTestRequest& request) { return HttpTestReply::text(request.method + " " + request.body); });
        URLRequest request = requestFor(server.url("/upload"));
        request.setHTTPMethod(c.method);
        if (c.methodOverride)
            request.setValue(c.methodOverride, "X-HTTP-Method-Override");
        auto fetcher = FtHTTPFetcher::fetcherWithRequest(request);
        if (c.body && c.asStream)
            fetcher->setPostStream(plat::InputStream::createWithData(bytes(*c.body)));
        else if (c.body)
            fetcher->setPostData(bytes(*c.body));
        fetcher->setRetryEnabled(true);
        // Each selector call keeps the bytes of this write, the total so far and the total
        // expected.
        std::vector<std::array<std::int64_t, 3>> sentBySelector;
        std::int64_t sentByBlock = 0;
        fetcher->setSentDataSelector([&](FtHTTPFetcher&, std::int64_t now, std::int64_t total, std::int64_t expected) {
            sentBySelector.push_back({ now, total, expected });
        });
        fetcher->setSentDataBlock([&](std::int64_t, std::int64_t total, std::int64_t) { sentByBlock = total; });
        FetchRecorder recorder(fetcher);
        ASSERT_TRUE(beginRecorded(fetcher, recorder));
        // The ceiling is already set once the fetch has begun, before any reply.
        EXPECT_EQ(fetcher->maxRetryInterval(), c.maxRetryInterval);
        ASSERT_TRUE(lctest::pumpUntil([&] { return recorder.done(); }));

        auto seen = server.requests();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].method, c.sentMethod);
        EXPECT_EQ(seen[0].body, c.body.value_or(""));
        // Progress is checked only when there is a body: the last report of both the selector and
        // the block must total the body's length.
        std::int64_t length = std::int64_t(c.body.value_or("").size());
        if (length > 0) {
            ASSERT_FALSE(sentBySelector.empty());
            EXPECT_EQ(sentBySelector.back()[1], length);
            // A stream does not say its length beforehand.
            EXPECT_EQ(sentBySelector.back()[2], c.asStream ? -1 : length);
            EXPECT_EQ(sentByBlock, length);
        }
    }
}

TEST(FtHTTPFetcher, BacksOffFromTheMinimumByTheFactorUntilTheCeiling)
{
    lctest::VirtualClock clock;
    HttpTestServer server;
    server.route("/busy", [](const HttpTestRequest&) { return HttpTestReply::text("try later", 503); });
    auto fetcher = FtHTTPFetcher::fetcherWithURLString(server.url("/busy"));
    fetcher->setRetryEnabled(true);
    // Waits start from this minimum and double each time: 1.5, 3, 6, 12, 24 and 48 seconds.
    fetcher->setMinRetryInterval(1.5);
    std::vector<bool> suggestions;
    fetcher->setRetrySelector([&](FtHTTPFetcher&, bool suggested, const Error& error) {
        EXPECT_EQ(error.domain, FtHTTPFetcher::kStatusDomain);
        EXPECT_EQ(error.code, 503);
        suggestions.push_back(suggested);
        return suggested;
    });
    FetchRecorder recorder(fetcher);
    ASSERT_TRUE(beginRecorded(fetcher, recorder));

    const double waits[] = { 1.5, 3, 6, 12, 24, 48 };
    std::size_t expectedRequests = 1;
    for (double wait : waits) {
        SCOPED_TRACE(wait);
        // Pumps until the latest 503 has put the fetcher into its next wait; it still counts as
        // fetching while it waits.
        ASSERT_TRUE(lctest::pumpUntil([&] { return recorder.count("retry wait") == int(expectedRequests); }));
        EXPECT_TRUE(fetcher->isFetching());
        // The timer fires inside advance(), at its own time.
        clock.advance(wait - 0.25);
        // A quarter second before the wait ends the timer has not fired; the last quarter second
        // fires it.
        EXPECT_EQ(recorder.count("retry wait over"), int(expectedRequests) - 1);
        clock.advance(0.25);
        EXPECT_EQ(recorder.count("retry wait over"), int(expectedRequests));
        ++expectedRequests;
        // The timer's firing sends the next request, and its arrival at the server is awaited
        // before the next round.
        ASSERT_TRUE(lctest::pumpUntil([&] { return server.requestCount() == expectedRequests; }));
    }
    ASSERT_TRUE(lctest::pumpUntil([&] { return recorder.done(); }));

    // The seventh failure is final: the next wait (60 s) is not below the 60 s ceiling.
    EXPECT_EQ(server.requestCount(), 7u);
    EXPECT_EQ(fetcher->retryCount(), 6u);
    // The selector was asked only for the six failures that were retried, not for the final one,
    // and each time the suggestion was true.
    EXPECT_EQ(suggestions, std::vector<bool>(6, true));
    // Six rounds of an attempt and its wait, then the last attempt and the two endings.
    std::vector<std::string> expected;
    for (int attempt = 0; attempt < 6; ++attempt)
        expected.insert(expected.end(), { "started", "stopped", "retry wait", "retry wait over" });
    expected.insert(expected.end(), { "started", "stopped", "finished", "completion" });
    EXPECT_EQ(recorder.log, expected);
    ASSERT_TRUE(recorder.error);
    EXPECT_EQ(recorder.error->code, 503);
    // The body of the final failed reply is still delivered along with the error.
    EXPECT_EQ(recorder.body(), "try later");
}

TEST(FtHTTPFetcher, TheCallersRetryAnswersOverruleTheSuggestionBlockLast)
{
    lctest::VirtualClock clock;
    struct Case {
        int status;
        std::optional<bool> selectorAnswer;
        std::optional<bool> blockAnswer;
        bool suggestion;
        std::size_t requests;
    };
    // A 404 is not suggested for retry and a 503 is. A selector or block answering true retries
    // once. When both are set, the block's answer decides, so selector true with block false sends
    // one request and selector false with block true sends two.
    const Case cases[] = {
        { 404, true, std::nullopt, false, 2 },
        { 404, std::nullopt, true, false, 2 },
        { 404, true, false, false, 1 },
        { 503, std::nullopt, false, true, 1 },
        { 503, false, true, true, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        HttpTestServer server;
        server.route("/clip", [&](const HttpTestRequest&) { return HttpTestReply::text("answer", c.status); });
        auto fetcher = FtHTTPFetcher::fetcherWithURLString(server.url("/clip"));
        fetcher->setRetryEnabled(true);
        fetcher->setMinRetryInterval(1);
        std::vector<bool> seenBySelector;
        std::vector<bool> seenByBlock;
        // Only the first failure may be retried, so every case ends.
        if (c.selectorAnswer)
            fetcher->setRetrySelector([&](FtHTTPFetcher& f, bool suggested, const Error&) {
                seenBySelector.push_back(suggested);
                // retryCount is zero only on the first failure, so a true answer holds just once.
                return f.retryCount() == 0 && *c.selectorAnswer;
            });
        if (c.blockAnswer)
            fetcher->setRetryBlock([&](bool suggested, const Error&) {
                seenByBlock.push_back(suggested);
                return fetcher->retryCount() == 0 && *c.blockAnswer;
            });
        FetchRecorder recorder(fetcher);
        ASSERT_TRUE(beginRecorded(fetcher, recorder));
        // While a retry wait is pending, advancing the clock by the one-second minimum ends it;
        // otherwise the loop just pumps.
        ASSERT_TRUE(lctest::pumpUntil([&] {
            if (recorder.count("retry wait") > recorder.count("retry wait over"))
                clock.advance(1);
            return recorder.done();
        }));

        EXPECT_EQ(server.requestCount(), c.requests);
        if (c.selectorAnswer) {
            ASSERT_FALSE(seenBySelector.empty());
            // The selector is told the fetcher's own suggestion: false for 404 and true for 503.
            EXPECT_EQ(seenBySelector[0], c.suggestion);
        }
        if (c.blockAnswer) {
            ASSERT_FALSE(seenByBlock.empty());
            // The block hears what the selector made of the suggestion.
            EXPECT_EQ(seenByBlock[0], c.selectorAnswer.value_or(c.suggestion));
        }
        ASSERT_TRUE(recorder.error);
        EXPECT_EQ(recorder.error->code, c.status);
    }
}

namespace {

// Signs with "Bearer token<N>"; a refresh moves on to the next token. It
// answers on a later turn of the run loop unless told to answer at once or
// to hold its answers.
class TokenAuthorizer : public FtFetcherAuthorizationProtocol {
public:
    // Queues the request with its handler and always returns true. Answering at once calls the
    // handler before this returns; otherwise one answer is posted to the current run loop unless
    // answers are held.
    bool authorizeRequest(const std::shared_ptr<URLRequest>& request, AuthorizationHandler didFinish) override
    {
        ++authorizations;
        m_waiting.push_back({ request, std::move(didFinish) });
        if (answersAtOnce)
            answerNext();
        else if (!holdAnswers)
            plat::RunLoop::current().post([this] { answerNext(); });
        return true;
    }
    // Answers the oldest waiting request: with failWith it passes that error and leaves the
    // request unsigned, otherwise it sets the Authorization header from the current token and
    // passes no error.
    void answerNext()
    {
        if (m_waiting.empty())
            return;
        // The entry leaves the queue before the handler runs, so isAuthorizingRequest is already
        // false for that request during the call.
        auto [request, didFinish] = std::move(m_waiting.front());
        m_waiting.erase(m_waiting.begin());
        if (failWith) {
            didFinish(*this, request, failWith);
            return;
        }
        request->setValue("Bearer token" + std::to_string(token), "Authorization");
        didFinish(*this, request, std::nullopt);
    }
    // Counts the stop and drops every waiting request without calling its handler.
    void stopAuthorization() override
    {
        ++stops;
        m_waiting.clear();
    }
    // Compares shared pointers, so only the very request object that was handed in counts as
    // waiting.
    bool isAuthorizingRequest(const std::shared_ptr<URLRequest>& request) const override
    {
        return std::any_of(m_waiting.begin(), m_waiting.end(), [&](const auto& waiting) { return waiting.first == request; });
    }
    // Any non-empty Authorization header counts as authorized.
    bool isAuthorizedRequest(const URLRequest& request) const override
    {
        return !request.valueForHTTPHeaderField("Authorization").value_or("").empty();
    }
    // A refresh moves on to the next token and reports success at once.
    std::optional<bool> primeForRefresh() override
    {
        ++token;
        return true;
    }

    // Starts at 1, so the first signature is token1 and the first refresh gives token2.
    int token { 1 };
    int authorizations { 0 };
    int stops { 0 };
    // With holdAnswers set, nothing is answered until the test calls answerNext itself.
    bool holdAnswers { false };
    bool answersAtOnce { false };
    std::optional<Error> failWith;

private:
    std::vector<std::pair<std::shared_ptr<URLRequest>, AuthorizationHandler>> m_waiting;
};

}

TEST(FtHTTPFetcher, AnUnauthorizedReplyRefreshesTheAuthorizerOnce)
{
    lctest::VirtualClock clock;
    struct Case {
        const char* name;
        const char* acceptedToken;
        std::size_t requests;
        int status;
    };
    // The first request always carries token1 and is refused; the refresh signs the second with
    // token2, which the first case accepts and the second case refuses again.
    const Case cases[] = {
        { "the refreshed token is accepted", "Bearer token2", 2, 200 },
        { "a second 401 is final", "never", 2, 401 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpTestServer server;
        server.route("/feed", [&](const HttpTestRequest& request) {
            if (request.header("Authorization") == c.acceptedToken)
                return HttpTestReply::text("feed");
            return HttpTestReply::text("token expired", 401).header("WWW-Authenticate", "Bearer realm=\"feeds\"");
        });
        auto authorizer = std::make_shared<TokenAuthorizer>();
        auto fetcher = FtHTTPFetcher::fetcherWithURLString(server.url("/feed"));
        // Retry is off: the refresh retries on its own.
        fetcher->setAuthorizer(authorizer);
        FetchRecorder recorder(fetcher);
        ASSERT_TRUE(beginRecorded(fetcher, recorder));
        ASSERT_TRUE(lctest::pumpUntil([&] { return recorder.done(); }));

        auto seen = server.requests();
        ASSERT_EQ(seen.size(), c.requests);
        EXPECT_EQ(seen[0].header("Authorization"), "Bearer token1");
        EXPECT_EQ(seen[1].header("Authorization"), "Bearer token2");
        // Two authorizations, the first and the one after the refresh; the second 401 leads to no
        // third.
        EXPECT_EQ(authorizer->authorizations, 2);
        EXPECT_EQ(fetcher->statusCode(), c.status);
        EXPECT_EQ(recorder.error.has_value(), c.status != 200);
    }
}

TEST(FtHTTPFetcher, AFailedAuthorizationEndsTheFetchBeforeAnythingIsSent)
{
    for (bool answersAtOnce : { false, true }) {
        SCOPED_TRACE(answersAtOnce ? "answers at once" : "answers later");
        HttpTestServer server;
        auto authorizer = std::make_shared<TokenAuthorizer>();
        // With failWith set, every answer the authorizer gives is this error.
        authorizer->failWith = Error("org.lenscrest.FtOAuth2", -1001);
        authorizer->answersAtOnce = answersAtOnce;
        auto fetcher = FtHTTPFetcher::fetcherWithURLString(server.url("/feed"));
        fetcher->setAuthorizer(authorizer);
        FetchRecorder recorder(fetcher);
        // The begin says whether the fetch is still under way.
        EXPECT_EQ(beginRecorded(fetcher, recorder), !answersAtOnce);
        EXPECT_EQ(fetcher->isFetching(), !answersAtOnce);
        ASSERT_TRUE(lctest::pumpUntil([&] { return recorder.done(); }));

        // Only finished and completion are logged, with no started or stopped, because nothing was
        // sent.
        EXPECT_EQ(recorder.log, (std::vector<std::string> { "finished", "completion" }));
        EXPECT_EQ(recorder.error, authorizer->failWith);
        EXPECT_FALSE(recorder.data);
        // The fetcher lets go of the authorizer when the fetch ends this way.
        EXPECT_FALSE(fetcher->authorizer());
        EXPECT_EQ(server.requestCount(), 0u);
    }
}

TEST(FtHTTPFetcher, OneFetchEndingLeavesAnotherWaitingForTheSameAuthorizer)
{
    HttpTestServer server;
    server.route("/feed", [](const HttpTestRequest& request) {
        return HttpTestReply::text(request.header("Authorization").value_or("unsigned"));
    });
    auto authorizer = std::make_shared<TokenAuthorizer>();
    // Both requests wait in the authorizer's queue until the test answers them by hand, oldest
    // first.
    authorizer->holdAnswers = true;
    auto first = FtHTTPFetcher::fetcherWithURLString(server.url("/feed"));
    auto second = FtHTTPFetcher::fetcherWithURLString(server.url("/feed"));
    first->setAuthorizer(authorizer);
    second->setAuthorizer(authorizer);
    FetchRecorder firstRecorder(first);
    FetchRecorder secondRecorder(second);
    ASSERT_TRUE(beginRecorded(first, firstRecorder));
    ASSERT_TRUE(beginRecorded(second, secondRecorder));
    EXPECT_TRUE(second->isFetching());

    // Answers only the first fetcher; its ending must not stop the shared authorizer, which still
    // holds the second's request.
    authorizer->answerNext();
    ASSERT_TRUE(lctest::pumpUntil([&] { return firstRecorder.done(); }));
    EXPECT_EQ(authorizer->stops, 0);
    EXPECT_TRUE(second->isFetching());
    authorizer->answerNext();
    ASSERT_TRUE(lctest::pumpUntil([&] { return secondRecorder.done(); }));
    // The second was signed with token1, since no refresh happened.
    EXPECT_EQ(secondRecorder.body(), "Bearer token1");

    // Stopping a fetch that waits calls its authorization off.
    auto third = FtHTTPFetcher::fetcherWithURLString(server.url("/feed"));
    third->setAuthorizer(authorizer);
    FetchRecorder thirdRecorder(third);
    ASSERT_TRUE(beginRecorded(third, thirdRecorder));
    // Stopped while waiting for its signature: the authorizer's stop drops it, and nothing is
    // logged because loading never began.
    third->stopFetching();
    EXPECT_EQ(authorizer->stops, 1);
    EXPECT_FALSE(third->isFetching());
    EXPECT_EQ(thirdRecorder.log, std::vector<std::string> {});
}

TEST(FtHTTPFetcher, RedirectsNeverLeaveHttpsAndKeepTheCookiesTheySet)
{
    HttpTestServer plain;
    HttpTestServer secure(true);
    HttpTestServer otherSecure(true);
    // The test servers' certificates are added as anchors so that TLS connections to them can be
    // made.
    plat::CertificateTrust::shared().addAnchorCertificate(secure.certificatePEM());
    plat::CertificateTrust::shared().addAnchorCertificate(otherSecure.certificatePEM());
    auto landing = [](const HttpTestRequest& request) {
        return HttpTestReply::text("landed " + request.header("Cookie").value_or("without cookie"));
    };
    secure.route("/landing", landing);
    otherSecure.route("/landing", landing);
    // http up to https: followed as https.
    plain.route("/up", [&](const HttpTestRequest&) {
        return HttpTestReply::redirect(302, secure.url("/landing")).header("Set-Cookie", "session=up1; Path=/");
    });
    // https down to http: stays https (the landing server speaks only TLS).
    std::string downTarget = "http://127.0.0.1:" + std::to_string(otherSecure.port()) + "/landing";
    secure.route("/down", [&](const HttpTestRequest&) {
        return HttpTestReply::redirect(302, downTarget).header("Set-Cookie", "session=down1; Path=/");
    });

    struct Case {
        std::string start;
        HttpTestServer* landingServer;
        std::string landingURL;
        std::string cookie;
    };
    // Each case expects the fetch to end on the https landing URL and the redirect reply's cookie
    // to be sent there.
    const Case cases[] = {
        { plain.url("/up"), &secure, secure.url("/landing"), "session=up1" },
        { secure.url("/down"), &otherSecure, otherSecure.url("/landing"), "session=down1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        auto fetcher = FtHTTPFetcher::fetcherWithURLString(c.start);
        FetchRecorder recorder(fetcher);
        ASSERT_TRUE(beginRecorded(fetcher, recorder));
        ASSERT_TRUE(lctest::pumpUntil([&] { return recorder.done(); }));

        EXPECT_FALSE(recorder.error) << (recorder.error ? recorder.error->localizedDescription() : "");
        EXPECT_EQ(recorder.body(), "landed " + c.cookie);
        // After the redirect, the fetcher's request holds the final URL.
        EXPECT_EQ(fetcher->mutableRequest()->url()->absoluteString(), c.landingURL);
        EXPECT_EQ(c.landingServer->requestCount(), 1u);
        // The cookie of the redirect reply is in the fetchers' jar.
        auto kept = FtHTTPFetcher::staticCookieStorage()->cookiesForURL(*plat::URL::create(c.landingURL));
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].name() + "=" + kept[0].value(), c.cookie);
        // The process-wide jar is emptied so the next case starts without cookies.
        FtHTTPFetcher::staticCookieStorage()->removeAllCookies();
    }
}

TEST(FtHTTPFetcher, CredentialsAndCookiesOfOneHostAreNotCarriedToAnother)
{
    auto jarCookie = plat::HTTPCookie::create({ .name = "session", .value = "s1", .domain = "127.0.0.1", .path = "/" });
    FtHTTPFetcher::staticCookieStorage()->setCookies({ *jarCookie });
    struct Case {
        const char* path;
        const char* landed;
    };
    // A redirect on the same host keeps the Authorization header and both sources of cookies; a
    // redirect to localhost drops the Authorization header and the jar's cookie, while the
    // request's own Cookie header stays.
    const Case cases[] = {
        { "/same-host", "Bearer secret | lang=en; session=s1" },
        { "/other-host", "- | lang=en" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        HttpTestServer first;
        HttpTestServer second;
        auto echo = [](const HttpTestRequest& request) {
            return HttpTestReply::text(request.header("Authorization").value_or("-") + " | " + request.header("Cookie").value_or("-"));
        };
        first.route("/landing", echo);
        second.route("/landing", echo);
        first.route("/same-host", [](const HttpTestRequest&) { return HttpTestReply::redirect(302, "/landing"); });
        first.route("/other-host", [&](const HttpTestRequest&) {
            return HttpTestReply::redirect(302, "http://localhost:" + std::to_string(second.port()) + "/landing");
        });
        URLRequest request = requestFor(first.url(c.path));
        request.setValue("Bearer secret", "Authorization");
        request.setValue("lang=en", "Cookie");
        auto fetcher = FtHTTPFetcher::fetcherWithRequest(request);
        FetchRecorder recorder(fetcher);
        ASSERT_TRUE(beginRecorded(fetcher, recorder));
        ASSERT_TRUE(lctest::pumpUntil([&] { return recorder.done(); }));
        EXPECT_EQ(recorder.body(), c.landed);
        EXPECT_EQ(first.requests()[0].header("Cookie"), "lang=en; session=s1");
    }
}

TEST(FtHTTPFetcher, TheCookieMethodDecidesWhoSendsAndKeepsCookies)
{
    HttpTestServer server;
    server.route("/login", [](const HttpTestRequest&) {
        return HttpTestReply::text("hello").header("Set-Cookie", "sid=42; Path=/");
    });
    server.route("/home", [](const HttpTestRequest& request) { return HttpTestReply::text(request.header("Cookie").value_or("none")); });
    auto platformJar = plat::HTTPCookieStorage::sharedStorage();

    struct Case {
        FtHTTPFetcher::CookieStorageMethod method;
        const char* sent;
        std::size_t inFetchersJar;
        std::size_t inPlatformJar;
    };
    // Static keeps sid in the fetchers' jar beside the preset cookie and adds both to the
    // request's own; System stores sid in the platform jar; None stores it nowhere and adds
    // nothing.
    const Case cases[] = {
        { FtHTTPFetcher::CookieStorageMethod::Static, "theme=dark; pre=1; sid=42", 2, 0 },
        // The platform adds its cookies only where the request has none of its own.
        { FtHTTPFetcher::CookieStorageMethod::System, "theme=dark", 1, 1 },
        { FtHTTPFetcher::CookieStorageMethod::None, "theme=dark", 1, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.method));
        auto preset = plat::HTTPCookie::create({ .name = "pre", .value = "1", .domain = "127.0.0.1", .path = "/" });
        FtHTTPFetcher::staticCookieStorage()->setCookies({ *preset });
        // Builds, configures and runs one fetch and returns its body, which for /home echoes the
        // Cookie header that was sent.
        auto fetch = [&](const char* path, std::optional<std::string> cookie) {
            URLRequest request = requestFor(server.url(path));
            request.setValue(cookie, "Cookie");
            auto fetcher = FtHTTPFetcher::fetcherWithRequest(request);
            fetcher->setCookieStorageMethod(c.method);
            FetchRecorder recorder(fetcher);
            EXPECT_TRUE(beginRecorded(fetcher, recorder));
            EXPECT_TRUE(lctest::pumpUntil([&] { return recorder.done(); }));
            return recorder.body();
        };
        fetch("/login", std::nullopt);
        EXPECT_EQ(FtHTTPFetcher::staticCookieStorage()->cookiesForURL(*plat::URL::create(server.url("/"))).size(), c.inFetchersJar);
        EXPECT_EQ(platformJar->cookiesForURL(*plat::URL::create(server.url("/"))).size(), c.inPlatformJar);
        EXPECT_EQ(fetch("/home", "theme=dark"), c.sent);
        // Both jars are emptied so each case starts with only its preset cookie.
        FtHTTPFetcher::staticCookieStorage()->removeAllCookies();
        for (auto& cookie : platformJar->cookies())
            platformJar->deleteCookie(cookie);
    }
}

TEST(FtHTTPFetcher, AFetchWithoutARequestRefusesToBegin)
{
    // Text that does not parse leaves the fetcher without a request.
    auto fetcher = FtHTTPFetcher::fetcherWithURLString("not a url");
    ASSERT_FALSE(fetcher->mutableRequest());
    FetchRecorder recorder(fetcher);
    // The refusal reports through both callbacks before the begin returns, since the log is
    // checked right away without pumping.
    EXPECT_FALSE(beginRecorded(fetcher, recorder));

    EXPECT_EQ(recorder.log, (std::vector<std::string> { "finished", "completion" }));
    EXPECT_FALSE(recorder.data);
    ASSERT_TRUE(recorder.error);
    EXPECT_EQ(recorder.error->domain, FtHTTPFetcher::kErrorDomain);
    EXPECT_EQ(recorder.error->code, FtHTTPFetcher::kErrorBeginFailed);
    EXPECT_FALSE(fetcher->isFetching());
    EXPECT_FALSE(fetcher->delegate());
}

TEST(FtHTTPFetcher, StoppingDuringALoadPostsOneStoppedNotificationAndCallsNothing)
{
    HttpTestServer server;
    // 4000 bytes sent in 1000-byte chunks 0.2 seconds apart, so the stop lands while more is still
    // to come.
    HttpTestReply slow = HttpTestReply::text(std::string(4000, 'x'));
    slow.chunkSize = 1000;
    slow.chunkDelay = 0.2;
    server.route("/slow", [&](const HttpTestRequest&) { return slow; });
    server.route("/after", [](const HttpTestRequest&) { return HttpTestReply::text("after"); });
    auto fetcher = FtHTTPFetcher::fetcherWithURLString(server.url("/slow"));
    int received = 0;
    // Stops the fetch from inside the first received-data callback.
    fetcher->setReceivedDataBlock([&](const std::optional<Data>&) {
        if (++received == 1)
            fetcher->stopFetching();
    });
    FetchRecorder recorder(fetcher);
    ASSERT_TRUE(beginRecorded(fetcher, recorder));
    ASSERT_TRUE(lctest::pumpUntil([&] { return received > 0; }));

    EXPECT_EQ(recorder.log, (std::vector<std::string> { "started", "stopped" }));
    EXPECT_FALSE(fetcher->isFetching());
    // The stop released the delegate, so only the recorder still holds it.
    EXPECT_EQ(recorder.delegate.use_count(), 1);

    // A later fetch runs the loop through whatever the first might still send.
    auto after = FtHTTPFetcher::fetcherWithURLString(server.url("/after"));
    FetchRecorder afterRecorder(after);
    ASSERT_TRUE(beginRecorded(after, afterRecorder));
    ASSERT_TRUE(lctest::pumpUntil([&] { return afterRecorder.done(); }));
    // The first fetch's log and counter are unchanged, so later chunks reached no callback.
    EXPECT_EQ(recorder.log, (std::vector<std::string> { "started", "stopped" }));
    EXPECT_EQ(received, 1);
}

TEST(FtHTTPFetcher, ASecondBeginWhileRunningIsRefusedAndChangesNothing)
{
    HttpTestServer server;
    server.route("/clip", [](const HttpTestRequest&) {
        HttpTestReply reply = HttpTestReply::text("clip");
        // A 0.2-second delay keeps the first fetch running while the second begins are tried.
        reply.delay = 0.2;
        return reply;
    });
    auto fetcher = FtHTTPFetcher::fetcherWithURLString(server.url("/clip"));
    FetchRecorder recorder(fetcher);
    ASSERT_TRUE(beginRecorded(fetcher, recorder));

    FetchRecorder intruder(fetcher);
    // Both kinds of begin are refused while running, and the first delegate stays in place.
    EXPECT_FALSE(fetcher->beginFetchWithDelegate(intruder.delegate, intruder.finishedSelector()));
    EXPECT_FALSE(fetcher->beginFetchWithCompletionHandler(intruder.completionHandler()));
    EXPECT_EQ(fetcher->delegate(), recorder.delegate);
    ASSERT_TRUE(lctest::pumpUntil([&] { return recorder.done(); }));

    EXPECT_EQ(recorder.log, (std::vector<std::string> { "started", "stopped", "finished", "completion" }));
    EXPECT_EQ(recorder.body(), "clip");
    // Neither of the intruder's callbacks was ever called.
    EXPECT_EQ(intruder.finishedCount + intruder.completionCount, 0);
    EXPECT_EQ(server.requestCount(), 1u);

    // Once over, the fetcher may be begun again.
    FetchRecorder again(fetcher);
    ASSERT_TRUE(beginRecorded(fetcher, again));
    ASSERT_TRUE(lctest::pumpUntil([&] { return again.done(); }));
    EXPECT_EQ(again.body(), "clip");
}

TEST(FtHTTPFetcher, AChallengeIsAnsweredFromTheCredentialUntilItFailsThreeTimes)
{
    HttpTestServer server;
    // The route answers with a challenge for the realm Clips and accepts only the given user name
    // and password.
    server.route("/private", lctest::requireBasicAuth("Clips", "ann", "pw", [](const HttpTestRequest&) { return HttpTestReply::text("private clip"); }));
    struct Case {
        const char* name;
        std::optional<plat::URLCredential> credential;
        std::size_t requests;
        std::optional<int> previousFailures;
    };
    // Right password: the first request and one answered try, two in all. Wrong password: the
    // first request and three answered tries, after which the error reports three previous
    // failures. No credential: one request, and the error reports zero failures.
    const Case cases[] = {
        { "right password", plat::URLCredential("ann", "pw"), 2, std::nullopt },
        { "wrong password", plat::URLCredential("ann", "wrong"), 4, 3 },
        { "no credential", std::nullopt, 1, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t before = server.requestCount();
        auto fetcher = FtHTTPFetcher::fetcherWithURLString(server.url("/private"));
        fetcher->setCredential(c.credential);
        FetchRecorder recorder(fetcher);
        ASSERT_TRUE(beginRecorded(fetcher, recorder));
        ASSERT_TRUE(lctest::pumpUntil([&] { return recorder.done(); }));

        EXPECT_EQ(server.requestCount() - before, c.requests);
        EXPECT_EQ(recorder.log, (std::vector<std::string> { "started", "stopped", "finished", "completion" }));
        // A case with no failure count is the successful one.
        if (!c.previousFailures) {
            EXPECT_FALSE(recorder.error);
            EXPECT_EQ(recorder.body(), "private clip");
            continue;
        }
        ASSERT_TRUE(recorder.error);
        EXPECT_EQ(recorder.error->domain, FtHTTPFetcher::kErrorDomain);
        EXPECT_EQ(recorder.error->code, FtHTTPFetcher::kErrorAuthenticationChallengeFailed);
        // The error's userInfo carries the challenge with its realm and failure count.
        const plat::Value& challenge = recorder.error->userInfo.get("challenge");
        EXPECT_EQ(challenge["realm"], plat::Value("Clips"));
        EXPECT_EQ(challenge["previousFailureCount"], plat::Value(*c.previousFailures));
        // A failed challenge delivers no data, unlike the status errors in the first test.
        EXPECT_FALSE(recorder.data);
    }
}

TEST(FtHTTPFetcher, ADownloadReplacesTheFileOnlyWhenComplete)
{
    HttpTestServer server;
    std::string movie(200000, 'm');
    server.route("/movie", [&](const HttpTestRequest&) {
        // 200000 bytes in 50000-byte chunks, so the file is written in four pieces.
        HttpTestReply reply = HttpTestReply::text(movie, 200, "video/mp4");
        reply.chunkSize = 50000;
        return reply;
    });
    server.route("/gone", [](const HttpTestRequest&) { return HttpTestReply::text("gone", 410); });
    fs::path target = plat::documentsDirectory() / "clip.m4v";
    // The target starts with known text, so a failed download can be seen to leave it unchanged.
    ASSERT_TRUE(plat::writeFileAtomically(target, std::string("old clip")));

    struct Case {
        const char* path;
        std::optional<std::size_t> diskLimit;
        std::string content;
        std::optional<std::pair<std::string, std::int64_t>> error;
    };
    // A 410 reply and a write that hits a 1000-byte file size limit both leave the old text in
    // place; only the complete download replaces it.
    const Case cases[] = {
        { "/gone", std::nullopt, "old clip", std::pair<std::string, std::int64_t>(FtHTTPFetcher::kStatusDomain, 410) },
        { "/movie", 1000, "old clip",
            std::pair<std::string, std::int64_t>(FtHTTPFetcher::kStatusDomain, FtHTTPFetcher::kErrorFileWriteFailed) },
        { "/movie", std::nullopt, movie, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto fetcher = FtHTTPFetcher::fetcherWithURLString(server.url(c.path));
        fetcher->setDownloadPath(target);
        std::vector<bool> receivedData;
        FetchRecorder recorder(fetcher);
        // With a download path, the received-data selector is never given data, which the count of
        // true entries checks.
        fetcher->setReceivedDataSelector([&](FtHTTPFetcher&, const std::optional<Data>& data) { receivedData.push_back(data.has_value()); });
        ASSERT_TRUE(beginRecorded(fetcher, recorder));
        // The temporary file already exists as soon as the fetch has begun.
        ASSERT_TRUE(fetcher->temporaryDownloadPath());
        EXPECT_TRUE(fs::exists(*fetcher->temporaryDownloadPath()));
        {
            // The file size limit holds only while the fetch is pumped inside this block.
            std::optional<lctest::FileSizeLimit> fullDisk;
            if (c.diskLimit)
                fullDisk.emplace(*c.diskLimit);
            ASSERT_TRUE(lctest::pumpUntil([&] { return recorder.done(); }));
        }

        // Whatever the server still sends reaches nobody.
        auto after = FtHTTPFetcher::fetcherWithURLString(server.url("/gone"));
        FetchRecorder afterRecorder(after);
        ASSERT_TRUE(beginRecorded(after, afterRecorder));
        ASSERT_TRUE(lctest::pumpUntil([&] { return afterRecorder.done(); }));
        EXPECT_EQ(recorder.log, (std::vector<std::string> { "started", "stopped", "finished", "completion" }));
        // A download keeps no data in memory.
        EXPECT_FALSE(fetcher->downloadedData());

        EXPECT_EQ(fileText(target), c.content);
        // The temporary file is gone in every case, whether it was moved into place or dropped.
        EXPECT_EQ(temporaryFiles(), std::vector<fs::path> {});
        EXPECT_FALSE(fetcher->temporaryDownloadPath());
        EXPECT_FALSE(recorder.data);
        EXPECT_EQ(std::count(receivedData.begin(), receivedData.end(), true), 0);
        if (c.error) {
            ASSERT_TRUE(recorder.error);
            EXPECT_EQ(recorder.error->domain, c.error->first);
            EXPECT_EQ(recorder.error->code, c.error->second);
        } else {
            EXPECT_FALSE(recorder.error);
            EXPECT_EQ(fetcher->downloadedLength(), movie.size());
        }
    }
}

namespace {

// Remembers one body per URL by its ETag, as a fetch history does.
class RememberingHistory : public FtHTTPFetchHistoryProtocol {
public:
    // Adds If-None-Match only for GETs whose URL has a stored ETag.
    void updateRequest(URLRequest& request, bool isHTTPGet) override
    {
        auto found = m_etags.find(request.url()->absoluteString());
        if (isHTTPGet && found != m_etags.end())
            request.setValue(found->second, "If-None-Match");
    }
    bool shouldCacheETaggedData() const override { return true; }
    std::optional<Data> cachedDataForRequest(const URLRequest& request) override
    {
        auto found = m_bodies.find(request.url()->absoluteString());
        return found == m_bodies.end() ? std::nullopt : std::optional(found->second);
    }
    std::shared_ptr<FtCookieStorageProtocol> cookieStorage() override { return m_cookies; }
    // Stores the ETag and the body only from a 200 reply that has both; a 304 changes nothing.
    void updateFetchHistoryWithRequest(const URLRequest& request, const std::shared_ptr<plat::URLResponse>& response,
        const std::optional<Data>& data) override
    {
        auto http = std::dynamic_pointer_cast<plat::HTTPURLResponse>(response);
        auto etag = http ? http->valueForHTTPHeaderField("ETag") : std::nullopt;
        if (http && http->statusCode() == 200 && etag && data) {
            m_etags[request.url()->absoluteString()] = *etag;
            m_bodies[request.url()->absoluteString()] = *data;
        }
    }
    void removeCachedDataForRequest(const URLRequest& request) override { m_bodies.erase(request.url()->absoluteString()); }

private:
    std::map<std::string, std::string> m_etags;
    std::map<std::string, Data> m_bodies;
    // The history's own jar, separate from the fetchers' process-wide one.
    std::shared_ptr<FtCookieStorage> m_cookies { std::make_shared<FtCookieStorage>() };
};

}

TEST(FtHTTPFetcher, ANotModifiedReplyIsAnsweredFromTheHistory)
{
    HttpTestServer server;
    server.route("/feed", [](const HttpTestRequest& request) {
        // A request carrying the stored ETag gets a 304 with no body; any other request gets the
        // body, the ETag and a cookie.
        if (request.header("If-None-Match") == "\"v1\"") {
            HttpTestReply notModified;
            notModified.status = 304;
            return notModified;
        }
        return HttpTestReply::text("feed v1").header("ETag", "\"v1\"").header("Set-Cookie", "seen=1");
    });
    auto history = std::make_shared<RememberingHistory>();
    std::vector<std::string> bodies;
    for (int fetch = 0; fetch < 2; ++fetch) {
        auto fetcher = FtHTTPFetcher::fetcherWithURLString(server.url("/feed"));
        fetcher->setFetchHistory(history);
        // Giving a fetcher a history switches its cookie method to the history's jar.
        EXPECT_EQ(fetcher->cookieStorageMethod(), FtHTTPFetcher::CookieStorageMethod::FetchHistory);
        FetchRecorder recorder(fetcher);
        ASSERT_TRUE(beginRecorded(fetcher, recorder));
        ASSERT_TRUE(lctest::pumpUntil([&] { return recorder.done(); }));
        EXPECT_FALSE(recorder.error);
        bodies.push_back(recorder.body());
    }
    // The second fetch got a 304, yet its body comes from the history's cached data.
    EXPECT_EQ(bodies, (std::vector<std::string> { "feed v1", "feed v1" }));
    EXPECT_EQ(server.requests()[1].header("If-None-Match"), "\"v1\"");
    // The history's own jar took the cookie, not the process-wide one.
    EXPECT_EQ(server.requests()[1].header("Cookie"), "seen=1");
    EXPECT_TRUE(FtHTTPFetcher::staticCookieStorage()->cookiesForURL(*plat::URL::create(server.url("/"))).empty());
}

namespace {

// Lets one fetcher run at a time and starts the next as one stops.
class OneAtATimeService : public FtHTTPFetcherServiceProtocol, public std::enable_shared_from_this<OneAtATimeService> {
public:
    // Lets the fetcher run if nothing runs or it is the one already running; otherwise queues it
    // and answers no.
    bool fetcherShouldBeginFetching(const std::shared_ptr<FtHTTPFetcher>& fetcher) override
    {
        if (running && running != fetcher) {
            delayed.push_back(fetcher);
            return false;
        }
        running = fetcher;
        return true;
    }
    // Drops the fetcher from the queue and, if it was the running one, starts the oldest queued
    // fetcher with beginFetchMayDelay(false, true).
    void fetcherDidStop(const std::shared_ptr<FtHTTPFetcher>& fetcher) override
    {
        ++stops;
        std::erase(delayed, fetcher);
        if (running != fetcher)
            return;
        running = nullptr;
        if (!delayed.empty()) {
            running = delayed.front();
            delayed.erase(delayed.begin());
            running->beginFetchMayDelay(false, true);
        }
    }
    // weak_from_this needs the service to be owned by a shared_ptr, as the test's make_shared
    // gives it.
    std::shared_ptr<FtHTTPFetcher> fetcherWithRequest(const URLRequest& request) override
    {
        auto fetcher = FtHTTPFetcher::fetcherWithRequest(request);
        fetcher->setService(weak_from_this());
        return fetcher;
    }
    bool isDelayingFetcher(const std::shared_ptr<FtHTTPFetcher>& fetcher) override
    {
        return std::find(delayed.begin(), delayed.end(), fetcher) != delayed.end();
    }

    std::shared_ptr<FtHTTPFetcher> running;
    std::vector<std::shared_ptr<FtHTTPFetcher>> delayed;
    int stops { 0 };
};

}

TEST(FtHTTPFetcher, AServiceMayHoldAFetchBackAndStartItLater)
{
    HttpTestServer server;
    server.route("/a", [](const HttpTestRequest&) {
        HttpTestReply reply = HttpTestReply::text("a");
        // A 0.1-second delay keeps /a running when /b begins.
        reply.delay = 0.1;
        return reply;
    });
    server.route("/b", [](const HttpTestRequest&) { return HttpTestReply::text("b"); });
    auto service = std::make_shared<OneAtATimeService>();
    auto first = service->fetcherWithRequest(requestFor(server.url("/a")));
    auto second = service->fetcherWithRequest(requestFor(server.url("/b")));
    FetchRecorder firstRecorder(first);
    FetchRecorder secondRecorder(second);
    ASSERT_TRUE(beginRecorded(first, firstRecorder));
    ASSERT_TRUE(beginRecorded(second, secondRecorder));
    // Held back, the second still counts as fetching but has logged nothing.
    EXPECT_TRUE(second->isFetching());
    EXPECT_EQ(secondRecorder.log, std::vector<std::string> {});

    ASSERT_TRUE(lctest::pumpUntil([&] { return secondRecorder.done(); }));
    EXPECT_EQ(firstRecorder.body(), "a");
    EXPECT_EQ(secondRecorder.body(), "b");
    EXPECT_EQ(secondRecorder.log, (std::vector<std::string> { "started", "stopped", "finished", "completion" }));
    // The service was told of one stop for each fetcher.
    EXPECT_EQ(service->stops, 2);
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    // /a reached the server before /b.
    EXPECT_EQ(seen[0].path, "/a");
}
