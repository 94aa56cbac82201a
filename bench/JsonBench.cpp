// Decode and encode throughput of both JSON codecs on the shared corpus
// (json-corpus.py, 5.65 MB of status-feed JSON), next to RapidJSON's DOM and
// writer, simdjson's DOM parser and nlohmann-json in the same run. Every
// figure is corpus megabytes per second, so a ratio is a ratio of times for
// the same document. A decode includes tearing the tree down, as the peers'
// documents are torn down in their loops. After the table each of our
// figures is printed as a ratio to each peer's.
//
// The corpus path is built in; LENSCREST_JSON_CORPUS overrides it.

#include "src/http/json/AltJsonParser.hpp"
#include "src/http/json/AltJsonWriter.hpp"
#include "src/http/json/JSONDecoder.hpp"
#include "src/http/json/JcSerializer.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <simdjson.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace {

const std::string& corpus()
{
    static const std::string text = [] {
        const char* path = std::getenv("LENSCREST_JSON_CORPUS");
        if (!path || !*path)
            path = LENSCREST_JSON_CORPUS;
        std::ifstream in(path, std::ios::binary);
        std::stringstream contents;
        contents << in.rdbuf();
        if (!in || contents.str().empty()) {
            std::fprintf(stderr, "cannot read the JSON corpus %s\n", path);
            std::exit(1);
        }
        return contents.str();
    }();
    return text;
}

void countCorpusBytes(benchmark::State& state)
{
    state.SetBytesProcessed(std::int64_t(state.iterations() * corpus().size()));
}

void BM_Decode_JSONDecoder(benchmark::State& state)
{
    const std::string& text = corpus();
    JSONDecoder decoder;
    for (auto _ : state) {
        auto value = decoder.objectWithString(text);
        if (!value)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(value);
    }
    countCorpusBytes(state);
}

void BM_Decode_AltJsonParser(benchmark::State& state)
{
    const std::string& text = corpus();
    AltJsonParser parser;
    for (auto _ : state) {
        auto value = parser.objectWithString(text);
        if (!value)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(value);
    }
    countCorpusBytes(state);
}

void BM_Decode_RapidJsonDom(benchmark::State& state)
{
    const std::string& text = corpus();
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(text.c_str());
        if (document.HasParseError())
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(document);
    }
    countCorpusBytes(state);
}

void BM_Decode_SimdjsonDom(benchmark::State& state)
{
    const std::string& text = corpus();
    simdjson::dom::parser parser;
    for (auto _ : state) {
        auto document = parser.parse(text);
        if (document.error())
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(document);
    }
    countCorpusBytes(state);
}

void BM_Decode_nlohmann(benchmark::State& state)
{
    const std::string& text = corpus();
    for (auto _ : state) {
        auto value = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    countCorpusBytes(state);
}

void BM_Encode_JcSerializer(benchmark::State& state)
{
    plat::Value value = *JSONDecoder().objectWithString(corpus());
    for (auto _ : state) {
        auto text = JcSerializer::serializeObject(value, 0, JcSerializer::EncodeOptionAsString, {}, nullptr);
        if (!text)
            state.SkipWithError("encode failed");
        benchmark::DoNotOptimize(text);
    }
    countCorpusBytes(state);
}

void BM_Encode_AltJsonWriter(benchmark::State& state)
{
    plat::Value value = *AltJsonParser().objectWithString(corpus());
    AltJsonWriter writer;
    for (auto _ : state) {
        auto text = writer.stringWithObject(value);
        if (!text)
            state.SkipWithError("encode failed");
        benchmark::DoNotOptimize(text);
    }
    countCorpusBytes(state);
}

void BM_Encode_RapidJsonWriter(benchmark::State& state)
{
    rapidjson::Document document;
    document.Parse(corpus().c_str());
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        document.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
    countCorpusBytes(state);
}

void BM_Encode_nlohmann(benchmark::State& state)
{
    nlohmann::json value = nlohmann::json::parse(corpus());
    for (auto _ : state) {
        std::string text = value.dump();
        benchmark::DoNotOptimize(text);
    }
    countCorpusBytes(state);
}

BENCHMARK(BM_Decode_JSONDecoder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_AltJsonParser)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_RapidJsonDom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_SimdjsonDom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_JcSerializer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_AltJsonWriter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_RapidJsonWriter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_nlohmann)->Unit(benchmark::kMillisecond);

// Prints the table as usual and keeps each run's bytes per second; with
// repetitions, the median.
class ThroughputReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto counter = run.counters.find("bytes_per_second");
            if (counter == run.counters.end() || run.error_occurred)
                continue;
            bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (single || median)
                m_megabytesPerSecond[run.run_name.function_name] = counter->second.value / 1e6;
        }
    }

    void printRatios() const
    {
        std::printf("\ncorpus: %.2f MB\n", corpus().size() / 1e6);
        const std::pair<const char*, const char*> pairs[] = {
            { "BM_Decode_JSONDecoder", "BM_Decode_RapidJsonDom" },
            { "BM_Decode_AltJsonParser", "BM_Decode_RapidJsonDom" },
            { "BM_Decode_JSONDecoder", "BM_Decode_SimdjsonDom" },
            { "BM_Decode_AltJsonParser", "BM_Decode_SimdjsonDom" },
            { "BM_Decode_JSONDecoder", "BM_Decode_nlohmann" },
            { "BM_Decode_AltJsonParser", "BM_Decode_nlohmann" },
            { "BM_Encode_JcSerializer", "BM_Encode_RapidJsonWriter" },
            { "BM_Encode_AltJsonWriter", "BM_Encode_RapidJsonWriter" },
            { "BM_Encode_JcSerializer", "BM_Encode_nlohmann" },
            { "BM_Encode_AltJsonWriter", "BM_Encode_nlohmann" },
        };
        for (auto [ours, peer] : pairs) {
            auto mine = m_megabytesPerSecond.find(ours);
            auto theirs = m_megabytesPerSecond.find(peer);
            if (mine == m_megabytesPerSecond.end() || theirs == m_megabytesPerSecond.end())
                continue;
            std::printf("%-24s %8.1f MB/s   %-26s %8.1f MB/s   ratio %.2f\n", ours, mine->second, peer, theirs->second,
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
    corpus();
    ThroughputReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
