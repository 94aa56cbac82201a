#include "platform/core/RunLoop.hpp"
#include "platform/net/CurlTransfer.hpp"
#include "platform/net/CurlURLConnection.hpp"
#include "platform/net/URLConnection.hpp"
#include "platform/net/URLError.hpp"

#include "tests/platform/net/ConnectionRecorder.hpp"
#include "tests/platform/net/RawReplyServer.hpp"
#include "tests/support/HttpTestHandlers.hpp"
#include "tests/support/HttpTestServer.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <brotli/encode.h>
#include <curl/curl.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#define LENSCREST_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LENSCREST_TEST_UNDER_ASAN 1
#endif
#endif
#if !defined(LENSCREST_TEST_UNDER_ASAN) && __has_include(<mimalloc.h>)
#include <mimalloc.h>
#define LENSCREST_COUNTS_ALLOCATIONS 1
#else
#define LENSCREST_COUNTS_ALLOCATIONS 0
#endif

using namespace plat;
using lctest::ConnectionRecorder;
using lctest::HttpTestReply;
using lctest::HttpTestRequest;
using lctest::HttpTestServer;
using lctest::RawReplyServer;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr std::int64_t kHugeBody = std::int64_t(128) << 20;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr std::int64_t kHugeBody = std::int64_t(128) << 20;
#else
constexpr std::int64_t kHugeBody = std::int64_t(1) << 30;
#endif
#else
constexpr std::int64_t kHugeBody = std::int64_t(1) << 30;
#endif

std::string brotliCompress(const std::string& text)
{
    std::string out(BrotliEncoderMaxCompressedSize(text.size()), '\0');
    std::size_t length = out.size();
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
        reinterpret_cast<const std::uint8_t*>(text.data()), &length, reinterpret_cast<std::uint8_t*>(out.data()));
    out.resize(length);
    return out;
}

// zlib's format, or bare deflate data (`raw`), as servers send "deflate".
std::string deflateCompress(const std::string& text, bool raw)
{
    z_stream stream {};
    deflateInit2(&stream, 6, Z_DEFLATED, raw ? -15 : 15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, uLong(text.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = uInt(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

URLRequest requestFor(const std::string& text)
{
    return URLRequest(*URL::create(text));
}

std::shared_ptr<ConnectionRecorder> load(const URLRequest& request, std::int64_t ceiling,
    std::shared_ptr<URLConnection>* made = nullptr)
{
    auto recorder = std::make_shared<ConnectionRecorder>();
    auto connection = URLConnection::create(request, recorder, false);
    connection->setMaximumBodyLength(ceiling);
    connection->start();
    EXPECT_TRUE(lctest::pumpUntil([&] { return recorder->done(); }, 60));
    if (made)
        *made = connection;
    return recorder;
}

// A delegate that checks every byte against the generated body and keeps
// none, taking its time over each piece as a slow main thread would.
struct SlowCheckingDelegate : URLConnectionDelegate {
    std::int64_t received { 0 };
    std::int64_t firstWrongByte { -1 };
    int pieces { 0 };
    std::size_t largestPiece { 0 };
    bool finished { false };
    std::optional<Error> error;

    void didReceiveData(URLConnection&, const Data& data) override
    {
        for (std::size_t i = 0; i < data.size(); ++i) {
            if (firstWrongByte < 0 && data[i] != lctest::generatedBodyByte(received + std::int64_t(i)))
                firstWrongByte = received + std::int64_t(i);
        }
        received += std::int64_t(data.size());
        largestPiece = std::max(largestPiece, data.size());
        ++pieces;
        // About 1 ms per 256 KB: far slower than loopback delivers.
        std::this_thread::sleep_for(std::chrono::microseconds(4 * (data.size() >> 10)));
    }
    void didFinishLoading(URLConnection&) override { finished = true; }
    void didFailWithError(URLConnection&, const Error& failure) override { error = failure; }
};

}

TEST(URLConnectionLimits, SlowDelegateGetsAHugeBodyWholeWithABoundedBacklog)
{
    // With a length, and in chunks (a pause may fall inside one).
    for (bool chunked : { false, true }) {
        SCOPED_TRACE(chunked ? "chunked" : "with a length");
        const std::int64_t length = chunked ? kHugeBody / 8 : kHugeBody;
        RawReplyServer server([&](RawReplyServer::Peer& peer) { lctest::writeGeneratedBody(peer, length, chunked); });
        auto delegate = std::make_shared<SlowCheckingDelegate>();
        auto connection = URLConnection::create(requestFor(server.url("/huge")), delegate, false);
        // A body handed to a delegate that keeps nothing needs no ceiling.
        connection->setMaximumBodyLength(-1);
        connection->start();
        ASSERT_TRUE(lctest::pumpUntil([&] { return delegate->finished || delegate->error; }, 240));
        EXPECT_FALSE(delegate->error);
        EXPECT_EQ(delegate->received, length);
        EXPECT_EQ(delegate->firstWrongByte, -1);
        EXPECT_GT(delegate->pieces, 1);
        // Everything read while a batch waits, and so what one turn of the
        // run loop reads and hands on, is at most the run loop's limit plus
        // one read from the network.
        auto backlog = std::dynamic_pointer_cast<CurlURLConnection>(connection)->largestBacklog();
        EXPECT_LE(backlog, CurlTransfer::Inbox::kRunLoopBackPressureLimit + CurlTransfer::kReceiveBufferSize);
        EXPECT_LE(delegate->largestPiece, CurlTransfer::Inbox::kRunLoopBackPressureLimit + CurlTransfer::kReceiveBufferSize);
    }
}

TEST(URLConnectionLimits, ACompressedBodyIsDecodedInBoundedPiecesAcrossTurns)
{
    // Runs of one letter broken by a line number: each read from the network
    // decodes to many times its size, yet the whole stays within the
    // decoder's expansion limit.
    std::string text;
    std::uint32_t state = 12345;
    for (int line = 0; text.size() < (std::size_t(16) << 20); ++line) {
        state = state * 1103515245u + 12345u;
        text.append(600 + (state >> 16) % 800, char('a' + (state >> 8) % 26));
        text += std::to_string(line) + '\n';
    }
    const std::string gzipped = lctest::gzipCompress(text);
    ASSERT_GT(text.size() / gzipped.size(), 20u);
    struct Case {
        std::string contentEncoding;
        std::string body;
    };
    const Case cases[] = {
        { "gzip", gzipped },
        // The inner layer's output is held back as well as the outer's.
        { "gzip, gzip", lctest::gzipCompress(gzipped) },
        { "br", brotliCompress(text) },
    };
    HttpTestServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contentEncoding);
        server.route("/z", [&](const HttpTestRequest&) {
            HttpTestReply reply = HttpTestReply::text(c.body);
            reply.header("Content-Encoding", c.contentEncoding);
            return reply;
        });
        URLRequest request = requestFor(server.url("/z"));
        request.setValue("gzip, br", "Accept-Encoding");
        auto recorder = std::make_shared<ConnectionRecorder>();
        std::size_t largestPiece = 0;
        std::size_t before = 0;
        recorder->onData = [&](URLConnection&) {
            largestPiece = std::max(largestPiece, recorder->body.size() - before);
            before = recorder->body.size();
        };
        auto connection = URLConnection::create(request, recorder, false);
        connection->setMaximumBodyLength(-1);
        connection->start();
        ASSERT_TRUE(lctest::pumpUntil([&] { return recorder->done(); }, 120));
        EXPECT_TRUE(recorder->finished);
        EXPECT_FALSE(recorder->error);
        EXPECT_EQ(recorder->body.size(), text.size());
        EXPECT_TRUE(recorder->body == text);
        // What one turn of the run loop hands on stays near the run loop's
        // limit, as for a plain body, however much one read decodes to.
        auto backlog = std::dynamic_pointer_cast<CurlURLConnection>(connection)->largestBacklog();
        EXPECT_LE(backlog, CurlTransfer::Inbox::kRunLoopBackPressureLimit + CurlTransfer::kReceiveBufferSize);
        EXPECT_LE(largestPiece, CurlTransfer::Inbox::kRunLoopBackPressureLimit + CurlTransfer::kReceiveBufferSize);
    }
}

TEST(URLConnectionLimits, BodiesPastTheCeilingFailInTheConnectionAndTheSynchronousSend)
{
    const std::string text = std::string(300000, 'a') + std::string(300000, 'b');
    HttpTestServer server;
    server.route("/plain", [&](const HttpTestRequest&) { return HttpTestReply::text(text); });
    server.route("/chunked", [&](const HttpTestRequest&) {
        HttpTestReply reply = HttpTestReply::text(text);
        reply.chunkSize = 10000;
        return reply;
    });
    server.route("/gzip", [&](const HttpTestRequest&) {
        HttpTestReply reply = HttpTestReply::text(lctest::gzipCompress(text));
        reply.header("Content-Encoding", "gzip");
        return reply;
    });
    struct Case {
        std::string path;
        std::int64_t ceiling;
        bool fits;
    };
    const std::int64_t size = std::int64_t(text.size());
    const Case cases[] = {
        { "/plain", size, true },
        { "/plain", size - 1, false },
        { "/chunked", size - 1, false },
        { "/chunked", -1, true },
        // Counted after decoding: the compressed body is far below the ceiling.
        { "/gzip", size - 1, false },
        { "/gzip", size, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " ceiling " + std::to_string(c.ceiling));
        URLRequest request = requestFor(server.url(c.path));
        request.setValue("gzip", "Accept-Encoding");
        auto recorder = load(request, c.ceiling);
        Error error;
        auto body = URLConnection::sendSynchronousRequest(request, nullptr, &error, c.ceiling);
        if (c.fits) {
            EXPECT_TRUE(recorder->finished);
            EXPECT_TRUE(recorder->body == text);
            ASSERT_TRUE(body);
            EXPECT_TRUE(std::string(body->begin(), body->end()) == text);
            continue;
        }
        ASSERT_TRUE(recorder->error);
        EXPECT_EQ(recorder->error->domain, URLError::kDomain);
        EXPECT_EQ(recorder->error->code, URLError::kDataLengthExceedsMaximum);
        EXPECT_LE(std::int64_t(recorder->body.size()), c.ceiling);
        EXPECT_FALSE(body);
        EXPECT_EQ(error.domain, URLError::kDomain);
        EXPECT_EQ(error.code, URLError::kDataLengthExceedsMaximum);
    }
}

TEST(URLConnectionLimits, CompressionBombsFailWithTheCeilingsErrorAndStayBounded)
{
    for (const lctest::CompressionBomb& bomb : lctest::compressionBombs()) {
        SCOPED_TRACE(bomb.name);
        HttpTestServer server;
        server.route("/bomb", [&](const HttpTestRequest&) {
            HttpTestReply reply = HttpTestReply::text(bomb.body, 200, "application/json");
            reply.header("Content-Encoding", bomb.contentEncoding);
            return reply;
        });
        URLRequest request = requestFor(server.url("/bomb"));
        request.setValue("gzip", "Accept-Encoding");

        // The default ceiling, and none at all: the expansion alone stops it.
        for (std::int64_t ceiling : { URLConnection::kDefaultMaximumBodyLength, std::int64_t(-1) }) {
            std::shared_ptr<URLConnection> connection;
            auto recorder = load(request, ceiling, &connection);
            ASSERT_TRUE(recorder->error);
            EXPECT_EQ(recorder->error->domain, URLError::kDomain);
            EXPECT_EQ(recorder->error->code, URLError::kDataLengthExceedsMaximum);
            // Stopped within a few megabytes of decoding.
            EXPECT_LT(recorder->body.size(), std::size_t(8) << 20);
            EXPECT_LT(std::dynamic_pointer_cast<CurlURLConnection>(connection)->largestBacklog(), std::size_t(8) << 20);
        }

        Error error;
        EXPECT_FALSE(URLConnection::sendSynchronousRequest(request, nullptr, &error));
        EXPECT_EQ(error.domain, URLError::kDomain);
        EXPECT_EQ(error.code, URLError::kDataLengthExceedsMaximum);
    }
}

TEST(URLConnectionLimits, DecodingUndoesEveryLayerAndRefusesWhatItCannotDecode)
{
    const std::string text(200000, 'x');
    const std::string once = lctest::gzipCompress(text);
    struct Case {
        std::string contentEncoding;
        std::string body;
        std::optional<int> errorCode;
    };
    const Case cases[] = {
        { "gzip", once, std::nullopt },
        { "x-gzip", once, std::nullopt },
        { "gzip, gzip", lctest::gzipCompress(once), std::nullopt },
        { "identity, gzip", once, std::nullopt },
        { "GZIP", once, std::nullopt },
        { "deflate", deflateCompress(text, false), std::nullopt },
        { "deflate", deflateCompress(text, true), std::nullopt },
        { "br", brotliCompress(text), std::nullopt },
        { "gzip, br", brotliCompress(once), std::nullopt },
        { "gzip", "this is not gzip at all", URLError::kCannotDecodeContentData },
        { "br", "nor is this brotli", URLError::kCannotDecodeContentData },
        { "zstd", once, URLError::kCannotDecodeContentData },
    };
    HttpTestServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contentEncoding);
        server.route("/z", [&](const HttpTestRequest&) {
            HttpTestReply reply = HttpTestReply::text(c.body);
            reply.header("Content-Encoding", c.contentEncoding);
            return reply;
        });
        URLRequest request = requestFor(server.url("/z"));
        request.setValue("gzip, deflate, br", "Accept-Encoding");
        auto recorder = load(request, URLConnection::kDefaultMaximumBodyLength);
        if (c.errorCode) {
            ASSERT_TRUE(recorder->error);
            EXPECT_EQ(recorder->error->code, *c.errorCode);
        } else {
            EXPECT_TRUE(recorder->finished);
            EXPECT_TRUE(recorder->body == text);
        }
    }
}

TEST(URLConnectionLimits, TrickledBodyTimesOutInBothClients)
{
    // The head at once, then one byte every 100 ms: each byte is progress,
    // but far below any useful rate.
    // The server's end cuts the connection, which ends the writes.
    RawReplyServer server([](RawReplyServer::Peer& peer) {
        if (!peer.write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n"))
            return;
        for (int i = 0; i < 300; ++i) {
            if (!peer.write("t"))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    URLRequest request = requestFor(server.url("/trickle"));
    request.setTimeoutInterval(1);

    auto recorder = load(request, URLConnection::kDefaultMaximumBodyLength);
    ASSERT_TRUE(recorder->error);
    EXPECT_EQ(recorder->error->code, URLError::kTimedOut);
    EXPECT_EQ(recorder->status(), 200);
    EXPECT_FALSE(recorder->body.empty());

    Error error;
    EXPECT_FALSE(URLConnection::sendSynchronousRequest(request, nullptr, &error));
    EXPECT_EQ(error.code, URLError::kTimedOut);
}

TEST(URLConnectionLimits, SteadyBodyEndsAtTheLoadCeilingInBothClients)
{
    // 200 bytes every 20 ms: each piece is progress well above the slow-body
    // rate, so only a ceiling on the whole reply can end it.
    RawReplyServer server([](RawReplyServer::Peer& peer) {
        if (!peer.write("HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n"))
            return;
        const std::string piece(200, 's');
        for (int i = 0; i < 6000; ++i) {
            if (!peer.write(piece))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    URLRequest request = requestFor(server.url("/steady"));
    request.setTimeoutInterval(10);

    auto recorder = std::make_shared<ConnectionRecorder>();
    auto connection = URLConnection::create(request, recorder, false);
    connection->setMaximumLoadDuration(1);
    connection->start();
    ASSERT_TRUE(lctest::pumpUntil([&] { return recorder->done(); }, 60));
    ASSERT_TRUE(recorder->error);
    EXPECT_EQ(recorder->error->code, URLError::kTimedOut);
    EXPECT_EQ(recorder->status(), 200);
    EXPECT_FALSE(recorder->body.empty());

    Error error;
    std::shared_ptr<URLResponse> response;
    EXPECT_FALSE(URLConnection::sendSynchronousRequest(request, &response, &error,
        URLConnection::kDefaultMaximumBodyLength, 1.0));
    EXPECT_EQ(error.code, URLError::kTimedOut);
    EXPECT_TRUE(response) << "the reply had begun";

    // Where the caller sets none, the ceiling follows the request's time-out.
    EXPECT_EQ(URLConnection::loadDurationLimit(URLRequest(*URL::create("http://h/")), std::nullopt),
        URLConnection::kLoadDurationPerTimeout * URLRequest::kDefaultTimeoutInterval);
    EXPECT_EQ(URLConnection::loadDurationLimit(request, std::nullopt), 300);
    URLRequest untimed = request;
    untimed.setTimeoutInterval(0);
    EXPECT_EQ(URLConnection::loadDurationLimit(untimed, std::nullopt), 0) << "no time-out asked, none imposed";
    EXPECT_EQ(URLConnection::loadDurationLimit(untimed, 5.0), 5);
}

namespace {

#if !LENSCREST_COUNTS_ALLOCATIONS
// A field of /proc/self/status, in MB.
double processMegabytes(const std::string& field)
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    double value = 0;
    while (status && std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, field.c_str(), field.size()) == 0 && line[field.size()] == ':')
            value = std::atof(line + field.size() + 1) / 1024;
    }
    if (status)
        std::fclose(status);
    return value;
}
#endif

// The most memory allocated at once while `work` ran, above what was
// allocated before: mimalloc's own count of committed memory where it is the
// allocator (it counts a block whole, touched or not), else the resident
// size's rise.
template<typename Work>
double peakGrowthMegabytes(Work&& work)
{
#if LENSCREST_COUNTS_ALLOCATIONS
    mi_stats_reset();
    work();
    std::size_t elapsed, user, system, rss, peakRss, commit, peakCommit, faults;
    mi_process_info(&elapsed, &user, &system, &rss, &peakRss, &commit, &peakCommit, &faults);
    return double(peakCommit) / (1 << 20);
#else
    const double before = processMegabytes("VmRSS");
    if (std::FILE* reset = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", reset);
        std::fclose(reset);
    }
    work();
    return processMegabytes("VmHWM") - before;
#endif
}

// Keeps the pieces it is handed, without joining them.
struct GatheringDelegate : URLConnectionDelegate {
    std::vector<Data> pieces;
    std::size_t size { 0 };
    bool done { false };
    std::optional<Error> error;
    void didReceiveOwnedData(URLConnection&, Data&& data) override
    {
        size += data.size();
        pieces.push_back(std::move(data));
    }
    void didFinishLoading(URLConnection&) override { done = true; }
    void didFailWithError(URLConnection&, const Error& failure) override
    {
        error = failure;
        done = true;
    }
};

}

TEST(URLConnectionLimits, ABodyNearTheCeilingIsHeldOnceInMemory)
{
    // A body close to the 256 MB ceiling, its length told, and one whose
    // end is the connection's.
    const std::size_t bodyBytes = std::size_t(kHugeBody < (std::int64_t(1) << 30) ? 96 : 240) << 20;
    const double bodyMegabytes = double(bodyBytes) / (1 << 20);
    const std::string piece(std::size_t(1) << 20, 'm');
    auto serve = [&](bool toldLength) {
        return [&, toldLength](RawReplyServer::Peer& peer) {
            std::string head = toldLength
                ? "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(bodyBytes) + "\r\n\r\n"
                : std::string("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
            if (!peer.write(head))
                return;
            for (std::size_t sent = 0; sent < bodyBytes; sent += piece.size())
                if (!peer.write(piece))
                    return;
        };
    };
    RawReplyServer toldServer(serve(true));
    RawReplyServer untoldServer(serve(false));

    for (auto* server : { &toldServer, &untoldServer }) {
        const char* kind = server == &toldServer ? "length told" : "length untold";
        SCOPED_TRACE(kind);
        std::optional<Data> body;
        double synchronous = peakGrowthMegabytes([&] {
            Error error;
            body = URLConnection::sendSynchronousRequest(requestFor(server->url("/full")), nullptr, &error);
        });
        ASSERT_TRUE(body);
        EXPECT_EQ(body->size(), bodyBytes);
        body.reset();

        auto delegate = std::make_shared<GatheringDelegate>();
        double gathered = peakGrowthMegabytes([&] {
            auto connection = URLConnection::create(requestFor(server->url("/full")), delegate);
            ASSERT_TRUE(lctest::pumpUntil([&] { return delegate->done; }, 120));
        });
        EXPECT_FALSE(delegate->error);
        EXPECT_EQ(delegate->size, bodyBytes);
        delegate.reset();

        std::printf("%s, body %.0f MB: synchronous peak %.0f MB, gathering delegate peak %.0f MB\n", kind, bodyMegabytes,
            synchronous, gathered);
        // With its length told, the body is held in room of its own size,
        // beside no more than what waits in the connection: held twice, the
        // peak would pass twice the body. The bound lies half-way, since what
        // the allocator keeps committed besides grows with the machine's
        // load (1.10 of the body alone, 1.25 on two busy cores). (The
        // sanitizer's allocator keeps freed blocks aside, so only mimalloc's
        // count says.)
        if (LENSCREST_COUNTS_ALLOCATIONS && server == &toldServer) {
            EXPECT_LT(synchronous, 1.5 * bodyMegabytes);
        }
    }
}

TEST(URLConnectionLimits, EndlessHeadIsABadServerResponse)
{
    struct Case {
        const char* name;
        std::string start;
        std::string repeated;
    };
    const Case cases[] = {
        { "one endless line", "HTTP/1.1 200 OK\r\nX-Endless: ", std::string(4096, 'e') },
        { "endless lines", "HTTP/1.1 200 OK\r\n", "X-Again: " + std::string(100, 'e') + "\r\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawReplyServer server([&](RawReplyServer::Peer& peer) {
            if (!peer.write(c.start))
                return;
            for (int i = 0; i < 100000 && peer.write(c.repeated); ++i) {
            }
        });
        auto recorder = load(requestFor(server.url("/head")), URLConnection::kDefaultMaximumBodyLength);
        ASSERT_TRUE(recorder->error);
        EXPECT_EQ(recorder->error->code, URLError::kBadServerResponse) << recorder->error->userInfo.get(Error::kLocalizedFailureReasonKey).stringValue().value_or("");
        EXPECT_FALSE(recorder->response);

        Error error;
        EXPECT_FALSE(URLConnection::sendSynchronousRequest(requestFor(server.url("/head")), nullptr, &error));
        EXPECT_EQ(error.code, URLError::kBadServerResponse);
    }
}

// A GET cancelled while its reply head is still coming lets go of its
// connection, on either driver: started on the main thread for the main
// run loop, or on another thread.
TEST(URLConnectionLimits, CancellingAGetBeforeItsHeadEndsClosesTheConnection)
{
    for (bool fromMainThread : { true, false }) {
        SCOPED_TRACE(fromMainThread ? "main thread" : "another thread");
        std::atomic<bool> clientLeft { false };
        std::atomic<bool> headStarted { false };
        RawReplyServer server([&](RawReplyServer::Peer& peer) {
            if (!peer.write("HTTP/1.1 200 OK\r\n"))
                return;
            headStarted = true;
            // One more field every few milliseconds, until the client hangs up.
            while (peer.write("X-Wait: 1\r\n"))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            clientLeft = true;
        });
        auto recorder = std::make_shared<ConnectionRecorder>();
        std::shared_ptr<URLConnection> connection;
        auto startAndCancel = [&] {
            connection = URLConnection::create(requestFor(server.url("/stalled")), recorder);
            // The loop of the thread that made the connection delivers its events.
            ASSERT_TRUE(RunLoop::current().runUntil([&] { return headStarted.load(); }, 10));
            connection->cancel();
        };
        if (fromMainThread)
            startAndCancel();
        else
            std::thread(startAndCancel).join();
        EXPECT_TRUE(lctest::pumpUntil([&] { return clientLeft.load(); }, 5));
        EXPECT_FALSE(recorder->response);
        EXPECT_FALSE(recorder->done());
    }
}
