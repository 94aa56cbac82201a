/*
 * Exercises URLConnection's asynchronous delegate calls against a local HttpTestServer: call
 * order, upload progress, redirects, error codes, time-outs on a virtual clock, cancellation, loss
 * of the delegate, keep-alive and run-loop modes. Tests build requests with requestFor and attach
 * a ConnectionRecorder whose log, body, sent, error and finished fields record the delegate calls.
 * They run the run loop through load or lctest::pumpUntil until the recorder is done. pattern
 * makes fixed bodies, and TrickleStream lets a test release upload bytes a piece at a time, so the
 * connection sees progress only when the test allows it.
 */
#include "platform/net/URLConnection.hpp"
#include "platform/net/DataInputStream.hpp"
#include "platform/net/URLError.hpp"

#include "tests/platform/net/ConnectionRecorder.hpp"
#include "tests/support/HttpTestServer.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

using namespace plat;
using lctest::ConnectionRecorder;
using lctest::closedPortURL;
using lctest::HttpTestReply;
using lctest::HttpTestRequest;
using lctest::HttpTestServer;

namespace {

// Dereferences the created URL, so the text must parse.
URLRequest requestFor(const std::string& text)
{
    return URLRequest(*URL::create(text));
}

// Unlike the reuse tests' helper, this one takes the caller's recorder and returns the connection
// so tests can query its requests.
std::shared_ptr<URLConnection> load(const URLRequest& request, const std::shared_ptr<ConnectionRecorder>& recorder)
{
    auto connection = URLConnection::create(request, recorder);
    EXPECT_TRUE(lctest::pumpUntil([&] { return recorder->done(); }));
    return connection;
}

// Letters with no short period, so a dropped or reordered byte changes the body; e.g. index 0
// gives 'a', 1 gives 'f' (31 % 26 = 5), 7 gives 'k' (218 % 26 = 10).
std::string pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + (i * 31 + i / 7) % 26);
    return bytes;
}

// A body whose bytes the test hands out a little at a time.
class TrickleStream : public InputStream {
public:
    explicit TrickleStream(std::string bytes)
        : m_bytes(std::move(bytes))
    {
    }
    // Raises the readable limit, clamped to the body size; e.g. for 50000 bytes, releasing 10000
    // twice allows 20000 bytes to be read.
    void release(std::size_t count)
    {
        std::lock_guard lock(m_mutex);
        m_released = std::min(m_bytes.size(), m_released + count);
    }
    // Opening releases nothing; reads return 0 until release is called.
    void open() override { setStatus(StreamStatus::Open); }
    std::int64_t read(std::uint8_t* buffer, std::size_t maxLength) override
    {
        std::lock_guard lock(m_mutex);
        // The offset never passes the released count, so the subtraction cannot wrap; with nothing
        // new released this copies 0 bytes without reaching the end.
        std::size_t count = std::min(maxLength, m_released - m_offset);
        std::memcpy(buffer, m_bytes.data() + m_offset, count);
        m_offset += count;
        // The end is reported only once the whole body has been read, not when the released part
        // runs out.
        if (m_offset == m_bytes.size())
            setStatus(StreamStatus::AtEnd);
        return static_cast<std::int64_t>(count);
    }
    // True only while released bytes remain unread, which is what holds the connection back
    // between releases.
    bool hasBytesAvailable() const override
    {
        std::lock_guard lock(m_mutex);
        return m_offset < m_released;
    }

private:
    // Guards the offsets that release, read and hasBytesAvailable share; mutable so the const
    // check can lock it.
    mutable std::mutex m_mutex;
    std::string m_bytes;
    std::size_t m_released { 0 };
    std::size_t m_offset { 0 };
};

}

TEST(URLConnection, GetSendsItsHeadersAndDeliversTheReplyInOrder)
{
    HttpTestServer server;
    server.route("/hello", [](const HttpTestRequest&) {
        HttpTestReply reply = HttpTestReply::text("hello, loopback world", 200, "text/plain; charset=utf-8");
        reply.header("X-Reply", "yes");
        // The 5-byte chunks make the reply chunked, yet the log expects a single data entry and
        // the whole body.
        reply.chunkSize = 5;
        return reply;
    });
    URLRequest request = requestFor(server.url("/hello?q=1"));
    request.setValue("1", "X-Test");
    auto recorder = std::make_shared<ConnectionRecorder>();
    load(request, recorder);

    // The log expects the request, the response, the data and the finish, in that order and once
    // each.
    EXPECT_EQ(recorder->log, (std::vector<std::string> { "send /hello?q=1", "response 200", "data", "finish" }));
    EXPECT_EQ(recorder->body, "hello, loopback world");
    auto response = std::dynamic_pointer_cast<HTTPURLResponse>(recorder->response);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->valueForHTTPHeaderField("x-reply"), "yes");
    // MIME type and encoding are split out of the one Content-Type value.
    EXPECT_EQ(response->mimeType(), "text/plain");
    EXPECT_EQ(response->textEncodingName(), "utf-8");
    // A chunked reply has no Content-Length, so the expected length is unknown.
    EXPECT_EQ(response->expectedContentLength(), URLResponse::kUnknownLength);
    EXPECT_EQ(response->url().absoluteString(), server.url("/hello?q=1"));

    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, "/hello?q=1");
    EXPECT_EQ(seen[0].header("X-Test"), "1");
    // A plain GET must add neither Accept-Encoding nor Expect.
    EXPECT_FALSE(seen[0].header("Accept-Encoding"));
    EXPECT_FALSE(seen[0].header("Expect"));
}

TEST(URLConnection, UploadsReportProgressUpToTheTotal)
{
    struct Case {
        const char* name;
        const char* method;
        bool fromStream;
        bool declaresLength;
        bool expectChunked;
    };
    // Only a stream with no declared length has to go chunked; raw bytes have a known length, and
    // the second case states its own.
    const Case cases[] = {
        { "bytes", "PUT", false, false, false },
        { "stream with a length", "POST", true, true, false },
        { "stream of unknown length", "POST", true, false, true },
    };
    // 300000 bytes, so the upload spans several progress calls.
    const std::string body = pattern(300000);
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpTestServer server;
        server.route("/upload", [](const HttpTestRequest& request) { return HttpTestReply::text(std::to_string(request.body.size())); });
        URLRequest request = requestFor(server.url("/upload"));
        request.setHTTPMethod(c.method);
        Data bytes(body.begin(), body.end());
        if (c.fromStream)
            request.setHTTPBodyStream(InputStream::createWithData(bytes));
        else
            request.setHTTPBody(bytes);
        if (c.declaresLength)
            request.setValue(std::to_string(body.size()), "Content-Length");
        auto recorder = std::make_shared<ConnectionRecorder>();
        load(request, recorder);

        EXPECT_TRUE(recorder->finished);
        EXPECT_EQ(recorder->body, std::to_string(body.size()));
        ASSERT_FALSE(recorder->sent.empty());
        std::int64_t sum = 0;
        std::int64_t previous = 0;
        // Each entry is bytes this call, total so far, expected total; the total must grow
        // strictly and equal the running sum, and the expected total is -1 when chunked.
        for (auto& [bytesNow, total, expected] : recorder->sent) {
            sum += bytesNow;
            EXPECT_GT(total, previous);
            EXPECT_EQ(total, sum);
            EXPECT_EQ(expected, c.expectChunked ? -1 : static_cast<std::int64_t>(body.size()));
            previous = total;
        }
        EXPECT_EQ(recorder->totalSent(), static_cast<std::int64_t>(body.size()));
        auto seen = server.requests();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].method, c.method);
        EXPECT_EQ(seen[0].bodyWasChunked, c.expectChunked);
        EXPECT_TRUE(seen[0].body == body);
    }
}

TEST(URLConnection, RedirectChainIsSeenHopByHopAndMayBeRedirectedElsewhere)
{
    HttpTestServer server;
    server.route("/start", [](const HttpTestRequest&) { return HttpTestReply::redirect(302, "/middle"); });
    // An absolute Location, where /start used a relative one.
    server.route("/middle", [&](const HttpTestRequest&) { return HttpTestReply::redirect(301, server.url("/end")); });
    server.route("/end", [](const HttpTestRequest&) { return HttpTestReply::text("end"); });
    server.route("/elsewhere", [](const HttpTestRequest&) { return HttpTestReply::text("elsewhere"); });
    auto recorder = std::make_shared<ConnectionRecorder>();
    // Lets every hop through but swaps /end for /elsewhere, so the server never sees /end.
    recorder->onWillSend = [&](const URLRequest& request, const std::shared_ptr<URLResponse>&) {
        if (request.url()->path() != "/end")
            return request;
        URLRequest substitute = request;
        substitute.setURL(URL::create(server.url("/elsewhere")));
        return substitute;
    };
    auto connection = load(requestFor(server.url("/start")), recorder);

    // The log still names /end: the substitution happens after the recorder logs the redirect.
    EXPECT_EQ(recorder->log, (std::vector<std::string> { "send /start", "redirect 302 /middle", "redirect 301 /end", "response 200", "data", "finish" }));
    EXPECT_EQ(recorder->body, "elsewhere");
    EXPECT_EQ(recorder->response->url().path(), "/elsewhere");
    // The current request follows the substitution while the original stays at /start.
    EXPECT_EQ(connection->currentRequest().url()->path(), "/elsewhere");
    EXPECT_EQ(connection->originalRequest().url()->path(), "/start");
    std::vector<std::string> paths;
    for (auto& seen : server.requests())
        paths.push_back(seen.path);
    EXPECT_EQ(paths, (std::vector<std::string> { "/start", "/middle", "/elsewhere" }));
}

TEST(URLConnection, RefusedRedirectDeliversTheRedirectReplyItself)
{
    HttpTestServer server;
    server.route("/start", [](const HttpTestRequest&) { return HttpTestReply::redirect(302, "/next"); });
    auto recorder = std::make_shared<ConnectionRecorder>();
    // Accepts the first send, where no redirect response exists, and refuses every redirect.
    recorder->onWillSend = [](const URLRequest& request, const std::shared_ptr<URLResponse>& redirect) -> std::optional<URLRequest> {
        if (redirect)
            return std::nullopt;
        return request;
    };
    load(requestFor(server.url("/start")), recorder);
    // Refusing makes the 302 itself the final response, its body delivered as data.
    EXPECT_EQ(recorder->log, (std::vector<std::string> { "send /start", "redirect 302 /next", "response 302", "data", "finish" }));
    EXPECT_EQ(recorder->body, "moved");
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST(URLConnection, PostAnsweredWithSeeOtherGoesOnAsAGetWithoutBody)
{
    HttpTestServer server;
    // A 303 must turn the POST into a GET and drop its body and Content-Type, as the checks below
    // require.
    server.route("/form", [](const HttpTestRequest&) { return HttpTestReply::redirect(303, "/result"); });
    server.route("/result", [](const HttpTestRequest& request) { return HttpTestReply::text(request.method); });
    URLRequest request = requestFor(server.url("/form"));
    request.setHTTPMethod("POST");
    request.setHTTPBody(Data { 'a', '=', '1' });
    request.setValue("application/x-www-form-urlencoded", "Content-Type");
    auto recorder = std::make_shared<ConnectionRecorder>();
    load(request, recorder);
    EXPECT_EQ(recorder->body, "GET");
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].body, "a=1");
    EXPECT_EQ(seen[1].method, "GET");
    EXPECT_EQ(seen[1].body, "");
    EXPECT_FALSE(seen[1].header("Content-Type"));
}

TEST(URLConnection, FailuresCarryThePlatformCodes)
{
    HttpTestServer server;
    server.route("/cut", [](const HttpTestRequest&) {
        HttpTestReply reply = HttpTestReply::text(std::string(1000, 'x'));
        // The server closes after 200 of the 1000 body bytes.
        reply.closeAfterBytes = 200;
        return reply;
    });
    server.route("/silent", [](const HttpTestRequest&) {
        HttpTestReply reply;
        // Closing after 0 bytes means no status line is ever sent.
        reply.closeAfterBytes = 0;
        return reply;
    });
    // Redirects to itself until the connection gives up.
    server.route("/loop", [](const HttpTestRequest&) { return HttpTestReply::redirect(302, "/loop"); });
    // A 307 keeps the method and body, but the stream was used up on the first try, so the failure
    // names /landing, not /temporary.
    server.route("/temporary", [](const HttpTestRequest&) { return HttpTestReply::redirect(307, "/landing"); });
    server.route("/landing", [](const HttpTestRequest&) { return HttpTestReply::text("landed"); });

    struct Case {
        const char* name;
        std::string url;
        int code;
        bool streamBody;
        std::string failingURL;
    };
    const std::string refused = closedPortURL();
    const Case cases[] = {
        { "refused connection", refused, URLError::kCannotConnectToHost, false, refused },
        { "unknown host", "http://lenscrest-test.invalid/", URLError::kCannotFindHost, false, "http://lenscrest-test.invalid/" },
        { "unsupported scheme", "ftp://127.0.0.1/file", URLError::kUnsupportedURL, false, "ftp://127.0.0.1/file" },
        { "connection lost mid-reply", server.url("/cut"), URLError::kNetworkConnectionLost, false, server.url("/cut") },
        { "closed before replying", server.url("/silent"), URLError::kNetworkConnectionLost, false, server.url("/silent") },
        { "redirect loop", server.url("/loop"), URLError::kHTTPTooManyRedirects, false, server.url("/loop") },
        { "stream body sent again on 307", server.url("/temporary"), URLError::kRequestBodyStreamExhausted, true,
            server.url("/landing") },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        URLRequest request = requestFor(c.url);
        if (c.streamBody) {
            request.setHTTPMethod("POST");
            request.setHTTPBodyStream(InputStream::createWithData(Data { 'b' }));
        }
        auto recorder = std::make_shared<ConnectionRecorder>();
        load(request, recorder);
        ASSERT_TRUE(recorder->error);
        // Failures use the domain string the cases above were written against.
        EXPECT_EQ(recorder->error->domain, "NSURLErrorDomain");
        EXPECT_EQ(recorder->error->code, c.code);
        EXPECT_EQ(recorder->error->userInfo.get(URLError::kFailingURLStringKey), Value(c.failingURL));
        // A failure must end the log and must not be followed by a finish.
        EXPECT_FALSE(recorder->finished);
        EXPECT_EQ(recorder->log.back(), "fail " + std::to_string(c.code));
    }
}

TEST(URLConnection, IdleServerTimesOutOnTheRunLoopClock)
{
    lctest::VirtualClock clock;
    HttpTestServer server;
    server.route("/idle", [](const HttpTestRequest&) {
        HttpTestReply reply;
        // The server takes the request and never answers.
        reply.hang = true;
        return reply;
    });
    URLRequest request = requestFor(server.url("/idle"));
    request.setTimeoutInterval(5);
    auto recorder = std::make_shared<ConnectionRecorder>();
    auto connection = URLConnection::create(request, recorder);
    // Waits until the request has reached the server before moving the clock.
    ASSERT_TRUE(lctest::pumpUntil([&] { return server.requestCount() == 1; }));

    // 4.9 s is under the 5 s limit; the next 0.2 s takes the total to 5.1 s and must fail the
    // load.
    clock.advance(4.9);
    EXPECT_FALSE(recorder->done());
    clock.advance(0.2);
    ASSERT_TRUE(recorder->error);
    EXPECT_EQ(recorder->error->code, URLError::kTimedOut);
    // The send and the failure are the only delegate calls; -1001 is the code the line above
    // checks.
    EXPECT_EQ(recorder->log, (std::vector<std::string> { "send /idle", "fail -1001" }));
}

TEST(URLConnection, SlowButSteadyUploadNeverTimesOut)
{
    lctest::VirtualClock clock;
    HttpTestServer server;
    server.route("/upload", [](const HttpTestRequest& request) { return HttpTestReply::text(std::to_string(request.body.size())); });
    // Ten pieces of 16384 bytes, 163840 in all, sent with a declared length.
    const std::size_t piece = 16384;
    const int pieces = 10;
    const std::string body = pattern(piece * pieces);
    auto stream = std::make_shared<TrickleStream>(body);
    URLRequest request = requestFor(server.url("/upload"));
    request.setHTTPMethod("POST");
    request.setHTTPBodyStream(stream);
    request.setValue(std::to_string(body.size()), "Content-Length");
    request.setTimeoutInterval(5);
    auto recorder = std::make_shared<ConnectionRecorder>();
    auto connection = URLConnection::create(request, recorder);

    // Each piece goes out 3 s after the one before: 30 s in all, six times
    // the time-out, but never 5 s without progress.
    for (int step = 1; step <= pieces; ++step) {
        stream->release(piece);
        // Also stops on done, so an early failure ends the wait rather than hanging it.
        ASSERT_TRUE(lctest::pumpUntil([&] { return recorder->totalSent() >= std::int64_t(step * piece) || recorder->done(); }));
        ASSERT_FALSE(recorder->error) << "step " << step;
        // 3 s between pieces stays under the 5 s limit each time.
        clock.advance(3);
    }
    ASSERT_TRUE(lctest::pumpUntil([&] { return recorder->done(); }));
    EXPECT_TRUE(recorder->finished);
    EXPECT_EQ(recorder->body, std::to_string(body.size()));
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_TRUE(server.requests()[0].body == body);
}

TEST(URLConnection, StalledUploadTimesOut)
{
    lctest::VirtualClock clock;
    HttpTestServer server;
    server.route("/upload", [](const HttpTestRequest&) { return HttpTestReply::text("never"); });
    // Only 10000 of the 50000 bytes are ever released, so sending stops there.
    auto stream = std::make_shared<TrickleStream>(pattern(50000));
    URLRequest request = requestFor(server.url("/upload"));
    request.setHTTPMethod("POST");
    request.setHTTPBodyStream(stream);
    request.setTimeoutInterval(5);
    auto recorder = std::make_shared<ConnectionRecorder>();
    auto connection = URLConnection::create(request, recorder);
    stream->release(10000);
    ASSERT_TRUE(lctest::pumpUntil([&] { return recorder->totalSent() >= 10000; }));
    // The limit counts from the last progress: 4.9 s of silence is allowed, 5.1 s is not.
    clock.advance(4.9);
    EXPECT_FALSE(recorder->done());
    clock.advance(0.2);
    ASSERT_TRUE(recorder->error);
    EXPECT_EQ(recorder->error->code, URLError::kTimedOut);
}

TEST(URLConnection, CancelStopsEveryFurtherDelegateCall)
{
    HttpTestServer server;
    server.route("/slow", [](const HttpTestRequest&) {
        HttpTestReply reply = HttpTestReply::text(std::string(20000, 'z'));
        reply.chunkSize = 1000;
        reply.chunkDelay = 0.01;
        return reply;
    });

    auto cancelledAtOnce = std::make_shared<ConnectionRecorder>();
    auto first = URLConnection::create(requestFor(server.url("/slow")), cancelledAtOnce);
    // Cancelled at once, so this recorder must get no call at all and its request must not reach
    // the server.
    first->cancel();

    auto cancelledInData = std::make_shared<ConnectionRecorder>();
    // Cancels from inside the first data call, so at most one data call arrives.
    cancelledInData->onData = [](URLConnection& connection) { connection.cancel(); };
    // Held only weakly, so only the connection's own references keep it alive.
    std::weak_ptr<URLConnection> second = URLConnection::create(requestFor(server.url("/slow")), cancelledInData);

    ASSERT_TRUE(lctest::pumpUntil([&] { return !cancelledInData->body.empty(); }));
    // Runs 0.3 s more so any late delegate calls would have time to show up.
    lctest::pumpUntil([] { return false; }, 0.3);
    EXPECT_TRUE(cancelledAtOnce->log.empty());
    EXPECT_EQ(cancelledInData->log, (std::vector<std::string> { "send /slow", "response 200", "data" }));
    EXPECT_LT(cancelledInData->body.size(), 20000u);
    EXPECT_TRUE(second.expired()) << "a cancelled connection lets itself go";
    // Only the second connection's request reaches the server.
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST(URLConnection, ConnectionWhoseDelegateIsGoneStopsAndLetsItselfGo)
{
    HttpTestServer server;
    server.route("/x", [](const HttpTestRequest&) { return HttpTestReply::text("x"); });
    auto recorder = std::make_shared<ConnectionRecorder>();
    std::weak_ptr<URLConnection> connection = URLConnection::create(requestFor(server.url("/x")), recorder);
    // Drops the test's only strong reference to the delegate; the connection is held weakly too,
    // so expiry is all that can end the wait.
    recorder.reset();
    EXPECT_TRUE(lctest::pumpUntil([&] { return connection.expired(); }));
}

TEST(URLConnection, KeepAliveReusesOneConnection)
{
    for (bool keepAlive : { true, false }) {
        SCOPED_TRACE(keepAlive ? "keep-alive" : "close");
        HttpTestServer server;
        server.route("/r", [keepAlive](const HttpTestRequest&) {
            HttpTestReply reply = HttpTestReply::text("r");
            // Without keep-alive the server closes after each reply, so each of the three loads
            // needs a new connection.
            reply.keepAlive = keepAlive;
            return reply;
        });
        for (int i = 0; i < 3; ++i) {
            auto recorder = std::make_shared<ConnectionRecorder>();
            load(requestFor(server.url("/r")), recorder);
            EXPECT_TRUE(recorder->finished);
        }
        EXPECT_EQ(server.connectionCount(), keepAlive ? 1u : 3u);
    }
}

TEST(URLConnection, EventsWaitWhileTheConnectionIsInNoMode)
{
    HttpTestServer server;
    server.route("/r", [](const HttpTestRequest&) { return HttpTestReply::text("scheduled"); });
    auto recorder = std::make_shared<ConnectionRecorder>();
    // With false as the third argument, the test schedules and starts the connection itself.
    auto connection = URLConnection::create(requestFor(server.url("/r")), recorder, false);
    connection->scheduleInRunLoop(RunLoop::main(), "Lenscrest.mode");
    connection->start();
    ASSERT_TRUE(lctest::pumpUntil([&] { return !recorder->log.empty(); }));
    // Taken out of its only mode, so the connection is in no mode; the request still reaches the
    // server, but the reply's events wait.
    connection->unscheduleFromRunLoop(RunLoop::main(), "Lenscrest.mode");
    ASSERT_TRUE(server.waitForRequests(1));
    lctest::pumpUntil([] { return false; }, 0.3);
    // After 0.3 s in no mode, nothing past the send may have arrived.
    EXPECT_EQ(recorder->log, (std::vector<std::string> { "send /r" }));

    // Scheduling in the default mode releases the waiting events, in order.
    connection->scheduleInRunLoop(RunLoop::main(), kDefaultRunLoopMode);
    ASSERT_TRUE(lctest::pumpUntil([&] { return recorder->done(); }));
    EXPECT_EQ(recorder->log, (std::vector<std::string> { "send /r", "response 200", "data", "finish" }));
    EXPECT_EQ(recorder->body, "scheduled");
}
