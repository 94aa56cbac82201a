// Frames per second of a 1280 × 720 still picture through the costliest
// filters of the catalogue, each frame read back as an image, next to the
// pass-through filter in the same run.

#include "bench/HdPicture.hpp"
#include "src/pipeline/FxBlurFilters.hpp"
#include "src/pipeline/FxFilter.hpp"
#include "src/pipeline/FxPicture.hpp"
#include "src/pipeline/FxStylizeFilters.hpp"

#include <benchmark/benchmark.h>

#include <functional>

namespace {

// The picture and the stage are set up once, outside the timed loop. Each iteration processes the
// picture again and reads the stage's output back as an image, so every frame's time includes the
// read-back.
void runStage(benchmark::State& state, const std::function<std::shared_ptr<FxOutput>()>& make)
{
    auto picture = std::make_shared<FxPicture>(hdPicture());
    auto stage = make();
    // make answers an FxOutput, and the stage must also be an FxInput to become the picture's
    // target; the cast yields null otherwise.
    picture->addTarget(std::dynamic_pointer_cast<FxInput>(stage));
    for (auto _ : state) {
        picture->processImage();
        auto image = stage->imageFromCurrentlyProcessedOutput();
        // A missing image marks the run as errored, and the loop stops at its next check.
        if (!image)
            state.SkipWithError("no image read back");
        benchmark::DoNotOptimize(image);
    }
    // kIsRate divides iterations by the run's seconds, which are wall time under UseRealTime: 120
    // iterations in 2 s give 60 fps.
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The pass-through filter gives the baseline cost of upload and read-back against which the costly
// filters are read.
void BM_PassThroughFilterWithReadBack(benchmark::State& state)
{
    runStage(state, [] { return std::make_shared<FxFilter>(); });
}
BENCHMARK(BM_PassThroughFilterWithReadBack)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KuwaharaRadius3WithReadBack(benchmark::State& state)
{
    runStage(state, [] { return std::make_shared<FxKuwaharaFilter>(); });
}
BENCHMARK(BM_KuwaharaRadius3WithReadBack)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FastBlurThreePassesWithReadBack(benchmark::State& state)
{
    runStage(state, [] {
        auto blur = std::make_shared<FxFastBlurFilter>();
        // Three passes are set before the stage is attached, so every timed frame runs all three.
        blur->setBlurPasses(3);
        return blur;
    });
}
BENCHMARK(BM_FastBlurThreePassesWithReadBack)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CannyEdgeGroupWithReadBack(benchmark::State& state)
{
    runStage(state, [] { return std::make_shared<FxCannyEdgeDetectionFilter>(); });
}
BENCHMARK(BM_CannyEdgeGroupWithReadBack)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SmoothToonGroupWithReadBack(benchmark::State& state)
{
    runStage(state, [] { return std::make_shared<FxSmoothToonFilter>(); });
}
BENCHMARK(BM_SmoothToonGroupWithReadBack)->Unit(benchmark::kMillisecond)->UseRealTime();

}

BENCHMARK_MAIN();
