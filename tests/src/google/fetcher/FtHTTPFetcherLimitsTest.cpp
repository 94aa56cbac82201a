/*
 * Tests the limits on body size. Compressed replies that expand past the memory limit must fail,
 * and so must a memory limit set below a large generated body. A file download may go past the
 * memory limit but must stop at a file limit of its own. Each fetch runs to completion through a
 * FetchRecorder, and a failing one must report the URL error domain's data-length error with no
 * data delivered.
 */
#include "src/google/fetcher/FtHTTPFetcher.hpp"

#include "platform/core/Files.hpp"
#include "platform/net/URLError.hpp"
#include "tests/platform/net/RawReplyServer.hpp"
#include "tests/src/google/fetcher/FetchRecorder.hpp"
#include "tests/support/HttpTestServer.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using fttest::FetchRecorder;
using lctest::HttpTestReply;
using lctest::HttpTestRequest;
using lctest::HttpTestServer;

namespace fs = std::filesystem;

namespace {

void fetch(const std::shared_ptr<FtHTTPFetcher>& fetcher, FetchRecorder& recorder)
{
    fetcher->setCompletionBlock(recorder.completionHandler());
    ASSERT_TRUE(fetcher->beginFetchWithDelegate(recorder.delegate, recorder.finishedSelector()));
    // A longer wait limit of 120 is passed to pumpUntil, since these bodies are large.
    ASSERT_TRUE(lctest::pumpUntil([&] { return recorder.done(); }, 120));
}

void expectCeilingError(const FetchRecorder& recorder)
{
    ASSERT_TRUE(recorder.error);
    EXPECT_EQ(recorder.error->domain, plat::URLError::kDomain);
    EXPECT_EQ(recorder.error->code, plat::URLError::kDataLengthExceedsMaximum);
    // A fetch that fails at a limit delivers no partial data to the callbacks.
    EXPECT_FALSE(recorder.data);
}

}

TEST(FtHTTPFetcherLimits, CompressionBombsFailWithTheCeilingsError)
{
    for (const lctest::CompressionBomb& bomb : lctest::compressionBombs()) {
        SCOPED_TRACE(bomb.name);
        HttpTestServer server;
        server.route("/feed", [&](const HttpTestRequest&) {
            HttpTestReply reply = HttpTestReply::text(bomb.body, 200, "application/atom+xml");
            reply.header("Content-Encoding", bomb.contentEncoding);
            return reply;
        });
        plat::URLRequest request(*plat::URL::create(server.url("/feed")));
        // The request asks for gzip, so the encoded replies are decoded on the client, where the
        // limit is checked.
        request.setValue("gzip", "Accept-Encoding");
        auto fetcher = FtHTTPFetcher::fetcherWithRequest(request);
        FetchRecorder recorder(fetcher);
        fetch(fetcher, recorder);
        expectCeilingError(recorder);
        // Whatever was kept before the failure stays within a few megabytes.
        EXPECT_LT(fetcher->downloadedLength(), std::uint64_t(8) << 20);
    }
}

TEST(FtHTTPFetcherLimits, TheCeilingsBoundMemoryAndADownloadToAFileEachByItsOwn)
{
    // Larger than the default ceiling: a file download of it must work.
    const std::int64_t length = plat::URLConnection::kDefaultMaximumBodyLength + (1 << 20);
    // The raw server writes a generated body of length bytes, each of which generatedBodyByte can
    // recompute from its offset.
    lctest::RawReplyServer server([&](lctest::RawReplyServer::Peer& peer) { lctest::writeGeneratedBody(peer, length); });

    auto inMemory = FtHTTPFetcher::fetcherWithURLString(server.url("/big"));
    // 1 << 20 = 1,048,576 bytes, far below the body, so this in-memory fetch must fail.
    inMemory->setMaximumBodyLength(1 << 20);
    FetchRecorder memoryRecorder(inMemory);
    fetch(inMemory, memoryRecorder);
    expectCeilingError(memoryRecorder);

    fs::path target = plat::documentsDirectory() / "big.bin";
    auto toFile = FtHTTPFetcher::fetcherWithURLString(server.url("/big"));
    // A download path sends the body to a file, which the memory limit does not bound.
    toFile->setDownloadPath(target);
    FetchRecorder fileRecorder(toFile);
    fetch(toFile, fileRecorder);
    EXPECT_FALSE(fileRecorder.error);
    ASSERT_EQ(fs::file_size(target), std::uintmax_t(length));
    std::ifstream in(target, std::ios::binary);
    std::vector<char> block(1 << 20);
    std::int64_t offset = 0, firstWrongByte = -1;
    // Reads the file back in 1 MiB blocks and stops at the first byte that differs from the
    // generated pattern; offset reaches length only if the whole file was read.
    while (in && firstWrongByte < 0) {
        in.read(block.data(), std::streamsize(block.size()));
        for (std::streamsize i = 0; i < in.gcount(); ++i) {
            if (std::uint8_t(block[std::size_t(i)]) != lctest::generatedBodyByte(offset + i)) {
                firstWrongByte = offset + i;
                break;
            }
        }
        offset += in.gcount();
    }
    EXPECT_EQ(firstWrongByte, -1);
    EXPECT_EQ(offset, length);
    fs::remove(target);

    // A file has a ceiling of its own, which the caller can set.
    EXPECT_EQ(toFile->maximumDownloadFileLength(), FtHTTPFetcher::kDefaultMaximumDownloadFileLength);
    auto capped = FtHTTPFetcher::fetcherWithURLString(server.url("/big"));
    capped->setDownloadPath(target);
    // A file limit of 1,048,576 bytes: the download must fail, and neither the target nor the
    // partial file may remain.
    capped->setMaximumDownloadFileLength(1 << 20);
    FetchRecorder cappedRecorder(capped);
    fetch(capped, cappedRecorder);
    expectCeilingError(cappedRecorder);
    EXPECT_LE(capped->downloadedLength(), std::uint64_t(1) << 20);
    EXPECT_FALSE(fs::exists(target));
    // temporaryDownloadPath may be empty; its absence on disk is checked only when it is set.
    if (auto part = capped->temporaryDownloadPath()) {
        EXPECT_FALSE(fs::exists(*part)) << "the part written is not left behind";
    }
}
