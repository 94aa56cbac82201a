// What recording costs, each figure next to its peer in the same run:
// - the synthetic camera at 1280 × 720 through a colour look into the
//   preview, and the same chain while it also records (aspect crop, lens
//   crop, movie writer with the microphone's sound); each recorded frame
//   waits for the encoder, so that is what a take sustains without drops;
// - the recording road (camera → colour look → movie writer at 1280 × 720)
//   against the ffmpeg command line encoding the same frames from standard
//   input with the writer's x264 settings (veryfast, no B-frames, GOP 30);
// - camera → colour look → read-back, and camera → the raw-GL limit's own
//   shader → read-back, against the raw-GL limit with one pass.
// Prints the ratios at the end.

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
#include "bench/BenchPeers.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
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

constexpr int kTakeFrames = 120;
const plat::Size kMovieSize { 1280, 720 };

std::filesystem::path benchClipPath(const char* name)
{
    return std::filesystem::temp_directory_path() / (std::string("lenscrest-bench-") + name + "-" + std::to_string(getpid()) + ".mov");
}

// Camera → colour look → movie writer, the writer at the camera's size, so
// it reads the look's frame as it stands. One take of kTakeFrames frames per
// iteration, finished (every frame encoded and written) before the clock stops.
void BM_RecordingRoad1280x720(benchmark::State& state)
{
    auto camera = FxVideoCamera::create(plat::kCaptureSessionPreset1280x720, plat::CaptureDevicePosition::Back);
    auto look = LookCatalogue::buildLook(kWesternLook);
    camera->addTarget(look.input);
    camera->captureSession()->setManualStepping(true);
    camera->startCameraCapture();
    auto& session = *camera->captureSession();
    const auto clip = benchClipPath("road");
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(clip);
        auto writer = FxMovieWriter::create(clip, kMovieSize);
        look.filter->addTarget(writer);
        writer->startRecording();
        state.ResumeTiming();
        for (int frame = 0; frame < kTakeFrames; ++frame) {
            if (writer->assetWriter()->status() == plat::AssetWriterStatus::Writing)
                plat::RunLoop::main().runUntil(
                    [&] { return writer->hasFailed() || writer->assetWriterVideoInput()->isReadyForMoreMediaData(); });
            if (!session.deliverNextVideoFrame())
                state.SkipWithError("no frame delivered");
        }
        writer->finishRecording();
        state.PauseTiming();
        if (writer->hasFailed())
            state.SkipWithError("the movie writer failed");
        look.filter->removeTarget(writer);
        state.ResumeTiming();
    }
    camera->stopCameraCapture();
    std::filesystem::remove(clip);
    state.counters["fps"] = benchmark::Counter(
        static_cast<double>(state.iterations() * kTakeFrames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecordingRoad1280x720)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The peer: the same frames as the road's writer reads (the look's output,
// RGBA), piped into ffmpeg with the writer's x264 settings.
void BM_FfmpegSameFramesSameSettings1280x720(benchmark::State& state)
{
    std::vector<std::vector<unsigned char>> frames;
    {
        auto camera = FxVideoCamera::create(plat::kCaptureSessionPreset1280x720, plat::CaptureDevicePosition::Back);
        auto look = LookCatalogue::buildLook(kWesternLook);
        auto readBack = std::make_shared<bench::ReadBackTarget>();
        camera->addTarget(look.input);
        look.filter->addTarget(readBack);
        camera->captureSession()->setManualStepping(true);
        camera->startCameraCapture();
        for (int frame = 0; frame < kTakeFrames; ++frame) {
            camera->captureSession()->deliverNextVideoFrame();
            frames.push_back(readBack->pixels);
        }
        camera->stopCameraCapture();
    }
    const auto clip = benchClipPath("ffmpeg");
    const std::string command = "ffmpeg -hide_banner -loglevel error -f rawvideo -pix_fmt rgba -s 1280x720 "
                                "-framerate 30 -i - -c:v libx264 -preset veryfast -bf 0 -g 30 -pix_fmt yuv420p "
                                "-f mov -y "
        + clip.string();
    for (auto _ : state) {
        FILE* pipe = popen(command.c_str(), "w");
        if (!pipe) {
            state.SkipWithError("cannot run ffmpeg");
            break;
        }
        for (const auto& frame : frames)
            std::fwrite(frame.data(), 1, frame.size(), pipe);
        if (pclose(pipe) != 0)
            state.SkipWithError("ffmpeg failed");
    }
    std::filesystem::remove(clip);
    state.counters["fps"] = benchmark::Counter(
        static_cast<double>(state.iterations() * kTakeFrames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FfmpegSameFramesSameSettings1280x720)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void runCameraIntoReadBack(benchmark::State& state, const std::shared_ptr<FxInput>& input, FxOutput& output)
{
    auto camera = FxVideoCamera::create(plat::kCaptureSessionPreset1280x720, plat::CaptureDevicePosition::Back);
    auto readBack = std::make_shared<bench::ReadBackTarget>();
    camera->addTarget(input);
    output.addTarget(readBack);
    camera->captureSession()->setManualStepping(true);
    camera->startCameraCapture();
    for (auto _ : state)
        if (!camera->captureSession()->deliverNextVideoFrame())
            state.SkipWithError("no frame delivered");
    camera->stopCameraCapture();
    if (readBack->frames != static_cast<int>(state.iterations()))
        state.SkipWithError("frames were not read back");
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_CameraColourLookReadBack1280x720(benchmark::State& state)
{
    auto look = LookCatalogue::buildLook(kWesternLook);
    runCameraIntoReadBack(state, look.input, *look.filter);
}
BENCHMARK(BM_CameraColourLookReadBack1280x720)->Unit(benchmark::kMillisecond)->UseRealTime();

// The limit's own colour pass as a pipeline filter.
void BM_CameraLimitShaderReadBack1280x720(benchmark::State& state)
{
    auto filter = std::make_shared<FxFilter>(
        "precision mediump float; varying highp vec2 textureCoordinate; uniform sampler2D inputImageTexture; "
        "uniform float b; void main() { vec4 c = texture2D(inputImageTexture, textureCoordinate); "
        "float l = dot(c.rgb, vec3(0.2125, 0.7154, 0.0721)); c.rgb = mix(vec3(l), c.rgb, 0.8) + b; "
        "gl_FragColor = vec4((c.rgb - 0.5) * 1.2 + 0.5, c.a); }");
    filter->setFloat(0.01f, "b");
    runCameraIntoReadBack(state, filter, *filter);
}
BENCHMARK(BM_CameraLimitShaderReadBack1280x720)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawGlLimitOnePass(benchmark::State& state)
{
    bench::runRawGlLimit(state, 1);
}
BENCHMARK(BM_RawGlLimitOnePass)->Unit(benchmark::kMillisecond)->UseRealTime();

}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.printRatio("BM_CameraThroughLookIntoPreviewWhileRecording", "BM_CameraThroughLookIntoPreview");
    reporter.printRatio("BM_RecordingRoad1280x720", "BM_FfmpegSameFramesSameSettings1280x720");
    reporter.printRatio("BM_CameraColourLookReadBack1280x720", "BM_RawGlLimitOnePass");
    reporter.printRatio("BM_CameraLimitShaderReadBack1280x720", "BM_RawGlLimitOnePass");
    return 0;
}
