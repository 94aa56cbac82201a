// What recording costs, each figure next to its peer in the same run:
// - the synthetic camera at 1280 × 720 through a colour look into the
//   preview, and the same chain while it also records (aspect crop, lens
//   crop, movie writer with the microphone's sound); each recorded frame
//   waits for the encoder, so that is what a take sustains without drops;
// - live takes at 1280 × 720 and 1920 × 1080 on the camera's own clock
//   (BM_LiveTake...), which print the frames made, dropped and in the file;
// - the recording road alone (camera → colour look → movie writer at
//   1280 × 720, a take of 300 frames);
// - the same work on both sides: our movie writer encoding 300 ready frames
//   (the look's output, rendered once) from memory, against the ffmpeg
//   command line encoding the same frames from a file, with the writer's
//   x264 settings (veryfast, no B-frames, GOP 30) into the same kind of
//   fragmented movie. Set-up is on both clocks: ours from making the writer
//   to the finished file, ffmpeg's from its process start to its exit;
// - camera → colour look → read-back, and camera → the raw-GL limit's own
//   shader → read-back, against the raw-GL limit with one pass.
// Those against a peer also run against it in alternating rounds (names
// ending "InRounds"), the figure that holds while other work loads the
// machine: the median of the rounds' ratios, printed at the end as
// "project / peer" with its spread and a line saying what each side did.

#include "bench/BenchPeers.hpp"
#include "bench/BenchRatios.hpp"
#include "bench/FramesInFile.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/gl/GL.hpp"
#include "platform/media/AssetWriter.hpp"
#include "platform/media/AssetWriterInput.hpp"
#include "platform/media/AssetWriterInputPixelBufferAdaptor.hpp"
#include "platform/media/CaptureSession.hpp"
#include "platform/media/FFmpegLibraries.hpp"
#include "src/camera/AspectTable.hpp"
#include "src/camera/LookCatalogue.hpp"
#include "src/pipeline/FxCropFilter.hpp"
#include "src/pipeline/FxMovieWriter.hpp"
#include "src/pipeline/FxVideoCamera.hpp"
#include "src/pipeline/FxView.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sched.h>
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
                [&] { return writer->hasFailed() || writer->isReadyForMoreFrames(); });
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

// A live take as the camera screen makes one: the camera runs on its own
// clock at 24 frames a second (nothing waits for the encoder), the colour
// look feeds the preview and, through the aspect and lens crops (16:9, the
// 50 mm lens), the movie writer with the microphone's sound. Counts the
// frames the camera made, those the take dropped (late at the camera, or
// refused by the encoder) and those in the file; a take that holds its rate
// has every frame the camera made in the file. LENSCREST_LIVE_TAKE_SECONDS
// sets its length (60 by default). Run it pinned (taskset) to the cores it
// is to be judged on: the rasteriser and the encoder use every core given.
unsigned coresGiven()
{
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof(cores), &cores) != 0)
        return 0;
    return static_cast<unsigned>(CPU_COUNT(&cores));
}

void runLiveTake(benchmark::State& state, const char* preset, int quality)
{
    const char* secondsSetting = std::getenv("LENSCREST_LIVE_TAKE_SECONDS");
    const double takeSeconds = secondsSetting ? std::atof(secondsSetting) : 60;
    auto camera = FxVideoCamera::create(preset, plat::CaptureDevicePosition::Back);
    auto look = LookCatalogue::buildLook(kWesternLook);
    auto preview = std::make_shared<FxView>(plat::Rect(0, 34, 480, 253));
    camera->addTarget(look.input);
    look.filter->addTarget(preview);
    const auto clip = std::filesystem::temp_directory_path() / ("lenscrest-bench-live-take-" + std::to_string(getpid()) + ".mov");
    std::filesystem::remove(clip);

    const auto& videoOutput = camera->videoOutput();
    for (auto _ : state) {
        camera->startCameraCapture();
        auto connection = videoOutput->connectionWithMediaType(plat::MediaType::Video);
        if (!connection || !connection->isVideoMinFrameDurationSupported()) {
            state.SkipWithError("the camera's frame rate cannot be set");
            break;
        }
        const auto frameDuration = plat::MediaTime::make(1, 24);
        connection->setVideoMinFrameDuration(frameDuration);
        connection->setVideoMaxFrameDuration(frameDuration);
        // A second to settle, as a person would wait before pressing record.
        plat::RunLoop::main().runFor(1);
        // Made when record is pressed, as the camera screen makes them.
        plat::ffmpeg::loadWritingLibraries();
        const auto region = AspectTable::aspectRects(quality, true)[0];
        auto aspectCrop = std::make_shared<FxCropFilter>(region);
        const double share = 32.0 / 50;
        auto lensCrop = std::make_shared<FxCropFilter>(plat::Rect((1 - share) / 2, (1 - share) / 2, share, share));
        auto writer = FxMovieWriter::create(clip, AspectTable::aspectSizes(quality, true)[0]);
        look.filter->addTarget(aspectCrop);
        aspectCrop->addTarget(lensCrop);
        lensCrop->addTarget(writer);
        look.filter->repeatLastFrameTo(aspectCrop);

        camera->setAudioEncodingTarget(writer);
        // As the camera screen does: the take starts behind the frame this
        // set-up held up, on the main queue, and counts from there.
        std::uint64_t handedOnBefore = 0;
        std::uint64_t lateBefore = 0;
        plat::dispatchAsyncMain([&] {
            handedOnBefore = camera->framesHandedOn();
            lateBefore = camera->lateFramesDropped();
            writer->startRecording();
        });
        plat::RunLoop::main().runFor(takeSeconds);
        const auto late = camera->lateFramesDropped() - lateBefore;
        const auto made = camera->framesHandedOn() - handedOnBefore + late;
        const auto dropped = late + writer->droppedFrameCount();
        camera->setAudioEncodingTarget(nullptr);
        look.filter->removeTarget(aspectCrop);
        writer->finishRecording();
        camera->stopCameraCapture();
        if (writer->hasFailed()) {
            state.SkipWithError("the movie writer failed");
            break;
        }
        const long framesInFile = bench::framesInFile(clip);
        std::filesystem::remove(clip);
        state.counters["frames_made"] = double(made);
        state.counters["frames_dropped"] = double(dropped);
        state.counters["frames_in_file"] = double(framesInFile);
        const auto movieSize = AspectTable::aspectSizes(quality, true)[0];
        std::printf("live take of %g s at 24 fps, camera %s, a %g x %g movie through a colour look, the 16:9 crop and "
                    "the 50 mm lens, on %u cores: %llu frames made, %llu dropped (%llu late at the camera, %llu "
                    "refused by the encoder), %ld in the file\n",
            takeSeconds, preset + std::strlen("AVCaptureSessionPreset"), movieSize.width, movieSize.height,
            coresGiven(), static_cast<unsigned long long>(made),
            static_cast<unsigned long long>(dropped), static_cast<unsigned long long>(late),
            static_cast<unsigned long long>(writer->droppedFrameCount()), framesInFile);
    }
}

void BM_LiveTakeAt24FramesASecond1280x720(benchmark::State& state)
{
    runLiveTake(state, plat::kCaptureSessionPreset1280x720, 720);
}
BENCHMARK(BM_LiveTakeAt24FramesASecond1280x720)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// The capture quality setting's 1080 preset.
void BM_LiveTakeAt24FramesASecond1920x1080(benchmark::State& state)
{
    runLiveTake(state, plat::kCaptureSessionPreset1920x1080, 1080);
}
BENCHMARK(BM_LiveTakeAt24FramesASecond1920x1080)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

constexpr int kTakeFrames = 300;
const plat::Size kMovieSize { 1280, 720 };

std::filesystem::path benchClipPath(const char* name)
{
    return std::filesystem::temp_directory_path() / (std::string("lenscrest-bench-") + name + "-" + std::to_string(getpid()) + ".mov");
}

// Camera → colour look → movie writer, the writer at the camera's size, so
// it reads the look's frame as it stands. A take is kTakeFrames frames,
// finished (every frame encoded and written) before it counts as done.
class RecordingRoad {
public:
    RecordingRoad()
        : m_camera(FxVideoCamera::create(plat::kCaptureSessionPreset1280x720, plat::CaptureDevicePosition::Back))
        , m_look(LookCatalogue::buildLook(kWesternLook))
        , m_clip(benchClipPath("road"))
    {
        m_camera->addTarget(m_look.input);
        m_camera->captureSession()->setManualStepping(true);
        m_camera->startCameraCapture();
    }
    ~RecordingRoad()
    {
        m_camera->stopCameraCapture();
        std::filesystem::remove(m_clip);
    }

    // Seconds for one take from making the writer to the finished file.
    double recordTake(benchmark::State& state)
    {
        std::filesystem::remove(m_clip);
        const auto start = std::chrono::steady_clock::now();
        auto writer = FxMovieWriter::create(m_clip, kMovieSize);
        m_look.filter->addTarget(writer);
        writer->startRecording();
        auto& session = *m_camera->captureSession();
        for (int frame = 0; frame < kTakeFrames; ++frame) {
            if (writer->assetWriter()->status() == plat::AssetWriterStatus::Writing)
                plat::RunLoop::main().runUntil(
                    [&] { return writer->hasFailed() || writer->isReadyForMoreFrames(); });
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

void BM_RecordingRoad1280x720(benchmark::State& state)
{
    RecordingRoad road;
    for (auto _ : state)
        state.SetIterationTime(road.recordTake(state));
    state.counters["fps"] = benchmark::Counter(
        static_cast<double>(state.iterations() * kTakeFrames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecordingRoad1280x720)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The peer: the same frames as the road's writer reads (the look's output,
// RGBA), kept in a file, encoded by ffmpeg with the writer's x264 settings
// into a movie in 1 s fragments, as the writer makes it.
class FfmpegSameFrames {
public:
    FfmpegSameFrames()
        : m_clip(benchClipPath("ffmpeg"))
        , m_frames(benchClipPath("frames").replace_extension(".rgba"))
    {
        auto camera = FxVideoCamera::create(plat::kCaptureSessionPreset1280x720, plat::CaptureDevicePosition::Back);
        auto look = LookCatalogue::buildLook(kWesternLook);
        auto readBack = std::make_shared<bench::ReadBackTarget>();
        camera->addTarget(look.input);
        look.filter->addTarget(readBack);
        camera->captureSession()->setManualStepping(true);
        camera->startCameraCapture();
        std::ofstream file(m_frames, std::ios::binary);
        for (int frame = 0; frame < kTakeFrames; ++frame) {
            camera->captureSession()->deliverNextVideoFrame();
            file.write(reinterpret_cast<const char*>(readBack->pixels.data()), std::streamsize(readBack->pixels.size()));
            m_pixels.insert(m_pixels.end(), readBack->pixels.begin(), readBack->pixels.end());
        }
        camera->stopCameraCapture();
    }

    // The frames, RGBA, one after another.
    const std::vector<std::uint8_t>& pixels() const { return m_pixels; }
    ~FfmpegSameFrames()
    {
        std::filesystem::remove(m_clip);
        std::filesystem::remove(m_frames);
    }

    double encodeTake(benchmark::State& state)
    {
        std::filesystem::remove(m_clip);
        const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -f rawvideo -pix_fmt rgba -s 1280x720 "
                                    "-framerate 30 -i '"
            + m_frames.string()
            + "' -c:v libx264 -preset veryfast -bf 0 -g 30 -pix_fmt yuv420p "
              "-movflags +delay_moov -frag_duration 1000000 -f mov -y '"
            + m_clip.string() + "'";
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("ffmpeg failed");
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

private:
    std::filesystem::path m_clip;
    std::filesystem::path m_frames;
    std::vector<std::uint8_t> m_pixels;
};

// Our side of the same work: the same ready frames, copied from memory
// into the writer's pool buffers (where the road's read-back lands them)
// and appended through the pixel-buffer adaptor: libyuv to YUV, x264 with
// the same settings, the movie in 1 s fragments. From making the writer to
// the finished file.
double encodeReadyFrames(benchmark::State& state, const std::vector<std::uint8_t>& pixels)
{
    const auto clip = benchClipPath("ready");
    std::filesystem::remove(clip);
    const int width = int(kMovieSize.width);
    const int height = int(kMovieSize.height);
    const std::size_t frameBytes = std::size_t(width) * height * 4;
    const auto start = std::chrono::steady_clock::now();
    auto writer = plat::AssetWriter::create(clip, plat::kFileTypeQuickTimeMovie);
    writer->setMovieFragmentInterval(plat::MediaTime::make(1000, 1000));
    auto input = plat::AssetWriterInput::createVideo({ plat::kVideoCodecH264, width, height });
    auto adaptor = plat::AssetWriterInputPixelBufferAdaptor::create(input, { plat::PixelFormat::RGBA32, width, height });
    writer->addInput(input);
    writer->startWriting();
    writer->startSessionAtSourceTime(plat::MediaTime::make(0, 30));
    for (int frame = 0; frame < kTakeFrames; ++frame) {
        // Readiness comes from the encoder's thread without waking the main
        // loop: looked at every millisecond, not every turn's 50 ms.
        while (writer->status() == plat::AssetWriterStatus::Writing && !input->isReadyForMoreMediaData())
            plat::RunLoop::main().runOnce(0.001);
        auto buffer = adaptor->pixelBufferPool()->createPixelBuffer();
        buffer->lockBaseAddress();
        std::memcpy(buffer->baseAddress(), pixels.data() + frameBytes * std::size_t(frame), frameBytes);
        buffer->unlockBaseAddress();
        adaptor->appendPixelBuffer(buffer, plat::MediaTime::make(frame, 30));
    }
    if (!writer->finishWriting())
        state.SkipWithError("the asset writer failed");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::filesystem::remove(clip);
    return seconds;
}

void BM_WriterSameFramesSameSettings1280x720(benchmark::State& state)
{
    FfmpegSameFrames frames;
    for (auto _ : state)
        state.SetIterationTime(encodeReadyFrames(state, frames.pixels()));
    state.counters["fps"] = benchmark::Counter(
        static_cast<double>(state.iterations() * kTakeFrames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WriterSameFramesSameSettings1280x720)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_FfmpegSameFramesSameSettings1280x720(benchmark::State& state)
{
    FfmpegSameFrames ffmpeg;
    for (auto _ : state)
        state.SetIterationTime(ffmpeg.encodeTake(state));
    state.counters["fps"] = benchmark::Counter(
        static_cast<double>(state.iterations() * kTakeFrames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FfmpegSameFramesSameSettings1280x720)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The same ready frames encoded by our writer and by ffmpeg, alternately.
void BM_WriterAgainstFfmpegSameFramesInRounds(benchmark::State& state)
{
    constexpr int kRounds = 7;
    FfmpegSameFrames ffmpeg;
    // Both warm: the codec libraries loaded, the frames' file in the page cache.
    encodeReadyFrames(state, ffmpeg.pixels());
    ffmpeg.encodeTake(state);
    for (auto _ : state) {
        auto rounds = bench::ratiosInAlternatingRounds(
            kRounds, [&] { return encodeReadyFrames(state, ffmpeg.pixels()); }, [&] { return ffmpeg.encodeTake(state); });
        bench::reportComparison(state,
            "the movie writer encoding 300 ready 1280 x 720 RGBA frames from memory (libyuv to YUV, x264 veryfast, "
            "no B-frames, GOP 30, 1 s fragments; the writer's set-up included)",
            "the ffmpeg command line encoding the same 300 frames from a file with the same x264 settings "
            "(swscale to YUV), process start included",
            rounds);
    }
}
BENCHMARK(BM_WriterAgainstFfmpegSameFramesInRounds)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The camera at 1280 × 720 into a stage whose frames are read back.
class CameraIntoReadBack {
public:
    CameraIntoReadBack(const std::shared_ptr<FxInput>& input, FxOutput& output)
        : m_camera(FxVideoCamera::create(plat::kCaptureSessionPreset1280x720, plat::CaptureDevicePosition::Back))
        , m_readBack(std::make_shared<bench::ReadBackTarget>())
    {
        m_camera->addTarget(input);
        output.addTarget(m_readBack);
        m_camera->captureSession()->setManualStepping(true);
        m_camera->startCameraCapture();
    }
    ~CameraIntoReadBack() { m_camera->stopCameraCapture(); }

    bool deliverFrame() { return m_camera->captureSession()->deliverNextVideoFrame(); }
    int framesReadBack() const { return m_readBack->frames; }

    double secondsFor(int frames)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int frame = 0; frame < frames; ++frame)
            deliverFrame();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

private:
    std::shared_ptr<FxVideoCamera> m_camera;
    std::shared_ptr<bench::ReadBackTarget> m_readBack;
};

void runCameraIntoReadBack(benchmark::State& state, const std::shared_ptr<FxInput>& input, FxOutput& output)
{
    CameraIntoReadBack chain(input, output);
    for (auto _ : state)
        if (!chain.deliverFrame())
            state.SkipWithError("no frame delivered");
    if (chain.framesReadBack() != static_cast<int>(state.iterations()))
        state.SkipWithError("frames were not read back");
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The chain and the one-pass limit in alternating rounds of 30 frames.
void runCameraIntoReadBackAgainstLimitInRounds(
    benchmark::State& state, const std::shared_ptr<FxInput>& input, FxOutput& output, const char* work)
{
    constexpr int kRounds = 15;
    constexpr int kFramesPerRound = 30;
    CameraIntoReadBack chain(input, output);
    bench::RawGlLimit limit(1);
    chain.secondsFor(5);
    for (auto _ : state) {
        auto rounds = bench::ratiosInAlternatingRounds(
            kRounds, [&] { return chain.secondsFor(kFramesPerRound); }, [&] { return limit.secondsFor(kFramesPerRound); });
        bench::reportComparison(state, work,
            "the raw-GL limit: a fixed frame uploaded, one colour pass, read back (30 frames)", rounds);
    }
    if (chain.framesReadBack() != 5 + kRounds * kFramesPerRound * static_cast<int>(state.iterations()))
        state.SkipWithError("frames were not read back");
}

std::shared_ptr<FxFilter> limitShaderFilter()
{
    auto filter = std::make_shared<FxFilter>(
        "precision mediump float; varying highp vec2 textureCoordinate; uniform sampler2D inputImageTexture; "
        "uniform float b; void main() { vec4 c = texture2D(inputImageTexture, textureCoordinate); "
        "float l = dot(c.rgb, vec3(0.2125, 0.7154, 0.0721)); c.rgb = mix(vec3(l), c.rgb, 0.8) + b; "
        "gl_FragColor = vec4((c.rgb - 0.5) * 1.2 + 0.5, c.a); }");
    filter->setFloat(0.01f, "b");
    return filter;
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
    auto filter = limitShaderFilter();
    runCameraIntoReadBack(state, filter, *filter);
}
BENCHMARK(BM_CameraLimitShaderReadBack1280x720)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CameraColourLookReadBackAgainstLimitInRounds(benchmark::State& state)
{
    auto look = LookCatalogue::buildLook(kWesternLook);
    runCameraIntoReadBackAgainstLimitInRounds(state, look.input, *look.filter,
        "the synthetic camera at 1280 x 720 through a colour look, read back (30 frames)");
}
BENCHMARK(BM_CameraColourLookReadBackAgainstLimitInRounds)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_CameraLimitShaderReadBackAgainstLimitInRounds(benchmark::State& state)
{
    auto filter = limitShaderFilter();
    runCameraIntoReadBackAgainstLimitInRounds(state, filter, *filter,
        "the synthetic camera at 1280 x 720 through the limit's own colour pass, read back (30 frames)");
}
BENCHMARK(BM_CameraLimitShaderReadBackAgainstLimitInRounds)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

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
    reporter.printRatio("BM_WriterSameFramesSameSettings1280x720", "BM_FfmpegSameFramesSameSettings1280x720");
    reporter.printRatio("BM_CameraColourLookReadBack1280x720", "BM_RawGlLimitOnePass");
    reporter.printRatio("BM_CameraLimitShaderReadBack1280x720", "BM_RawGlLimitOnePass");
    bench::printComparisons();
    return 0;
}
