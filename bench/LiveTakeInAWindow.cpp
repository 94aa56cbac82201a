// A live take filmed in the program's own window, as a person films one:
// the lenscrest program started on a fresh home in a window on an X display
// of its own (Xvfb, at the window's default scale), the tutorial closed and
// the record button clicked twice through X's test extension, the take
// LENSCREST_LIVE_TAKE_SECONDS long (6 by default). Prints the frames the
// camera made and the take dropped, as the program's log counts them, and
// the frames in the file, as ffprobe counts them. Headless takes share
// nothing of the window's main loop (its drawing, its events), so only this
// shows what the window costs a take. Run it pinned (taskset) to the cores
// it is to be judged on. LENSCREST_WINDOW_TAKE_PROGRAM names another build
// of the program to film with, to hold two builds side by side;
// LENSCREST_WINDOW_TAKE_SCREEN the display's size and depth (1280x1024x24,
// where the window takes scale 2).

#include "bench/BenchScratch.hpp"
#include "bench/FramesInFile.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if LENSCREST_HAVE_XTEST
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#endif

namespace {

#if LENSCREST_HAVE_XTEST

using Clock = std::chrono::steady_clock;
constexpr double kScreenWidth = 480;

pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::pair<std::string, std::string>>& environment,
    int standardError, int keepOpen = -1)
{
    const pid_t child = fork();
    if (child == 0) {
        for (const auto& [name, value] : environment)
            setenv(name.c_str(), value.c_str(), 1);
        if (standardError >= 0)
            dup2(standardError, STDERR_FILENO);
        if (keepOpen >= 0)
            fcntl(keepOpen, F_SETFD, 0);
        std::vector<char*> argv;
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

// Stops `child` with `signal` and reaps it; SIGKILL after `patience` seconds.
// Answers the child's minor page faults.
long stop(pid_t child, int signal, double patience = 10)
{
    if (child <= 0)
        return 0;
    kill(child, signal);
    const auto deadline = Clock::now() + std::chrono::duration<double>(patience);
    int status = 0;
    rusage usage {};
    while (wait4(child, &status, WNOHANG, &usage) == 0) {
        if (Clock::now() > deadline) {
            kill(child, SIGKILL);
            wait4(child, &status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return usage.ru_minflt;
}

// An Xvfb display of the run's own; its number comes back on a pipe
// (-displayfd), so no free display has to be guessed.
struct XvfbDisplay {
    pid_t server { -1 };
    std::string name;
    ~XvfbDisplay() { stop(server, SIGTERM); }
};

bool startXvfb(XvfbDisplay& display, const std::string& screen)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return false;
    display.server = spawn({ "Xvfb", "-displayfd", std::to_string(ends[1]), "-screen", "0", screen, "-nolisten", "tcp" },
        {}, open("/dev/null", O_WRONLY | O_CLOEXEC), ends[1]);
    close(ends[1]);
    std::string number;
    pollfd reading { ends[0], POLLIN, 0 };
    char letter = 0;
    while (poll(&reading, 1, 10000) > 0 && read(ends[0], &letter, 1) == 1 && letter != '\n')
        number += letter;
    close(ends[0]);
    if (number.empty())
        return false;
    display.name = ":" + number;
    return true;
}

// The program's window: the first viewable top-level window of the display.
std::optional<Window> programWindow(Display* display)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return std::nullopt;
    std::optional<Window> found;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable
            && attributes.width >= kScreenWidth)
            found = children[i];
    }
    if (children)
        XFree(children);
    return found;
}

// A click at point (x, y) of the 480 x 320 screen, whatever the window's scale.
void click(Display* display, Window window, double x, double y)
{
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    const double scale = attributes.width / kScreenWidth;
    int rootX = 0, rootY = 0;
    Window child;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), int(x * scale), int(y * scale), &rootX, &rootY, &child);
    XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Waits up to `seconds` for the log to hold `line`.
bool waitForLine(const std::filesystem::path& log, const std::string& line, double seconds)
{
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
        if (readFile(log).find(line) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void BM_LiveTakeInAWindow(benchmark::State& state)
{
    const char* secondsSetting = std::getenv("LENSCREST_LIVE_TAKE_SECONDS");
    const double takeSeconds = secondsSetting ? std::atof(secondsSetting) : 6;
    for (auto _ : state) {
        XvfbDisplay xvfb;
        const char* screenSetting = std::getenv("LENSCREST_WINDOW_TAKE_SCREEN");
        const std::string screen = screenSetting ? screenSetting : "1280x1024x24";
        if (!startXvfb(xvfb, screen)) {
            state.SkipWithError("Xvfb did not start (scripts/setup installs it)");
            break;
        }
        const auto home = bench::scratchFolder("window-take") / "home";
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
        const auto log = home.parent_path() / "lenscrest.log";
        const int logFile = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const char* otherProgram = std::getenv("LENSCREST_WINDOW_TAKE_PROGRAM");
        const pid_t program = spawn({ otherProgram ? otherProgram : LENSCREST_PROGRAM, "--window", "--verbose" },
            { { "DISPLAY", xvfb.name }, { "LENSCREST_HOME", home.string() } }, logFile);
        close(logFile);

        Display* display = XOpenDisplay(xvfb.name.c_str());
        std::optional<Window> window;
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (display && !window && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            window = programWindow(display);
        }
        if (!window || !waitForLine(log, "first frame shown", 30)) {
            state.SkipWithError("the program's window never showed the camera");
            if (display)
                XCloseDisplay(display);
            stop(program, SIGKILL);
            break;
        }
        XWindowAttributes attributes;
        XGetWindowAttributes(display, *window, &attributes);
        const int scale = int(attributes.width / kScreenWidth);
        // A first launch: the tutorial's Cancel, then the camera settles.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        click(display, *window, 50, 20);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        click(display, *window, 240, 293);
        std::this_thread::sleep_for(std::chrono::duration<double>(takeSeconds));
        click(display, *window, 240, 293);
        const bool counted = waitForLine(log, "frames made", 10);
        XCloseDisplay(display);
        const long pageFaults = stop(program, SIGTERM, 30);

        const std::regex countLine(R"(The take (\S+): (\d+) frames made, (\d+) dropped)");
        const std::string text = readFile(log);
        std::smatch match;
        if (!counted || !std::regex_search(text, match, countLine)) {
            state.SkipWithError("the program never counted the take's frames");
            break;
        }
        const auto clip = home / "Documents" / match[1].str();
        const long made = std::stol(match[2]);
        const long dropped = std::stol(match[3]);
        const long inFile = bench::framesInFile(clip);
        state.counters["frames_made"] = double(made);
        state.counters["frames_dropped"] = double(dropped);
        state.counters["frames_in_file"] = double(inFile);
        state.counters["minor_page_faults"] = double(pageFaults);
        cpu_set_t cores;
        CPU_ZERO(&cores);
        sched_getaffinity(0, sizeof(cores), &cores);
        std::printf("live take of %g s filmed in a window (Xvfb %s, scale %d, a first launch's settings), on %d cores: %ld "
                    "frames made, %ld dropped, %ld in the file; the program's minor page faults, its whole run: %ld\n",
            takeSeconds, screen.c_str(), scale, CPU_COUNT(&cores), made, dropped, inFile, pageFaults);
        std::filesystem::remove_all(home);
    }
}
BENCHMARK(BM_LiveTakeInAWindow)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

#else

void BM_LiveTakeInAWindow(benchmark::State& state)
{
    state.SkipWithError("built without the X test extension's headers (libxtst-dev)");
}
BENCHMARK(BM_LiveTakeInAWindow);

#endif

}
