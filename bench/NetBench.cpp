// URL loading over loopback: small GETs per second and large uploads in
// bytes per second, each next to the curl command line doing the same
// against the same server in the same run.

#include "platform/net/InputStream.hpp"
#include "platform/net/URLConnection.hpp"

#include "tests/support/HttpTestServer.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Each iteration of the GET benchmarks runs 200 requests, so items per second counts single GETs
// rather than batches.
constexpr int kGetsPerBatch = 200;
// 32 << 20 is 33,554,432 bytes (32 MiB), used for the upload file's size, the Content-Length
// header and the bytes-processed counter alike.
constexpr std::size_t kUploadSize = 32 << 20;

lctest::HttpTestServer& server()
{
    // Made on first use and never deleted, so the one server outlives every benchmark that calls
    // this.
    static auto* instance = [] {
        auto* created = new lctest::HttpTestServer();
        created->setKeepsRequests(false);
        // A 100-byte body, small enough that each GET measures per-request cost more than
        // transfer.
        created->route("/small", [](const lctest::HttpTestRequest&) { return lctest::HttpTestReply::text(std::string(100, 's')); });
        created->route("/sink", [](const lctest::HttpTestRequest& request) {
            // Replies with the received body's length as text, so the upload is read in full
            // before the reply.
            return lctest::HttpTestReply::text(std::to_string(request.body.size()));
        });
        return created;
    }();
    return *instance;
}

const std::filesystem::path& uploadFile()
{
    // Written once per process and removed at exit; later calls return the same path.
    static std::filesystem::path path = [] {
        auto file = std::filesystem::temp_directory_path() / ("lenscrest-bench-upload-" + std::to_string(::getpid()));
        std::ofstream out(file, std::ios::binary);
        std::string block(1 << 20, 'u');
        // Adds 1 MiB blocks until the total reaches kUploadSize; with 32 MiB that is exactly 32
        // blocks.
        for (std::size_t written = 0; written < kUploadSize; written += block.size())
            out << block;
        std::atexit([] { std::filesystem::remove(uploadFile()); });
        return file;
    }();
    return path;
}

// done is set on finish and on failure, so the wait below ends either way; failed tells the two
// apart.
struct Waiter : plat::URLConnectionDelegate {
    bool done { false };
    bool failed { false };
    void didFinishLoading(plat::URLConnection&) override { done = true; }
    void didFailWithError(plat::URLConnection&, const plat::Error&) override { done = failed = true; }
};

bool runConnection(const plat::URLRequest& request)
{
    auto waiter = std::make_shared<Waiter>();
    auto connection = plat::URLConnection::create(request, waiter);
    // The local connection stays in scope for the wait; if the limit runs out, done stays false
    // and the call reports failure.
    plat::RunLoop::main().runUntil([&] { return waiter->done; }, 60);
    return waiter->done && !waiter->failed;
}

bool runCurl(const std::string& arguments)
{
    // --fail turns HTTP error replies into a non-zero exit, and --noproxy '*' sends even loopback
    // requests past any proxy setting.
    std::string command = "curl --silent --show-error --fail --noproxy '*' " + arguments;
    return std::system(command.c_str()) == 0;
}

void BM_URLConnectionSmallGets(benchmark::State& state)
{
    plat::URLRequest request(*plat::URL::create(server().url("/small")));
    for (auto _ : state) {
        for (int i = 0; i < kGetsPerBatch; ++i) {
            // The first failure marks the run and returns, so no further GETs are timed.
            if (!runConnection(request)) {
                state.SkipWithError("a GET failed");
                return;
            }
        }
    }
    // For example, 5 iterations report 1,000 items.
    state.SetItemsProcessed(state.iterations() * kGetsPerBatch);
}
BENCHMARK(BM_URLConnectionSmallGets)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlCommandSmallGets(benchmark::State& state)
{
    std::string arguments;
    // All 200 URLs go to one curl process, so process start is paid once per batch, not per GET.
    for (int i = 0; i < kGetsPerBatch; ++i)
        arguments += " -o /dev/null " + server().url("/small");
    for (auto _ : state) {
        if (!runCurl(arguments)) {
            state.SkipWithError("curl failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kGetsPerBatch);
}
BENCHMARK(BM_CurlCommandSmallGets)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_URLConnectionUpload(benchmark::State& state)
{
    for (auto _ : state) {
        // Request and body stream are made anew each iteration, so each upload reads the file from
        // its start.
        plat::URLRequest request(*plat::URL::create(server().url("/sink")));
        request.setHTTPMethod("POST");
        request.setHTTPBodyStream(plat::InputStream::createWithFile(uploadFile()));
        request.setValue(std::to_string(kUploadSize), "Content-Length");
        request.setValue("application/octet-stream", "Content-Type");
        if (!runConnection(request)) {
            state.SkipWithError("the upload failed");
            return;
        }
    }
    // For example, 3 iterations report 100,663,296 bytes.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kUploadSize));
}
BENCHMARK(BM_URLConnectionUpload)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlCommandUpload(benchmark::State& state)
{
    // Streamed from the file, as the connection does, rather than read whole first.
    std::string arguments = "-o /dev/null -X POST -H 'Expect:' -H 'Content-Type: application/octet-stream' --upload-file "
        + uploadFile().string() + " " + server().url("/sink");
    for (auto _ : state) {
        if (!runCurl(arguments)) {
            state.SkipWithError("curl failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kUploadSize));
}
BENCHMARK(BM_CurlCommandUpload)->Unit(benchmark::kMillisecond)->UseRealTime();

}

BENCHMARK_MAIN();
