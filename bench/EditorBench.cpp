// The filter editor re-rendering a clip through a colour look, against the
// ffmpeg command line doing the same work on the same clip: 10 s of 1280 ×
// 720 at 30 fps with sound, recorded as the camera records (H.264 without
// B-frames, a key frame a second, AAC). Both decode the clip, apply the
// same 3 × 3 colour matrix with the same offset (the look's matrix with its
// saturation, brightness and contrast folded in, as its shader has it;
// ffmpeg's colorchannelmixer on RGBA, whose alpha column carries the
// offset), encode with libx264 at the movie writer's settings (veryfast, no
// B-frames, a key frame every 30 frames) into a fragmented movie, and copy
// the sound. The editor also shows the render in its small preview, as it
// does on screen; a second comparison leaves the preview out, so that both
// sides do exactly the same work. Each side's clock covers everything from its start to the
// finished file, set-up included on both (ffmpeg's process start; our
// reader, look, writer and encoder set-up). Alternating rounds.
#include "src/camera/LookCatalogue.hpp"
#include "src/pipeline/FxMovieRender.hpp"
#include "src/pipeline/FxPicture.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/RunLoop.hpp"

#include "bench/BenchRatios.hpp"
#include "bench/BenchScratch.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr double kSeconds = 10;
// "Manhattan": a colour look, as most of the catalogue is.
constexpr int kLook = 3;

std::filesystem::path freshMoviePath()
{
    static int count = 0;
    return bench::scratchFolder("editor") / plat::format("render-%d.m4v", count++);
}

// The clip to re-render, made once: test bars and a tone, as a recording is
// encoded (H.264 without B-frames, AAC).
const std::filesystem::path& sourceClip()
{
    static std::filesystem::path path = [] {
        auto file = bench::scratchFolder("editor") / "clip.m4v";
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

// The look's colour transform as ffmpeg's colorchannelmixer: output channel
// from each input channel, the alpha column (alpha is 1) the offset.
constexpr const char* kManhattanAsChannelMixer
    = "colorchannelmixer=rr=1.15314:rg=-0.18615:rb=0.27689:ra=-0.01963:gr=0.05022:gg=0.72054:gb=0.01704:ga=-0.01963:"
      "br=-0.03150:bg=0.16908:bb=0.84423:ba=-0.01963";

// With `preview`, as the editor renders: its small preview drawn and read
// back too, work the ffmpeg command line has no share in. Without it,
// exactly the peer's work. The render runs on its own thread and context, as
// the editor's does; the main loop only hears of its end.
double projectRender(benchmark::State& state, bool preview)
{
    const auto path = freshMoviePath();
    const double seconds = bench::secondsFor([&] {
        FxMovieRender::Settings settings;
        settings.source = sourceClip();
        settings.destination = path;
        settings.size = plat::Size(kWidth, kHeight);
        settings.makeLook = [] {
            auto look = LookCatalogue::buildLook(kLook);
            return FxMovieRender::Look { look.filter, look.picture };
        };
        if (preview)
            settings.previewSize = plat::Size(320, 180);
        bool done = false;
        std::optional<plat::Error> failure;
        auto render = FxMovieRender::start(
            std::move(settings), [](plat::Image) {},
            [&](const std::optional<plat::Error>& ended) {
                failure = ended;
                done = true;
            });
        plat::RunLoop::main().runUntil([&] { return done; }, 600);
        if (!done || failure)
            state.SkipWithError("the clip was not re-rendered");
    });
    if (!std::filesystem::exists(path))
        state.SkipWithError("the clip was not re-rendered");
    std::filesystem::remove(path);
    return seconds;
}

double ffmpegRender(benchmark::State& state)
{
    const auto output = freshMoviePath();
    const std::string command = plat::format("ffmpeg -nostdin -loglevel error -y -i '%s' -vf format=rgba,%s "
                                             "-c:v libx264 -preset veryfast -bf 0 -g 30 -pix_fmt yuv420p -c:a copy "
                                             "-movflags +frag_keyframe+empty_moov -f mov '%s'",
        sourceClip().c_str(), kManhattanAsChannelMixer, output.c_str());
    const double seconds = bench::secondsFor([&] {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("ffmpeg failed");
    });
    std::filesystem::remove(output);
    return seconds;
}

void compareRenders(benchmark::State& state, bool preview, const char* project)
{
    constexpr int kRounds = 5;
    if (sourceClip().empty()) {
        state.SkipWithError("ffmpeg could not make the clip (is it installed? run scripts/setup)");
        return;
    }
    // Both warm: the clip read once, the shaders compiled, the libraries loaded.
    projectRender(state, preview);
    ffmpegRender(state);
    for (auto _ : state) {
        auto ratios = bench::ratiosInAlternatingRounds(
            kRounds, [&] { return projectRender(state, preview); }, [&] { return ffmpegRender(state); });
        bench::reportComparison(state, project, "the ffmpeg command line doing the same with colorchannelmixer, process start included", ratios);
    }
}

void BM_EditorRenderThroughColourLookAgainstFfmpeg(benchmark::State& state)
{
    compareRenders(state, true,
        "the filter editor re-rendering 10 s of 1280 x 720 through a colour look (decode, 3 x 3 colour matrix, "
        "x264 veryfast, sound copied) with its preview drawn too, as on screen");
}
BENCHMARK(BM_EditorRenderThroughColourLookAgainstFfmpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_RenderThroughColourLookAgainstFfmpeg(benchmark::State& state)
{
    compareRenders(state, false,
        "the same render without the preview: decode, 3 x 3 colour matrix, x264 veryfast, sound copied, the peer's work exactly");
}
BENCHMARK(BM_RenderThroughColourLookAgainstFfmpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}

int main(int argc, char** argv)
{
    return bench::runBenchmarksAndPrintComparisons(argc, argv);
}
