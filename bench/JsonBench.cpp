// Decode and encode throughput of the JSON codecs on a few megabytes of
// clip-library-like JSON, next to nlohmann-json in the same run. After the
// table, each of our figures is printed as a ratio to the peer's.

#include "platform/core/Log.hpp"
#include "src/http/json/AltJsonParser.hpp"
#include "src/http/json/AltJsonWriter.hpp"
#include "src/http/json/JSONDecoder.hpp"
#include "src/http/json/JcSerializer.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>
#include <random>

namespace {

// Objects nested three deep, strings with quotes, line breaks, solidi and
// non-ASCII text, integers, negative and fractional numbers.
const std::string& sampleText()
{
    static const std::string text = [] {
        std::mt19937 random(42);
        // Already in JSON form.
        const char* looks[] = { "Western", "Sci-Fi", "Tilt Shift", "Noir \\\"classic\\\"", "Caf\xC3\xA9 \xE2\x98\x95", "Path\\\\to\\/clip" };
        std::string out = "{\"library\":\"Lenscrest\",\"version\":3,\"clips\":[";
        for (int i = 0; i < 9000; ++i) {
            if (i)
                out += ",";
            out += plat::format(
                "{\"id\":%d,\"file\":\"Documents/Framewick%010u.m4v\",\"title\":\"Clip %d: %s\\nshot at dusk\\t\\u00e9t\\u00e9\","
                "\"metadata\":{\"aspect\":\"2.35:1\",\"lens\":%.3f,\"ISO\":%u,\"fps\":%d,\"exposure\":%.6f,"
                "\"focus\":{\"mode\":\"AF:TAP\",\"point\":[%.4f,%.4f],\"locked\":%s}},"
                "\"tags\":[\"sun\",\"sea\",\"%s\",null],\"size\":%llu,\"offset\":-%u}",
                i, unsigned(random()), i, looks[random() % 6], 32 + (random() % 26800) / 100.0, 100u << (random() % 5),
                24 + int(random() % 3) * 6, (int(random() % 2000) - 1000) / 997.0, (random() % 1000) / 1000.0,
                (random() % 1000) / 1000.0, random() % 2 ? "true" : "false", looks[random() % 6],
                static_cast<unsigned long long>(random()) * 65537ULL, unsigned(random() % 100000));
        }
        out += "]}";
        return out;
    }();
    return text;
}

void BM_Decode_JSONDecoder(benchmark::State& state)
{
    const std::string& text = sampleText();
    JSONDecoder decoder;
    for (auto _ : state) {
        auto value = decoder.objectWithString(text);
        if (!value)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * text.size()));
}

void BM_Decode_AltJsonParser(benchmark::State& state)
{
    const std::string& text = sampleText();
    AltJsonParser parser;
    for (auto _ : state) {
        auto value = parser.objectWithString(text);
        if (!value)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * text.size()));
}

void BM_Decode_nlohmann(benchmark::State& state)
{
    const std::string& text = sampleText();
    for (auto _ : state) {
        auto value = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * text.size()));
}

void BM_Encode_JcSerializer(benchmark::State& state)
{
    plat::Value value = *JSONDecoder().objectWithString(sampleText());
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto text = JcSerializer::serializeObject(value, 0, JcSerializer::EncodeOptionAsString, {}, nullptr);
        if (!text)
            state.SkipWithError("encode failed");
        bytes += text ? text->size() : 0;
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(std::int64_t(bytes));
}

void BM_Encode_AltJsonWriter(benchmark::State& state)
{
    plat::Value value = *JSONDecoder().objectWithString(sampleText());
    AltJsonWriter writer;
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto text = writer.stringWithObject(value);
        if (!text)
            state.SkipWithError("encode failed");
        bytes += text ? text->size() : 0;
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(std::int64_t(bytes));
}

void BM_Encode_nlohmann(benchmark::State& state)
{
    nlohmann::json value = nlohmann::json::parse(sampleText());
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = value.dump();
        bytes += text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(std::int64_t(bytes));
}

BENCHMARK(BM_Decode_JSONDecoder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_AltJsonParser)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_JcSerializer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_AltJsonWriter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_nlohmann)->Unit(benchmark::kMillisecond);

// Prints the table as usual and keeps each run's bytes per second.
class ThroughputReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto counter = run.counters.find("bytes_per_second");
            if (run.run_type == Run::RT_Iteration && counter != run.counters.end())
                m_megabytesPerSecond[run.benchmark_name()] = counter->second.value / 1e6;
        }
    }

    void printRatios() const
    {
        std::printf("\nsample: %.2f MB\n", sampleText().size() / 1e6);
        const std::pair<const char*, const char*> pairs[] = {
            { "BM_Decode_JSONDecoder", "BM_Decode_nlohmann" },
            { "BM_Decode_AltJsonParser", "BM_Decode_nlohmann" },
            { "BM_Encode_JcSerializer", "BM_Encode_nlohmann" },
            { "BM_Encode_AltJsonWriter", "BM_Encode_nlohmann" },
        };
        for (auto [ours, peer] : pairs) {
            auto mine = m_megabytesPerSecond.find(ours);
            auto theirs = m_megabytesPerSecond.find(peer);
            if (mine == m_megabytesPerSecond.end() || theirs == m_megabytesPerSecond.end())
                continue;
            std::printf("%-24s %8.1f MB/s   %-19s %8.1f MB/s   ratio %.2f\n", ours, mine->second, peer, theirs->second,
                mine->second / theirs->second);
        }
    }

private:
    std::map<std::string, double> m_megabytesPerSecond;
};

}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ThroughputReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
