/*
 * Exercises WkHTTPRequest against a local HttpTestServer: downloads to memory and to a file,
 * failure reporting, cancellation before and during a transfer, the shared queue's limit of four
 * concurrent requests, and the delay before the network activity indicator hides. Recorder is set
 * as each request's delegate and progress delegate; it logs every start, finish and fail hook and
 * every progress report, and notes whether all of them ran on the main thread. Tests start a
 * request, then pump the main run loop until a completion or failed block has run and the request
 * reports finished. File tests also require the temporary directory to be empty afterwards.
 */
#include "src/widgets/net/WkHTTPRequest.hpp"

#include "platform/core/Files.hpp"
#include "platform/ui/Application.hpp"
#include "tests/support/HttpTestServer.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using lctest::HttpTestReply;
using lctest::HttpTestRequest;
using lctest::HttpTestServer;

// Dereferences the result without a check, so the text must parse as a URL.
plat::URL urlOf(const std::string& text)
{
    return *plat::URL::create(text);
}

std::string readAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as binary into a string; a missing file gives an empty string.
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

bool isEmptyFolder(const std::filesystem::path& folder)
{
    // A folder that does not exist counts as empty.
    return !std::filesystem::exists(folder) || std::filesystem::is_empty(folder);
}

// A port with nothing listening: bound, then closed.
int refusedPort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // Binding to port 0 lets the system pick a free port, which getsockname reads back; once the
    // socket is closed nothing listens there, so a connect to that port is refused.
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

struct Recorder : WkHTTPRequestProgressDelegate {
    std::vector<std::string> events;
    std::vector<std::int64_t> progress;
    std::vector<std::int64_t> expectedSizes;
    // Starts true and is ANDed on each hook, so any hook that runs off the main thread clears it.
    bool allOnMain { true };

    void note(const std::string& event)
    {
        allOnMain = allOnMain && plat::RunLoop::isMainThread();
        events.push_back(event);
    }
    // Sets both the selector and block forms of each start, finish and fail hook to log a name,
    // and sets the recorder as progress delegate; self is the shared pointer that keeps the
    // recorder alive as delegate.
    void attach(WkHTTPRequest& request, const std::shared_ptr<Recorder>& self)
    {
        request.setDelegate(self);
        request.setDidStartSelector([this](WkHTTPRequest&) { note("didStart"); });
        request.setDidFinishSelector([this](WkHTTPRequest&) { note("didFinish"); });
        request.setDidFailSelector([this](WkHTTPRequest&) { note("didFail"); });
        request.setStartedBlock([this] { note("startedBlock"); });
        request.setCompletionBlock([this] { note("completionBlock"); });
        request.setFailedBlock([this] { note("failedBlock"); });
        request.setProgressDelegate(self);
    }
    void requestDidReceiveTotalBytes(WkHTTPRequest&, std::int64_t received, std::int64_t expected) override
    {
        allOnMain = allOnMain && plat::RunLoop::isMainThread();
        progress.push_back(received);
        expectedSizes.push_back(expected);
    }
    // A request has ended once its last logged event is a completion or failed block, which the
    // tests treat as the final hook.
    bool ended() const
    {
        return !events.empty() && (events.back() == "completionBlock" || events.back() == "failedBlock");
    }
};

class WkHTTPRequestTest : public ::testing::Test {
protected:
    HttpTestServer server;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    // 5000 bytes, larger than the 1000-byte chunk size and cut point that the routes use.
    std::string body = std::string(5000, 'x');

    void SetUp() override
    {
        server.route("/body", [this](const HttpTestRequest&) { return HttpTestReply::text(body); });
        server.route("/missing", [](const HttpTestRequest&) { return HttpTestReply::text("gone", 404); });
        // Closes the connection after 1000 of the 5000 bytes, so the body arrives cut short.
        server.route("/cut", [this](const HttpTestRequest&) {
            auto reply = HttpTestReply::text(body);
            reply.closeAfterBytes = 1000;
            return reply;
        });
        // Sends 1000-byte chunks with a delay between them, so a test can cancel in the middle of
        // the body.
        server.route("/trickle", [this](const HttpTestRequest&) {
            auto reply = HttpTestReply::text(body);
            reply.chunkSize = 1000;
            reply.chunkDelay = 60; // stopped early by the server's end
            return reply;
        });
        // Never answers, so the request keeps executing until it is cancelled.
        server.route("/hold", [](const HttpTestRequest&) {
            HttpTestReply reply;
            reply.hang = true;
            return reply;
        });
    }

    std::shared_ptr<WkHTTPRequest> makeRequest(const std::string& path)
    {
        auto request = WkHTTPRequest::requestWithURL(urlOf(server.url(path)));
        recorder->attach(*request, recorder);
        return request;
    }
    void runToEnd(const std::shared_ptr<WkHTTPRequest>& request)
    {
        request->startAsynchronous();
        // Waits first for the final hook and then for isFinished, which may come later.
        ASSERT_TRUE(lctest::pumpUntil([&] { return recorder->ended(); }));
        ASSERT_TRUE(lctest::pumpUntil([&] { return request->isFinished(); }));
    }
};

TEST_F(WkHTTPRequestTest, BodyToMemoryReportsStartProgressAndFinishOnMainInOrder)
{
    auto request = makeRequest("/body");
    runToEnd(request);
    // Progress may arrive after the completion block, so this waits for the final 5000-byte
    // report.
    lctest::pumpUntil([&] { return !recorder->progress.empty() && recorder->progress.back() == 5000; });

    EXPECT_EQ(recorder->events,
        (std::vector<std::string> { "didStart", "startedBlock", "didFinish", "completionBlock" }));
    EXPECT_TRUE(recorder->allOnMain);
    EXPECT_EQ(request->statusCode(), 200);
    EXPECT_EQ(request->responseData(), plat::Data(body.begin(), body.end()));
    ASSERT_FALSE(recorder->progress.empty());
    EXPECT_EQ(recorder->progress.back(), 5000);
    // Progress never decreases, and the expected size matches the body length.
    EXPECT_TRUE(std::is_sorted(recorder->progress.begin(), recorder->progress.end()));
    EXPECT_EQ(recorder->expectedSizes.back(), 5000);
    EXPECT_FALSE(request->error());
}

TEST_F(WkHTTPRequestTest, BodyToDestinationReplacesExistingFileAndLeavesNoTemporaryFile)
{
    auto destination = lctest::testHome() / "download.bin";
    // The existing file must be replaced by the download.
    plat::writeFileAtomically(destination, std::string_view("old contents"));
    auto request = makeRequest("/body");
    request->setDownloadDestinationPath(destination);
    runToEnd(request);

    EXPECT_EQ(recorder->events.back(), "completionBlock");
    EXPECT_EQ(readAll(destination), body);
    // A download to a file leaves responseData empty.
    EXPECT_TRUE(request->responseData().empty());
    // The body goes under the temporary directory while it downloads (see the mid-body cancel
    // test); after success nothing is left there.
    EXPECT_TRUE(isEmptyFolder(plat::temporaryDirectory()));
}

TEST_F(WkHTTPRequestTest, FailuresReachOnlyTheFailCallbacksAndLeaveNoFiles)
{
    struct Case {
        std::string name;
        std::string url;
        std::string domain;
        std::int64_t code;
        std::string description;
    };
    // A 404 is an error in the request's own domain with the description "HTTP Error: 404"; a
    // refused connection and a cut-short body carry the system URL error domain. A code of 0 or an
    // empty description means that field is not checked.
    std::vector<Case> cases {
        { "404", server.url("/missing"), kWkHTTPRequestErrorDomain, 404, "HTTP Error: 404" },
        { "refused", "http://127.0.0.1:" + std::to_string(refusedPort()) + "/", "NSURLErrorDomain", -1004, "" },
        { "cut short", server.url("/cut"), "NSURLErrorDomain", 0, "" },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        // A fresh recorder for each case, so events from earlier cases do not count.
        recorder = std::make_shared<Recorder>();
        auto destination = lctest::testHome() / "kept.bin";
        plat::writeFileAtomically(destination, std::string_view("good"));
        auto request = WkHTTPRequest::requestWithURL(urlOf(item.url));
        recorder->attach(*request, recorder);
        request->setDownloadDestinationPath(destination);
        runToEnd(request);

        ASSERT_TRUE(request->error());
        EXPECT_EQ(recorder->events.back(), "failedBlock");
        EXPECT_EQ(std::count(recorder->events.begin(), recorder->events.end(), "didFail"), 1);
        EXPECT_EQ(std::count(recorder->events.begin(), recorder->events.end(), "didFinish"), 0);
        EXPECT_EQ(std::count(recorder->events.begin(), recorder->events.end(), "completionBlock"), 0);
        EXPECT_EQ(request->error()->domain, item.domain);
        if (item.code != 0) {
            EXPECT_EQ(request->error()->code, item.code);
        }
        if (!item.description.empty()) {
            EXPECT_EQ(request->error()->localizedDescription(), item.description);
        }
        // A failed download leaves the existing destination contents untouched.
        EXPECT_EQ(readAll(destination), "good");
        EXPECT_TRUE(isEmptyFolder(plat::temporaryDirectory()));
    }
}

TEST_F(WkHTTPRequestTest, AFullDiskFailsWithTheFileCodeAndLeavesNothingBehind)
{
    auto destination = lctest::testHome() / "download.bin";
    auto request = makeRequest("/body");
    request->setDownloadDestinationPath(destination);
    {
        // Caps file size at 1000 bytes for this scope, so writing the 5000-byte body fails.
        lctest::FileSizeLimit limit(1000);
        runToEnd(request);
    }
    ASSERT_TRUE(request->error());
    EXPECT_EQ(request->error()->domain, kWkHTTPRequestErrorDomain);
    // The failure is a file error with the underlying error attached, and no partial destination
    // file is left.
    EXPECT_EQ(request->error()->code, kWkHTTPRequestFileErrorCode);
    EXPECT_TRUE(request->error()->userInfo.contains(plat::Error::kUnderlyingErrorKey));
    EXPECT_FALSE(std::filesystem::exists(destination));
    EXPECT_TRUE(isEmptyFolder(plat::temporaryDirectory()));
}

TEST_F(WkHTTPRequestTest, CancelledBeforeStartReportsNothingYetFinishes)
{
    auto request = makeRequest("/body");
    request->cancel();
    // Only an executing request may become finished.
    EXPECT_EQ(request->state(), WkHTTPRequest::Ready);
    EXPECT_TRUE(request->isCancelled());

    auto queue = WkNetworkQueue::networkQueue();
    // Queuing an already-cancelled request finishes it without contacting the server or calling
    // any hook.
    queue->addOperation(request);
    ASSERT_TRUE(lctest::pumpUntil([&] { return request->isFinished() && queue->operationCount() == 0; }));
    // Extra run-loop time catches any hook that is posted late.
    plat::RunLoop::main().runFor(0.05);
    EXPECT_TRUE(recorder->events.empty());
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(WkHTTPRequestTest, SharedQueueRunsAtMostFourAndCancellingWhileRunningReportsNothing)
{
    std::vector<std::shared_ptr<WkHTTPRequest>> requests;
    // Five held requests go on the shared queue: four run and the fifth stays ready.
    for (int i = 0; i < 5; ++i) {
        requests.push_back(makeRequest("/hold"));
        requests.back()->startAsynchronous();
    }
    ASSERT_TRUE(server.waitForRequests(4));
    ASSERT_TRUE(lctest::pumpUntil([&] {
        return std::count_if(requests.begin(), requests.end(), [](auto& r) { return r->isExecuting(); }) == 4;
    }));
    // Waits a little longer to confirm that no fifth request reaches the server.
    plat::RunLoop::main().runFor(0.1);
    EXPECT_EQ(server.requestCount(), 4u);
    EXPECT_TRUE(requests[4]->isRequestReady());

    // Cancelling a running request finishes it at once and frees a slot for the fifth.
    requests[0]->cancel();
    EXPECT_TRUE(requests[0]->isFinished());
    ASSERT_TRUE(server.waitForRequests(5));
    ASSERT_TRUE(lctest::pumpUntil([&] { return requests[4]->isExecuting(); }));

    // Resetting the shared queue cancels every operation; afterwards the log may hold only start
    // hooks, never a finish or a fail.
    WkNetworkQueue::sharedNetworkQueue().reset();
    ASSERT_TRUE(lctest::pumpUntil([&] { return WkNetworkQueue::sharedNetworkQueue().operationCount() == 0; }));
    plat::RunLoop::main().runFor(0.05);
    for (const auto& event : recorder->events)
        EXPECT_TRUE(event == "didStart" || event == "startedBlock") << event;
    for (auto& request : requests)
        EXPECT_TRUE(request->isFinished());
}

TEST_F(WkHTTPRequestTest, CancelledMidBodyReportsNothingAndDeletesItsTemporaryFile)
{
    auto destination = lctest::testHome() / "kept.bin";
    plat::writeFileAtomically(destination, std::string_view("good"));
    auto request = makeRequest("/trickle");
    request->setDownloadDestinationPath(destination);
    request->startAsynchronous();
    // Waits for the first progress report, by which time part of the body sits in the temporary
    // directory.
    ASSERT_TRUE(lctest::pumpUntil([&] { return !recorder->progress.empty(); }));
    EXPECT_FALSE(isEmptyFolder(plat::temporaryDirectory()));

    // Cancelling marks the request finished at once, but the temporary file may be removed later,
    // so the test pumps until the folder is empty.
    request->cancel();
    EXPECT_TRUE(request->isFinished());
    ASSERT_TRUE(lctest::pumpUntil([&] { return isEmptyFolder(plat::temporaryDirectory()); }));
    ASSERT_TRUE(lctest::pumpUntil([&] { return WkNetworkQueue::sharedNetworkQueue().operationCount() == 0; }));
    plat::RunLoop::main().runFor(0.05);
    EXPECT_EQ(recorder->events, (std::vector<std::string> { "didStart", "startedBlock" }));
    EXPECT_EQ(readAll(destination), "good");
}

TEST_F(WkHTTPRequestTest, IndicatorStaysWhileAnyRequestRunsAndHidesHalfASecondAfterTheLast)
{
    // The virtual clock lets the test control time for the indicator's hide delay.
    lctest::VirtualClock clock;
    auto& application = plat::Application::sharedApplication();
    auto held = makeRequest("/hold");
    auto quick = makeRequest("/body");
    bool shownAtStart = false;
    held->setStartedBlock([&] { shownAtStart = application.isNetworkActivityIndicatorVisible(); });
    bool quickDone = false;
    quick->setCompletionBlock([&] { quickDone = true; });

    held->startAsynchronous();
    ASSERT_TRUE(lctest::pumpUntil([&] { return shownAtStart; }));
    quick->startAsynchronous();
    ASSERT_TRUE(lctest::pumpUntil([&] { return quickDone; }));
    // After the quick request completes, only the held request still counts as network activity,
    // so the indicator stays shown even after 0.5 has passed.
    ASSERT_TRUE(lctest::pumpUntil([&] { return WkHTTPRequest::networkActivityCount() == 1; }));
    clock.advance(0.5);
    EXPECT_TRUE(application.isNetworkActivityIndicatorVisible());

    // When the count reaches 0 the indicator stays visible during the delay: it is still shown
    // after 0.4 and hidden once 0.1 more, 0.5 in all, has passed.
    held->cancel();
    ASSERT_TRUE(lctest::pumpUntil([&] { return WkHTTPRequest::networkActivityCount() == 0; }));
    EXPECT_FALSE(WkHTTPRequest::isNetworkInUse());
    EXPECT_TRUE(application.isNetworkActivityIndicatorVisible());
    clock.advance(0.4);
    EXPECT_TRUE(application.isNetworkActivityIndicatorVisible());
    clock.advance(0.1);
    EXPECT_FALSE(application.isNetworkActivityIndicatorVisible());
}

}
