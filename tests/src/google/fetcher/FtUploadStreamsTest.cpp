/*
 * Tests the streams used to send request bodies. A gathering stream reads memory pieces and file
 * ranges as one stream. A monitoring stream reports each read back to its creating thread, in read
 * order. A MIME document picks a boundary absent from every part and streams the multipart body
 * with its exact length. Helpers write temporary files, read a stream to its end with a fixed
 * buffer while logging each return value, and record delegate events so tests can wait on them by
 * pumping the main run loop. One test posts a multi-megabyte body to a local HTTP server to check
 * the monitor under a real fetch.
 */
#include "platform/core/FileHandle.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/net/DataInputStream.hpp"
#include "src/google/fetcher/FtGatherInputStream.hpp"
#include "src/google/fetcher/FtHTTPFetcher.hpp"
#include "src/google/fetcher/FtMIMEDocument.hpp"
#include "src/google/fetcher/FtReadMonitorInputStream.hpp"
#include "tests/src/google/fetcher/FetchRecorder.hpp"
#include "tests/support/HttpTestServer.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

using fttest::bytes;
using fttest::FetchRecorder;
using lctest::HttpTestReply;
using lctest::HttpTestRequest;
using lctest::HttpTestServer;
using plat::Data;
using plat::StreamEvent;
using plat::StreamStatus;

namespace {

// Collects each stream event along with the stream it came from. Events arrive through the run
// loop, so tests pump it before asking saw.
struct EventRecorder : plat::StreamDelegate {
    std::vector<std::pair<plat::Stream*, StreamEvent>> events;
    void handleEvent(plat::Stream& stream, StreamEvent event) override { events.emplace_back(&stream, event); }
    bool saw(plat::Stream* stream, StreamEvent event) const
    {
        return std::find(events.begin(), events.end(), std::pair(stream, event)) != events.end();
    }
};

// Files go into the system temp directory under a fixed name, so each run overwrites the previous
// run's file.
std::filesystem::path writeFile(const std::string& name, const std::string& contents)
{
    auto path = std::filesystem::temp_directory_path() / name;
    std::ofstream(path, std::ios::binary) << contents;
    return path;
}

// A failed open is flagged as a test failure, but the empty handle is still returned, so the
// caller's own checks report further.
std::shared_ptr<plat::FileHandle> openFile(const std::filesystem::path& path)
{
    auto file = plat::FileHandle::openForReading(path);
    EXPECT_TRUE(file) << path;
    return file;
}

// Reads until a call returns zero or a negative error. When counts is given, it receives every
// return value, that last one included. The guard bounds a stream that never reports its end.
std::string readToEnd(plat::InputStream& stream, std::size_t bufferSize, std::vector<std::int64_t>* counts = nullptr)
{
    std::string result;
    std::vector<std::uint8_t> buffer(bufferSize);
    for (int guard = 0; guard < 100000; ++guard) {
        std::int64_t count = stream.read(buffer.data(), buffer.size());
        if (counts)
            counts->push_back(count);
        if (count <= 0)
            break;
        result.append(reinterpret_cast<char*>(buffer.data()), std::size_t(count));
    }
    return result;
}

std::string text(const std::shared_ptr<const Data>& data)
{
    return std::string(data->begin(), data->end());
}

}

TEST(FtGatherInputStream, ReadsPiecesAsOneStreamSkippingEmptyOnesAndTellsTheEnd)
{
    // The file holds "..hello..", so the range from offset 2 for 5 bytes yields hello; the
    // zero-length range below yields nothing.
    auto file = openFile(writeFile("gather.bin", "..hello.."));
    auto stream = FtGatherInputStream::streamWithArray({
        makeStreamPiece(bytes("abc")),
        makeStreamPiece(Data {}),
        makeStreamPiece(bytes("defgh")),
        FtFileRange { file, 2, 5 },
        FtFileRange { file, 0, 0 },
    });
    auto recorder = std::make_shared<EventRecorder>();
    stream->setDelegate(recorder);
    stream->scheduleInRunLoop(plat::RunLoop::main(), plat::kDefaultRunLoopMode);
    stream->open();
    EXPECT_EQ(stream->status(), StreamStatus::Open);

    std::vector<std::int64_t> counts;
    EXPECT_EQ(readToEnd(*stream, 4, &counts), "abcdefghhello");
    // Reading 4 at a time over abc, defgh and hello (13 bytes) gives 4, 4, 4, then the last byte,
    // then 0. Reads cross piece edges, and the empty data piece and the empty range add nothing.
    EXPECT_EQ(counts, (std::vector<std::int64_t> { 4, 4, 4, 1, 0 }));
    EXPECT_EQ(stream->status(), StreamStatus::AtEnd);
    // Even at the end the stream still says bytes are available, and it never hands out a direct
    // buffer.
    EXPECT_TRUE(stream->hasBytesAvailable());
    const std::uint8_t* direct = nullptr;
    std::size_t directLength = 0;
    EXPECT_FALSE(stream->getBuffer(&direct, &directLength));
    // The end event is delivered only through the run loop the stream was scheduled in, hence the
    // pump.
    ASSERT_TRUE(lctest::pumpUntil([&] { return recorder->saw(stream.get(), StreamEvent::EndEncountered); }));
    EXPECT_EQ(stream->delegate(), recorder);

    // Without another delegate the stream is its own, and tells nobody.
    stream->setDelegate({});
    EXPECT_EQ(stream->delegate().get(), static_cast<plat::StreamDelegate*>(stream.get()));
}

TEST(FtGatherInputStream, AFileShorterThanItsRangeFailsTheStreamWithTheFileError)
{
    auto file = openFile(writeFile("short.bin", "0123"));
    // The range asks for 10 bytes, but the file has only 4.
    auto stream = FtGatherInputStream::streamWithArray({ makeStreamPiece(bytes("head")), FtFileRange { file, 0, 10 } });
    stream->open();
    std::vector<std::int64_t> counts;
    EXPECT_EQ(readToEnd(*stream, 6, &counts), "head01");
    // The first 6-byte read fills with head and 01. The next read meets the short file and returns
    // -1 instead of the file's last two bytes, leaving a POSIX-domain error on the stream.
    EXPECT_EQ(counts, (std::vector<std::int64_t> { 6, -1 }));
    EXPECT_EQ(stream->status(), StreamStatus::Error);
    ASSERT_TRUE(stream->error());
    EXPECT_EQ(stream->error()->domain, "NSPOSIXErrorDomain");
}

TEST(FtReadMonitorInputStream, AFailedReadIsPassedOnUnreported)
{
    auto inner = std::make_shared<plat::DataInputStream>(bytes("never opened"));
    auto monitor = FtReadMonitorInputStream::inputStreamWithStream(inner);
    auto delegate = std::make_shared<int>(0);
    int reports = 0;
    monitor->setReadDelegate(delegate);
    monitor->setReadSelector([&](FtReadMonitorInputStream&, const std::uint8_t*, std::int64_t) { ++reports; });
    std::uint8_t buffer[8];
    // Before open, the read fails with -1 and no report is made.
    EXPECT_EQ(monitor->read(buffer, sizeof buffer), -1);
    EXPECT_EQ(monitor->status(), StreamStatus::NotOpen);
    monitor->open();
    EXPECT_EQ(monitor->read(buffer, sizeof buffer), 8);
    EXPECT_EQ(reports, 1) << "a read on the creating thread is reported at once";
    // Releasing the test's only reference to the delegate ends the reports, even though the
    // selector is still set.
    delegate.reset();
    // Only 4 of the 12 source bytes remain.
    EXPECT_EQ(monitor->read(buffer, sizeof buffer), 4);
    EXPECT_EQ(reports, 1) << "no report once the read delegate is gone";
}

TEST(FtReadMonitorInputStream, ReadsMovingBetweenThreadsAreReportedInReadOrder)
{
    auto inner = std::make_shared<plat::DataInputStream>(bytes("abcdefghij"));
    auto monitor = FtReadMonitorInputStream::inputStreamWithStream(inner);
    auto delegate = std::make_shared<int>(0);
    std::string seen;
    monitor->setReadDelegate(delegate);
    monitor->setReadSelector([&](FtReadMonitorInputStream&, const std::uint8_t* data, std::int64_t length) {
        seen.append(reinterpret_cast<const char*>(data), std::size_t(length));
    });
    monitor->open();
    std::uint8_t buffer[3];
    // Runs one read on a fresh thread and joins it, so the read has finished but its report is
    // left for this thread's run loop.
    auto readElsewhere = [&] { std::thread([&] { EXPECT_EQ(monitor->read(buffer, 3), 3); }).join(); };

    // Off the owning thread first, then on it, before its run loop turns:
    // the second report must wait behind the first.
    readElsewhere();
    EXPECT_EQ(monitor->read(buffer, 3), 3);
    // After abc was read elsewhere and def here, nothing has been reported yet: the on-thread read
    // queued behind the earlier report.
    EXPECT_EQ(seen, "");
    readElsewhere();
    ASSERT_TRUE(lctest::pumpUntil([&] { return seen.size() == 9; }));
    // All nine bytes arrive in read order: abc, def, ghi.
    EXPECT_EQ(seen, "abcdefghi");

    // With nothing waiting, a read on the owning thread is reported at once.
    EXPECT_EQ(monitor->read(buffer, 3), 1);
    EXPECT_EQ(seen, "abcdefghij");
}

TEST(FtReadMonitorInputStream, SeesEveryByteOfAStreamedPostInOrderOnTheMainThread)
{
    HttpTestServer server;
    // The server does not keep requests, so the large body is only measured inside the handler.
    server.setKeepsRequests(false);
    std::atomic<std::size_t> received { 0 };
    server.route("/upload", [&](const HttpTestRequest& request) {
        // received is atomic because the handler may run on the server's own thread.
        received = request.body.size();
        return HttpTestReply::text("ok");
    });
    std::string body;
    // Numbered lines make up at least 3 MiB, so any lost or reordered chunk shows in the final
    // comparison.
    for (int i = 0; body.size() < 3 * 1024 * 1024; ++i)
        body += "line " + std::to_string(i) + "\n";

    // Splitting the body at 1000 bytes makes the upload cross a piece boundary inside the
    // gathering stream.
    auto monitor = FtReadMonitorInputStream::inputStreamWithStream(
        FtGatherInputStream::streamWithArray({ makeStreamPiece(bytes(body.substr(0, 1000))),
            makeStreamPiece(bytes(body.substr(1000))) }));
    std::string seen;
    std::set<std::thread::id> threads;
    auto delegate = std::make_shared<int>(0);
    monitor->setReadDelegate(delegate);
    monitor->setReadSelector([&](FtReadMonitorInputStream& stream, const std::uint8_t* data, std::int64_t length) {
        EXPECT_EQ(&stream, monitor.get());
        threads.insert(std::this_thread::get_id());
        seen.append(reinterpret_cast<const char*>(data), std::size_t(length));
    });

    auto fetcher = FtHTTPFetcher::fetcherWithURLString(server.url("/upload"));
    fetcher->mutableRequest()->setValue(std::to_string(body.size()), "Content-Length");
    fetcher->setPostStream(monitor);
    FetchRecorder recorder(fetcher);
    fetcher->beginFetchWithCompletionHandler(recorder.completionHandler());
    // The large upload gets a 60-second limit.
    ASSERT_TRUE(lctest::pumpUntil([&] { return recorder.done(); }, 60));
    EXPECT_FALSE(recorder.error);
    EXPECT_EQ(received, body.size());
    // Reports can trail the fetch's completion, so the test pumps again until every byte has been
    // seen.
    ASSERT_TRUE(lctest::pumpUntil([&] { return seen.size() == body.size(); }));
    EXPECT_TRUE(seen == body) << "bytes reported out of order or altered";
    // Whatever thread the connection reads on, each report must run on the main thread.
    EXPECT_EQ(threads, std::set { std::this_thread::get_id() });
}

TEST(FtMIMEDocument, BoundariesAvoidEveryPartsBytes)
{
    // Builds the first count candidate names: the bare name, then the name with suffixes 1 to
    // count-1 in eight hex digits.
    auto candidates = [](int count) {
        std::string all = "END_OF_PART ";
        for (int i = 1; i < count; ++i)
            all += plat::format("END_OF_PART_%08x ", i);
        return all;
    };
    struct Case {
        const char* name;
        std::vector<std::string> bodies;
        std::string boundary;
    } cases[] = {
        { "no collision", { "plain clip" }, "END_OF_PART" },
        { "no parts", {}, "END_OF_PART" },
        { "first collision", { "xxEND_OF_PARTxx" }, "END_OF_PART_00000001" },
        { "second collision in another part", { "END_OF_PART", "END_OF_PART_00000001" }, "END_OF_PART_00000002" },
        { "every candidate collides", { candidates(10) }, "0000000a_quarnel_0000000b" },
    };
    // With a seed of 1, each colliding candidate moves the suffix up by one, as the collision
    // cases show. Once all ten candidates collide, a boundary of a different form is expected.
    for (const Case& test : cases) {
        FtMIMEDocument document;
        document.seedRandomWith(1);
        for (const std::string& body : test.bodies)
            document.addPartWithHeaders({}, makeStreamPiece(bytes(body)));
        std::string got = document.uniqueBoundary();
        EXPECT_EQ(got, test.boundary) << test.name;
    }

    // A file body is searched too, also across the blocks it is read in.
    std::string movie(3 << 20, 'm');
    movie.replace((1 << 20) - 5, 11, "END_OF_PART");
    auto path = writeFile("movie.bin", movie);
    FtMIMEDocument withFile;
    withFile.seedRandomWith(7);
    withFile.addPartWithHeaders({}, FtFileRange { openFile(path), 0, movie.size() });
    // The file collides with the bare name, so the seed of 7 sets the first suffix tried.
    EXPECT_EQ(withFile.uniqueBoundary(), "END_OF_PART_00000007");

    // Unseeded, the suffix comes from the secure generator.
    FtMIMEDocument unseeded;
    unseeded.addPartWithHeaders({}, makeStreamPiece(bytes("END_OF_PART")));
    std::string boundary = unseeded.uniqueBoundary();
    // The twelve-character prefix plus eight lowercase hex digits.
    EXPECT_EQ(boundary.size(), std::string("END_OF_PART_").size() + 8);
    EXPECT_EQ(boundary.find_first_not_of("0123456789abcdef", 12), std::string::npos) << boundary;
}

TEST(FtMIMEDocument, PartsSortTheirHeadersWithoutCaseAndSearchHeaderAndBodyApart)
{
    auto part = FtMIMEPart::partWithHeaders(
        { { "Content-Type", "video/mp4" }, { "content-length", "5" }, { "Content-Transfer-Encoding", "binary" } },
        makeStreamPiece(bytes("hello")));
    // Headers are written sorted without regard to case. Names keep their own case, each line ends
    // with CRLF, and a blank line closes the block.
    EXPECT_EQ(text(part->header()),
        "content-length: 5\r\nContent-Transfer-Encoding: binary\r\nContent-Type: video/mp4\r\n\r\n");
    // The part's length counts the header bytes plus the 5-byte body.
    EXPECT_EQ(part->length(), part->header()->size() + 5);
    auto contains = [&](std::string_view what) {
        return part->containsBytes(reinterpret_cast<const std::uint8_t*>(what.data()), what.size());
    };
    EXPECT_TRUE(contains("binary"));
    EXPECT_TRUE(contains("hello"));
    EXPECT_FALSE(contains("\r\nhe")) << "a run across header and body is not one";
    EXPECT_FALSE(contains("helloo"));
    // A part with no headers still carries the blank line that ends the header block.
    EXPECT_EQ(text(FtMIMEPart({}, makeStreamPiece(Data {})).header()), "\r\n");
}

TEST(FtMIMEDocument, HeadersThatWouldBreakALineAreRefused)
{
    // Each set has a CR, LF or NUL in a name or value, a colon inside a name, or an empty name.
    // The last set's offending header is the second of two.
    const FtMIMEPart::Headers refused[] = {
        { { "Content-Type", "video/mp4\r\nX-Injected: 1" } },
        { { "Content-Type", "video/mp4\nX-Injected: 1" } },
        { { "Content-Type", "video/mp4\rX-Injected: 1" } },
        { { "Content-Type", std::string("video/mp4\0X", 11) } },
        { { "X-Injected: 1\r\nContent-Type", "video/mp4" } },
        { { "Content-Type: video/mp4", "x" } },
        { { "", "video/mp4" } },
        { { "Content-Type", "video/mp4" }, { "Slug", "a\r\n\r\nbody" } },
    };
    for (const auto& headers : refused) {
        // The trace names the last header, which is the refused one in every set.
        SCOPED_TRACE(headers.back().first + " / " + headers.back().second);
        EXPECT_FALSE(FtMIMEPart::partWithHeaders(headers, makeStreamPiece(bytes("x"))));
        FtMIMEDocument document;
        // The document refuses the whole part and keeps no part at all.
        EXPECT_FALSE(document.addPartWithHeaders(headers, makeStreamPiece(bytes("x"))));
        EXPECT_TRUE(document.parts().empty());
        // Made directly, the part writes none of them.
        EXPECT_EQ(text(FtMIMEPart(headers, makeStreamPiece(bytes("x"))).header()).find("X-Injected"),
            std::string::npos);
    }
    FtMIMEDocument document;
    // Quotes, spaces, a semicolon and an equals sign inside a value are accepted.
    EXPECT_TRUE(document.addPartWithHeaders({ { "Content-Type", "video/mp4; name=\"a b\"" } }, makeStreamPiece(bytes("x"))));
    EXPECT_EQ(document.parts().size(), 1u);
}

TEST(FtMIMEDocument, TheStreamedDocumentHasItsBytesAndLength)
{
    std::string movie;
    for (int i = 0; movie.size() < 200000; ++i)
        movie += char('a' + i % 26);
    // The movie sits between the 4-byte HEAD and TAIL markers, so the range starting at 4 must cut
    // both off exactly.
    auto file = openFile(writeFile("clip.mov", "HEAD" + movie + "TAIL"));
    FtMIMEDocument document;
    document.addPartWithHeaders({ { "Content-Type", "application/atom+xml; charset=UTF-8" } }, makeStreamPiece(bytes("<entry/>")));
    document.addPartWithHeaders({ { "Content-Type", "video/quicktime" }, { "Content-Transfer-Encoding", "binary" } },
        FtFileRange { file, 4, movie.size() });

    std::shared_ptr<plat::InputStream> stream;
    std::uint64_t length = 0;
    std::string boundary;
    document.generateInputStream(&stream, &length, &boundary);
    ASSERT_TRUE(stream);
    EXPECT_EQ(boundary, "END_OF_PART");
    // Each part is preceded by CRLF, two dashes and the boundary. The body ends with the boundary
    // followed by two dashes and CRLF.
    std::string expected = "\r\n--END_OF_PART\r\nContent-Type: application/atom+xml; charset=UTF-8\r\n\r\n<entry/>"
                           "\r\n--END_OF_PART\r\nContent-Transfer-Encoding: binary\r\nContent-Type: video/quicktime\r\n\r\n"
        + movie + "\r\n--END_OF_PART--\r\n";
    stream->open();
    // 4096-byte reads over about 200 KB cross the edges between memory and file pieces.
    std::string streamed = readToEnd(*stream, 4096);
    // The sizes are compared first, so a mismatch prints two numbers instead of two huge strings.
    EXPECT_EQ(streamed.size(), expected.size());
    EXPECT_TRUE(streamed == expected);
    EXPECT_EQ(length, expected.size());

    std::uint64_t lengthOnly = 0;
    // Null outputs are accepted; asking for the length alone gives the same count.
    document.generateInputStream(nullptr, &lengthOnly, nullptr);
    EXPECT_EQ(lengthOnly, length);
}
