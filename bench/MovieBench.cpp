// How many times faster than real time 1280 × 720 frames at 30 fps go from
// the graph into a movie file: the synthetic camera through one shader
// filter into the movie writer (read-back, colour conversion, H.264 with
// libx264, the "mov" muxer), paced by the writer. Next to it, the ffmpeg
// command line encoding the same frames, handed over raw, with the same
// encoder settings.

#include "platform/core/Files.hpp"
#include "platform/core/Log.hpp"
#include "platform/media/CameraTestPattern.hpp"
#include "src/pipeline/FxFilter.hpp"
#include "src/pipeline/FxMovieWriter.hpp"
#include "src/pipeline/FxVideoCamera.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFrames = 60;
constexpr double kFramesPerSecond = 30;

std::filesystem::path scratchFolder()
{
    static std::filesystem::path folder = [] {
        auto path = std::filesystem::temp_directory_path() / ("lenscrest-bench-movie-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        std::atexit([] { std::filesystem::remove_all(scratchFolder()); });
        return path;
    }();
    return folder;
}

std::filesystem::path freshMoviePath()
{
    static int count = 0;
    return scratchFolder() / plat::format("movie-%d.mov", count++);
}

void BM_GraphIntoMovieFile(benchmark::State& state)
{
    auto camera = FxVideoCamera::create(plat::kCaptureSessionPreset1280x720, plat::CaptureDevicePosition::Back);
    auto filter = std::make_shared<FxFilter>();
    camera->addTarget(filter);
    camera->captureSession()->setManualStepping(true);
    camera->startCameraCapture();
    for (auto _ : state) {
        const auto path = freshMoviePath();
        auto writer = FxMovieWriter::create(path, plat::Size(kWidth, kHeight));
        filter->addTarget(writer);
        // Each frame is made when the writer can take it, so none is dropped.
        writer->setEncodingLiveVideo(false);
        int frames = 0;
        bool finished = false;
        writer->setVideoInputReadyCallback([&] {
            if (frames == kFrames) {
                writer->setVideoInputReadyCallback(nullptr);
                finished = true;
                return;
            }
            camera->captureSession()->deliverNextVideoFrame();
            ++frames;
        });
        writer->startRecording();
        writer->enableSynchronizationCallbacks();
        plat::RunLoop::main().runUntil([&] { return finished; }, 600);
        writer->finishRecording();
        filter->removeTarget(writer);
        if (writer->hasFailed() || !std::filesystem::exists(path))
            state.SkipWithError("the movie was not written");
        std::filesystem::remove(path);
    }
    camera->stopCameraCapture();
    state.counters["x_realtime"]
        = benchmark::Counter(state.iterations() * kFrames / kFramesPerSecond, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GraphIntoMovieFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);

// The same test-pattern frames as raw BGRA, made once.
const std::filesystem::path& rawFrames()
{
    static std::filesystem::path path = [] {
        auto file = scratchFolder() / "frames.bgra";
        std::ofstream out(file, std::ios::binary);
        auto buffer = plat::PixelBuffer::create(kWidth, kHeight);
        buffer->lockBaseAddress();
        for (int frame = 0; frame < kFrames; ++frame) {
            plat::CameraTestPattern::render(*buffer, std::uint64_t(frame));
            out.write(reinterpret_cast<const char*>(buffer->baseAddress()), std::streamsize(buffer->dataSize()));
        }
        buffer->unlockBaseAddress();
        return file;
    }();
    return path;
}

void BM_FfmpegCommandLine(benchmark::State& state)
{
    const auto& input = rawFrames();
    for (auto _ : state) {
        const auto output = freshMoviePath();
        const std::string command = plat::format(
            "ffmpeg -nostdin -loglevel error -y -f rawvideo -pix_fmt bgra -s %dx%d -r %g -i '%s' "
            "-c:v libx264 -preset veryfast -bf 0 -g 30 -pix_fmt yuv420p -f mov '%s'",
            kWidth, kHeight, kFramesPerSecond, input.c_str(), output.c_str());
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("ffmpeg failed (is it installed? run scripts/setup)");
        std::filesystem::remove(output);
    }
    state.counters["x_realtime"]
        = benchmark::Counter(state.iterations() * kFrames / kFramesPerSecond, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FfmpegCommandLine)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);

}

BENCHMARK_MAIN();
