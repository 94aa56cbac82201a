/*
 * Checks that a NetHTTPRequest reports upload and download progress to its progress delegates and
 * to its bytes-received block. ProgressCounter records every size increment, every byte step and
 * every ratio it is given, and notes whether each call arrived on the main thread. runToEnd starts
 * a request asynchronously and pumps the run loop until the completion or failure block runs. The
 * tests check three things: steps add up to the announced sizes and end on a ratio of 1, a
 * download without a length reports one step of 1, and a delegate cleared before its queued calls
 * run hears none of them.
 */
#include "src/http/NetHTTPRequest.hpp"

#include "tests/support/HttpTestServer.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using lctest::HttpTestReply;
using lctest::HttpTestRequest;

namespace {

// Sums what it is told of one direction and remembers the last ratio.
class ProgressCounter : public NetProgressDelegate {
public:
    // Sum of the size increments; a download with no known length leaves 1 here.
    std::int64_t size { 0 };
    std::int64_t done { 0 };
    // Each amount from a bytes callback, in arrival order, so a test can compare the exact step
    // list.
    std::vector<std::int64_t> steps;
    std::vector<float> ratios;
    // Starts true and is ANDed in by note() on every callback, so a single call off the main
    // thread leaves it false for good.
    bool allOnMainThread { true };

    bool setProgress(float ratio) override
    {
        note();
        ratios.push_back(ratio);
        return true;
    }
    // Sent and received bytes both go through add(), so one counter should only be attached to one
    // direction, or done mixes the two.
    bool requestDidReceiveBytes(NetHTTPRequest&, std::int64_t amount) override { return add(amount); }
    bool requestDidSendBytes(NetHTTPRequest&, std::int64_t amount) override { return add(amount); }
    bool requestIncrementDownloadSizeBy(NetHTTPRequest&, std::int64_t amount) override { return grow(amount); }
    bool requestIncrementUploadSizeBy(NetHTTPRequest&, std::int64_t amount) override { return grow(amount); }

private:
    void note() { allOnMainThread = allOnMainThread && plat::RunLoop::isMainThread(); }
    bool add(std::int64_t amount)
    {
        note();
        steps.push_back(amount);
        done += amount;
        return true;
    }
    bool grow(std::int64_t amount)
    {
        note();
        size += amount;
        return true;
    }
};

// plat::URL::create yields an optional, which requestWithURL takes unchanged.
std::shared_ptr<NetHTTPRequest> request(const lctest::HttpTestServer& server, const std::string& path)
{
    return NetHTTPRequest::requestWithURL(plat::URL::create(server.url(path)));
}

void runToEnd(const std::shared_ptr<NetHTTPRequest>& request)
{
    // Set by either block, so a failed request also ends the wait; the test then checks error()
    // itself.
    bool ended = false;
    request->setCompletionBlock([&] { ended = true; });
    request->setFailedBlock([&] { ended = true; });
    request->startAsynchronous();
    ASSERT_TRUE(lctest::pumpUntil([&] { return ended; }, 20));
    // Pumps a little longer with a condition that never holds, so progress calls queued after the
    // completion block still reach the delegates before the checks.
    lctest::pumpUntil([] { return false; }, 0.05);
}

}

TEST(NetHTTPRequestProgressTest, UploadAndDownloadStepsSumToTheirSizes)
{
    lctest::HttpTestServer server;
    // 300000 bytes with a known length, so the download size is announced up front and can be
    // compared exactly.
    std::string download(300000, 'd');
    server.route("/echo", [&](const HttpTestRequest&) {
        auto reply = HttpTestReply::text(download);
        return reply;
    });
    auto uploads = std::make_shared<ProgressCounter>();
    auto downloads = std::make_shared<ProgressCounter>();
    auto req = request(server, "/echo");
    // A 2000000-byte body, large enough that sending takes more than one step beyond what the
    // platform buffers at once.
    std::string payload(2000000, 'u');
    req->appendPostData(plat::Data(payload.begin(), payload.end()));
    req->setUploadProgressDelegate(uploads);
    req->setDownloadProgressDelegate(downloads);
    // The block gets each step and the running total; summing the steps must give the body length.
    std::uint64_t blockReceived = 0, blockTotal = 0;
    req->setBytesReceivedBlock([&](std::uint64_t step, std::uint64_t total) {
        blockReceived += step;
        blockTotal = total;
    });
    runToEnd(req);
    ASSERT_FALSE(req->error());

    EXPECT_EQ(downloads->size, std::int64_t(download.size()));
    EXPECT_EQ(downloads->done, std::int64_t(download.size()));
    EXPECT_EQ(blockReceived, download.size());
    EXPECT_EQ(blockTotal, download.size());
    ASSERT_FALSE(downloads->ratios.empty());
    EXPECT_FLOAT_EQ(downloads->ratios.back(), 1.0f);

    // Whatever the platform buffered at once is taken out of the size and
    // never reported as sent.
    EXPECT_EQ(uploads->size, std::int64_t(payload.size() - req->uploadBufferSize()));
    // Every byte counted into the size must also be reported as sent, no more and no fewer.
    EXPECT_EQ(uploads->done, uploads->size);
    ASSERT_FALSE(uploads->ratios.empty());
    EXPECT_FLOAT_EQ(uploads->ratios.back(), 1.0f);
    // Every delegate call, on both directions, must have come on the main thread.
    EXPECT_TRUE(uploads->allOnMainThread && downloads->allOnMainThread);
}

TEST(NetHTTPRequestProgressTest, ADownloadWithoutLengthReportsOneStepAtTheEnd)
{
    lctest::HttpTestServer server;
    server.route("/chunked", [](const HttpTestRequest&) {
        auto reply = HttpTestReply::text(std::string(50000, 'c'));
        // Sending in 1000-byte chunks leaves the reply without a length, so no accurate download
        // size is known.
        reply.chunkSize = 1000;
        return reply;
    });
    auto downloads = std::make_shared<ProgressCounter>();
    auto req = request(server, "/chunked");
    req->setDownloadProgressDelegate(downloads);
    runToEnd(req);
    ASSERT_FALSE(req->error());
    // With no length, the download is treated as one unit: size 1, then a single step of 1 once it
    // ends.
    EXPECT_EQ(downloads->size, 1);
    EXPECT_EQ(downloads->steps, (std::vector<std::int64_t> { 1 }));
    EXPECT_FALSE(req->showAccurateProgress());
}

TEST(NetHTTPRequestProgressTest, AProgressDelegateClearedBeforeDeliveryHearsNothing)
{
    lctest::HttpTestServer server;
    server.route("/page", [](const HttpTestRequest&) { return HttpTestReply::text(std::string(1000, 'x')); });
    auto downloads = std::make_shared<ProgressCounter>();
    auto req = request(server, "/page");
    req->setDownloadProgressDelegate(downloads);
    bool ended = false;
    req->setCompletionBlock([&] { ended = true; });
    req->startAsynchronous();
    // The request thread finishes and queues its deliveries while the main
    // thread is not pumped; the field is cleared before they run.
    for (int i = 0; i < 2000 && !req->complete(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(req->complete());
    // An empty weak_ptr clears the delegate; the calls already queued must find it gone and drop
    // their updates.
    req->setDownloadProgressDelegate(std::weak_ptr<NetProgressDelegate>());
    ASSERT_TRUE(lctest::pumpUntil([&] { return ended; }, 20));
    EXPECT_TRUE(downloads->steps.empty());
    EXPECT_EQ(downloads->size, 0);
    EXPECT_TRUE(downloads->ratios.empty());
}
