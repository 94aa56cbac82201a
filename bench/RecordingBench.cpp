// What recording costs: frames per second of the synthetic camera at
// 1280 × 720 through a colour look into the preview, next to the same chain
// while it also records (aspect crop, lens crop, movie writer with the
// microphone's sound). Each recorded frame waits for the encoder, so the
// second figure is what the take can sustain without dropping frames.
// Prints the ratio of the two at the end.

#include "platform/core/RunLoop.hpp"
#include "platform/gl/GL.hpp"
#include "platform/media/AssetWriter.hpp"
#include "platform/media/AssetWriterInput.hpp"
#include "platform/media/CaptureSession.hpp"
#include "src/camera/AspectTable.hpp"
#include "src/camera/LookCatalogue.hpp"
#include "src/pipeline/FxCropFilter.hpp"
#include "src/pipeline/FxMovieWriter.hpp"
#include "src/pipeline/FxVideoCamera.hpp"
#include "src/pipeline/FxView.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <unistd.h>

namespace {

constexpr int kWesternLook = 21;

struct LiveChain {
    std::shared_ptr<FxVideoCamera> camera;
    LookCatalogue::BuiltLook look;
    std::shared_ptr<FxView> preview;

    LiveChain()
        : camera(FxVideoCamera::create(plat::kCaptureSessionPreset1280x720, plat::CaptureDevicePosition::Back))
        , look(LookCatalogue::buildLook(kWesternLook))
        , preview(std::make_shared<FxView>(plat::Rect(0, 34, 480, 253)))
    {
        camera->addTarget(look.input);
        look.filter->addTarget(preview);
        camera->captureSession()->setManualStepping(true);
        camera->startCameraCapture();
    }
    ~LiveChain() { camera->stopCameraCapture(); }
};

void BM_CameraThroughLookIntoPreview(benchmark::State& state)
{
    LiveChain chain;
    for (auto _ : state) {
        if (!chain.camera->captureSession()->deliverNextVideoFrame())
            state.SkipWithError("no frame delivered");
        glFinish();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CameraThroughLookIntoPreview)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CameraThroughLookIntoPreviewWhileRecording(benchmark::State& state)
{
    LiveChain chain;
    const auto clip = std::filesystem::temp_directory_path() / ("lenscrest-bench-" + std::to_string(getpid()) + ".m4v");
    std::filesystem::remove(clip);
    // 16:9 at 720 and the 50 mm lens, as a take would be made.
    const auto region = AspectTable::aspectRects(720, true)[0];
    auto aspectCrop = std::make_shared<FxCropFilter>(region);
    const double share = 32.0 / 50;
    auto lensCrop = std::make_shared<FxCropFilter>(plat::Rect((1 - share) / 2, (1 - share) / 2, share, share));
    auto writer = FxMovieWriter::create(clip, AspectTable::aspectSizes(720, true)[0]);
    chain.look.filter->addTarget(aspectCrop);
    aspectCrop->addTarget(lensCrop);
    lensCrop->addTarget(writer);
    chain.camera->setAudioEncodingTarget(writer);
    writer->startRecording();

    auto& session = *chain.camera->captureSession();
    std::int64_t frames = 0;
    std::int64_t soundBuffers = 0;
    for (auto _ : state) {
        while (soundBuffers * 1024.0 / 44100 < (frames + 1) / 30.0) {
            session.deliverNextAudioBuffer();
            ++soundBuffers;
        }
        if (writer->assetWriter()->status() == plat::AssetWriterStatus::Writing)
            plat::RunLoop::main().runUntil(
                [&] { return writer->hasFailed() || writer->assetWriterVideoInput()->isReadyForMoreMediaData(); });
        if (!session.deliverNextVideoFrame())
            state.SkipWithError("no frame delivered");
        glFinish();
        ++frames;
    }
    writer->finishRecording();
    if (writer->hasFailed())
        state.SkipWithError("the movie writer failed");
    chain.camera->setAudioEncodingTarget(nullptr);
    std::filesystem::remove(clip);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CameraThroughLookIntoPreviewWhileRecording)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each benchmark's frames per second for the ratio.
class FpsReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs) {
            if (auto found = run.counters.find("fps"); found != run.counters.end() && !run.error_occurred)
                fps[run.benchmark_name()] = found->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> fps;
};

}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    FpsReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto preview = reporter.fps.find("BM_CameraThroughLookIntoPreview/real_time");
    const auto recording = reporter.fps.find("BM_CameraThroughLookIntoPreviewWhileRecording/real_time");
    if (preview != reporter.fps.end() && recording != reporter.fps.end() && preview->second > 0)
        std::printf("recording / preview frames per second: %.1f / %.1f = %.2f\n", recording->second, preview->second,
            recording->second / preview->second);
    return 0;
}
