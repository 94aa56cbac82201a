// From presenting the clip library to its first composited screen, with 5
// and with 500 clips in Documents/, every poster already made: the listing,
// the grid's first cells and their posters read back, and the drawing.
//
// The library making the thumbnails of 200 clips (2 s of 1280 x 720 at 30
// fps, H.264 with a key frame a second, AAC, in 1 s fragments as a
// recording is), each the frame at 1 s scaled to 320 x 180 and written as a
// JPEG beside its clip, against the ffmpeg command line doing the same (a
// seek to 1 s, the frame decoded, scaled and written as a JPEG) with one
// process for every 50 clips, and each JPEG it wrote and the folder synced
// to disk as ours are. Alternating rounds; each side's clock covers all 200
// thumbnails, ffmpeg's process starts included as they are its way of doing
// the work; the clips are in the page cache for both.

#include "bench/BenchRatios.hpp"
#include "src/library/ThumbNailViewController.hpp"

#include "platform/core/Files.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/graphics/GraphicsContext.hpp"
#include "platform/ui/Compositor.hpp"
#include "platform/ui/ImageContext.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/Window.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace {

// A home of its own holding `count` clips, each with its poster beside it.
std::filesystem::path homeWithClips(int count)
{
    auto home = std::filesystem::temp_directory_path() / ("lenscrest-bench-library-" + std::to_string(count));
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home / "Documents");
    plat::ImageContext picture({ 320, 180 }, true, 1);
    picture.context().setFillColor(plat::Color::orangeColor());
    picture.context().fillRect({ 40, 20, 240, 140 });
    const auto poster = *picture.makeImage().jpegRepresentation(0.1);
    for (int index = 0; index < count; ++index) {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "Framewick%010d", 101000000 + index);
        std::ofstream(home / "Documents" / (std::string(stamp) + ".m4v")) << "clip";
        std::ofstream jpeg(home / "Documents" / (std::string(stamp) + ".jpg"), std::ios::binary);
        jpeg.write(reinterpret_cast<const char*>(poster.data()), std::streamsize(poster.size()));
    }
    return home;
}

void BM_PresentLibraryToFirstScreen(benchmark::State& state)
{
    const auto home = homeWithClips(int(state.range(0)));
    setenv("LENSCREST_HOME", home.c_str(), 1);
    auto window = std::make_shared<plat::Window>(plat::Screen::mainScreen().bounds());
    window->makeKeyAndVisible();
    for (auto _ : state) {
        auto library = std::make_shared<ThumbNailViewController>();
        auto navigation = std::make_shared<plat::NavigationController>(library);
        window->setRootViewController(navigation);
        auto screen = plat::Compositor::snapshot(*window, 1);
        if (screen.isEmpty() || library->videoNames().size() != std::size_t(state.range(0)))
            state.SkipWithError("the library did not show its clips");
        benchmark::DoNotOptimize(screen);
        window->setRootViewController(nullptr);
        plat::RunLoop::main().runOnce();
    }
    std::filesystem::remove_all(home);
}
BENCHMARK(BM_PresentLibraryToFirstScreen)->Arg(5)->Arg(500)->Unit(benchmark::kMillisecond);

constexpr int kThumbnailClips = 200;
constexpr int kClipsPerFfmpeg = 50;

// 200 copies of one clip, in a folder of their own; empty when ffmpeg is
// missing.
std::vector<std::filesystem::path> clipsForThumbnails()
{
    const auto folder = std::filesystem::temp_directory_path() / ("lenscrest-bench-thumbnails-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto first = folder / "Framewick0101000000.m4v";
    const std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=1280x720:rate=30 "
                                "-f lavfi -i sine=frequency=440:sample_rate=44100 -t 2 -c:v libx264 -preset veryfast "
                                "-bf 0 -g 30 -pix_fmt yuv420p -c:a aac -ac 1 -movflags +frag_keyframe+empty_moov "
                                "-f mov '"
        + first.string() + "'";
    if (std::system(command.c_str()) != 0)
        return {};
    std::vector<std::filesystem::path> clips { first };
    for (int index = 1; index < kThumbnailClips; ++index) {
        char name[48];
        std::snprintf(name, sizeof name, "Framewick%010d.m4v", 101000000 + index);
        clips.push_back(folder / name);
        std::filesystem::copy_file(first, clips.back());
    }
    return clips;
}

void removePosters(const std::vector<std::filesystem::path>& clips)
{
    for (const auto& clip : clips)
        std::filesystem::remove(std::filesystem::path(clip).replace_extension(".jpg"));
}

bool everyPosterIsThere(const std::vector<std::filesystem::path>& clips)
{
    for (const auto& clip : clips)
        if (std::filesystem::file_size(std::filesystem::path(clip).replace_extension(".jpg")) == 0)
            return false;
    return true;
}

double projectThumbnails(const std::vector<std::filesystem::path>& clips, bool& whole)
{
    removePosters(clips);
    const double seconds = bench::secondsFor([&] {
        for (const auto& clip : clips) {
            auto thumbnail = ThumbNailViewController::thumbnailForClip(clip);
            whole &= thumbnail.pixelWidth() == 320 && thumbnail.pixelHeight() == 180;
        }
    });
    whole &= everyPosterIsThere(clips);
    return seconds;
}

bool syncedToDisk(const std::filesystem::path& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

double ffmpegThumbnails(const std::vector<std::filesystem::path>& clips, bool& whole)
{
    removePosters(clips);
    std::vector<std::string> commands;
    for (std::size_t first = 0; first < clips.size(); first += kClipsPerFfmpeg) {
        std::string inputs;
        std::string outputs;
        for (std::size_t index = first; index < std::min(clips.size(), first + kClipsPerFfmpeg); ++index) {
            inputs += " -ss 1 -i '" + clips[index].string() + "'";
            outputs += " -map " + std::to_string(index - first) + ":v -frames:v 1 -vf scale=320:180 -q:v 24 '"
                + std::filesystem::path(clips[index]).replace_extension(".jpg").string() + "'";
        }
        commands.push_back("ffmpeg -nostdin -loglevel error -y" + inputs + outputs);
    }
    // Our posters are written atomically and synced to disk with their
    // names; the peer's are synced too, after its process, so that both
    // leave the same.
    const double seconds = bench::secondsFor([&] {
        for (std::size_t index = 0; index < commands.size(); ++index) {
            whole &= std::system(commands[index].c_str()) == 0;
            const auto first = clips.begin() + std::ptrdiff_t(index * kClipsPerFfmpeg);
            const auto last = clips.begin() + std::ptrdiff_t(std::min(clips.size(), (index + 1) * kClipsPerFfmpeg));
            for (auto clip = first; clip != last; ++clip)
                whole &= syncedToDisk(std::filesystem::path(*clip).replace_extension(".jpg"));
            // Ours sync the folder after each rename, so that the poster's
            // name lasts too; one sync after the process covers its 50 names.
            whole &= syncedToDisk(clips.front().parent_path());
        }
    });
    whole &= everyPosterIsThere(clips);
    return seconds;
}

void BM_ThumbnailsOf200ClipsAgainstFfmpeg(benchmark::State& state)
{
    constexpr int kRounds = 7;
    const auto clips = clipsForThumbnails();
    if (clips.empty()) {
        state.SkipWithError("ffmpeg could not make the clip (is it installed? run scripts/setup)");
        return;
    }
    bool whole = true;
    // Both warm: the clips read once, the libraries loaded.
    projectThumbnails(clips, whole);
    ffmpegThumbnails(clips, whole);
    for (auto _ : state) {
        auto ratios = bench::ratiosInAlternatingRounds(
            kRounds, [&] { return projectThumbnails(clips, whole); }, [&] { return ffmpegThumbnails(clips, whole); });
        bench::reportComparison(state,
            "the library's thumbnails of 200 clips of 2 s at 1280 x 720 (the frame at 1 s, 320 x 180, JPEG written "
            "atomically and synced beside the clip)",
            "the ffmpeg command line making the same thumbnails, one process per 50 clips, each JPEG and the folder synced after it",
            ratios);
    }
    if (!whole)
        state.SkipWithError("a thumbnail was not made");
    std::filesystem::remove_all(clips.front().parent_path());
}
BENCHMARK(BM_ThumbnailsOf200ClipsAgainstFfmpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}

int main(int argc, char** argv)
{
    return bench::runBenchmarksAndPrintComparisons(argc, argv);
}
