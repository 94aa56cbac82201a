// The request engine over loopback: a 10 MB body and a thousand small GETs,
// each next to the curl command line doing the same against the same
// server in the same run.

#include "src/http/NetHTTPRequest.hpp"

#include "tests/support/HttpTestServer.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// Each small-GET iteration makes this many requests, and the item counter counts them.
constexpr int kSmallGets = 1000;
// 10 << 20 is 10,485,760 bytes.
constexpr std::size_t kLargeBody = 10 << 20;

// The server is made once on the heap and never deleted, so it stays up for every benchmark until
// the process ends.
lctest::HttpTestServer& server()
{
    static auto* instance = [] {
        auto* created = new lctest::HttpTestServer();
        created->setKeepsRequests(false);
        created->route("/small", [](const lctest::HttpTestRequest&) { return lctest::HttpTestReply::text(std::string(100, 's')); });
        // A static that the capture-less handler can name. The 10 MB body is built once, not on
        // each request.
        static const std::string large(kLargeBody, 'L');
        created->route("/large", [](const lctest::HttpTestRequest&) { return lctest::HttpTestReply::text(large); });
        return created;
    }();
    return *instance;
}

// Succeeds only when the request had no error and the body's length is exactly the one expected,
// so a short or failed transfer is never timed as a success.
bool fetch(const std::string& path, std::size_t expectedLength)
{
    auto request = NetHTTPRequest::requestWithURL(plat::URL::create(server().url(path)));
    request->startSynchronous();
    auto data = request->responseData();
    return !request->error() && data && data->size() == expectedLength;
}

bool runCurl(const std::string& arguments)
{
    // --fail makes an HTTP error exit non-zero, and --noproxy '*' keeps loopback traffic away from
    // any proxy set in the environment.
    std::string command = "curl --silent --show-error --fail --noproxy '*' " + arguments;
    return std::system(command.c_str()) == 0;
}

void BM_RequestLargeBody(benchmark::State& state)
{
    for (auto _ : state) {
        if (!fetch("/large", kLargeBody)) {
            state.SkipWithError("the download failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kLargeBody));
}
BENCHMARK(BM_RequestLargeBody)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlCommandLargeBody(benchmark::State& state)
{
    // The body is written to /dev/null, so curl's time is the transfer, not disk writes.
    std::string arguments = "-o /dev/null " + server().url("/large");
    for (auto _ : state) {
        if (!runCurl(arguments)) {
            state.SkipWithError("curl failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kLargeBody));
}
BENCHMARK(BM_CurlCommandLargeBody)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RequestSmallGets(benchmark::State& state)
{
    for (auto _ : state) {
        // A thousand sequential GETs per iteration, each through a fresh request object.
        for (int i = 0; i < kSmallGets; ++i) {
            if (!fetch("/small", 100)) {
                state.SkipWithError("a GET failed");
                return;
            }
        }
    }
    // Items are GETs, so the report shows requests per second.
    state.SetItemsProcessed(state.iterations() * kSmallGets);
}
BENCHMARK(BM_RequestSmallGets)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlCommandSmallGets(benchmark::State& state)
{
    std::string arguments;
    // A single curl process gets all 1,000 URLs, each -o paired with one URL. Process start is
    // paid once per thousand, and curl may reuse its connection across them.
    for (int i = 0; i < kSmallGets; ++i)
        arguments += " -o /dev/null " + server().url("/small");
    for (auto _ : state) {
        if (!runCurl(arguments)) {
            state.SkipWithError("curl failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kSmallGets);
}
BENCHMARK(BM_CurlCommandSmallGets)->Unit(benchmark::kMillisecond)->UseRealTime();

}

BENCHMARK_MAIN();
