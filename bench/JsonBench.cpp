// Decode and encode throughput of both JSON codecs on the shared corpus
// (json-corpus.py, 5.65 MB of status-feed JSON), and of the strict codec's
// decode into a read-only JsonDocument, next to RapidJSON's DOM and
// writer, simdjson's DOM parser and nlohmann-json in the same run. Every
// figure is corpus megabytes per second, so a ratio is a ratio of times for
// the same document. A decode includes tearing the tree down, as the peers'
// documents are torn down in their loops; a JsonDocument, like RapidJSON's
// Document, is made afresh for each decode. After the table, each of our
// codecs is held against RapidJSON (and simdjson for decoding) in
// alternating rounds, and the ratio printed with its spread: project / peer.
//
// The corpus path is built in; LENSCREST_JSON_CORPUS overrides it, and
// LENSCREST_JSON_ROUNDS sets the rounds (31).

#include "bench/BenchRatios.hpp"
#include "src/http/json/AltJsonParser.hpp"
#include "src/http/json/AltJsonWriter.hpp"
#include "src/http/json/JSONDecoder.hpp"
#include "src/http/json/JcSerializer.hpp"
#include "src/http/json/JsonDocument.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <simdjson.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

// Read once and kept. A non-empty LENSCREST_JSON_CORPUS takes the place of the built-in path; an
// empty one is ignored.
const std::string& corpus()
{
    static const std::string text = [] {
        const char* path = std::getenv("LENSCREST_JSON_CORPUS");
        if (!path || !*path)
            path = LENSCREST_JSON_CORPUS;
        std::ifstream in(path, std::ios::binary);
        std::stringstream contents;
        contents << in.rdbuf();
        // An unreadable or empty corpus ends the process, so no rate is ever computed on zero
        // bytes.
        if (!in || contents.str().empty()) {
            std::fprintf(stderr, "cannot read the JSON corpus %s\n", path);
            std::exit(1);
        }
        return contents.str();
    }();
    return text;
}

// Bytes are the iterations times the corpus size, so every row is corpus MB/s and ratios between
// rows are ratios of time.
void countCorpusBytes(benchmark::State& state)
{
    state.SetBytesProcessed(std::int64_t(state.iterations() * corpus().size()));
}

// The decoder is reused, while each value leaves scope at the end of its iteration, so teardown is
// timed, as it is for the peers.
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

// Same loop, but decoding into the read-only JsonDocument instead of a plat::Value tree.
void BM_Decode_JsonDocument(benchmark::State& state)
{
    const std::string& text = corpus();
    JSONDecoder decoder;
    for (auto _ : state) {
        auto document = decoder.documentWithString(text);
        if (!document)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(document);
    }
    countCorpusBytes(state);
}

// The lenient codec, under the same loop and byte count.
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

// A fresh Document each iteration, so RapidJSON's allocation and teardown are timed, as ours are.
// Parse reads the NUL-terminated c_str().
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

// simdjson's parser is reused across iterations, so its buffers are allocated once; its result is
// a view into the parser's own memory.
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

// nlohmann reports a bad document by throwing, so there is no error check in the loop.
void BM_Decode_nlohmann(benchmark::State& state)
{
    const std::string& text = corpus();
    for (auto _ : state) {
        auto value = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    countCorpusBytes(state);
}

// The corpus is decoded once, outside the loop, so only encoding into one string is timed.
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

// Decoded by its own codec's parser, so each encoder writes the tree its partner built.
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

// The DOM is parsed once; a new StringBuffer and Writer each iteration count the buffer's growth
// in the timing.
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

// dump() with no arguments writes compact text, as the other encoders do.
void BM_Encode_nlohmann(benchmark::State& state)
{
    nlohmann::json value = nlohmann::json::parse(corpus());
    for (auto _ : state) {
        std::string text = value.dump();
        benchmark::DoNotOptimize(text);
    }
    countCorpusBytes(state);
}

// Registration order is the order the table prints.
BENCHMARK(BM_Decode_JSONDecoder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_JsonDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_AltJsonParser)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_RapidJsonDom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_SimdjsonDom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_JcSerializer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_AltJsonWriter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_RapidJsonWriter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_nlohmann)->Unit(benchmark::kMillisecond);

// Each ratio comes from our codec and the peer run in alternating rounds
// on the same corpus: the median of the rounds' ratios with their spread,
// printed at the end with the other comparisons.
template<typename Ours, typename Peer>
void comparePaired(const std::string& ours, Ours&& runOurs, const std::string& peer, Peer&& runPeer, int rounds)
{
    // A few passes a round, so that one round outlasts a scheduler's hiccup.
    constexpr int kPassesPerRound = 3;
    // One measurement times three back-to-back passes as a single span.
    auto passes = [](auto& run) {
        return bench::secondsFor([&] {
            for (int pass = 0; pass < kPassesPerRound; ++pass)
                run();
        });
    };
    // Ours and the peer take turns round by round, so drift in machine load falls on both sides
    // alike.
    auto result = bench::ratiosInAlternatingRounds(
        rounds, [&] { return passes(runOurs); }, [&] { return passes(runPeer); });
    // Megabytes handled per measurement. For example, with a 5.65 MB corpus and three passes, that
    // is 16.95 MB; a median of 0.05 s for a round then gives 339 MB/s.
    const double megabytes = kPassesPerRound * corpus().size() / 1e6;
    // Kept for printComparisons at the end, and returned here so the same spread can be printed at
    // once.
    const auto spread = bench::keepComparison(ours, peer, result);
    // Prints the median ratio, then the middle half, then the full range of the rounds, followed
    // by each side's MB/s from its median seconds.
    std::printf("%.2f (%.2f-%.2f; %.2f-%.2f)  %.1f MB/s against %.1f MB/s: %s, against %s\n", spread.median,
        spread.lowerQuartile, spread.upperQuartile, spread.lowest, spread.highest,
        megabytes / bench::medianOf(result.projectSeconds), megabytes / bench::medianOf(result.peerSeconds), ours.c_str(),
        peer.c_str());
}

// Where a decode's time goes: building the tree, and tearing it down, each
// best of its rounds, next to RapidJSON's whole parse in the same rounds.
void printDecodeSplit(JSONDecoder& decoder, int rounds)
{
    using Clock = std::chrono::steady_clock;
    const std::string& text = corpus();
    // Starting at 1e9 seconds means the first round always replaces these bests; each one is then
    // the minimum over all rounds.
    double bestBuild = 1e9;
    double bestTeardown = 1e9;
    double bestPeer = 1e9;
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        // Build and teardown get separate clocks: reset() destroys the tree between the two time
        // stamps.
        std::optional<plat::Value> value = decoder.objectWithString(text);
        auto built = Clock::now();
        value.reset();
        auto tornDown = Clock::now();
        {
            rapidjson::Document document;
            if (document.Parse(text.c_str()).HasParseError())
                std::abort();
        }
        auto peerDone = Clock::now();
        bestBuild = std::min(bestBuild, std::chrono::duration<double>(built - start).count());
        bestTeardown = std::min(bestTeardown, std::chrono::duration<double>(tornDown - built).count());
        bestPeer = std::min(bestPeer, std::chrono::duration<double>(peerDone - tornDown).count());
    }
    std::printf("JSONDecoder split: build %.1f ms, teardown %.1f ms; RapidJSON DOM parse and teardown %.1f ms\n",
        bestBuild * 1e3, bestTeardown * 1e3, bestPeer * 1e3);
}

// The same for a JsonDocument, with its size.
void printDocumentSplit(JSONDecoder& decoder, int rounds)
{
    using Clock = std::chrono::steady_clock;
    const std::string& text = corpus();
    double bestBuild = 1e9;
    double bestTeardown = 1e9;
    // Taken from the last round; every round decodes the same bytes, so the counts do not vary.
    std::size_t nodes = 0;
    std::size_t stringBytes = 0;
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        std::optional<JsonDocument> document = decoder.documentWithString(text);
        auto built = Clock::now();
        nodes = document->nodeCount();
        stringBytes = document->stringBytes();
        document.reset();
        auto tornDown = Clock::now();
        bestBuild = std::min(bestBuild, std::chrono::duration<double>(built - start).count());
        bestTeardown = std::min(bestTeardown, std::chrono::duration<double>(tornDown - built).count());
    }
    // nodes times sizeof(JsonNode) is the node storage in MB, printed next to the string bytes.
    std::printf("JsonDocument split: build %.1f ms, teardown %.1f ms; %zu nodes (%.1f MB), %.1f MB of strings\n",
        bestBuild * 1e3, bestTeardown * 1e3, nodes, nodes * sizeof(JsonNode) / 1e6, stringBytes / 1e6);
}

void printRatios(int rounds)
{
    const std::string& text = corpus();
    // The "3 passes" in this heading must be kept in step with kPassesPerRound by hand.
    std::printf("\ncorpus: %.2f MB; %d alternating rounds of 3 passes a comparison; project / peer speed, median (middle half; all "
                "rounds)\n",
        text.size() / 1e6, rounds);
    JSONDecoder decoder;
    AltJsonParser parser;
    // Each lambda aborts on a failed decode or encode, so no comparison can quietly time a
    // failure.
    auto decodeStrict = [&] {
        if (!decoder.objectWithString(text))
            std::abort();
    };
    auto decodeDocument = [&] {
        if (!decoder.documentWithString(text))
            std::abort();
    };
    auto decodeLenient = [&] {
        if (!parser.objectWithString(text))
            std::abort();
    };
    auto decodeRapidJson = [&] {
        rapidjson::Document document;
        if (document.Parse(text.c_str()).HasParseError())
            std::abort();
    };
    // Made once, outside its lambda, so simdjson keeps reusing its buffers, as the heading line
    // says.
    simdjson::dom::parser simdParser;
    auto decodeSimdjson = [&] {
        if (simdParser.parse(text).error())
            std::abort();
    };
    comparePaired("the corpus decoded into a read-only JsonDocument, torn down", decodeDocument,
        "RapidJSON's DOM parsing the same bytes, torn down", decodeRapidJson, rounds);
    comparePaired("the corpus decoded by JSONDecoder into a plat::Value tree, torn down", decodeStrict,
        "RapidJSON's DOM parsing the same bytes, torn down", decodeRapidJson, rounds);
    comparePaired("the corpus decoded by AltJsonParser into a plat::Value tree, torn down", decodeLenient,
        "RapidJSON's DOM parsing the same bytes, torn down", decodeRapidJson, rounds);
    // The time splits print between the RapidJSON and simdjson comparisons, each over the same
    // number of rounds.
    printDecodeSplit(decoder, rounds);
    printDocumentSplit(decoder, rounds);
    comparePaired("the corpus decoded into a read-only JsonDocument, torn down", decodeDocument,
        "simdjson's DOM parser on the same bytes (its parser reused)", decodeSimdjson, rounds);
    comparePaired("the corpus decoded by JSONDecoder into a plat::Value tree, torn down", decodeStrict,
        "simdjson's DOM parser on the same bytes (its parser reused)", decodeSimdjson, rounds);
    comparePaired("the corpus decoded by AltJsonParser into a plat::Value tree, torn down", decodeLenient,
        "simdjson's DOM parser on the same bytes (its parser reused)", decodeSimdjson, rounds);

    // Each encoder's input is decoded by its own codec, outside the timed lambdas.
    plat::Value strictValue = *decoder.objectWithString(text);
    plat::Value lenientValue = *parser.objectWithString(text);
    rapidjson::Document document;
    document.Parse(text.c_str());
    AltJsonWriter writer;
    auto encodeStrict = [&] {
        if (!JcSerializer::serializeObject(strictValue, 0, JcSerializer::EncodeOptionAsString, {}, nullptr))
            std::abort();
    };
    auto encodeLenient = [&] {
        if (!writer.stringWithObject(lenientValue))
            std::abort();
    };
    auto encodeRapidJson = [&] {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> rapidWriter(buffer);
        document.Accept(rapidWriter);
        benchmark::DoNotOptimize(buffer.GetString());
    };
    {
        // The same text out of each, or the encoders' work differs.
        rapidjson::StringBuffer buffer;
        // Each side's output size is printed so a reader can check that the encoders wrote text of
        // comparable length.
        rapidjson::Writer<rapidjson::StringBuffer> rapidWriter(buffer);
        document.Accept(rapidWriter);
        const auto strictText = JcSerializer::serializeObject(strictValue, 0, JcSerializer::EncodeOptionAsString, {}, nullptr);
        const auto lenientText = writer.stringWithObject(lenientValue);
        // A size of 0 stands for an encoder that returned nothing.
        std::printf("encoded sizes: JcSerializer %zu, AltJsonWriter %zu, RapidJSON Writer %zu bytes\n",
            strictText ? strictText->size() : 0, lenientText ? lenientText->size() : 0, buffer.GetSize());
    }
    // The encode comparisons against RapidJSON's Writer; simdjson is left out of this pair.
    comparePaired("the decoded corpus encoded by JcSerializer into one compact string", encodeStrict,
        "RapidJSON's Writer encoding its DOM of it into a StringBuffer", encodeRapidJson, rounds);
    comparePaired("the decoded corpus encoded by AltJsonWriter into one compact string", encodeLenient,
        "RapidJSON's Writer encoding its DOM of it into a StringBuffer", encodeRapidJson, rounds);
}

}

int main(int argc, char** argv)
{
    // Initialize consumes the library's flags; anything left over is reported, and the run stops
    // with status 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Loading the corpus before any benchmark keeps the file read out of the first row's timing,
    // and exits early if it cannot be read.
    corpus();
    benchmark::RunSpecifiedBenchmarks();
    const char* rounds = std::getenv("LENSCREST_JSON_ROUNDS");
    // A positive LENSCREST_JSON_ROUNDS sets the rounds; an unset, zero, negative or non-numeric
    // value falls back to 31.
    printRatios(rounds && std::atoi(rounds) > 0 ? std::atoi(rounds) : 31);
    benchmark::Shutdown();
    // Prints the comparisons kept through keepComparison, after the per-pair lines above.
    bench::printComparisons();
    return 0;
}
