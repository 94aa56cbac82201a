// The resumable upload of a 50 MB movie over loopback through the upload
// fetcher (initial request, then the file streamed in one PUT), in bytes per
// second and peak resident memory growth, next to the curl command line
// sending the same file to the same server in the same run.

#include "platform/core/FileHandle.hpp"
#include "src/google/fetcher/FtHTTPUploadFetcher.hpp"

#include "tests/support/HttpTestServer.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// Decimal megabytes: 50,000,000 bytes, which the file writer below reaches in exactly 50 blocks of
// 1,000,000.
constexpr std::uint64_t kMovieSize = 50ull * 1000 * 1000;

// Summed by the /session route for every upload from either benchmark and never reset.
std::atomic<std::uint64_t> bytesReceived { 0 };

lctest::HttpTestServer& server()
{
    // Built on the first call and never deleted, so both benchmarks share one server until the
    // process exits.
    static auto* instance = [] {
        auto* created = new lctest::HttpTestServer();
        created->setKeepsRequests(false);
        // The initial POST is answered with a Location naming /session, where the fetcher then
        // sends the file; the lambda captures the server to build that absolute URL.
        created->route("/feeds/upload", [created](const lctest::HttpTestRequest&) {
            return lctest::HttpTestReply::text("<entry/>").header("Location", created->url("/session"));
        });
        // The body is counted as it arrives, never held.
        created->routeStreaming("/session", {
                                                nullptr,
                                                [](const lctest::HttpTestRequest&, std::string_view piece) { bytesReceived += piece.size(); },
                                                [](const lctest::HttpTestRequest&) { return lctest::HttpTestReply::text("{\"id\":\"clip\"}", 201); },
                                            });
        return created;
    }();
    return *instance;
}

const std::filesystem::path& movieFile()
{
    // Written once per process; the process id in the name keeps concurrent runs from sharing one
    // file.
    static std::filesystem::path path = [] {
        auto file = std::filesystem::temp_directory_path() / ("lenscrest-bench-movie-" + std::to_string(::getpid()));
        std::ofstream out(file, std::ios::binary);
        std::string block(1000 * 1000, 'm');
        // The file comes out at kMovieSize only because kMovieSize is a whole number of blocks;
        // any other size would overshoot to the next block.
        for (std::uint64_t written = 0; written < kMovieSize; written += block.size())
            out << block;
        // Removes the file on normal exit only.
        std::atexit([] { std::filesystem::remove(movieFile()); });
        return file;
    }();
    return path;
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
double statusKilobytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // rfind at position 0 is a prefix test; for "VmRSS:   12345 kB", atof skips the spaces
        // after the colon and stops at " kB", giving 12345.
        if (line.rfind(field + ":", 0) == 0)
            return std::atof(line.c_str() + field.size() + 1);
    }
    // A missing field, or no /proc, reads as 0.
    return 0;
}

void BM_UploadFetcherMovie(benchmark::State& state)
{
    const auto& file = movieFile();
    // Creating the file and the server here keeps their cost and memory out of the baseline taken
    // next and out of the timed loop.
    server();
    double residentBefore = statusKilobytes("VmRSS");
    for (auto _ : state) {
        plat::URLRequest request(*plat::URL::create(server().url("/feeds/upload")));
        request.setHTTPMethod("POST");
        auto upload = FtHTTPUploadFetcher::uploadFetcherWithRequest(request, plat::FileHandle::openForReading(file),
            "video/quicktime", FtHTTPUploadFetcher::kWholeRemainderChunkSize, nullptr);
        upload->setPostData(plat::Data { '<', 'e', '/', '>' });
        bool done = false;
        bool failed = false;
        upload->beginFetchWithCompletionHandler(
            [&](const std::optional<plat::Data>&, const std::optional<plat::Error>& error) {
                done = true;
                failed = error.has_value();
            });
        // Spins the main run loop, with a limit of 120, until the completion handler sets done.
        plat::RunLoop::main().runUntil([&] { return done; }, 120);
        if (!done || failed) {
            state.SkipWithError("the upload failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(kMovieSize));
    state.counters["MB"] = benchmark::Counter(double(state.iterations()) * double(kMovieSize) / 1e6,
        benchmark::Counter::kIsRate);
    // VmHWM is the process's peak; in kB, 150,000 peak minus 100,000 before gives 50,000 / 1024,
    // about 48.8 MB.
    state.counters["peak_rss_growth_MB"] = (statusKilobytes("VmHWM") - residentBefore) / 1024;
}
BENCHMARK(BM_UploadFetcherMovie)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlCommandMovie(benchmark::State& state)
{
    // curl skips the initial request and PUTs straight to /session with Content-Range "bytes
    // 0-49999999/50000000"; the empty Expect header stops it waiting for a 100-continue.
    std::string arguments = "curl --silent --show-error --fail --noproxy '*' -o /dev/null -H 'Expect:'"
                            " -H 'Content-Type: video/quicktime' -H 'Content-Range: bytes 0-"
        + std::to_string(kMovieSize - 1) + "/" + std::to_string(kMovieSize) + "' --upload-file " + movieFile().string()
        + " " + server().url("/session");
    for (auto _ : state) {
        // --fail makes an HTTP error status a nonzero exit, so a refused upload also stops the
        // benchmark.
        if (std::system(arguments.c_str()) != 0) {
            state.SkipWithError("curl failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(kMovieSize));
    state.counters["MB"] = benchmark::Counter(double(state.iterations()) * double(kMovieSize) / 1e6,
        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CurlCommandMovie)->Unit(benchmark::kMillisecond)->UseRealTime();

}

BENCHMARK_MAIN();
