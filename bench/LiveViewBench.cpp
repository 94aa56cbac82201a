// The heaviest look live: the synthetic camera at 1280 × 720 through the
// tilt-shift look (a two-pass blur and the mix: three passes) into a view of
// 1280 × 720 pixels (a fourth pass), each frame finished on the GPU, against
// the raw-GL limit with four passes. Mesa's rasteriser gets two threads, as
// on a small machine: LP_NUM_THREADS=2 is set before the first context.
// Also in alternating rounds against the limit ("InRounds"): the median of
// the rounds' ratios. Prints the ratios at the end.

#include "platform/gl/GL.hpp"
#include "platform/ui/Screen.hpp"
#include "src/pipeline/FxTiltShiftFilter.hpp"
#include "src/pipeline/FxVideoCamera.hpp"
#include "src/pipeline/FxView.hpp"
#include "bench/BenchPeers.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

namespace {

// The camera through the tilt-shift look into a view of 1280 × 720 pixels.
struct TiltShiftIntoView {
    std::shared_ptr<FxVideoCamera> camera;
    std::shared_ptr<FxTiltShiftFilter> tiltShift;
    std::shared_ptr<FxView> view;

    TiltShiftIntoView()
        : camera(FxVideoCamera::create(plat::kCaptureSessionPreset1280x720, plat::CaptureDevicePosition::Back))
        , tiltShift(std::make_shared<FxTiltShiftFilter>())
    {
        const double scale = plat::Screen::mainScreen().scale();
        view = std::make_shared<FxView>(plat::Rect(0, 0, 1280 / scale, 720 / scale));
        camera->addTarget(tiltShift);
        tiltShift->addTarget(view);
        camera->captureSession()->setManualStepping(true);
        camera->startCameraCapture();
    }
    ~TiltShiftIntoView() { camera->stopCameraCapture(); }

    // Each frame finished on the GPU, as a view shows it.
    bool deliverFrame()
    {
        const bool delivered = camera->captureSession()->deliverNextVideoFrame();
        glFinish();
        return delivered;
    }

    double secondsFor(int frames)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int frame = 0; frame < frames; ++frame)
            deliverFrame();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

void BM_TiltShiftLiveIntoView1280x720TwoThreads(benchmark::State& state)
{
    TiltShiftIntoView chain;
    for (auto _ : state) {
        if (!chain.deliverFrame())
            state.SkipWithError("no frame delivered");
    }
    if (chain.view->sizeInPixels() != plat::Size { 1280, 720 })
        state.SkipWithError("the view is not 1280 x 720 pixels");
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TiltShiftLiveIntoView1280x720TwoThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same chain and the four-pass limit in alternating rounds of 20 frames.
void BM_TiltShiftLiveIntoViewAgainstLimitInRoundsTwoThreads(benchmark::State& state)
{
    constexpr int kRounds = 11;
    constexpr int kFramesPerRound = 20;
    TiltShiftIntoView chain;
    bench::RawGlLimit limit(4);
    chain.secondsFor(3);
    for (auto _ : state)
        state.counters["ratio"] = bench::medianRatioInAlternatingRounds(
            kRounds, [&] { return chain.secondsFor(kFramesPerRound); }, [&] { return limit.secondsFor(kFramesPerRound); });
    if (chain.view->sizeInPixels() != plat::Size { 1280, 720 })
        state.SkipWithError("the view is not 1280 x 720 pixels");
}
BENCHMARK(BM_TiltShiftLiveIntoViewAgainstLimitInRoundsTwoThreads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_RawGlLimitFourPassesTwoThreads(benchmark::State& state)
{
    bench::runRawGlLimit(state, 4);
}
BENCHMARK(BM_RawGlLimitFourPassesTwoThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

}

int main(int argc, char** argv)
{
    setenv("LP_NUM_THREADS", "2", 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.printRatio("BM_TiltShiftLiveIntoView1280x720TwoThreads", "BM_RawGlLimitFourPassesTwoThreads");
    reporter.printMedianRatios();
    return 0;
}
