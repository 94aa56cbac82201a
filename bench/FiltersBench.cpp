// Frames per second of a 1280 × 720 still picture through the look filters
// that cost the most, each frame read back as an image.

#include "bench/HdPicture.hpp"
#include "src/pipeline/FxCustomColor.hpp"
#include "src/pipeline/FxPicture.hpp"
#include "src/pipeline/FxTiltShiftFilter.hpp"
#include "src/pipeline/FxUnsharpMaskFilter.hpp"

#include <benchmark/benchmark.h>

namespace {

// Works for any default-constructible look that can be a target of FxPicture. The picture, the
// look and their link are all made once, outside the loop, so only processing and read-back are
// timed.
template<typename Look>
void runLook(benchmark::State& state)
{
    auto picture = std::make_shared<FxPicture>(hdPicture());
    auto look = std::make_shared<Look>();
    picture->addTarget(look);
    for (auto _ : state) {
        picture->processImage();
        // The result is read back on every frame; an empty image marks the run as failed instead
        // of timing nothing.
        auto image = look->imageFromCurrentlyProcessedOutput();
        if (!image)
            state.SkipWithError("no image read back");
        benchmark::DoNotOptimize(image);
    }
    // A rate counter divides iterations by the run's time. Because these rows use real time, the
    // result is wall-clock frames per second.
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_CustomColorWithReadBack(benchmark::State& state)
{
    runLook<FxCustomColor>(state);
}
// Wall-clock time, so any wait for rendering and read-back is counted along with the CPU's work.
BENCHMARK(BM_CustomColorWithReadBack)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TiltShiftGroupWithReadBack(benchmark::State& state)
{
    runLook<FxTiltShiftFilter>(state);
}
BENCHMARK(BM_TiltShiftGroupWithReadBack)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UnsharpMaskGroupWithReadBack(benchmark::State& state)
{
    runLook<FxUnsharpMaskFilter>(state);
}
BENCHMARK(BM_UnsharpMaskGroupWithReadBack)->Unit(benchmark::kMillisecond)->UseRealTime();

}

BENCHMARK_MAIN();
