// Start-up and footprint of the application, each run as its own process.
// - Start-up to the first frame: from starting the program headless on a
//   fresh home (the first launch, as a new user sees it) to its first camera
//   picture finished on screen (the "first frame shown" line of its
//   --verbose log). Its peer is the shared raw-GL reference program
//   (raw-gl-limit.c, unchanged) from its start to its first frame: a surfaceless
//   EGL context, a shader compiled, a 1280 x 720 frame uploaded, drawn and
//   read back. Both clocks run from fork to the line on a pipe, so process
//   start, the dynamic linker and GL set-up are on both sides. Alternating
//   rounds; prints "project / peer" at the end.
// - Peak memory (maximum resident set) of a 10 s headless run, the synthetic
//   camera running through the camera screen; the peer's peak is the
//   reference program's over 10 s of frames, for scale only.

#include "bench/BenchRatios.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
    // Seconds from fork to the awaited line; negative when it never came.
    double secondsToLine { -1 };
    // The child's maximum resident set in bytes.
    double peakBytes { 0 };
};

// Starts `arguments` with `home` as its home, waits for a line holding
// `awaited` on the stream the child writes it to, then lets it run on for
// `runOn` seconds, stops it with SIGTERM and reaps it.
Run runUntilLine(const std::vector<std::string>& arguments, const std::string& awaited, bool onStandardError,
    const std::filesystem::path& home, double runOn, double deadline = 30)
{
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return {};
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], onStandardError ? STDERR_FILENO : STDOUT_FILENO);
        if (!home.empty())
            setenv("LENSCREST_HOME", home.c_str(), 1);
        std::vector<char*> argv;
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    Run run;
    std::string text;
    char buffer[4096];
    bool seen = false;
    pollfd reading { pipeEnds[0], POLLIN, 0 };
    while (!seen) {
        const double waited = std::chrono::duration<double>(Clock::now() - start).count();
        if (waited > deadline || poll(&reading, 1, 100) < 0)
            break;
        if (!(reading.revents & (POLLIN | POLLHUP)))
            continue;
        const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        text.append(buffer, std::size_t(got));
        if (text.find(awaited) != std::string::npos) {
            seen = true;
            run.secondsToLine = std::chrono::duration<double>(Clock::now() - start).count();
        }
    }
    // Keep reading while it runs on, so the child never blocks on a full pipe.
    const auto stopAt = Clock::now() + std::chrono::duration<double>(seen ? runOn : 0);
    while (Clock::now() < stopAt) {
        const int left = int(std::chrono::duration<double, std::milli>(stopAt - Clock::now()).count()) + 1;
        if (poll(&reading, 1, left) > 0 && read(pipeEnds[0], buffer, sizeof buffer) <= 0)
            break;
    }
    kill(child, SIGTERM);
    int status = 0;
    rusage usage {};
    for (;;) {
        const pid_t reaped = wait4(child, &status, WNOHANG, &usage);
        if (reaped == child)
            break;
        if (read(pipeEnds[0], buffer, sizeof buffer) <= 0)
            usleep(1000);
    }
    close(pipeEnds[0]);
    run.peakBytes = double(usage.ru_maxrss) * 1024;
    return run;
}

// A fresh home each run: every run is the program's first launch.
std::filesystem::path freshHome()
{
    static int runs = 0;
    auto home = std::filesystem::temp_directory_path() / ("lenscrest-startup-" + std::to_string(getpid()));
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home / std::to_string(++runs));
    return home / std::to_string(runs);
}

Run project(double runOn)
{
    auto home = freshHome();
    Run run = runUntilLine({ LENSCREST_PROGRAM, "--verbose" }, "first frame shown", true, home, runOn);
    std::filesystem::remove_all(home.parent_path());
    return run;
}

Run peer(const char* frames)
{
    return runUntilLine({ RAW_GL_PROGRAM, frames, "1" }, "fps", false, {}, 0);
}

void BM_StartToFirstFrameAgainstRawGlStart(benchmark::State& state)
{
    constexpr int kRounds = 11;
    // A first run of each warms the page cache alike.
    project(0);
    peer("1");
    for (auto _ : state) {
        auto rounds = bench::ratiosInAlternatingRounds(
            kRounds, [] { return project(0).secondsToLine; }, [] { return peer("1").secondsToLine; });
        if (int(rounds.ratios.size()) != kRounds)
            state.SkipWithError("a program never showed its first frame");
        bench::reportComparison(state,
            "the application started headless on a fresh home to its first camera picture finished on screen",
            "the raw-GL reference program from its start to its first frame (EGL context, shader, 1280 x 720 upload, "
            "draw, read-back)",
            rounds);
    }
}
BENCHMARK(BM_StartToFirstFrameAgainstRawGlStart)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_PeakMemoryOfTenSecondHeadlessRun(benchmark::State& state)
{
    Run ours;
    Run theirs;
    for (auto _ : state) {
        ours = project(10);
        // About ten seconds of the reference program's frames on two cores.
        theirs = peer("400");
    }
    if (ours.secondsToLine < 0)
        state.SkipWithError("the application never showed its first frame");
    state.counters["peak_MB"] = ours.peakBytes / 1e6;
    state.counters["peer_peak_MB"] = theirs.peakBytes / 1e6;
    std::printf("peak memory of a 10 s headless run: %.0f MB (the raw-GL reference program over 400 frames: %.0f MB)\n",
        ours.peakBytes / 1e6, theirs.peakBytes / 1e6);
}
BENCHMARK(BM_PeakMemoryOfTenSecondHeadlessRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}

int main(int argc, char** argv)
{
    return bench::runBenchmarksAndPrintComparisons(argc, argv);
}
