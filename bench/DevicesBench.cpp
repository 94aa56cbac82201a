// What filming from a movie file costs next to the synthetic camera, in the
// same run: camera at 1280 × 720 → colour look → movie writer, a take of
// 120 frames finished before it counts, once with a movie file (H.264 at
// 1280 × 720, decoded on the device's own thread, converted to BGRA into the
// pool) as the camera and once with the synthetic camera. The movie holds
// the synthetic camera's own picture, so that the encoder at the end of the
// road has the same work on both and what differs is the camera. Both run as one
// figure each and in alternating rounds, whose median ratio (synthetic
// seconds / movie seconds, the movie road's speed as a share of the
// synthetic one's) is what holds on a loaded machine. Prints the ratios.

#include "bench/BenchPeers.hpp"
#include "bench/BenchRatios.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/media/AssetWriter.hpp"
#include "platform/media/AssetWriterInput.hpp"
#include "platform/media/CameraTestPattern.hpp"
#include "platform/media/CaptureSession.hpp"
#include "platform/media/FFmpegCaptureDevice.hpp"
#include "src/camera/LookCatalogue.hpp"
#include "src/pipeline/FxMovieWriter.hpp"
#include "src/pipeline/FxVideoCamera.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

constexpr int kColourLook = 21;
constexpr int kTakeFrames = 120;
const plat::Size kMovieSize { 1280, 720 };

std::filesystem::path benchPath(const std::string& name)
{
    return std::filesystem::temp_directory_path() / ("lenscrest-bench-" + name + "-" + std::to_string(getpid()));
}

// A 10 s H.264 movie at 1280 × 720, 30 frames a second, of the synthetic
// camera's frames 0 to 299, made once.
const std::filesystem::path& sourceMovie()
{
    static const std::filesystem::path path = [] {
        constexpr int kMovieFrames = 300;
        auto movie = benchPath("camera").replace_extension(".mp4");
        const std::string command = "ffmpeg -hide_banner -loglevel error -y -f rawvideo -pix_fmt bgra -s 1280x720 -r 30 -i - "
                                    "-c:v libx264 -preset veryfast -pix_fmt yuv420p "
            + movie.string();
        FILE* encoder = popen(command.c_str(), "w");
        if (!encoder) {
            std::fprintf(stderr, "could not start ffmpeg\n");
            return movie;
        }
        auto frame = plat::PixelBuffer::create(1280, 720);
        plat::PixelBufferLock lock(*frame);
        bool written = true;
        for (int number = 0; number < kMovieFrames && written; ++number) {
            plat::CameraTestPattern::render(*frame, static_cast<std::uint64_t>(number));
            for (int y = 0; y < frame->height() && written; ++y)
                written = std::fwrite(frame->baseAddress() + frame->bytesPerRow() * static_cast<std::size_t>(y), 4,
                              static_cast<std::size_t>(frame->width()), encoder)
                    == static_cast<std::size_t>(frame->width());
        }
        if (pclose(encoder) != 0 || !written)
            std::fprintf(stderr, "could not make the movie with ffmpeg\n");
        return movie;
    }();
    return path;
}

// Camera → colour look → movie writer at the camera's size.
class RecordingRoad {
public:
    explicit RecordingRoad(std::shared_ptr<plat::CaptureDevice> camera, const std::string& name)
        : m_clip(benchPath(name).replace_extension(".mov"))
    {
        auto synthetic = plat::CaptureDevice::syntheticDevices();
        plat::CaptureDevice::setDevices({ camera ? camera : synthetic[0], synthetic[2] });
        m_camera = FxVideoCamera::create(plat::kCaptureSessionPreset1280x720, plat::CaptureDevicePosition::Back);
        plat::CaptureDevice::setDevices(synthetic);
        m_look = LookCatalogue::buildLook(kColourLook);
        m_camera->addTarget(m_look.input);
        m_camera->captureSession()->setManualStepping(true);
        m_camera->startCameraCapture();
    }
    ~RecordingRoad()
    {
        m_camera->stopCameraCapture();
        std::filesystem::remove(m_clip);
    }

    // Seconds for one take from the first frame to the finished file.
    double recordTake(benchmark::State& state)
    {
        std::filesystem::remove(m_clip);
        auto writer = FxMovieWriter::create(m_clip, kMovieSize);
        m_look.filter->addTarget(writer);
        writer->startRecording();
        auto& session = *m_camera->captureSession();
        const auto start = std::chrono::steady_clock::now();
        for (int frame = 0; frame < kTakeFrames; ++frame) {
            // Readiness comes from the encoder's thread without waking the
            // main loop: looked at every millisecond, not every loop turn's
            // 50 ms, which would round each take's time to whole turns.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (writer->assetWriter()->status() == plat::AssetWriterStatus::Writing && !writer->hasFailed()
                && !writer->isReadyForMoreFrames()
                && std::chrono::steady_clock::now() < deadline)
                plat::RunLoop::main().runOnce(0.001);
            if (!session.deliverNextVideoFrame())
                state.SkipWithError("no frame delivered");
        }
        writer->finishRecording();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (writer->hasFailed())
            state.SkipWithError("the movie writer failed");
        m_look.filter->removeTarget(writer);
        return seconds;
    }

private:
    std::shared_ptr<FxVideoCamera> m_camera;
    LookCatalogue::BuiltLook m_look;
    std::filesystem::path m_clip;
};

std::shared_ptr<plat::CaptureDevice> movieCamera()
{
    plat::FFmpegInput input;
    input.url = sourceMovie().string();
    return plat::FFmpegCaptureDevice::createCamera(plat::CaptureDevicePosition::Back, input.url, "movie", input);
}

void runRoad(benchmark::State& state, std::shared_ptr<plat::CaptureDevice> camera, const std::string& name)
{
    RecordingRoad road(std::move(camera), name);
    // A take first that does not count: the first road in the process would
    // otherwise pay alone for the look's shaders being compiled.
    road.recordTake(state);
    for (auto _ : state)
        state.SetIterationTime(road.recordTake(state));
    state.counters["fps"]
        = benchmark::Counter(static_cast<double>(state.iterations() * kTakeFrames), benchmark::Counter::kIsRate);
}

void BM_MovieFileCameraRecordingRoad1280x720(benchmark::State& state)
{
    runRoad(state, movieCamera(), "movie-road");
}
BENCHMARK(BM_MovieFileCameraRecordingRoad1280x720)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_SyntheticCameraRecordingRoad1280x720(benchmark::State& state)
{
    runRoad(state, nullptr, "synthetic-road");
}
BENCHMARK(BM_SyntheticCameraRecordingRoad1280x720)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_MovieFileCameraAgainstSyntheticInRounds(benchmark::State& state)
{
    constexpr int kRounds = 11;
    RecordingRoad movie(movieCamera(), "movie-rounds");
    RecordingRoad synthetic(nullptr, "synthetic-rounds");
    for (auto _ : state) {
        auto rounds = bench::ratiosInAlternatingRounds(
            kRounds, [&] { return movie.recordTake(state); }, [&] { return synthetic.recordTake(state); });
        bench::reportComparison(state,
            "a take of 120 frames at 1280 x 720 through a colour look into the movie writer, filmed from a movie file "
            "of the synthetic camera's picture (decoded on the device's thread)",
            "the same take filmed from the synthetic camera", rounds);
    }
}
BENCHMARK(BM_MovieFileCameraAgainstSyntheticInRounds)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nBoth roads: the same 120-frame take at 1280 x 720 through a colour look into the movie writer, the "
                "camera a movie file of the synthetic camera's picture or the synthetic camera itself.\n");
    reporter.printRatio("BM_MovieFileCameraRecordingRoad1280x720", "BM_SyntheticCameraRecordingRoad1280x720");
    bench::printComparisons();
    std::filesystem::remove(sourceMovie());
    return 0;
}
