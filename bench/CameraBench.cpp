// Frames per second of the synthetic camera at 1280 × 720 through one shader
// filter into the on-screen view: capture, hand-over to the main thread,
// upload, filter, view drawing and present, each frame finished on the GPU.

#include "platform/gl/GL.hpp"
#include "src/pipeline/FxFilter.hpp"
#include "src/pipeline/FxVideoCamera.hpp"
#include "src/pipeline/FxView.hpp"

#include <benchmark/benchmark.h>

namespace {

void BM_CameraThroughFilterIntoView(benchmark::State& state)
{
    auto camera = FxVideoCamera::create(plat::kCaptureSessionPreset1280x720, plat::CaptureDevicePosition::Back);
    auto filter = std::make_shared<FxFilter>();
    auto view = std::make_shared<FxView>(plat::Rect(0, 0, 1024, 768));
    camera->addTarget(filter);
    filter->addTarget(view);
    camera->setRunBenchmark(true);
    camera->captureSession()->setManualStepping(true);
    camera->startCameraCapture();
    for (auto _ : state) {
        if (!camera->captureSession()->deliverNextVideoFrame())
            state.SkipWithError("no frame delivered");
        glFinish();
    }
    camera->stopCameraCapture();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["graph_ms"] = camera->averageFrameDurationDuringCapture();
}
BENCHMARK(BM_CameraThroughFilterIntoView)->Unit(benchmark::kMillisecond)->UseRealTime();

}

BENCHMARK_MAIN();
