// Frames per second of a 1280 × 720 still picture through shader filters on
// the shared OpenGL ES context, each frame read back as an image.

#include "bench/HdPicture.hpp"
#include "src/pipeline/FxFilter.hpp"
#include "src/pipeline/FxPicture.hpp"

#include <benchmark/benchmark.h>

namespace {

// Links picture → filter 1 → … → filter N, moving previous along so each new filter becomes the
// last one's target; filterCount must be at least 1, since chain.back() is read.
void runChain(benchmark::State& state, int filterCount)
{
    auto picture = std::make_shared<FxPicture>(hdPicture());
    std::vector<std::shared_ptr<FxFilter>> chain;
    std::shared_ptr<FxOutput> previous = picture;
    for (int i = 0; i < filterCount; ++i) {
        chain.push_back(std::make_shared<FxFilter>());
        previous->addTarget(chain.back());
        previous = chain.back();
    }
    for (auto _ : state) {
        // Each iteration pushes the same still picture through the whole chain and reads back only
        // the last filter's output.
        picture->processImage();
        auto image = chain.back()->imageFromCurrentlyProcessedOutput();
        if (!image)
            state.SkipWithError("no image read back");
        // Keeps the read-back image from being optimised away.
        benchmark::DoNotOptimize(image);
    }
    // A rate counter divides iterations by elapsed time: 600 iterations in 2 s report 300 fps.
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_PassThroughFilterWithReadBack(benchmark::State& state)
{
    runChain(state, 1);
}
BENCHMARK(BM_PassThroughFilterWithReadBack)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ThreeFilterChainWithReadBack(benchmark::State& state)
{
    runChain(state, 3);
}
BENCHMARK(BM_ThreeFilterChainWithReadBack)->Unit(benchmark::kMillisecond)->UseRealTime();

}

BENCHMARK_MAIN();
