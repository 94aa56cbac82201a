// Reading one idea-list reply of the feedback service (1000 ideas) with the
// feedback client's FdJSON, next to AltJSON and JSONDecoder in the same run.

#include "platform/core/Log.hpp"
#include "src/feedback/json/FdJson.hpp"
#include "src/http/json/AltJSON.hpp"
#include "src/http/json/JSONDecoder.hpp"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// The fixed seed gives the same reply on every run of one build. All three parsers read these very
// same bytes.
const std::string& ideasReply()
{
    // Built once on first use. main calls this first for its parse check, so building the text
    // never falls inside a timed loop.
    static const std::string text = [] {
        std::mt19937 random(7);
        // An object holding page counts opens the reply; the suggestions array then takes the
        // 1,000 entries and is closed below.
        std::string out = "{\"response_data\":{\"page\":1,\"per_page\":1000,\"total_records\":1000},\"suggestions\":[";
        for (int i = 0; i < 1000; ++i) {
            // A comma before every entry except the first keeps the array valid JSON.
            if (i)
                out += ',';
            out += plat::format(
                "{\"id\":%d,\"title\":\"Idea %d: \\\"slow motion\\\" for caf\\u00e9 clips\",\"text\":\"Please add a 0.5x mode.\\nIt would help.\","
                "\"formatted_text\":\"<p>Please add a 0.5x mode.</p>\",\"vote_count\":%u,\"votes_for\":%u,\"comments_count\":%u,"
                "\"created_at\":\"2011/03/%02d 10:%02d:00 +0000\",\"status\":{\"name\":\"planned\",\"hex_color\":\"#%06x\"},"
                "\"creator\":{\"id\":%u,\"name\":\"User %u\",\"avatar_url\":\"https://example.com/a/%u.png\",\"karma\":%.2f},"
                "\"category\":null,\"topic\":{\"id\":12,\"open_suggestions_count\":%d},\"response\":null,\"closed\":%s}",
                i, i, unsigned(random() % 5000), unsigned(random() % 3), unsigned(random() % 80), 1 + i % 28, i % 60,
                unsigned(random() % 0xFFFFFF), unsigned(random()), unsigned(random() % 1000), unsigned(random()), (random() % 10000) / 100.0,
                1000 - i, random() % 2 ? "true" : "false");
        }
        // Closes the suggestions array and then the outer object.
        out += "]}";
        return out;
    }();
    return text;
}

// One parser object is reused for every iteration, and each iteration parses the whole reply.
// DoNotOptimize keeps the result from being discarded.
void BM_Ideas_FdJSON(benchmark::State& state)
{
    FdJSON json;
    for (auto _ : state)
        benchmark::DoNotOptimize(json.objectWithString(ideasReply()));
    // Bytes are the iterations times the reply's size, so the three rows report throughput on the
    // same input.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(ideasReply().size()));
}

void BM_Ideas_AltJSON(benchmark::State& state)
{
    // Same shape as the FdJSON row, with AltJSON reading the reply.
    AltJSON json;
    for (auto _ : state)
        benchmark::DoNotOptimize(json.objectWithString(ideasReply()));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(ideasReply().size()));
}

void BM_Ideas_JSONDecoder(benchmark::State& state)
{
    // Same shape again, with JSONDecoder as the reader.
    JSONDecoder decoder;
    for (auto _ : state)
        benchmark::DoNotOptimize(decoder.objectWithString(ideasReply()));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(ideasReply().size()));
}

// Rows run and report in the order they are registered.
BENCHMARK(BM_Ideas_FdJSON)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ideas_AltJSON)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ideas_JSONDecoder)->Unit(benchmark::kMillisecond);

}

// A parser that fails returns nothing, and its timing would then measure only how fast it gives
// up. The reply is therefore checked once with all three parsers before anything is timed.
int main(int argc, char** argv)
{
    // All three must read the reply, or the figures compare nothing.
    if (!FdJSON().objectWithString(ideasReply()) || !AltJSON().objectWithString(ideasReply())
        || !JSONDecoder().objectWithString(ideasReply())) {
        std::fprintf(stderr, "the sample reply does not parse\n");
        return 1;
    }
    // Initialize consumes the library's own flags, such as filters, from argc and argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
