// How many times faster than real time the filter editor re-renders a
// 1280 × 720 clip at 30 fps with sound: the movie source read paced by the
// writer, through a colour look, into the live view and the movie writer
// (read-back, H.264 with libx264, the sound copied). Next to it, the ffmpeg
// command line decoding the same clip and re-encoding its video with the
// same encoder settings, the sound copied too.

#include "src/camera/LookCatalogue.hpp"
#include "src/pipeline/FxMovie.hpp"
#include "src/pipeline/FxMovieWriter.hpp"
#include "src/pipeline/FxView.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/RunLoop.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr double kSeconds = 2;
// "Manhattan": a colour look, as most of the catalogue is.
constexpr int kLook = 3;

std::filesystem::path scratchFolder()
{
    // Never destroyed, so the exit handler that removes it can still read it.
    static const auto* folder = [] {
        auto* path = new std::filesystem::path(
            std::filesystem::temp_directory_path() / ("lenscrest-bench-editor-" + std::to_string(::getpid())));
        std::filesystem::create_directories(*path);
        std::atexit([] { std::filesystem::remove_all(scratchFolder()); });
        return path;
    }();
    return *folder;
}

std::filesystem::path freshMoviePath()
{
    static int count = 0;
    return scratchFolder() / plat::format("render-%d.m4v", count++);
}

// The clip to re-render, made once: test bars and a tone, as a recording is
// encoded (H.264 without B-frames, AAC).
const std::filesystem::path& sourceClip()
{
    static std::filesystem::path path = [] {
        auto file = scratchFolder() / "clip.m4v";
        const std::string command = plat::format(
            "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=%dx%d:rate=30 "
            "-f lavfi -i sine=frequency=440:sample_rate=44100 -t %g "
            "-c:v libx264 -preset veryfast -bf 0 -g 30 -pix_fmt yuv420p -c:a aac -ac 1 -f mov '%s'",
            kWidth, kHeight, kSeconds, file.c_str());
        if (std::system(command.c_str()) != 0)
            return std::filesystem::path();
        return file;
    }();
    return path;
}

void BM_EditorRenderThroughLook(benchmark::State& state)
{
    const auto& clip = sourceClip();
    if (clip.empty()) {
        state.SkipWithError("ffmpeg could not make the clip (is it installed? run scripts/setup)");
        return;
    }
    for (auto _ : state) {
        const auto path = freshMoviePath();
        auto movie = FxMovie::create(clip);
        auto look = LookCatalogue::buildLook(kLook);
        movie->addTarget(look.input);
        auto view = std::make_shared<FxView>(plat::Rect { 0, 0, 320, 180 });
        look.filter->addTarget(view);
        auto writer = FxMovieWriter::create(path, plat::Size(kWidth, kHeight));
        look.filter->addTarget(writer);
        writer->setShouldPassthroughAudio(true);
        movie->setAudioEncodingTarget(writer);
        movie->enableSynchronizedEncodingUsingMovieWriter(writer);
        bool done = false;
        writer->setCompletionBlock([&] { done = true; });
        writer->setFailureBlock([&](const plat::Error&) { done = true; });
        writer->startRecording();
        movie->startProcessing();
        plat::RunLoop::main().runUntil([&] { return done; }, 600);
        writer->finishRecording();
        writer->setCompletionBlock(nullptr);
        look.filter->removeTarget(writer);
        if (writer->hasFailed() || !std::filesystem::exists(path))
            state.SkipWithError("the clip was not re-rendered");
        std::filesystem::remove(path);
    }
    state.counters["x_realtime"] = benchmark::Counter(state.iterations() * kSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EditorRenderThroughLook)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_FfmpegDecodeAndReencode(benchmark::State& state)
{
    const auto& clip = sourceClip();
    if (clip.empty()) {
        state.SkipWithError("ffmpeg could not make the clip (is it installed? run scripts/setup)");
        return;
    }
    for (auto _ : state) {
        const auto output = freshMoviePath();
        const std::string command = plat::format(
            "ffmpeg -nostdin -loglevel error -y -i '%s' "
            "-c:v libx264 -preset veryfast -bf 0 -g 30 -pix_fmt yuv420p -c:a copy -f mov '%s'",
            clip.c_str(), output.c_str());
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("ffmpeg failed");
        std::filesystem::remove(output);
    }
    state.counters["x_realtime"] = benchmark::Counter(state.iterations() * kSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FfmpegDecodeAndReencode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}

BENCHMARK_MAIN();
