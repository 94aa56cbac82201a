/*
 * Runs the network queue against a local test server: requests are added while the queue is
 * suspended, started with go, and the main run loop is pumped until the queue's callbacks have
 * been seen. The fixture builds one queue, one delegate and a Recorder whose lambdas log each
 * start, finish and failure by URL path, and count finished batches. Assertions then match the
 * logged events by prefix. Each test covers one behaviour: batching and progress, cancelling on
 * failure, accurate progress through HEAD twins, reset and copy, and a failing HEAD twin. Reset
 * clears the delegate and the finish callback, so tests that reset set the delegate again and
 * re-attach the recorder before reusing the queue.
 */
#include "src/http/NetNetworkQueue.hpp"
#include "platform/core/Exception.hpp"

#include "tests/support/HttpTestServer.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

using lctest::HttpTestReply;
using lctest::HttpTestRequest;
using lctest::pumpUntil;

namespace {

// An empty delegate. The queue calls its callbacks only while a delegate is set, so the fixture
// installs this one.
struct QueueDelegate : NetHTTPRequestDelegate { };

// Records what an indicator is told.
struct Indicator : NetProgressDelegate {
    std::vector<float> values;
    // Accepts every value by returning true; the tests read only the recorded sequence and expect
    // it to start at 0 and end at 1.
    bool setProgress(float value) override
    {
        values.push_back(value);
        return true;
    }
};

// The queue's callbacks, written down in the order they come.
struct Recorder {
    std::vector<std::string> events;
    int queueFinished { 0 };

    // Installs all four callbacks and replaces any set before, so it can be called again after
    // reset. Failure entries end with the request's error code, so tests can match whole strings
    // such as "failed /broken 1".
    void attach(NetNetworkQueue& queue)
    {
        queue.setRequestDidStartCallback([this](NetHTTPRequest& r) { events.push_back("started " + r.url()->path()); });
        queue.setRequestDidFinishCallback([this](NetHTTPRequest& r) { events.push_back("finished " + r.url()->path()); });
        queue.setRequestDidFailCallback([this](NetHTTPRequest& r) {
            events.push_back("failed " + r.url()->path() + " " + std::to_string(r.error()->code));
        });
        queue.setQueueDidFinishCallback([this](NetNetworkQueue&) { ++queueFinished; });
    }
    // rfind(prefix, 0) can only match at position 0, so this counts events that begin with the
    // prefix: "finished" matches "finished /a", and "failed /hang 4" matches only those failures.
    std::size_t count(const std::string& prefix) const
    {
        return std::size_t(std::count_if(events.begin(), events.end(), [&](auto& e) { return e.rfind(prefix, 0) == 0; }));
    }
};

// Builds a plain GET for a path on the test server; nothing is sent until the queue runs it.
std::shared_ptr<NetHTTPRequest> requestFor(const lctest::HttpTestServer& server, const std::string& path)
{
    return NetHTTPRequest::requestWithURL(plat::URL::create(server.url(path)));
}

class NetNetworkQueueTest : public ::testing::Test {
protected:
    // Routes /a to /d answer with "body of " plus the path. /hang is marked to hang, so requests
    // to it stay pending, and in the cancel test they end only through the queue's cancellation.
    void SetUp() override
    {
        for (std::string path : { "/a", "/b", "/c", "/d" })
            server.route(path, [path](const HttpTestRequest&) { return HttpTestReply::text("body of " + path); });
        server.route("/hang", [](const HttpTestRequest&) {
            HttpTestReply reply;
            reply.hang = true;
            return reply;
        });
        // The delegate must be set for the recorder's callbacks to be called at all.
        queue->setDelegate(delegate);
        recorder.attach(*queue);
    }

    lctest::HttpTestServer server;
    // A fresh queue starts suspended and allows four concurrent operations, as the first test
    // checks.
    std::shared_ptr<NetNetworkQueue> queue { NetNetworkQueue::queue() };
    std::shared_ptr<QueueDelegate> delegate { std::make_shared<QueueDelegate>() };
    Recorder recorder;
};

}

TEST_F(NetNetworkQueueTest, RunsOnlyAfterGoAndTellsTheDelegateOnceABatchIsDone)
{
    auto indicator = std::make_shared<Indicator>();
    queue->setDownloadProgressDelegate(indicator);
    EXPECT_EQ(queue->maxConcurrentOperationCount(), 4);
    EXPECT_TRUE(queue->isSuspended());
    for (std::string path : { "/a", "/b", "/c" })
        queue->addOperation(requestFor(server, path));
    EXPECT_EQ(queue->requestsCount(), 3);
    // Without accurate progress, each request counts as one unit toward both totals, so three
    // requests give 3 for download and 3 for upload.
    EXPECT_EQ(queue->totalBytesToDownload(), 3u);
    EXPECT_EQ(queue->totalBytesToUpload(), 3u);
    // One pass of the run loop shows that a suspended queue sends nothing: the server has still
    // seen zero requests.
    plat::RunLoop::main().runOnce(0);
    EXPECT_EQ(server.requestCount(), 0u);

    queue->go();
    // Waits until the batch has been reported once and no operations remain.
    ASSERT_TRUE(pumpUntil([&] { return recorder.queueFinished == 1 && queue->operationCount() == 0; }));
    EXPECT_EQ(recorder.count("started"), 3u);
    EXPECT_EQ(recorder.count("finished"), 3u);
    EXPECT_EQ(queue->requestsCount(), 0);
    // One unit a request without accurate progress, all of them done.
    EXPECT_EQ(queue->bytesDownloadedSoFar(), 3u);
    ASSERT_FALSE(indicator->values.empty());
    EXPECT_FLOAT_EQ(indicator->values.front(), 0.0f);
    EXPECT_FLOAT_EQ(indicator->values.back(), 1.0f);

    // The queue stays usable: a later batch finishes once more.
    queue->addOperation(requestFor(server, "/d"));
    // No second go is needed: once started, the queue runs later additions, and the finish
    // callback fires again for the new batch.
    ASSERT_TRUE(pumpUntil([&] { return recorder.queueFinished == 2; }));
    EXPECT_EQ(recorder.count("finished"), 4u);

    // Unset callbacks are skipped; callbacks without a delegate are not called.
    queue->setRequestDidStartCallback({});
    queue->setDelegate({});
    queue->addOperation(requestFor(server, "/a"));
    // With no delegate there is no finish callback to wait for, so the wait watches the counters
    // instead; the unchanged counts then show that no callback ran.
    ASSERT_TRUE(pumpUntil([&] { return queue->requestsCount() == 0 && queue->operationCount() == 0; }));
    EXPECT_EQ(recorder.count("finished"), 4u);
    EXPECT_EQ(recorder.queueFinished, 2);
}

TEST_F(NetNetworkQueueTest, OneFailureCancelsTheRestUnlessToldOtherwise)
{
    for (bool cancels : { true, false }) {
        // Clears the events and the finish count left by the previous pass.
        recorder = {};
        queue->setShouldCancelAllRequestsOnFailure(cancels);
        // A request to a closed port fails without reaching the server. It is added first, so it
        // fails while the others are still pending.
        auto failing = NetHTTPRequest::requestWithURL(plat::URL::create(lctest::closedPortURL("/broken")));
        queue->addOperation(failing);
        std::vector<std::shared_ptr<NetHTTPRequest>> others;
        // With cancelling on, the others go to /hang, so they can end only by being cancelled.
        // With cancelling off, they go to routes that answer, and each must finish.
        for (std::string path : { cancels ? "/hang" : "/a", cancels ? "/hang" : "/b", cancels ? "/hang" : "/c" }) {
            others.push_back(requestFor(server, path));
            queue->addOperation(others.back());
        }
        queue->go();
        ASSERT_TRUE(pumpUntil([&] { return recorder.queueFinished == 1 && queue->operationCount() == 0; }));
        EXPECT_EQ(queue->requestsCount(), 0);
        EXPECT_EQ(recorder.count("failed /broken 1"), 1u);
        if (cancels) {
            // Each cancelled request is reported through the fail callback with code 4, while the
            // connection failure above carries code 1.
            EXPECT_EQ(recorder.count("failed /hang 4"), 3u);
            for (auto& other : others)
                EXPECT_TRUE(other->isCancelled());
        } else {
            EXPECT_EQ(recorder.count("finished"), 3u);
        }
        // Reset drops the delegate and the finish callback, so both are set again before the next
        // pass.
        queue->reset();
        queue->setDelegate(delegate);
        recorder.attach(*queue);
    }
}

TEST_F(NetNetworkQueueTest, AccurateProgressMeasuresEachGetWithAHeadRequestFirst)
{
    auto upload = std::make_shared<Indicator>();
    auto download = std::make_shared<Indicator>();
    queue->setUploadProgressDelegate(upload);
    queue->setDownloadProgressDelegate(download);
    // Twins are made when a request is added before go, so this must be set before the requests
    // are added.
    queue->setShowAccurateProgress(true);
    std::vector<std::shared_ptr<NetHTTPRequest>> gets;
    for (std::string path : { "/a", "/b", "/c" }) {
        gets.push_back(requestFor(server, path));
        queue->addOperation(gets.back());
    }
    auto post = requestFor(server, "/d");
    // The body makes this a POST, which gets no HEAD twin; its 1000 bytes count toward the upload
    // total as soon as it is added.
    post->appendPostData(plat::Data(1000, 'p'));
    queue->addOperation(post);
    // Three twins besides the four requests; the POST's body counts at once.
    EXPECT_EQ(queue->operationCount(), 7u);
    EXPECT_EQ(queue->requestsCount(), 4);
    EXPECT_EQ(queue->totalBytesToUpload(), 1000u);
    // Each GET depends on its HEAD twin, so the GET cannot start before its size is known.
    EXPECT_EQ(gets[0]->dependencies().size(), 1u);
    EXPECT_TRUE(post->dependencies().empty());

    queue->go();
    ASSERT_TRUE(pumpUntil([&] { return recorder.queueFinished == 1 && queue->operationCount() == 0; }));
    EXPECT_EQ(recorder.count("finished"), 4u);
    EXPECT_EQ(recorder.count("started"), 4u) << "the twins are silent";
    auto seen = server.requests();
    // Seven logged requests: three HEADs, three GETs and the POST.
    ASSERT_EQ(seen.size(), 7u);
    for (std::string path : { "/a", "/b", "/c" }) {
        // Position of the first logged request with this path and method, or the log's size if
        // there is none.
        auto at = [&](const std::string& method) {
            return std::find_if(seen.begin(), seen.end(), [&](auto& r) { return r.path == path && r.method == method; })
                - seen.begin();
        };
        EXPECT_LT(at("HEAD"), at("GET")) << path;
    }
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](auto& r) { return r.path == "/d" && r.method == "HEAD"; }), 0);
    // Sizes known from the twins, bytes from the bodies: each "body of /x" is 10 bytes.
    EXPECT_EQ(queue->totalBytesToDownload(), queue->bytesDownloadedSoFar());
    EXPECT_GE(queue->bytesDownloadedSoFar(), 30u);
    EXPECT_FLOAT_EQ(download->values.back(), 1.0f);

    // A GET added after go gets no twin.
    auto late = requestFor(server, "/a");
    queue->addOperation(late);
    EXPECT_TRUE(late->dependencies().empty());
    ASSERT_TRUE(pumpUntil([&] { return recorder.queueFinished == 2; }));
    // The seven earlier requests plus this one GET give eight; a twin would have made nine.
    EXPECT_EQ(server.requestCount(), 8u);
}

TEST_F(NetNetworkQueueTest, ResetAndCopyKeepWhatTheyShould)
{
    // Anything that is not a request is refused with a named exception and nothing is queued. The
    // inner catch checks the name and reason, then rethrows so EXPECT_THROW sees the exception.
    EXPECT_THROW(
        {
            try {
                queue->addOperation(plat::BlockOperation::create([](plat::Operation&) {}));
            } catch (const plat::Exception& exception) {
                EXPECT_EQ(exception.name(), "AttemptToAddInvalidRequest");
                EXPECT_EQ(exception.reason(), "Attempted to add an object that was not an NetHTTPRequest to an NetNetworkQueue");
                throw;
            }
        },
        plat::Exception);
    EXPECT_EQ(queue->requestsCount(), 0);

    // A redirect callback makes the queue answer redirects; reset keeps it.
    std::vector<std::string> redirects;
    // The callback must call redirectToURL itself; here it records the target path and then
    // follows it.
    queue->setRequestWillRedirectCallback([&](NetHTTPRequest& request, const plat::URL& to) {
        redirects.push_back(to.path());
        request.redirectToURL(to);
    });
    server.route("/moved", [](const HttpTestRequest&) { return HttpTestReply::redirect(302, "/a"); });
    queue->setShowAccurateProgress(true);
    queue->setShouldCancelAllRequestsOnFailure(false);
    queue->setUserInfo({ { "name", plat::Value("pages") } });
    // The copy gets the settings, delegate and callbacks but starts suspended and empty, as the
    // checks below show.
    auto copied = queue->copy();
    EXPECT_TRUE(copied->isSuspended());
    EXPECT_EQ(copied->operationCount(), 0u);
    EXPECT_EQ(copied->maxConcurrentOperationCount(), 4);
    EXPECT_TRUE(copied->showAccurateProgress());
    EXPECT_FALSE(copied->shouldCancelAllRequestsOnFailure());
    EXPECT_EQ(copied->userInfo().get("name").stringValue(), "pages");
    EXPECT_EQ(copied->delegate(), delegate);
    copied->addOperation(requestFor(server, "/moved"));
    copied->go();
    ASSERT_TRUE(pumpUntil([&] { return recorder.queueFinished == 1 && copied->operationCount() == 0; }));
    // /moved answers 302 to /a, so the redirect callback ran once, and the finish event names the
    // final path /a.
    EXPECT_EQ(redirects, std::vector<std::string> { "/a" });
    EXPECT_EQ(recorder.count("finished /a"), 1u);

    // /b is queued and then dropped by reset, which also suspends the queue, clears the delegate
    // and zeroes the totals.
    queue->addOperation(requestFor(server, "/b"));
    queue->reset();
    EXPECT_TRUE(queue->isSuspended());
    EXPECT_FALSE(queue->delegate());
    EXPECT_EQ(queue->totalBytesToDownload(), 0u);
    queue->setDelegate(delegate);
    auto kept = requestFor(server, "/moved");
    queue->addOperation(kept);
    queue->go();
    // The redirect callback survives reset and fires a second time, while the cleared finish
    // callback leaves queueFinished at 1.
    ASSERT_TRUE(pumpUntil([&] { return redirects.size() == 2 && kept->isFinished(); }));
    EXPECT_EQ(recorder.queueFinished, 1) << "reset forgot the finish callback";
    // Waits for the queue to drain so that teardown sees an idle queue.
    ASSERT_TRUE(pumpUntil([&] { return queue->operationCount() == 0; }));
}

TEST_F(NetNetworkQueueTest, AFailedHeadRequestFailsItsGetOnce)
{
    // With accurate progress on, the GET gets a HEAD twin aimed at the same closed port.
    queue->setShowAccurateProgress(true);
    auto unreachable = NetHTTPRequest::requestWithURL(plat::URL::create(lctest::closedPortURL("/gone")));
    queue->addOperation(unreachable);
    queue->go();
    ASSERT_TRUE(pumpUntil([&] { return recorder.queueFinished == 1 && queue->operationCount() == 0; }));
    // Exactly one event: the twin's failure is reported once, against the GET, and no start is
    // reported.
    EXPECT_EQ(recorder.events, std::vector<std::string> { "failed /gone 1" });
    EXPECT_EQ(queue->requestsCount(), 0);
    EXPECT_TRUE(unreachable->isFinished());
}
