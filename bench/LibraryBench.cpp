// From presenting the clip library to its first composited screen, with 5
// and with 500 clips in Documents/, every poster already made: the listing,
// the grid's first cells and their posters read back, and the drawing.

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
#include <fstream>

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

}

BENCHMARK_MAIN();
