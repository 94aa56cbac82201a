// Trimming 60 s of a 1280 × 720 album movie to the frame, as the album
// picker's trim step and the upload dialog's "Trim first" do it
// (plat::writeTrimmedMovie), against the ffmpeg command line doing the same
// trim: seek to the start, decode from the key frame before it, drop the
// frames before it, encode the range with libx264 at the movie writer's
// settings (veryfast, no B-frames, a key frame every 30 frames) and the
// sound with FFmpeg's AAC encoder at the source's rate. The source is 62 s
// at 30 fps with a key frame every 2 s and B-frames, as a phone films, and
// a tone; the range starts 1.3 s in, between two key frames. Each side's
// clock covers everything from its start to the finished file (ffmpeg's
// process start included). Alternating rounds.
#include "platform/media/MovieTrim.hpp"

#include "platform/core/Log.hpp"

#include "bench/BenchRatios.hpp"
#include "bench/BenchScratch.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr double kSourceSeconds = 62;
constexpr double kStart = 1.3;
constexpr double kKept = 60;

std::filesystem::path freshMoviePath()
{
    static int count = 0;
    return bench::scratchFolder("trim") / plat::format("trim-%d.MOV", count++);
}

const std::filesystem::path& sourceMovie()
{
    static std::filesystem::path path = [] {
        auto file = bench::scratchFolder("trim") / "album.mov";
        const std::string command = plat::format(
            "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=%dx%d:rate=30 "
            "-f lavfi -i sine=frequency=440:sample_rate=44100 -t %g "
            "-c:v libx264 -preset veryfast -g 60 -pix_fmt yuv420p -c:a aac -b:a 64k -ac 1 -f mov '%s'",
            kWidth, kHeight, kSourceSeconds, file.c_str());
        if (std::system(command.c_str()) != 0)
            return std::filesystem::path();
        return file;
    }();
    return path;
}

double projectTrim(benchmark::State& state)
{
    const auto path = freshMoviePath();
    const double seconds = bench::secondsFor([&] {
        if (auto error = plat::writeTrimmedMovie(sourceMovie(), path, kStart, kStart + kKept))
            state.SkipWithError(error->localizedDescription().c_str());
    });
    std::filesystem::remove(path);
    return seconds;
}

double ffmpegTrim(benchmark::State& state)
{
    const auto output = freshMoviePath();
    const std::string command = plat::format("ffmpeg -nostdin -loglevel error -y -ss %g -i '%s' -t %g "
                                             "-c:v libx264 -preset veryfast -bf 0 -g 30 -pix_fmt yuv420p -c:a aac -b:a 64k "
                                             "-f mov '%s'",
        kStart, sourceMovie().c_str(), kKept, output.c_str());
    const double seconds = bench::secondsFor([&] {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("ffmpeg failed");
    });
    std::filesystem::remove(output);
    return seconds;
}

void BM_TrimSixtySecondsOf720pAgainstFfmpeg(benchmark::State& state)
{
    constexpr int kRounds = 3;
    if (sourceMovie().empty()) {
        state.SkipWithError("ffmpeg could not make the movie (is it installed? run scripts/setup)");
        return;
    }
    for (auto _ : state) {
        auto ratios = bench::ratiosInAlternatingRounds(
            kRounds, [&] { return projectTrim(state); }, [&] { return ffmpegTrim(state); });
        bench::reportComparison(state,
            "trimming 60 s of a 1280 x 720 album movie to the frame (decode from the key frame before the start, x264 "
            "veryfast, the sound to AAC)",
            "the ffmpeg command line trimming the same range with the same encoders, process start included", ratios);
    }
}
BENCHMARK(BM_TrimSixtySecondsOf720pAgainstFfmpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}

int main(int argc, char** argv)
{
    return bench::runBenchmarksAndPrintComparisons(argc, argv);
}
