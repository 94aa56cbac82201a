// The video host's streamed upload over loopback in bytes per second: a
// 64 MiB file through TVConnection (multipart, 5 MiB chunks through the
// bound stream pair) next to the same file sent as a FileInputStream body
// through plat::URLConnection in the same run.

#include "platform/core/Files.hpp"
#include "platform/core/PropertyList.hpp"
#include "platform/net/FileInputStream.hpp"
#include "platform/net/ServiceHosts.hpp"
#include "platform/net/URLConnection.hpp"
#include "src/social/twitvid/TVConnection.hpp"
#include "src/social/twitvid/TVRequest.hpp"

#include "tests/support/HttpTestServer.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// 64 << 20 is 67,108,864 bytes. uploadFile writes exactly this many, and the streamed upload
// passes only when the server's total matches it to the byte.
constexpr std::size_t kUploadSize = 64 << 20;

// This is the running count of media bytes the /api/upload route has taken in. The route adds to
// it, and each TVConnection iteration resets it to 0 before its upload.
std::atomic<std::uint64_t> heldBytes { 0 };

// A home of its own, so the service hosts file points at this run's server.
const std::filesystem::path& benchHome()
{
    // Built once per process under a pid-named folder. It sets LENSCREST_HOME before server()
    // calls plat::libraryDirectory(), so the hosts file lands in this run's home.
    static std::filesystem::path home = [] {
        auto path = std::filesystem::temp_directory_path() / ("lenscrest-bench-twitvid-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        ::setenv("LENSCREST_HOME", path.c_str(), 1);
        // The handler runs at exit, when the static is already built, so calling benchHome() there
        // only returns the path to remove.
        std::atexit([] { std::filesystem::remove_all(benchHome()); });
        return path;
    }();
    return home;
}

lctest::HttpTestServer& server()
{
    static auto* instance = [] {
        // Called first so the home variable is set before the hosts file is written below.
        benchHome();
        auto* created = new lctest::HttpTestServer();
        created->setKeepsRequests(false);
        // Holds the media part's bytes and answers how far the file is held.
        created->route("/api/upload", [](const lctest::HttpTestRequest& request) {
            // The data starts after the blank line ending the media part's headers and ends at the
            // last "\r\n--" before the closing boundary. For example, a start of 100 and an end of
            // 5,242,984 hold 5,242,880 bytes.
            std::size_t header = request.body.find("name=\"media\"");
            std::size_t start = header == std::string::npos ? header : request.body.find("\r\n\r\n", header);
            std::size_t end = request.body.rfind("\r\n--");
            // A body with no media part, no closing boundary or no room for data is answered with
            // a failure and status 400.
            if (start == std::string::npos || end == std::string::npos || end < start + 4)
                return lctest::HttpTestReply::text("<rsp stat=\"fail\"/>", 400);
            heldBytes += end - (start + 4);
            // The reply's last_byte is the total held so far across all chunks, not this chunk's
            // size.
            return lctest::HttpTestReply::text("<rsp stat=\"ok\"><media_id>b</media_id><last_byte>"
                + std::to_string(heldBytes.load()) + "</last_byte></rsp>");
        });
        // It only takes the body in and answers with its length, for the plain upload.
        created->route("/sink", [](const lctest::HttpTestRequest& request) {
            return lctest::HttpTestReply::text(std::to_string(request.body.size()));
        });
        // The hosts file maps the upload service to this server's base URL.
        plat::Dictionary hosts { { plat::ServiceHosts::kTwitVidUpload, created->url("") } };
        plat::PropertyList::writeFile(hosts, plat::libraryDirectory() / plat::ServiceHosts::kFileName);
        return created;
    }();
    return *instance;
}

const std::filesystem::path& uploadFile()
{
    static std::filesystem::path path = [] {
        auto file = benchHome() / "clip.m4v";
        std::ofstream out(file, std::ios::binary);
        // There are 64 blocks of 1 MiB, and kUploadSize is a whole number of them, so the loop
        // stops exactly at it.
        std::string block(1 << 20, 'v');
        for (std::size_t written = 0; written < kUploadSize; written += block.size())
            out << block;
        return file;
    }();
    return path;
}

struct UploadWaiter : TVConnectionDelegate {
    bool done { false };
    bool failed { false };
    void connectionDidFinishLoading(TVConnection&) override { done = true; }
    void connectionDidFailWithError(TVConnection&, const plat::Error&) override { done = failed = true; }
};

struct Waiter : plat::URLConnectionDelegate {
    bool done { false };
    bool failed { false };
    void didFinishLoading(plat::URLConnection&) override { done = true; }
    void didFailWithError(plat::URLConnection&, const plat::Error&) override { done = failed = true; }
};

void BM_TVConnectionStreamedUpload(benchmark::State& state)
{
    // The server and hosts file must exist before endpointURL builds the upload URL.
    server();
    auto url = TVRequest::endpointURL("upload", false, false);
    for (auto _ : state) {
        heldBytes = 0;
        auto waiter = std::make_shared<UploadWaiter>();
        auto connection = TVConnection::create(url, TVRequest::sequence(), { { "source", "bench" } });
        connection->setDelegate(waiter);
        connection->setMediaWithFileAtPath(uploadFile().string(), TVConnection::kMovie, 0);
        connection->open();
        plat::RunLoop::main().runUntil([&] { return waiter->done; }, 120);
        // An upload fails when it timed out after 120 s, when the delegate reported an error, or
        // when the server's total differs from the file's size.
        if (!waiter->done || waiter->failed || heldBytes != kUploadSize) {
            state.SkipWithError("the streamed upload failed");
            return;
        }
    }
    // The bytes of every iteration turn the real time into bytes per second.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kUploadSize));
}
BENCHMARK(BM_TVConnectionStreamedUpload)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_URLConnectionFileBodyUpload(benchmark::State& state)
{
    plat::URLRequest request(*plat::URL::create(server().url("/sink")));
    request.setHTTPMethod("POST");
    for (auto _ : state) {
        // Each iteration gets its own FileInputStream on the file.
        request.setHTTPBodyStream(std::make_shared<plat::FileInputStream>(uploadFile()));
        auto waiter = std::make_shared<Waiter>();
        auto connection = plat::URLConnection::create(request, waiter);
        plat::RunLoop::main().runUntil([&] { return waiter->done; }, 120);
        if (!waiter->done || waiter->failed) {
            state.SkipWithError("the upload failed");
            return;
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kUploadSize));
}
BENCHMARK(BM_URLConnectionFileBodyUpload)->Unit(benchmark::kMillisecond)->UseRealTime();

}

// Unlike the other benches, this one prints no project-to-peer comparison; the two rates stand
// side by side in the benchmark output.
BENCHMARK_MAIN();
