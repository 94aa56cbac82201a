// URL loading next to libcurl's easy interface in the same process, against
// the same loopback server, the same work on both sides:
// - a 10 MB GET whose body is only counted (what delivery itself costs);
// - a 10 MB GET collected into one buffer reserved up front;
// - 1,000 small GETs (100-byte bodies) on one kept-alive connection.
// The peer runs with libcurl's defaults (a 16 KB receive buffer), as a
// program using it directly would; the 10 MB count is also run against a
// peer given the 256 KB buffer the URL connection asks libcurl for, to show
// what the buffer alone is worth. Each runs in alternating rounds; the clock covers the GETs alone (the
// server, the connection's first opening and libcurl's handle are set up
// before it starts, on both sides).
//
// The program pins itself, and so every thread it starts, to the CPU it
// starts on. A small GET is a ping-pong between the client and the test
// server's thread; on a virtual machine, when the scheduler puts the two on
// different vCPUs, every wake-up crosses to a vCPU that sleeps, and a GET
// costs five times as much on either side (each side run alone and unpinned:
// about 10,500-13,000 GETs a second for libcurl and for us alike, against
// 52,000-67,000 pinned). Which side the scheduler splits depends on the order
// of the rounds, not on the code measured. LENSCREST_BENCH_UNPINNED=1 runs
// it unpinned all the same.

#include "platform/core/RunLoop.hpp"
#include "platform/net/URLConnection.hpp"

#include "bench/BenchRatios.hpp"
#include "tests/support/HttpTestServer.hpp"

#include <curl/curl.h>

#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr std::size_t kLargeBody = 10 << 20;
constexpr int kSmallGets = 1000;
constexpr int kRounds = 21;
// Large GETs in a round: long enough that a scheduler's hiccup is a small part.
constexpr int kLargeGetsPerRound = 4;

enum class Keep {
    CountOnly,
    IntoReservedBuffer
};

struct Collector : plat::URLConnectionDelegate {
    explicit Collector(Keep keep, std::size_t reserve)
        : keep(keep)
        , reserve(reserve)
    {
    }
    Keep keep;
    std::size_t reserve;
    std::size_t count { 0 };
    plat::Data body;
    bool done { false };
    bool failed { false };
    void didReceiveData(plat::URLConnection&, const plat::Data& data) override
    {
        count += data.size();
        if (keep == Keep::CountOnly)
            return;
        if (body.empty())
            body.reserve(reserve);
        body.insert(body.end(), data.begin(), data.end());
    }
    void didFinishLoading(plat::URLConnection&) override { done = true; }
    void didFailWithError(plat::URLConnection&, const plat::Error&) override { done = failed = true; }
};

struct PeerBody {
    Keep keep { Keep::CountOnly };
    std::size_t count { 0 };
    std::vector<std::uint8_t> body;
};

std::size_t peerReceive(char* bytes, std::size_t size, std::size_t count, void* target)
{
    auto* peer = static_cast<PeerBody*>(target);
    peer->count += size * count;
    if (peer->keep == Keep::IntoReservedBuffer)
        peer->body.insert(peer->body.end(), bytes, bytes + size * count);
    return size * count;
}

// The server, the two requests and libcurl's one easy handle, made once.
struct Loopback {
    lctest::HttpTestServer server;
    std::string large;
    std::unique_ptr<plat::URLRequest> largeRequest;
    std::unique_ptr<plat::URLRequest> smallRequest;
    CURL* peer { nullptr };

    Loopback()
        : large(kLargeBody, 'L')
    {
        server.setKeepsRequests(false);
        server.route("/large", [this](const lctest::HttpTestRequest&) {
            return lctest::HttpTestReply::text(large, 200, "application/octet-stream");
        });
        server.route("/small", [](const lctest::HttpTestRequest&) { return lctest::HttpTestReply::text(std::string(100, 's')); });
        largeRequest = std::make_unique<plat::URLRequest>(*plat::URL::create(server.url("/large")));
        smallRequest = std::make_unique<plat::URLRequest>(*plat::URL::create(server.url("/small")));
        peer = curl_easy_init();
        curl_easy_setopt(peer, CURLOPT_NOPROXY, "*");
        curl_easy_setopt(peer, CURLOPT_WRITEFUNCTION, &peerReceive);
    }
    ~Loopback() { curl_easy_cleanup(peer); }

    // Both sides reserve room for the body the same way: the whole of a
    // large one up front, nothing for a small one.
    std::size_t projectGet(const plat::URLRequest& request, Keep keep, std::size_t reserve)
    {
        auto collector = std::make_shared<Collector>(keep, reserve);
        auto connection = plat::URLConnection::create(request, collector);
        plat::RunLoop::main().runUntil([&] { return collector->done; }, 60);
        if (!collector->done || collector->failed) {
            std::fprintf(stderr, "a project GET failed\n");
            std::exit(1);
        }
        return collector->count;
    }

    std::size_t peerGet(const std::string& url, Keep keep, std::size_t reserve, long bufferSize = 0)
    {
        curl_easy_setopt(peer, CURLOPT_BUFFERSIZE, bufferSize ? bufferSize : long(CURL_MAX_WRITE_SIZE));
        PeerBody body;
        body.keep = keep;
        body.body.reserve(reserve);
        curl_easy_setopt(peer, CURLOPT_URL, url.c_str());
        curl_easy_setopt(peer, CURLOPT_WRITEDATA, &body);
        long status = 0;
        if (curl_easy_perform(peer) != CURLE_OK || curl_easy_getinfo(peer, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK
            || status != 200) {
            std::fprintf(stderr, "a libcurl GET failed\n");
            std::exit(1);
        }
        return body.count;
    }
};

Loopback& loopback()
{
    static Loopback shared;
    return shared;
}

void runLargeGet(benchmark::State& state, Keep keep, const char* work, long peerBufferSize = 0)
{
    auto& net = loopback();
    const std::string url = net.server.url("/large");
    // Both warm: connections open, buffers grown.
    net.projectGet(*net.largeRequest, keep, kLargeBody);
    net.peerGet(url, keep, kLargeBody, peerBufferSize);
    bool whole = true;
    for (auto _ : state) {
        auto ratios = bench::ratiosInAlternatingRounds(
            kRounds,
            [&] {
                return bench::secondsFor([&] {
                    for (int i = 0; i < kLargeGetsPerRound; ++i)
                        whole &= net.projectGet(*net.largeRequest, keep, kLargeBody) == kLargeBody;
                });
            },
            [&] {
                return bench::secondsFor([&] {
                    for (int i = 0; i < kLargeGetsPerRound; ++i)
                        whole &= net.peerGet(url, keep, kLargeBody, peerBufferSize) == kLargeBody;
                });
            });
        bench::reportComparison(state, work,
            peerBufferSize ? "libcurl's easy interface in-process doing the same with a 256 KB receive buffer"
                           : "libcurl's easy interface in-process doing the same",
            ratios);
    }
    if (!whole)
        state.SkipWithError("a body came short");
}

void BM_Get10MBCountingBytesOnlyAgainstLibcurl(benchmark::State& state)
{
    runLargeGet(state, Keep::CountOnly, "a 10 MB GET over loopback, the body's bytes only counted");
}
BENCHMARK(BM_Get10MBCountingBytesOnlyAgainstLibcurl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_Get10MBCountingBytesOnlyAgainstLibcurlWithOurBufferSize(benchmark::State& state)
{
    runLargeGet(state, Keep::CountOnly, "a 10 MB GET over loopback, the body's bytes only counted", 256L << 10);
}
BENCHMARK(BM_Get10MBCountingBytesOnlyAgainstLibcurlWithOurBufferSize)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_Get10MBIntoReservedBufferAgainstLibcurl(benchmark::State& state)
{
    runLargeGet(state, Keep::IntoReservedBuffer, "a 10 MB GET over loopback into a buffer reserved up front");
}
BENCHMARK(BM_Get10MBIntoReservedBufferAgainstLibcurl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_ThousandSmallGetsAgainstLibcurl(benchmark::State& state)
{
    auto& net = loopback();
    const std::string url = net.server.url("/small");
    net.projectGet(*net.smallRequest, Keep::IntoReservedBuffer, 0);
    net.peerGet(url, Keep::IntoReservedBuffer, 0);
    for (auto _ : state) {
        auto ratios = bench::ratiosInAlternatingRounds(
            kRounds,
            [&] {
                return bench::secondsFor([&] {
                    for (int i = 0; i < kSmallGets; ++i)
                        net.projectGet(*net.smallRequest, Keep::IntoReservedBuffer, 0);
                });
            },
            [&] {
                return bench::secondsFor([&] {
                    for (int i = 0; i < kSmallGets; ++i)
                        net.peerGet(url, Keep::IntoReservedBuffer, 0);
                });
            });
        bench::reportComparison(state, "1,000 GETs of 100-byte bodies over loopback, one after another",
            "libcurl's easy interface in-process doing the same", ratios);
    }
}
BENCHMARK(BM_ThousandSmallGetsAgainstLibcurl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}

int main(int argc, char** argv)
{
    // Before any thread starts, so that all of them inherit it.
    if (!std::getenv("LENSCREST_BENCH_UNPINNED")) {
        cpu_set_t cpus;
        CPU_ZERO(&cpus);
        const int cpu = sched_getcpu();
        CPU_SET(cpu, &cpus);
        if (cpu >= 0 && sched_setaffinity(0, sizeof cpus, &cpus) == 0)
            std::printf("pinned to CPU %d (LENSCREST_BENCH_UNPINNED=1: not pinned)\n", cpu);
    }
    return bench::runBenchmarksAndPrintComparisons(argc, argv);
}
