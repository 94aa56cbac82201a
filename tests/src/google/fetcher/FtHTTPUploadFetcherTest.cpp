/*
 * Tests an upload fetcher that opens a resumable session with an initial POST and then sends its
 * media as Content-Range PUTs to the returned Location, all against an in-process fake server.
 * FakeResumableServer writes each PUT body into a temporary file at the offset its Content-Range
 * names, and records every PUT's range, length and User-Agent header. It answers 308 with the
 * range it holds, or 201 once it holds everything, and tests can make it die mid-body or script
 * its replies. UploadWatch hooks the fetcher's location and progress blocks, and finishWithRetries
 * steps a virtual clock past retry delays. Each test starts an upload, pumps the run loop until
 * its recorder reports an end, then checks what the server saw.
 */
#include "src/google/fetcher/FtHTTPUploadFetcher.hpp"
#include "platform/core/FileHandle.hpp"
#include "platform/core/NotificationCenter.hpp"
#include "platform/net/FileRangeInputStream.hpp"
#include "platform/net/URLError.hpp"
#include "src/google/fetcher/FtHTTPFetcherService.hpp"
#include "tests/src/google/fetcher/FetchRecorder.hpp"
#include "tests/support/HttpTestServer.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <tuple>
#include <unistd.h>

using fttest::bytes;
using fttest::FetchRecorder;
using lctest::HttpTestReply;
using lctest::HttpTestRequest;
using lctest::HttpTestServer;
using plat::Data;
using plat::Error;

namespace fs = std::filesystem;

namespace {

// Chunk size that sends everything left in one PUT: a 10000-byte upload with it makes the single
// range "bytes 0-9999/10000".
constexpr std::uint32_t kWhole = FtHTTPUploadFetcher::kWholeRemainderChunkSize;
// 1048576 bytes, the chunk size of the resumed-by-location case.
constexpr std::uint32_t kMiB = 1 << 20;

// A resumable upload server: the initial POST gets a Location; PUTs to it
// store their body (streamed to a file) at the offset their Content-Range
// names; an unfinished upload answers 308 with the Range it holds, a
// finished one 201. It can die in the middle of a PUT body, keeping what it
// read.
class FakeResumableServer {
public:
    // alreadyStored seeds m_committed, so the fake reports a range as held before any PUT arrives;
    // the over-4-GiB test uses this to resume near the end.
    explicit FakeResumableServer(std::uint64_t fullLength, std::uint64_t alreadyStored = 0)
        : m_fullLength(fullLength)
        , m_committed(alreadyStored)
    {
        m_storePath = fs::temp_directory_path() / "server-store.bin";
        // O_TRUNC empties the store, so each fake starts from nothing even though every instance
        // writes to the same path.
        m_store = ::open(m_storePath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        server.setKeepsRequests(false);
        // Every initial request is recorded; unless a test sets initialReply, the answer is 200
        // with a Location pointing at the session route.
        server.route("/feeds/upload", [this](const HttpTestRequest& request) {
            std::lock_guard lock(m_mutex);
            initialRequests.push_back(request);
            if (initialReply)
                return initialReply(request);
            return HttpTestReply::text("<entry/>", 200).header("Location", server.url("/session?id=7"));
        });
        // The three callbacks see a PUT's head, each piece of its body as it streams in, and its
        // end; a count returned from the head callback makes the server stop reading after that
        // many body bytes.
        server.routeStreaming("/session", {
                                              [this](const HttpTestRequest& head) { return beginPut(head); },
                                              [this](const HttpTestRequest&, std::string_view piece) { storePiece(piece); },
                                              [this](const HttpTestRequest&) { return replyToPut(); },
                                          });
    }
    ~FakeResumableServer() { ::close(m_store); }

    std::string initialURL() const { return server.url("/feeds/upload"); }
    std::string sessionURL() const { return server.url("/session?id=7"); }
    // Every PUT is expected to echo this request's User-Agent, as the chunk-plan test checks.
    plat::URLRequest initialRequest() const
    {
        plat::URLRequest request(*plat::URL::create(initialURL()));
        request.setHTTPMethod("POST");
        request.setValue("application/atom+xml", "Content-Type");
        request.setValue("Lenscrest/1.0", "User-Agent");
        return request;
    }

    // The n-th PUT that carries bytes (1 for the first) dies after `bytes` of its body.
    void dropPut(int number, std::size_t bytes)
    {
        std::lock_guard lock(m_mutex);
        m_dropPutNumber = number;
        m_dropAfterBytes = bytes;
    }
    // The PUT answers that replace the fake's own, in order.
    void scriptPutReplies(std::vector<HttpTestReply> replies)
    {
        std::lock_guard lock(m_mutex);
        m_scripted = std::move(replies);
    }

    std::uint64_t received() const
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    std::vector<std::string> contentRanges() const
    {
        std::lock_guard lock(m_mutex);
        return m_contentRanges;
    }
    std::vector<std::string> contentLengths() const
    {
        std::lock_guard lock(m_mutex);
        return m_contentLengths;
    }
    std::vector<std::string> userAgents() const
    {
        std::lock_guard lock(m_mutex);
        return m_userAgents;
    }
    const fs::path& storePath() const { return m_storePath; }

    HttpTestServer server;
    std::vector<HttpTestRequest> initialRequests;
    std::function<HttpTestReply(const HttpTestRequest&)> initialReply;

private:
    std::optional<std::size_t> beginPut(const HttpTestRequest& head)
    {
        std::lock_guard lock(m_mutex);
        std::string range = head.header("Content-Range").value_or("");
        m_contentRanges.push_back(range);
        m_contentLengths.push_back(head.header("Content-Length").value_or(""));
        m_userAgents.push_back(head.header("User-Agent").value_or(""));
        m_putOffset.reset();
        m_putWritten = 0;
        unsigned long long first = 0;
        if (std::sscanf(range.c_str(), "bytes %llu-", &first) == 1) {
            m_putOffset = first;
            if (++m_dataPuts == m_dropPutNumber)
                return m_dropAfterBytes;
        }
        return std::nullopt;
    }

    // m_received counts every body byte of every PUT, so a byte sent twice shows up in it. Each
    // piece lands at the PUT's start plus what this PUT has written so far.
    void storePiece(std::string_view piece)
    {
        std::lock_guard lock(m_mutex);
        m_received += piece.size();
        if (!m_putOffset)
            return;
        std::uint64_t at = *m_putOffset + m_putWritten;
        EXPECT_EQ(::pwrite(m_store, piece.data(), piece.size(), off_t(at)), ssize_t(piece.size()));
        m_putWritten += piece.size();
        // Only bytes that continue what is held count as held.
        if (*m_putOffset <= m_committed)
            m_committed = std::max(m_committed, at + piece.size());
    }

    // A scripted reply wins; otherwise 201 with a JSON body once the held range covers the full
    // length, else 308 whose Range ends at the last held byte (20000000 held gives
    // "bytes=0-19999999"), with no Range header at all when nothing is held.
    HttpTestReply replyToPut()
    {
        std::lock_guard lock(m_mutex);
        if (!m_scripted.empty()) {
            HttpTestReply reply = m_scripted.front();
            m_scripted.erase(m_scripted.begin());
            return reply;
        }
        if (m_committed == m_fullLength)
            return HttpTestReply::text("{\"id\":\"clip\"}", 201, "application/json");
        HttpTestReply reply = HttpTestReply::text("", 308);
        if (m_committed > 0)
            reply.header("Range", "bytes=0-" + std::to_string(m_committed - 1));
        return reply;
    }

    // Mutable so the const getters can lock; the route callbacks and the test's getters both go
    // through it.
    mutable std::mutex m_mutex;
    std::uint64_t m_fullLength;
    std::uint64_t m_committed;
    std::uint64_t m_received { 0 };
    fs::path m_storePath;
    int m_store { -1 };
    // Start offset of the PUT being read; empty while a status query is in progress.
    std::optional<std::uint64_t> m_putOffset;
    std::uint64_t m_putWritten { 0 };
    // Number of data PUTs seen so far, compared against m_dropPutNumber in beginPut.
    int m_dataPuts { 0 };
    int m_dropPutNumber { 0 };
    std::size_t m_dropAfterBytes { 0 };
    std::vector<HttpTestReply> m_scripted;
    std::vector<std::string> m_contentRanges;
    std::vector<std::string> m_contentLengths;
    std::vector<std::string> m_userAgents;
};

// Writes length bytes of pseudo-random content in 64 KiB blocks from a fixed seed, so equal
// lengths give identical files; the last block is cut to the bytes still owed. Varied bytes let
// sameFileContents catch data stored at the wrong offset, which a constant fill would hide.
fs::path makeMovieFile(std::uint64_t length, const std::string& name = "movie.mov")
{
    fs::path path = fs::temp_directory_path() / name;
    std::ofstream out(path, std::ios::binary);
    std::string block(1 << 16, '\0');
    std::uint32_t state = 12345;
    for (std::uint64_t written = 0; written < length;) {
        for (char& byte : block) {
            state = state * 1103515245u + 12345u;
            byte = char(state >> 24);
        }
        std::size_t count = std::size_t(std::min<std::uint64_t>(block.size(), length - written));
        out.write(block.data(), std::streamsize(count));
        written += count;
    }
    return path;
}

// Sizes are compared first; then both files are read in 1 MiB steps, failing on any difference in
// bytes or in how much each read returned, until either stream runs out.
bool sameFileContents(const fs::path& a, const fs::path& b)
{
    if (fs::file_size(a) != fs::file_size(b))
        return false;
    std::ifstream first(a, std::ios::binary);
    std::ifstream second(b, std::ios::binary);
    std::vector<char> x(1 << 20), y(1 << 20);
    while (first && second) {
        first.read(x.data(), std::streamsize(x.size()));
        second.read(y.data(), std::streamsize(y.size()));
        if (first.gcount() != second.gcount() || !std::equal(x.begin(), x.begin() + first.gcount(), y.begin()))
            return false;
    }
    return true;
}

// What an upload told its caller.
struct UploadWatch {
    // Location changes are logged as their absolute string, or "nil" when the location is cleared.
    explicit UploadWatch(const std::shared_ptr<FtHTTPUploadFetcher>& fetcher)
        : recorder(fetcher)
    {
        fetcher->setLocationChangeBlock([this](const std::optional<plat::URL>& location) {
            locations.push_back(location ? location->absoluteString() : "nil");
        });
        // A weak pointer keeps the block, which the fetcher itself holds, from keeping the fetcher
        // alive.
        std::weak_ptr<FtHTTPUploadFetcher> weak = fetcher;
        // On every progress report, records the current chunk fetcher's file stream range and
        // counts reports whose chunk carried in-memory post data; tests expect that count to be
        // zero for file uploads, showing chunks are streamed from the file.
        fetcher->setSentDataBlock([this, weak](std::int64_t, std::int64_t total, std::int64_t expected) {
            lastTotal = total;
            lastExpected = expected;
            auto upload = weak.lock();
            if (!upload || !upload->chunkFetcher())
                return;
            auto chunk = upload->chunkFetcher();
            auto stream = std::dynamic_pointer_cast<plat::FileRangeInputStream>(chunk->postStream());
            if (stream)
                streamedRanges.insert({ stream->offset(), stream->length() });
            if (chunk->postData() && !chunk->postData()->empty())
                ++chunksInMemory;
        });
    }

    FetchRecorder recorder;
    std::vector<std::string> locations;
    std::int64_t lastTotal { 0 };
    std::int64_t lastExpected { 0 };
    // A set, so the many progress reports of one chunk record its range once.
    std::set<std::pair<std::uint64_t, std::uint64_t>> streamedRanges;
    int chunksInMemory { 0 };
};

// Waits for the end of an upload, letting chunk retries wait out their
// delay on the virtual clock.
bool finishWithRetries(lctest::VirtualClock& clock, FetchRecorder& recorder, double timeout = 120)
{
    // Each kRetryDelayStartedNotification is matched by one 3-unit clock advance inside the pump;
    // waitsServed ensures a single notification is never served twice.
    int retryWaits = 0;
    plat::ScopedObserver observer(plat::NotificationCenter::defaultCenter().addObserver(
        FtHTTPFetcher::kRetryDelayStartedNotification, nullptr, [&](const plat::Notification&) { ++retryWaits; }));
    int waitsServed = 0;
    return lctest::pumpUntil(
        [&] {
            if (retryWaits > waitsServed) {
                ++waitsServed;
                clock.advance(3);
            }
            return recorder.done();
        },
        timeout);
}

}

TEST(FtHTTPUploadFetcher, AFiftyMegabyteFileSurvivesAServerThatDiesMidChunk)
{
    // 50000000 bytes; the ranges below depend on this exact length.
    constexpr std::uint64_t kLength = 50ull * 1000 * 1000;
    fs::path movie = makeMovieFile(kLength);
    struct Case {
        const char* name;
        bool retries;
        std::uint32_t chunkSize;
    } cases[] = {
        { "retries on, one PUT for the whole file", true, kWhole },
        { "retries off, 1 MiB chunks, resumed by location", false, kMiB },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        lctest::VirtualClock clock;
        FakeResumableServer fake(kLength);
        // In the whole-file case the first PUT dies after 20000000 bytes. In the 1 MiB case the
        // seventh data PUT, which starts at 6291456, dies after 300000 bytes, leaving 6591456
        // held.
        std::uint64_t dropAfter = test.chunkSize == kWhole ? 20'000'000 : 300'000;
        fake.dropPut(test.chunkSize == kWhole ? 1 : 7, dropAfter);
        auto file = plat::FileHandle::openForReading(movie);
        ASSERT_TRUE(file);
        std::string initialBody = "<entry>clip</entry>";

        auto upload = FtHTTPUploadFetcher::uploadFetcherWithRequest(fake.initialRequest(), file,
            "video/quicktime", test.chunkSize, nullptr);
        upload->setPostData(bytes(initialBody));
        upload->setRetryEnabled(test.retries);
        UploadWatch watch(upload);
        upload->beginFetchWithDelegate(watch.recorder.delegate, watch.recorder.finishedSelector());
        ASSERT_TRUE(finishWithRetries(clock, watch.recorder));
        ASSERT_EQ(fake.initialRequests.size(), 1u);
        EXPECT_EQ(fake.initialRequests[0].header("X-Upload-Content-Length"), std::to_string(kLength));
        EXPECT_EQ(fake.initialRequests[0].header("X-Upload-Content-Type"), "video/quicktime");
        // No progress report may find the chunk's bytes in memory; both cases read from the file.
        EXPECT_EQ(watch.chunksInMemory, 0);

        if (test.retries) {
            EXPECT_FALSE(watch.recorder.error);
            EXPECT_EQ(watch.recorder.finishedCount, 1);
            // With retries on, the broken PUT is retried as a status query, whose 308 names what
            // the server kept, and the upload goes on from dropAfter.
            auto ranges = fake.contentRanges();
            ASSERT_GE(ranges.size(), 3u);
            EXPECT_EQ(ranges[0], "bytes 0-49999999/50000000");
            EXPECT_EQ(ranges[1], "bytes */50000000") << "the retried chunk comes back as a status query";
            EXPECT_EQ(ranges[2], "bytes " + std::to_string(dropAfter) + "-49999999/50000000");
            // Exactly two file ranges were streamed: the whole file, then its tail from 20000000.
            EXPECT_EQ(watch.streamedRanges, (std::set<std::pair<std::uint64_t, std::uint64_t>> { { 0, kLength }, { dropAfter, kLength - dropAfter } }));
        } else {
            // The first fetch fails and keeps its location for a later resume.
            ASSERT_TRUE(watch.recorder.error);
            EXPECT_EQ(watch.recorder.error->domain, FtHTTPFetcher::kStatusDomain);
            EXPECT_EQ(watch.recorder.finishedCount, 1);
            EXPECT_EQ(watch.locations, std::vector<std::string> { fake.sessionURL() });
            ASSERT_TRUE(upload->locationURL());

            // A new fetcher built from the saved location queries the server once, then sends 1
            // MiB chunks from the held offset to the end.
            auto resumed = FtHTTPUploadFetcher::uploadFetcherWithLocation(upload->locationURL(), file, "video/quicktime",
                test.chunkSize, nullptr);
            UploadWatch resumedWatch(resumed);
            resumed->beginFetchWithCompletionHandler(resumedWatch.recorder.completionHandler());
            ASSERT_TRUE(finishWithRetries(clock, resumedWatch.recorder));
            EXPECT_FALSE(resumedWatch.recorder.error);
            EXPECT_EQ(resumedWatch.recorder.completionCount, 1);
            EXPECT_EQ(resumedWatch.locations, std::vector<std::string> { "nil" });
            EXPECT_EQ(resumedWatch.lastTotal, std::int64_t(kLength));
            EXPECT_EQ(resumedWatch.chunksInMemory, 0);
            // Every data chunk streamed its own range, of 1 MiB but for the last.
            for (auto [offset, length] : resumedWatch.streamedRanges)
                EXPECT_TRUE(length == kMiB || offset + length == kLength) << offset << "+" << length;
            std::string query = "bytes */50000000";
            auto ranges = fake.contentRanges();
            EXPECT_EQ(std::count(ranges.begin(), ranges.end(), query), 1);
            // The resumed fetcher's body and totals are folded into the first watch so the checks
            // after the if apply to both cases; its totals leave out the initial body, which only
            // the first fetcher sent.
            watch.recorder.data = resumedWatch.recorder.data;
            watch.lastTotal = std::int64_t(initialBody.size()) + resumedWatch.lastTotal;
            EXPECT_EQ(resumed->statusCode(), 201);
        }
        EXPECT_EQ(watch.recorder.body(), "{\"id\":\"clip\"}");
        // In the retry case 20000000 bytes arrive in the broken PUT and 30000000 in the resumed
        // one, adding up to exactly the file length.
        EXPECT_EQ(fake.received(), kLength) << "every byte was sent once";
        EXPECT_TRUE(sameFileContents(fake.storePath(), movie));
        // Progress totals and expectations include the initial POST body as well as the file.
        EXPECT_EQ(watch.lastTotal, std::int64_t(initialBody.size() + kLength));
        EXPECT_EQ(watch.lastExpected, std::int64_t(initialBody.size() + kLength));
        if (test.retries) {
            EXPECT_EQ(watch.locations, (std::vector<std::string> { fake.sessionURL(), "nil" }));
            EXPECT_EQ(upload->statusCode(), 201);
        }
    }
}

// Each case gives a length, a chunk size and the exact Content-Ranges expected. The 52500 and
// 52499 cases pin the boundary: a 2500-byte leftover gets its own PUT, while 2499 bytes (or 1000,
// in the 101000 case) join the chunk before it.
TEST(FtHTTPUploadFetcher, ChunksFollowThePlanForEachLengthAndSize)
{
    struct Case {
        std::uint64_t length;
        std::uint32_t chunkSize;
        std::vector<std::string> ranges;
    } cases[] = {
        { 10000, kWhole, { "bytes 0-9999/10000" } },
        { 101000, 50000, { "bytes 0-49999/101000", "bytes 50000-100999/101000" } },
        { 120000, 50000, { "bytes 0-49999/120000", "bytes 50000-99999/120000", "bytes 100000-119999/120000" } },
        { 52500, 50000, { "bytes 0-49999/52500", "bytes 50000-52499/52500" } },
        { 52499, 50000, { "bytes 0-52498/52499" } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.length);
        FakeResumableServer fake(test.length);
        Data media(test.length, 'v');
        auto upload = FtHTTPUploadFetcher::uploadFetcherWithRequest(fake.initialRequest(), media, "video/mp4",
            test.chunkSize, nullptr);
        FetchRecorder recorder(upload);
        upload->beginFetchWithCompletionHandler(recorder.completionHandler());
        ASSERT_TRUE(lctest::pumpUntil([&] { return recorder.done(); }));
        EXPECT_FALSE(recorder.error);
        EXPECT_EQ(fake.contentRanges(), test.ranges);
        std::vector<std::string> lengths;
        // Each expected Content-Length comes from its range, e.g. "bytes 50000-100999" gives
        // 51000.
        for (const std::string& range : test.ranges) {
            unsigned long long first, last;
            std::sscanf(range.c_str(), "bytes %llu-%llu", &first, &last);
            lengths.push_back(std::to_string(last - first + 1));
        }
        EXPECT_EQ(fake.contentLengths(), lengths);
        EXPECT_EQ(fake.userAgents(), std::vector<std::string>(test.ranges.size(), "Lenscrest/1.0"));
        EXPECT_EQ(fake.received(), test.length);
    }
    // Sending the whole remainder of a 6 GiB file from offset 0 gives the full 64-bit length, not
    // a truncated one.
    EXPECT_EQ(FtHTTPUploadFetcher::chunkLength(0, 6ull << 30, kWhole), 6ull << 30);
}

// With 70000-byte chunks of a 120000-byte upload, a usable 308 Range resumes right after its end.
// A missing or unparsable Range restarts from 0, and the second scripted reply, a 201, ends the
// upload.
TEST(FtHTTPUploadFetcher, A308GoesOnFromItsRangeOrFromTheStart)
{
    struct Case {
        const char* name;
        std::optional<std::string> range;
        std::string next;
    } cases[] = {
        { "usable range", "bytes=0-49999", "bytes 50000-119999/120000" },
        { "no range", std::nullopt, "bytes 0-69999/120000" },
        { "junk range", "bytes=zero-49999", "bytes 0-69999/120000" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        FakeResumableServer fake(120000);
        HttpTestReply incomplete = HttpTestReply::text("", 308);
        if (test.range)
            incomplete.header("Range", *test.range);
        // Stop after the second PUT: it is all the test needs to see.
        fake.scriptPutReplies({ incomplete, HttpTestReply::text("seen", 201) });
        auto upload = FtHTTPUploadFetcher::uploadFetcherWithRequest(fake.initialRequest(), Data(120000, 'v'),
            "video/mp4", 70000, nullptr);
        FetchRecorder recorder(upload);
        upload->beginFetchWithCompletionHandler(recorder.completionHandler());
        ASSERT_TRUE(lctest::pumpUntil([&] { return recorder.done(); }));
        EXPECT_EQ(fake.contentRanges(), (std::vector<std::string> { "bytes 0-69999/120000", test.next }));
        EXPECT_EQ(recorder.body(), "seen");
    }
}

TEST(FtHTTPUploadFetcher, A308WithoutProgressEndsTheUploadWithinTheBound)
{
    // Each server answers far more 308s than the bound allows; the upload
    // must give up on its own, keeping the location for a later resume.
    auto incomplete = [](std::optional<std::string> range) {
        HttpTestReply reply = HttpTestReply::text("", 308);
        if (range)
            reply.header("Range", *range);
        return reply;
    };
    struct Case {
        const char* name;
        std::vector<HttpTestReply> replies; // the last one repeats
        std::vector<std::string> ranges;
    } cases[] = {
        { "never a Range", { incomplete(std::nullopt) },
            { "bytes 0-69999/120000", "bytes 0-69999/120000", "bytes 0-69999/120000" } },
        { "the same Range each time", { incomplete("bytes=0-49999") },
            { "bytes 0-69999/120000", "bytes 50000-119999/120000", "bytes 50000-119999/120000",
                "bytes 50000-119999/120000" } },
        { "a Range not from 0", { incomplete("bytes=5-49999") }, { "bytes 0-69999/120000" } },
        { "a Range running backwards", { incomplete("bytes=0-49999"), incomplete("bytes=0-9999") },
            { "bytes 0-69999/120000", "bytes 50000-119999/120000" } },
        { "a Range gone after one", { incomplete("bytes=0-49999"), incomplete(std::nullopt) },
            { "bytes 0-69999/120000", "bytes 50000-119999/120000" } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        FakeResumableServer fake(120000);
        std::vector<HttpTestReply> replies = test.replies;
        // Padding to 200 replies by repeating the last keeps the server answering without progress
        // far past the point where the fetcher must give up.
        replies.resize(200, test.replies.back());
        fake.scriptPutReplies(replies);
        auto upload = FtHTTPUploadFetcher::uploadFetcherWithRequest(fake.initialRequest(), Data(120000, 'v'),
            "video/mp4", 70000, nullptr);
        UploadWatch watch(upload);
        upload->beginFetchWithCompletionHandler(watch.recorder.completionHandler());
        ASSERT_TRUE(lctest::pumpUntil([&] { return watch.recorder.done(); }));
        EXPECT_EQ(watch.recorder.completionCount, 1);
        ASSERT_TRUE(watch.recorder.error);
        // Each case ends after a few unproductive PUTs with kErrorChunkUploadFailed. The expected
        // ranges show three tries at the same offset, while a Range not from 0, one that shrinks,
        // or one that disappears ends the upload at once.
        EXPECT_EQ(watch.recorder.error->domain, FtHTTPFetcher::kErrorDomain);
        EXPECT_EQ(watch.recorder.error->code, FtHTTPFetcher::kErrorChunkUploadFailed);
        EXPECT_FALSE(watch.recorder.error->localizedDescription().empty());
        EXPECT_EQ(fake.contentRanges(), test.ranges);
        EXPECT_TRUE(upload->locationURL()) << "the upload can still be resumed later";
        // A few more run-loop turns give any stray PUT time to reach the server before the count
        // is checked again.
        for (int turn = 0; turn < 3; ++turn)
            plat::RunLoop::main().runOnce(0.02);
        EXPECT_EQ(fake.contentRanges().size(), test.ranges.size()) << "nothing is sent after the failure";
    }
}

TEST(FtHTTPUploadFetcher, APauseBeforeTheFirstChunkWaitsForResume)
{
    FakeResumableServer fake(30000);
    auto upload = FtHTTPUploadFetcher::uploadFetcherWithRequest(fake.initialRequest(), Data(30000, 'v'), "video/mp4",
        kWhole, nullptr);
    UploadWatch watch(upload);
    upload->beginFetchWithDelegate(watch.recorder.delegate, watch.recorder.finishedSelector());
    // Pausing right after begin lets the initial POST finish and the location arrive, but no chunk
    // fetcher is made and no PUT is sent until resume.
    upload->pauseFetching();
    ASSERT_TRUE(lctest::pumpUntil([&] { return !watch.locations.empty(); }));
    EXPECT_FALSE(upload->chunkFetcher());
    EXPECT_TRUE(fake.contentRanges().empty());
    plat::RunLoop::main().runOnce(0.05);
    EXPECT_FALSE(watch.recorder.done());

    upload->resumeFetching();
    ASSERT_TRUE(lctest::pumpUntil([&] { return watch.recorder.done(); }));
    EXPECT_FALSE(watch.recorder.error);
    // After the pause the fetcher first asks the server what it holds with a zero-length status
    // query, then sends the whole file.
    EXPECT_EQ(fake.contentRanges(), (std::vector<std::string> { "bytes */30000", "bytes 0-29999/30000" }));
    EXPECT_EQ(fake.contentLengths(), (std::vector<std::string> { "0", "30000" }));
}

TEST(FtHTTPUploadFetcher, StoppingDuringAChunkCallsNothing)
{
    constexpr std::uint64_t kLength = 8 << 20;
    fs::path movie = makeMovieFile(kLength);
    FakeResumableServer fake(kLength);
    auto upload = FtHTTPUploadFetcher::uploadFetcherWithRequest(fake.initialRequest(),
        plat::FileHandle::openForReading(movie), "video/mp4", kWhole, nullptr);
    UploadWatch watch(upload);
    int locationCalls = 0;
    // These setters replace the blocks UploadWatch installed, so here only its recorder is used.
    upload->setLocationChangeBlock([&](const std::optional<plat::URL>&) { ++locationCalls; });
    bool stopped = false;
    upload->setSentDataBlock([&](std::int64_t, std::int64_t total, std::int64_t) {
        // Stops from inside a progress report once a chunk is in flight and over 100000 bytes have
        // been reported.
        if (!stopped && upload->chunkFetcher() && total > 100000) {
            stopped = true;
            upload->stopFetching();
        }
    });
    upload->beginFetchWithDelegate(watch.recorder.delegate, watch.recorder.finishedSelector());
    ASSERT_TRUE(lctest::pumpUntil([&] { return stopped; }));
    EXPECT_FALSE(upload->chunkFetcher());
    // Waits until the server has seen both the POST and the PUT, then pumps longer so a late
    // callback would show. No finish call, a single location report, and the delegate's use count
    // dropping back to one are expected.
    ASSERT_TRUE(lctest::pumpUntil([&] { return fake.server.requestCount() >= 2; }));
    for (int turn = 0; turn < 5; ++turn)
        plat::RunLoop::main().runOnce(0.02);
    EXPECT_EQ(watch.recorder.finishedCount, 0);
    EXPECT_EQ(locationCalls, 1) << "only the location's arrival";
    EXPECT_EQ(watch.recorder.delegate.use_count(), 1) << "the delegate is released";
}

TEST(FtHTTPUploadFetcher, AFailedInitialRequestEndsTheUploadWithOneCall)
{
    struct Case {
        const char* name;
        std::optional<HttpTestReply> reply; // none: nothing listens
        std::string domain;
        int code;
    } cases[] = {
        { "2xx without Location", HttpTestReply::text("<entry/>", 201), FtHTTPFetcher::kStatusDomain, 501 },
        { "403", HttpTestReply::text("denied", 403), FtHTTPFetcher::kStatusDomain, 403 },
        { "connection refused", std::nullopt, plat::URLError::kDomain, plat::URLError::kCannotConnectToHost },
    };
    for (const Case& test : cases) {
        // Each failure runs under both the completion-handler and the delegate style, and both
        // must report exactly once.
        for (bool withBlock : { true, false }) {
            SCOPED_TRACE(std::string(test.name) + (withBlock ? ", block" : ", selector"));
            FakeResumableServer fake(1000);
            // Dereferences test.reply only when the fake is reached; the refused case points the
            // request at a closed port instead.
            fake.initialReply = [&](const HttpTestRequest&) { return *test.reply; };
            plat::URLRequest request = fake.initialRequest();
            if (!test.reply)
                request.setURL(plat::URL::create(lctest::closedPortURL("/feeds/upload")));
            auto upload = FtHTTPUploadFetcher::uploadFetcherWithRequest(request, Data(1000, 'v'), "video/mp4", kWhole,
                nullptr);
            UploadWatch watch(upload);
            if (withBlock)
                upload->beginFetchWithCompletionHandler(watch.recorder.completionHandler());
            else
                upload->beginFetchWithDelegate(watch.recorder.delegate, watch.recorder.finishedSelector());
            ASSERT_TRUE(lctest::pumpUntil([&] { return watch.recorder.done(); }));
            for (int turn = 0; turn < 3; ++turn)
                plat::RunLoop::main().runOnce(0.01);
            EXPECT_EQ(watch.recorder.finishedCount + watch.recorder.completionCount, 1);
            ASSERT_TRUE(watch.recorder.error);
            EXPECT_EQ(watch.recorder.error->domain, test.domain);
            EXPECT_EQ(watch.recorder.error->code, test.code);
            EXPECT_TRUE(fake.contentRanges().empty());
            EXPECT_FALSE(upload->locationURL());
        }
    }
}

TEST(FtHTTPUploadFetcher, AChunkFetcherThatCannotStartEndsWithItsOwnCode)
{
    FakeResumableServer fake(1000);
    auto platformConnections = FtHTTPFetcher::connectionClass();
    // Connections for PUT fail to be created while the POST still goes through, so only the chunk
    // fetcher cannot start.
    FtHTTPFetcher::setConnectionClass([platformConnections](const plat::URLRequest& request,
                                          std::weak_ptr<plat::URLConnectionDelegate> delegate, bool start) {
        return request.httpMethod() == "PUT" ? nullptr : platformConnections(request, std::move(delegate), start);
    });
    auto upload = FtHTTPUploadFetcher::uploadFetcherWithRequest(fake.initialRequest(), Data(1000, 'v'), "video/mp4",
        kWhole, nullptr);
    UploadWatch watch(upload);
    upload->beginFetchWithCompletionHandler(watch.recorder.completionHandler());
    ASSERT_TRUE(lctest::pumpUntil([&] { return watch.recorder.done(); }));
    FtHTTPFetcher::setConnectionClass(nullptr);
    EXPECT_EQ(watch.recorder.completionCount, 1);
    ASSERT_TRUE(watch.recorder.error);
    EXPECT_EQ(watch.recorder.error->domain, FtHTTPFetcher::kErrorDomain);
    EXPECT_EQ(watch.recorder.error->code, FtHTTPFetcher::kErrorChunkUploadFailed);
    EXPECT_FALSE(watch.recorder.data);
    // Unlike the 308-bound failure, this failure clears the location, reported as "nil".
    EXPECT_EQ(watch.locations, (std::vector<std::string> { fake.sessionURL(), "nil" }));
}

TEST(FtHTTPUploadFetcher, AFileOverFourGigabytesResumesWithSixtyFourBitRanges)
{
    // 4294972296 bytes, so both the length and the final range's start (4294971296) need more than
    // 32 bits.
    constexpr std::uint64_t kLength = (4ull << 30) + 5000;
    fs::path sparse = fs::temp_directory_path() / "sparse.mov";
    {
        // A sparse file of the full length with 1000 real bytes at its end, the only part the fake
        // does not already hold.
        int fd = ::open(sparse.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_EQ(::ftruncate(fd, off_t(kLength)), 0);
        std::string tail(1000, 't');
        ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), off_t(kLength - 1000)), 1000);
        ::close(fd);
    }
    FakeResumableServer fake(kLength, kLength - 1000);
    auto upload = FtHTTPUploadFetcher::uploadFetcherWithLocation(plat::URL::create(fake.sessionURL()),
        plat::FileHandle::openForReading(sparse), "video/mp4", kWhole, nullptr);
    UploadWatch watch(upload);
    upload->beginFetchWithCompletionHandler(watch.recorder.completionHandler());
    ASSERT_TRUE(lctest::pumpUntil([&] { return watch.recorder.done(); }));
    EXPECT_FALSE(watch.recorder.error);
    // The status query's 308 reports all but the last 1000 bytes as held, so one 1000-byte PUT
    // finishes the upload.
    EXPECT_EQ(fake.contentRanges(), (std::vector<std::string> { "bytes */4294972296", "bytes 4294971296-4294972295/4294972296" }));
    EXPECT_EQ(fake.contentLengths(), (std::vector<std::string> { "0", "1000" }));
    EXPECT_EQ(fake.received(), 1000u);
    EXPECT_EQ(watch.lastTotal, std::int64_t(kLength));
    fs::remove(sparse);
}

TEST(FtHTTPUploadFetcher, AnUnreadableFileOrARangePastItsEndEndsTheUploadKeepingTheLocation)
{
    struct Case {
        const char* name;
        bool shrinkFile;
        std::optional<std::string> range;
    } cases[] = {
        { "file shrank under the upload", true, std::nullopt },
        { "Range past the end", false, "bytes=0-20000" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        fs::path movie = makeMovieFile(10000, "small.mov");
        FakeResumableServer fake(10000);
        if (test.range)
            fake.scriptPutReplies({ HttpTestReply::text("", 308).header("Range", *test.range) });
        auto upload = FtHTTPUploadFetcher::uploadFetcherWithRequest(fake.initialRequest(),
            plat::FileHandle::openForReading(movie), "video/mp4", 4000, nullptr);
        // Shrinking to 5000 bytes after the fetcher is made lets the first 4000-byte chunk go out,
        // while the second chunk, reaching byte 7999, can no longer be read.
        if (test.shrinkFile)
            fs::resize_file(movie, 5000);
        UploadWatch watch(upload);
        upload->beginFetchWithCompletionHandler(watch.recorder.completionHandler());
        ASSERT_TRUE(lctest::pumpUntil([&] { return watch.recorder.done(); }));
        EXPECT_EQ(watch.recorder.completionCount, 1);
        ASSERT_TRUE(watch.recorder.error);
        EXPECT_EQ(watch.recorder.error->domain, FtHTTPFetcher::kErrorDomain);
        EXPECT_EQ(watch.locations, std::vector<std::string> { fake.sessionURL() });
        EXPECT_TRUE(upload->locationURL());
        // No PUT promised bytes it did not send.
        auto ranges = fake.contentRanges();
        // Both cases fail after the first PUT, before any PUT claims a range the fetcher cannot
        // send, and keep the location for a later resume.
        EXPECT_EQ(ranges, std::vector<std::string> { "bytes 0-3999/10000" });
        EXPECT_EQ(fake.received(), 4000u);
    }
}

TEST(FtHTTPUploadFetcher, TheServiceMakesAndCountsTheUploadFetcher)
{
    FakeResumableServer fake(500);
    auto service = FtHTTPFetcherService::create();
    auto upload = FtHTTPUploadFetcher::uploadFetcherWithRequest(fake.initialRequest(), Data(500, 'v'), "video/mp4",
        kWhole, service);
    EXPECT_EQ(upload->service(), service);
    FetchRecorder recorder(upload);
    upload->beginFetchWithCompletionHandler(recorder.completionHandler());
    ASSERT_TRUE(lctest::pumpUntil([&] { return recorder.done(); }));
    EXPECT_FALSE(recorder.error);
    // Once the upload is done the service lists no running hosts, so the fetcher was counted and
    // then released.
    EXPECT_TRUE(service->runningHosts().empty());
}

TEST(FtHTTPUploadFetcher, ProgressCoversTheInitialBodyAndEveryChunkThroughSelectorAndBlock)
{
    FakeResumableServer fake(10000);
    auto upload = FtHTTPUploadFetcher::uploadFetcherWithRequest(fake.initialRequest(), Data(10000, 'v'), "video/mp4",
        4000, nullptr);
    // A 1000-byte initial body plus 10000 file bytes makes every expected total 11000; the
    // 4000-byte chunk size splits the file into 4000 and 6000.
    upload->setPostData(Data(1000, 'e'));
    using Report = std::tuple<std::int64_t, std::int64_t, std::int64_t>;
    std::vector<Report> bySelector;
    std::vector<Report> byBlock;
    upload->setSentDataSelector([&](FtHTTPFetcher& fetcher, std::int64_t now, std::int64_t total, std::int64_t expected) {
        EXPECT_EQ(&fetcher, upload.get());
        bySelector.emplace_back(now, total, expected);
    });
    upload->setSentDataBlock(
        [&](std::int64_t now, std::int64_t total, std::int64_t expected) { byBlock.emplace_back(now, total, expected); });
    FetchRecorder recorder(upload);
    upload->beginFetchWithDelegate(recorder.delegate, recorder.finishedSelector());
    ASSERT_TRUE(lctest::pumpUntil([&] { return recorder.done(); }));
    EXPECT_FALSE(recorder.error);
    EXPECT_EQ(fake.contentRanges(), (std::vector<std::string> { "bytes 0-3999/10000", "bytes 4000-9999/10000" }));
    ASSERT_FALSE(bySelector.empty());
    EXPECT_EQ(bySelector, byBlock);
    std::int64_t previous = 0;
    bool sawInitialBodyEnd = false;
    bool sawFirstChunkEnd = false;
    // Totals never go down, pass 1000 when the initial body ends and 5000 when the first chunk
    // ends, and finish at 11000; the selector and block receive identical reports.
    for (auto [now, total, expected] : bySelector) {
        EXPECT_EQ(expected, 11000);
        EXPECT_GE(total, previous);
        previous = total;
        sawInitialBodyEnd = sawInitialBodyEnd || total == 1000;
        sawFirstChunkEnd = sawFirstChunkEnd || total == 5000;
    }
    EXPECT_TRUE(sawInitialBodyEnd);
    EXPECT_TRUE(sawFirstChunkEnd);
    EXPECT_EQ(previous, 11000);
}
