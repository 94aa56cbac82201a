// URL loading next to libcurl's easy interface in the same process, against
// the same loopback server: a 10 MB GET and 1,000 small GETs. Each figure is
// the best of several alternating rounds; the ratio is project speed over
// peer speed (1.0: as fast as libcurl driven directly).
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

#include "tests/support/HttpTestServer.hpp"

#include <curl/curl.h>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

constexpr std::size_t kLargeBody = 10 << 20;
constexpr int kSmallGets = 1000;
constexpr int kRounds = 15;

struct Collector : plat::URLConnectionDelegate {
    explicit Collector(std::size_t reserve)
        : reserve(reserve)
    {
    }
    std::size_t reserve;
    plat::Data body;
    bool done { false };
    bool failed { false };
    void didReceiveData(plat::URLConnection&, const plat::Data& data) override
    {
        if (body.empty())
            body.reserve(reserve);
        body.insert(body.end(), data.begin(), data.end());
    }
    void didFinishLoading(plat::URLConnection&) override { done = true; }
    void didFailWithError(plat::URLConnection&, const plat::Error&) override { done = failed = true; }
};

// Both sides reserve room for the body the same way: the whole of a large
// one up front, nothing for a small one.
std::size_t projectGet(const plat::URLRequest& request, std::size_t reserve)
{
    auto collector = std::make_shared<Collector>(reserve);
    auto connection = plat::URLConnection::create(request, collector);
    plat::RunLoop::main().runUntil([&] { return collector->done; }, 60);
    if (!collector->done || collector->failed) {
        std::fprintf(stderr, "a project GET failed\n");
        std::exit(1);
    }
    return collector->body.size();
}

std::size_t appendToVector(char* bytes, std::size_t size, std::size_t count, void* target)
{
    auto* body = static_cast<std::vector<std::uint8_t>*>(target);
    body->insert(body->end(), bytes, bytes + size * count);
    return size * count;
}

// One easy handle for every GET, as a program using libcurl directly would.
std::size_t peerGet(CURL* handle, const std::string& url, std::size_t reserve)
{
    std::vector<std::uint8_t> body;
    body.reserve(reserve);
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &appendToVector);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
    long status = 0;
    if (curl_easy_perform(handle) != CURLE_OK || curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK
        || status != 200) {
        std::fprintf(stderr, "a libcurl GET failed\n");
        std::exit(1);
    }
    return body.size();
}

double secondsFor(const std::function<void()>& work)
{
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void report(const char* name, double projectSeconds, double peerSeconds, double units, const char* unit)
{
    std::printf("%-16s project %10.1f %s/s   libcurl easy %10.1f %s/s   ratio %.2f\n", name, units / projectSeconds, unit,
        units / peerSeconds, unit, peerSeconds / projectSeconds);
}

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
    // "small": only the small GETs, for profiling them.
    const bool smallOnly = argc > 1 && std::string(argv[1]) == "small";
    lctest::HttpTestServer server;
    server.setKeepsRequests(false);
    const std::string large(kLargeBody, 'L');
    server.route("/large", [&](const lctest::HttpTestRequest&) { return lctest::HttpTestReply::text(large, 200, "application/octet-stream"); });
    server.route("/small", [](const lctest::HttpTestRequest&) { return lctest::HttpTestReply::text(std::string(100, 's')); });

    plat::URLRequest largeRequest(*plat::URL::create(server.url("/large")));
    plat::URLRequest smallRequest(*plat::URL::create(server.url("/small")));
    CURL* peer = curl_easy_init();

    // Warm both: connections open, buffers grown.
    projectGet(largeRequest, kLargeBody);
    peerGet(peer, server.url("/large"), kLargeBody);

    double projectLarge = 1e9, peerLarge = 1e9, projectSmall = 1e9, peerSmall = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        if (!smallOnly) {
            projectLarge = std::min(projectLarge, secondsFor([&] { projectGet(largeRequest, kLargeBody); }));
            peerLarge = std::min(peerLarge, secondsFor([&] { peerGet(peer, server.url("/large"), kLargeBody); }));
        }
        projectSmall = std::min(projectSmall, secondsFor([&] {
            for (int i = 0; i < kSmallGets; ++i)
                projectGet(smallRequest, 0);
        }));
        const std::string smallURL = server.url("/small");
        peerSmall = std::min(peerSmall, secondsFor([&] {
            for (int i = 0; i < kSmallGets; ++i)
                peerGet(peer, smallURL, 0);
        }));
    }
    curl_easy_cleanup(peer);

    std::printf("URL loading over loopback, best of %d rounds (ratio: project speed / libcurl speed)\n", kRounds);
    if (!smallOnly)
        report("10 MB GET", projectLarge, peerLarge, double(kLargeBody) / (1 << 20), "MB");
    report("1000 small GETs", projectSmall, peerSmall, kSmallGets, "GET");
    return 0;
}
