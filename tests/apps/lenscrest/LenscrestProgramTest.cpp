// The real program, started as a person starts it: in a window on an X
// display (Xvfb under CTest), looked at through xwd and used through XTest.

#include "tests/support/TestSupport.hpp"
#include "tests/support/WindowTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavformat/version_major.h>
}

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#if LENSCREST_HAVE_XTEST
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#endif

extern char** environ;

namespace {

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The program running with its output in a file; killed if the test ends
// before it does.
class Program {
public:
    Program(std::vector<std::string> arguments, std::vector<std::string> extraEnvironment = {})
        : m_output(lctest::testHome() / "program-output.txt")
    {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry)
            environment.emplace_back(*entry);
        // An extra entry replaces the inherited one of its name.
        for (auto& entry : extraEnvironment) {
            const std::string name = entry.substr(0, entry.find('=') + 1);
            std::erase_if(environment, [&](const std::string& inherited) { return inherited.starts_with(name); });
            environment.push_back(std::move(entry));
        }
        arguments.insert(arguments.begin(), LENSCREST_PROGRAM);
        std::vector<char*> argv, envp;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        for (auto& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, m_output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        // Started as from a terminal, whatever this process ignores (a
        // runner under nohup): the signals that end it do their usual work.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int signal : { SIGINT, SIGTERM, SIGHUP })
            sigaddset(&defaults, signal);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        if (posix_spawn(&m_pid, LENSCREST_PROGRAM, &actions, &attributes, argv.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program()
    {
        if (m_pid > 0 && !m_status) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    // The exit status once it has ended within `seconds`.
    std::optional<int> waitForExit(double seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // Asks at least once, so a wait of 0 only looks.
        while (!m_status) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_status = status;
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!m_status || !WIFEXITED(*m_status))
            return std::nullopt;
        return WEXITSTATUS(*m_status);
    }
    bool hasEnded()
    {
        waitForExit(0);
        return m_status.has_value();
    }
    bool endedBySignal() const { return m_status && WIFSIGNALED(*m_status); }
    std::string output() const { return readFile(m_output); }

private:
    std::filesystem::path m_output;
    pid_t m_pid { -1 };
    std::optional<int> m_status;
};

// Polls `condition` for up to `seconds` of real time: the program is
// another process, there is no clock to step.
template<typename Condition>
bool eventually(Condition condition, double seconds = 30)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

#if LENSCREST_HAVE_XTEST

// The tutorial slides in over the camera screen as the program starts, and
// a screen still moving takes no click. The slide (0.4 s, not drawn) began
// before the first picture: a person who has seen that picture for a second
// clicks a tutorial at rest.
void waitForTheTutorialsSlide()
{
    std::this_thread::sleep_for(std::chrono::seconds(1));
}

struct Rgb {
    int red, green, blue;
    bool near(const Rgb& other, int tolerance = 12) const
    {
        return std::abs(red - other.red) <= tolerance && std::abs(green - other.green) <= tolerance
            && std::abs(blue - other.blue) <= tolerance;
    }
};

// A picture of the whole X display, as xwd takes it.
class DisplayPicture {
public:
    static std::optional<DisplayPicture> take()
    {
        FILE* pipe = popen("xwd -root -silent", "r");
        if (!pipe)
            return std::nullopt;
        std::string bytes;
        std::array<char, 65536> buffer;
        for (std::size_t read; (read = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
            bytes.append(buffer.data(), read);
        const int status = pclose(pipe);
        if (status != 0) {
            std::fprintf(stderr, "xwd: status %d, %zu bytes\n", status, bytes.size());
            return std::nullopt;
        }
        auto parsed = parse(bytes);
        if (!parsed)
            std::fprintf(stderr, "xwd: unreadable picture of %zu bytes\n", bytes.size());
        return parsed;
    }

    Rgb at(int x, int y) const
    {
        const std::size_t offset = m_dataOffset + std::size_t(y) * m_bytesPerLine + std::size_t(x) * (m_bitsPerPixel / 8);
        const int bytesPerPixel = m_bitsPerPixel / 8;
        std::uint32_t pixel = 0;
        for (int i = 0; i < bytesPerPixel; ++i) {
            const std::uint32_t byte = std::uint8_t(m_bytes[offset + i]);
            pixel |= byte << (8 * (m_lsbFirst ? i : bytesPerPixel - 1 - i));
        }
        return { channel(pixel, m_redMask), channel(pixel, m_greenMask), channel(pixel, m_blueMask) };
    }
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    static std::uint32_t word(const std::string& bytes, std::size_t index)
    {
        const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data() + index * 4);
        return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
    }
    static int channel(std::uint32_t pixel, std::uint32_t mask)
    {
        if (!mask)
            return 0;
        int shift = 0;
        while (!((mask >> shift) & 1))
            ++shift;
        const std::uint32_t maximum = mask >> shift;
        return int(((pixel & mask) >> shift) * 255 / maximum);
    }
    static std::optional<DisplayPicture> parse(std::string bytes)
    {
        if (bytes.size() < 100)
            return std::nullopt;
        DisplayPicture picture;
        const std::uint32_t headerSize = word(bytes, 0);
        // A ZPixmap of a 24-bit TrueColor or DirectColor visual (whose
        // colour maps Xvfb leaves linear): channels by their masks.
        const std::uint32_t visualClass = word(bytes, 13);
        if (word(bytes, 1) != 7 || word(bytes, 2) != 2 || (visualClass != TrueColor && visualClass != DirectColor))
            return std::nullopt;
        picture.m_width = int(word(bytes, 4));
        picture.m_height = int(word(bytes, 5));
        picture.m_lsbFirst = word(bytes, 7) == 0;
        picture.m_bitsPerPixel = int(word(bytes, 11));
        picture.m_bytesPerLine = word(bytes, 12);
        picture.m_redMask = word(bytes, 14);
        picture.m_greenMask = word(bytes, 15);
        picture.m_blueMask = word(bytes, 16);
        const std::uint32_t colours = word(bytes, 19);
        picture.m_dataOffset = headerSize + std::size_t(colours) * 12;
        if (picture.m_bitsPerPixel != 32 && picture.m_bitsPerPixel != 24)
            return std::nullopt;
        if (bytes.size() < picture.m_dataOffset + std::size_t(picture.m_bytesPerLine) * picture.m_height)
            return std::nullopt;
        picture.m_bytes = std::move(bytes);
        return picture;
    }

    std::string m_bytes;
    std::size_t m_dataOffset { 0 };
    int m_width { 0 };
    int m_height { 0 };
    bool m_lsbFirst { true };
    int m_bitsPerPixel { 32 };
    std::uint32_t m_bytesPerLine { 0 };
    std::uint32_t m_redMask { 0 }, m_greenMask { 0 }, m_blueMask { 0 };
};

// The top-level window named `name`, once mapped.
::Window findWindow(Display* display, const char* name)
{
    ::Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned count = 0;
    ::Window found = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* title = nullptr;
        XWindowAttributes attributes;
        if (XFetchName(display, children[i], &title) && title) {
            if (std::strcmp(title, name) == 0 && XGetWindowAttributes(display, children[i], &attributes)
                && attributes.map_state == IsViewable)
                found = children[i];
            XFree(title);
        }
    }
    if (children)
        XFree(children);
    return found;
}

// The saturated colours of the camera's test pattern bars.
const Rgb kPatternColours[] = {
    { 255, 255, 255 },
    { 255, 255, 0 },
    { 0, 255, 255 },
    { 0, 255, 0 },
    { 255, 0, 255 },
    { 255, 0, 0 },
    { 0, 0, 255 },
};

#endif

}

TEST(LenscrestProgram, RunsInAWindowShowingTheLiveCameraAndEndsWhenTheWindowCloses)
{
#if !LENSCREST_HAVE_XTEST
    SKIP_OR_FAIL("built without the X test extension's headers (libxtst-dev)");
#else
    SKIP_OR_FAIL_WITHOUT_DISPLAY();
    Display* display = XOpenDisplay(nullptr);
    ASSERT_TRUE(lctest::hasXTest(display));

    // A fresh home: the first launch, with its tutorial.
    Program program({ "--window" });
    ASSERT_TRUE(program.started());

    ::Window window = 0;
    ASSERT_TRUE(eventually([&] { return (window = findWindow(display, "Lenscrest")) != 0 || program.hasEnded(); }))
        << program.output();
    ASSERT_NE(window, 0u) << program.output();

    // Where the window sits on the display, and its scale (the screen is 480
    // points wide); with no --scale the program chose it from the display.
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
    int left = 0, top = 0;
    ::Window child;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &left, &top, &child);
    const int scale = attributes.width / 480;
    ASSERT_GE(scale, 1) << attributes.width;
    EXPECT_EQ(attributes.width, 480 * scale);
    EXPECT_EQ(attributes.height, 320 * scale);
    const int displayWidth = DisplayWidth(display, DefaultScreen(display));
    EXPECT_EQ(scale, std::max(1, std::min(displayWidth * 3 / 4 / 480, DisplayHeight(display, DefaultScreen(display)) * 3 / 4 / 320)));

    std::optional<DisplayPicture> picture;
    auto look = [&] { return (picture = DisplayPicture::take()).has_value(); };
    auto shown = [&](double x, double y) { return picture->at(left + int(x * scale), top + int(y * scale)); };

    // The first frame: the tutorial over the screen, no longer a black window.
    ASSERT_TRUE(eventually([&] {
        if (program.hasEnded())
            return true;
        if (!look())
            return false;
        for (int x = 0; x < 480; x += 8)
            for (int y = 0; y < 320; y += 8)
                if (!shown(x, y).near({ 0, 0, 0 }, 8))
                    return true;
        return false;
    })) << "picture taken: "
        << picture.has_value() << ", window at " << left << "," << top << " scale " << scale << "\n"
        << program.output();
    ASSERT_FALSE(program.hasEnded()) << program.output();

    // The preview area shows the pattern's bars: several of its colours
    // along a line across the middle of the camera screen.
    auto patternColoursAcross = [&](double y) {
        int seen = 0;
        for (const Rgb& colour : kPatternColours) {
            for (int x = 0; x < 480; x += 2) {
                if (shown(x, y).near(colour)) {
                    ++seen;
                    break;
                }
            }
        }
        return seen;
    };
    auto press = [&](double x, double y) {
        XTestFakeMotionEvent(display, -1, left + int(x * scale), top + int(y * scale), CurrentTime);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
    };

    // Cancel on the tutorial, as a person clicks it: then the camera screen.
    waitForTheTutorialsSlide();
    press(50, 20);
    ASSERT_TRUE(eventually([&] { return program.hasEnded() || (look() && patternColoursAcross(200) >= 5); }))
        << "pattern colours seen: " << (picture ? patternColoursAcross(200) : -1) << "\n"
        << program.output();
    ASSERT_FALSE(program.hasEnded()) << program.output();

    // It is live: the bars move from one picture to the next.
    auto row = [&] {
        std::vector<int> values;
        for (int x = 0; x < 480; x += 4) {
            const Rgb colour = shown(x, 200);
            values.push_back(colour.red << 16 | colour.green << 8 | colour.blue);
        }
        return values;
    };
    const std::vector<int> before = row();
    EXPECT_TRUE(eventually([&] { return look() && row() != before; }, 10));

    // Closing the window, as the window manager asks it to, ends the program.
    XEvent close {};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &close);
    XFlush(display);
    EXPECT_EQ(program.waitForExit(30), 0) << program.output();
    XCloseDisplay(display);

    // The settings were saved on the way out: the tutorial is not shown again.
    std::string settings;
    for (const auto& entry : std::filesystem::directory_iterator(lctest::testHome() / "Library" / "Preferences"))
        settings += readFile(entry.path());
    EXPECT_TRUE(std::regex_search(settings, std::regex(R"(<key>firstLaunch</key>\s*<string>off</string>)"))) << settings;
#endif
}

#if LENSCREST_HAVE_XTEST
namespace {

// The program's window on the display, looked at and used through the
// screen's own 480 × 320 points.
class WindowWalk {
public:
    WindowWalk(Display* display, ::Window window)
        : m_display(display)
    {
        XWindowAttributes attributes;
        XGetWindowAttributes(display, window, &attributes);
        ::Window child;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &m_left, &m_top, &child);
        m_scale = std::max(1, attributes.width / 480);
    }

    bool look() { return (m_picture = DisplayPicture::take()).has_value(); }
    // The middle of point (x, y) in the last picture.
    Rgb shown(double x, double y) const
    {
        return m_picture->at(m_left + int((x + 0.5) * m_scale), m_top + int((y + 0.5) * m_scale));
    }
    void move(double x, double y)
    {
        XTestFakeMotionEvent(m_display, -1, m_left + int(x * m_scale), m_top + int(y * m_scale), CurrentTime);
        XSync(m_display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    void button(bool down)
    {
        XTestFakeButtonEvent(m_display, 1, down ? True : False, CurrentTime);
        XSync(m_display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    void press(double x, double y)
    {
        move(x, y);
        button(true);
        button(false);
    }
    void drag(double x1, double y1, double x2, double y2)
    {
        move(x1, y1);
        button(true);
        for (int step = 1; step <= 10; ++step)
            move(x1 + (x2 - x1) * step / 10, y1 + (y2 - y1) * step / 10);
        button(false);
    }
    // The brightest of the display's pixels inside point (x, y), channel by
    // channel: a line one pixel wide shows at any scale.
    Rgb brightestIn(double x, double y) const
    {
        Rgb brightest { 0, 0, 0 };
        for (int dy = 0; dy < m_scale; ++dy)
            for (int dx = 0; dx < m_scale; ++dx) {
                const Rgb colour = m_picture->at(m_left + int(x) * m_scale + dx, m_top + int(y) * m_scale + dy);
                brightest = { std::max(brightest.red, colour.red), std::max(brightest.green, colour.green),
                    std::max(brightest.blue, colour.blue) };
            }
        return brightest;
    }
    // The last picture of the screen, a pixel a point, as a PPM file.
    void save(const std::filesystem::path& path) const
    {
        std::ofstream file(path, std::ios::binary);
        file << "P6\n480 320\n255\n";
        for (int y = 0; y < 320; ++y)
            for (int x = 0; x < 480; ++x) {
                const Rgb colour = shown(x, y);
                file.put(char(colour.red)).put(char(colour.green)).put(char(colour.blue));
            }
    }
    // The rectangle's points from the last picture, to compare with another.
    std::vector<int> region(double x, double y, double width, double height) const
    {
        std::vector<int> points;
        for (double row = y; row < y + height; ++row)
            for (double column = x; column < x + width; ++column) {
                const Rgb colour = shown(column, row);
                points.push_back(colour.red << 16 | colour.green << 8 | colour.blue);
            }
        return points;
    }
    // Points of the rectangle where `test` holds, from the last picture.
    template<typename Test>
    int count(double x, double y, double width, double height, Test test) const
    {
        int found = 0;
        for (double row = y; row < y + height; ++row)
            for (double column = x; column < x + width; ++column)
                found += test(shown(column, row));
        return found;
    }

private:
    Display* m_display;
    int m_left { 0 };
    int m_top { 0 };
    int m_scale { 1 };
    std::optional<DisplayPicture> m_picture;
};

bool white(const Rgb& colour) { return colour.red > 200 && colour.green > 200 && colour.blue > 200; }
bool amber(const Rgb& colour) { return colour.red > 200 && colour.green > 120 && colour.green < 210 && colour.blue < 90; }

}
#endif

TEST(LenscrestProgram, InAWindowTheLookNamesTheKnobAndTheHistogramAreInSight)
{
#if !LENSCREST_HAVE_XTEST
    SKIP_OR_FAIL("built without the X test extension's headers (libxtst-dev)");
#else
    SKIP_OR_FAIL_WITHOUT_DISPLAY();
    Display* display = XOpenDisplay(nullptr);
    ASSERT_TRUE(lctest::hasXTest(display));

    Program program({ "--window" });
    ASSERT_TRUE(program.started());
    ::Window window = 0;
    ASSERT_TRUE(eventually([&] { return (window = findWindow(display, "Lenscrest")) != 0 || program.hasEnded(); }))
        << program.output();
    ASSERT_NE(window, 0u) << program.output();
    WindowWalk walk(display, window);
    auto until = [&](auto condition, const char* what) {
        const bool met = eventually([&] { return program.hasEnded() || (walk.look() && condition()); });
        // Kept beside the other artifacts when it fails.
        std::string name = std::string("window-") + what;
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)) && c != '-'; }, '-');
        const auto seen = lctest::artifactsDir() / (name + ".ppm");
        if (!met)
            walk.save(seen);
        EXPECT_TRUE(met) << what << " (the screen as last seen: " << seen.string() << ")\n"
                         << program.output();
        EXPECT_FALSE(program.hasEnded()) << program.output();
        return met && !program.hasEnded();
    };

    // Past the tutorial to the camera: the record button's red in the bottom bar.
    ASSERT_TRUE(until([&] { return walk.count(0, 0, 480, 320, [](const Rgb& c) { return !c.near({ 0, 0, 0 }, 8); }) > 0; },
        "a first picture"));
    waitForTheTutorialsSlide();
    walk.press(50, 20);
    ASSERT_TRUE(until([&] { const Rgb record = walk.shown(240, 293); return record.red > 180 && record.green < 80; },
        "the camera screen"));

    // Settings: Histogram on, under Framing Grid in the Display group; back
    // on the camera screen its chart of the pattern rises at both ends, in
    // red, green and blue (white where the three meet). Each step waits
    // for what it does to show, however slowly a busy machine draws it: the
    // rectangle changes, then holds still for several looks in a row.
    auto changes = [&](const std::vector<int>& before, double x, double y, double width, double height, const char* what) {
        return until([&] { return walk.region(x, y, width, height) != before; }, what);
    };
    auto settles = [&](double x, double y, double width, double height, const char* what) {
        std::vector<int> last;
        int stillLooks = 0;
        return until([&] {
            std::vector<int> now = walk.region(x, y, width, height);
            stillLooks = now == last ? stillLooks + 1 : 0;
            last = std::move(now);
            return stillLooks >= 6;
        },
            what);
    };
    auto screenNow = [&] {
        walk.look();
        return walk.region(0, 0, 480, 320);
    };
    std::vector<int> before = screenNow();
    walk.press(458, 293);
    ASSERT_TRUE(changes(before, 0, 0, 480, 320, "the settings screen"));
    ASSERT_TRUE(settles(0, 0, 480, 320, "the settings screen at rest"));
    // The list dragged up past its end, twice, each time held there until it
    // has followed the finger, so letting go flings nothing: it springs back
    // to rest at its end, where the Histogram row is, however fast the
    // machine is.
    for (int drag = 0; drag < 2; ++drag) {
        before = screenNow();
        walk.move(240, 290);
        walk.button(true);
        for (int step = 1; step <= 10; ++step)
            walk.move(240, 290 - 26 * step);
        if (drag == 0) {
            ASSERT_TRUE(changes(before, 0, 0, 480, 320, "the settings list following the finger"));
        }
        ASSERT_TRUE(settles(0, 0, 480, 320, "the settings list held still"));
        walk.button(false);
        ASSERT_TRUE(settles(0, 0, 480, 320, "the settings list at rest"));
    }
    walk.look();
    before = walk.region(380, 145, 80, 32);
    walk.press(414, 161);
    ASSERT_TRUE(changes(before, 380, 145, 80, 32, "the histogram switch turning on"));
    ASSERT_TRUE(settles(380, 145, 80, 32, "the histogram switch on"));
    walk.press(30, 22);
    // Where the chart sits: 128 × 80 points from (346, 40).
    const double chartX = 346, chartY = 40, chartWidth = 128, chartHeight = 80;
    auto barRows = [&](double x, int channel) {
        int rows = 0;
        for (double y = chartY; y < chartY + chartHeight; ++y) {
            const Rgb c = walk.brightestIn(x, y);
            rows += (channel == 0 ? c.red : channel == 1 ? c.green
                                                         : c.blue)
                > 100;
        }
        return rows;
    };
    EXPECT_TRUE(until([&] {
        for (int channel = 0; channel < 3; ++channel)
            if (barRows(chartX, channel) < 60 || barRows(chartX + chartWidth - 1, channel) < 60)
                return false;
        // and nothing between: the pattern has no other values.
        return walk.count(chartX + 8, chartY, chartWidth - 16, chartHeight,
                   [](const Rgb& c) { return c.red > 100 || c.green > 100 || c.blue > 100; })
            == 0;
    },
        "the histogram's bars at 0 and 255 in each channel"));

    // The look strip with its first section open: the names under the
    // thumbnails, white on the picture above the bottom bar.
    walk.press(70, 293);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    walk.press(25, 220);
    EXPECT_TRUE(until([&] {
        for (int cell = 0; cell < 6; ++cell)
            if (walk.count(50 + 68 * cell + 6, 246, 56, 20, white) < 10)
                return false;
        return true;
    },
        "the six stock looks' names"));

    // Portland, then ADJUSTMENTS: the knob's ring whole on the screen, its
    // amber rim at both sides, clear of the bottom bar.
    walk.press(152, 220);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    walk.press(240, 120);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    walk.press(173, 293);
    EXPECT_TRUE(until([&] {
        return walk.count(270, 95, 30, 15, amber) > 0 && walk.count(450, 95, 30, 15, amber) > 0;
    },
        "the knob's rim at its left and its right"));

    XEvent close {};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &close);
    XFlush(display);
    EXPECT_EQ(program.waitForExit(30), 0) << program.output();
    XCloseDisplay(display);
#endif
}

TEST(LenscrestProgram, WithoutAnyGLContextSaysSoInOneLineAndFails)
{
    // An EGL with no driver to hand out contexts.
    Program program({}, { "__EGL_VENDOR_LIBRARY_FILENAMES=" + (lctest::testHome() / "no-such-driver.json").string(), "DISPLAY=" });
    ASSERT_TRUE(program.started());
    const auto status = program.waitForExit(60);
    const std::string output = program.output();
    EXPECT_FALSE(program.endedBySignal()) << output;
    ASSERT_TRUE(status) << output;
    EXPECT_EQ(*status, 1) << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    EXPECT_NE(output.find("OpenGL ES 2.0"), std::string::npos) << output;
    EXPECT_NE(output.find("EGL: no surfaceless display"), std::string::npos) << output;
    EXPECT_EQ(output.find("terminate called"), std::string::npos) << output;
}

namespace {

// The names of a QuickTime file's top-level boxes, as far as they are whole.
std::vector<std::string> topLevelBoxNames(const std::string& bytes)
{
    std::vector<std::string> names;
    std::size_t offset = 0;
    while (offset + 8 <= bytes.size()) {
        std::uint64_t size = 0;
        for (int i = 0; i < 4; ++i)
            size = size << 8 | std::uint8_t(bytes[offset + i]);
        if (size == 1 && offset + 16 <= bytes.size()) {
            size = 0;
            for (int i = 8; i < 16; ++i)
                size = size << 8 | std::uint8_t(bytes[offset + i]);
        }
        if (size < 8 || offset + size > bytes.size())
            break;
        names.push_back(bytes.substr(offset + 4, 4));
        offset += size;
    }
    return names;
}

// What the ffprobe command line prints for `entries` of a movie.
std::string probeWithCommandLine(const std::filesystem::path& movie, const std::string& entries)
{
    const std::string command = "ffprobe -v error -count_packets -show_entries " + entries + " -of default=nw=1 '"
        + movie.string() + "' 2>&1";
    std::string printed;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t count = fread(buffer, 1, sizeof buffer, pipe))
            printed.append(buffer, count);
        pclose(pipe);
    }
    return printed;
}

// Movies being written live under "." + name + ".partial" until they play.
std::vector<std::filesystem::path> unfinishedIn(const std::filesystem::path& documents)
{
    std::vector<std::filesystem::path> unfinished;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(documents, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".") && name.ends_with(".m4v.partial"))
            unfinished.push_back(entry.path());
    }
    return unfinished;
}

// Polls often: a kill is wanted in a short window (a render of a few
// seconds, the second before a take's first fragment is whole).
template<typename Condition>
bool soon(Condition condition, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The program started again on the same home and left to end by itself.
void restartIn(const std::filesystem::path& home)
{
    const auto script = home / "restart.script";
    std::ofstream(script) << "wait 1\n";
    Program again({ "--script", script.string() }, { "LENSCREST_HOME=" + home.string(), "DISPLAY=" });
    ASSERT_TRUE(again.started());
    const auto status = again.waitForExit(120);
    ASSERT_TRUE(status) << again.output();
    EXPECT_EQ(*status, 0) << again.output();
}

bool holdsAWholeFragment(const std::filesystem::path& movie)
{
    const auto boxes = topLevelBoxNames(readFile(movie));
    for (std::size_t index = 0; index + 1 < boxes.size(); ++index)
        if (boxes[index] == "moof" && boxes[index + 1] == "mdat")
            return true;
    return false;
}

std::vector<std::filesystem::path> clipsIn(const std::filesystem::path& documents)
{
    std::vector<std::filesystem::path> clips;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(documents, error))
        if (entry.path().extension() == ".m4v")
            clips.push_back(entry.path());
    std::sort(clips.begin(), clips.end());
    return clips;
}

// Seconds between the first and the last packet of one stream ("v" or "a") of
// the movie, as ffprobe reads it; 0 without packets.
double packetSpan(const std::filesystem::path& movie, const char* stream)
{
    const std::string times = probeWithCommandLine(movie, std::string("packet=pts_time -select_streams ") + stream);
    double first = 1e9, last = -1e9;
    std::smatch match;
    for (auto at = times.cbegin(); std::regex_search(at, times.cend(), match, std::regex("pts_time=(-?[0-9.]+)")); at = match.suffix().first) {
        first = std::min(first, std::stod(match[1]));
        last = std::max(last, std::stod(match[1]));
    }
    return last >= first ? last - first : 0;
}

// Where the movie's longest stream ends, in seconds, as ffprobe reads it: the
// last packet's time plus one packet's length. A movie header gives this
// length; on a busy machine the sound may outlast the picture's last frame.
double longestStreamEnd(const std::filesystem::path& movie)
{
    double longest = 0;
    for (const char* stream : { "v", "a" }) {
        const std::string times = probeWithCommandLine(movie, std::string("packet=pts_time -select_streams ") + stream);
        std::vector<double> packets;
        std::smatch match;
        for (auto at = times.cbegin(); std::regex_search(at, times.cend(), match, std::regex("pts_time=(-?[0-9.]+)")); at = match.suffix().first)
            packets.push_back(std::stod(match[1]));
        std::sort(packets.begin(), packets.end());
        double step = 0;
        for (std::size_t i = 1; i < packets.size(); ++i)
            if (packets[i] > packets[i - 1] && (step == 0 || packets[i] - packets[i - 1] < step))
                step = packets[i] - packets[i - 1];
        if (!packets.empty())
            longest = std::max(longest, packets.back() + step);
    }
    return longest;
}

}

namespace {

// The movie header's duration field (version 0 or 1 of the box).
std::uint64_t movieHeaderDuration(const std::string& bytes)
{
    const auto at = bytes.find("mvhd");
    if (at == std::string::npos || at + 36 > bytes.size())
        return 0;
    const auto field = [&](std::size_t offset, int size) {
        std::uint64_t value = 0;
        for (int i = 0; i < size; ++i)
            value = value << 8 | static_cast<unsigned char>(bytes[offset + i]);
        return value;
    };
    const bool version1 = bytes[at + 4] == 1;
    return version1 ? field(at + 4 + 4 + 8 + 8 + 4, 8) : field(at + 4 + 4 + 4 + 4 + 4, 4);
}

}

TEST(LenscrestProgram, ATakeCutOffBySIGKILLKeepsItsWholeFragmentsAndTheClipBeforeIt)
{
    // Headless: a first clip recorded and stopped, then a second take that
    // the test cuts off.
    const auto home = lctest::testHome() / "killed-take";
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    const auto script = home / "record.script";
    std::ofstream(script) << "wait 1\ntap 50 20\nwait 2\n"
                             "tap 240 293\nwait 1.5\ntap 240 293\nwait 1.5\n"
                             "tap 240 293\nwait 140\n";
    Program program({ "--script", script.string() }, { "LENSCREST_HOME=" + home.string(), "DISPLAY=" });
    ASSERT_TRUE(program.started());

    const auto documents = home / "Documents";
    std::string firstClipBytes;
    std::filesystem::path cutClip;
    // Whole fragments of the second take holding at least two seconds of
    // picture and of sound. Fragments are cut by either track's time, so on a
    // starved machine three of them can hold three seconds of sound and a
    // single picture: the packets themselves are read after each new one.
    std::ptrdiff_t fragmentsProbed = 0;
    ASSERT_TRUE(eventually([&] {
        if (program.hasEnded())
            return true;
        const auto clips = clipsIn(documents);
        if (clips.size() < 2)
            return false;
        cutClip = clips.back();
        const auto boxes = topLevelBoxNames(readFile(cutClip));
        const auto fragments = std::count(boxes.begin(), boxes.end(), "moof");
        if (fragments < 3 || fragments == fragmentsProbed)
            return false;
        fragmentsProbed = fragments;
        return packetSpan(cutClip, "v") >= 2 && packetSpan(cutClip, "a") >= 2;
    },
        150))
        << program.output();
    ASSERT_FALSE(program.hasEnded()) << program.output();
    const auto firstClip = clipsIn(documents).front();
    firstClipBytes = readFile(firstClip);
    kill(program.pid(), SIGKILL);
    program.waitForExit(30);
    ASSERT_TRUE(program.endedBySignal());

    // The clip before is whole and untouched.
    EXPECT_EQ(readFile(firstClip), firstClipBytes);
    EXPECT_NE(probeWithCommandLine(firstClip, "stream=codec_name").find("codec_name=h264"), std::string::npos);

    // The cut one: its header with the description first, no end index, and
    // at least two seconds of picture and sound that ffprobe reads.
    const auto boxes = topLevelBoxNames(readFile(cutClip));
    ASSERT_GE(boxes.size(), 3u);
    EXPECT_EQ(boxes[0], "ftyp");
    EXPECT_EQ(boxes[1], "moov");
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "mfra"), 0);
    const std::string probed = probeWithCommandLine(cutClip, "stream=codec_name:format_tags=description");
    EXPECT_NE(probed.find("codec_name=h264"), std::string::npos) << probed;
    EXPECT_NE(probed.find("codec_name=aac"), std::string::npos) << probed;
    // Frames may drop on a busy machine, so the span of the packets' times
    // counts, not their number.
    for (const char* stream : { "v", "a" })
        EXPECT_GE(packetSpan(cutClip, stream), 1.9) << "at least two seconds of " << stream << " packets";
    for (const char* key : { "\"aspect\"", "\"lens\"", "\"filter\"", "\"expMode\"", "\"focusMode\"", "\"ISO\"", "\"fps\"",
             "\"wbMode\"", "\"title\"" })
        EXPECT_NE(probed.find(key), std::string::npos) << key << " in " << probed;

    // A start after the kill leaves the clip before as it was, and keeps the
    // cut one's whole fragments byte for byte, completing its header so that
    // it gives the movie's length (the header is rewritten in its place).
    const auto cutClipBytes = readFile(cutClip);
    const auto firstFragment = [](const std::string& bytes) { return bytes.find("moof") - 4; };
    ASSERT_EQ(movieHeaderDuration(cutClipBytes), 0u) << "a take's header has no length until it is finished";
    restartIn(home);
    EXPECT_EQ(clipsIn(documents), (std::vector<std::filesystem::path> { firstClip, cutClip }));
    EXPECT_EQ(readFile(firstClip), firstClipBytes);
    const auto recoveredBytes = readFile(cutClip);
    ASSERT_EQ(firstFragment(recoveredBytes), firstFragment(cutClipBytes));
    const auto keptFragments = recoveredBytes.substr(firstFragment(recoveredBytes));
    EXPECT_FALSE(keptFragments.empty());
    EXPECT_EQ(cutClipBytes.compare(firstFragment(cutClipBytes), keptFragments.size(), keptFragments), 0)
        << "the whole fragments are kept as they were written";
    EXPECT_GT(movieHeaderDuration(recoveredBytes), 0u);
    EXPECT_TRUE(unfinishedIn(documents).empty());
}

TEST(LenscrestProgram, ATakeKilledBeforeItsFirstFragmentLeavesNoEmptyClipAfterARestart)
{
    const auto home = lctest::testHome() / "killed-early";
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    const auto script = home / "record.script";
    std::ofstream(script) << "wait 1\ntap 50 20\nwait 2\ntap 240 293\nwait 60\n";
    Program program({ "--script", script.string() }, { "LENSCREST_HOME=" + home.string(), "DISPLAY=" });
    ASSERT_TRUE(program.started());
    const auto documents = home / "Documents";
    // Killed as soon as the take's file is there: it has at most a header.
    ASSERT_TRUE(soon([&] { return program.hasEnded() || !unfinishedIn(documents).empty() || !clipsIn(documents).empty(); }, 90))
        << program.output();
    kill(program.pid(), SIGKILL);
    program.waitForExit(30);
    ASSERT_TRUE(program.endedBySignal()) << program.output();
    const auto leftovers = unfinishedIn(documents);
    const bool takePlays = !clipsIn(documents).empty() || (leftovers.size() == 1 && holdsAWholeFragment(leftovers[0]));
    if (!takePlays) {
        // What the library used to list as an unreadable clip.
        ASSERT_EQ(leftovers.size(), 1u);
        EXPECT_TRUE(clipsIn(documents).empty());
    }

    restartIn(home);
    EXPECT_TRUE(unfinishedIn(documents).empty());
    const auto clips = clipsIn(documents);
    // The usual case holds nothing that plays, so nothing is left; a kill
    // that came late still keeps the take.
    EXPECT_EQ(clips.size(), takePlays ? 1u : 0u);
    for (const auto& clip : clips) {
        EXPECT_GT(std::filesystem::file_size(clip), 0u);
        EXPECT_NE(probeWithCommandLine(clip, "stream=codec_name").find("codec_name=h264"), std::string::npos);
    }
}

TEST(LenscrestProgram, ARenderKilledMidWayLeavesNoEmptyClipAfterARestart)
{
    const auto home = lctest::testHome() / "killed-render";
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    // A take of five seconds, then CLIPS, the clip, FILTER, a look turned
    // to and APPLY.
    const auto script = home / "render.script";
    std::ofstream(script) << "wait 1\ntap 50 20\nwait 2\ntap 240 293\nwait 5\ntap 240 293\nwait 2\n"
                             "tap 410 293\nwait 1\ntap 120 110\nwait 1\ntap 404 72\nwait 1.5\n"
                             "drag 65 250 65 110 1\nwait 1.5\ntap 65 229\nwait 1.5\ntap 220 290\nwait 60\n";
    Program program({ "--script", script.string() }, { "LENSCREST_HOME=" + home.string(), "DISPLAY=" });
    ASSERT_TRUE(program.started());
    const auto documents = home / "Documents";
    std::filesystem::path take;
    ASSERT_TRUE(eventually([&] {
        const auto clips = clipsIn(documents);
        if (program.hasEnded() || clips.empty() || !unfinishedIn(documents).empty())
            return program.hasEnded();
        take = clips.front();
        return true;
    },
        90))
        << program.output();
    ASSERT_FALSE(program.hasEnded()) << program.output();
    // The render's file appears under its unfinished name; the kill comes
    // at once (or, should the render be over first, just after).
    ASSERT_TRUE(soon([&] { return program.hasEnded() || !unfinishedIn(documents).empty() || clipsIn(documents).size() > 1; }, 90))
        << program.output();
    const auto takeBytes = readFile(take);
    kill(program.pid(), SIGKILL);
    program.waitForExit(30);
    ASSERT_TRUE(program.endedBySignal()) << program.output();

    restartIn(home);
    EXPECT_TRUE(unfinishedIn(documents).empty());
    const auto clips = clipsIn(documents);
    ASSERT_FALSE(clips.empty());
    EXPECT_EQ(clips.front(), take);
    EXPECT_EQ(readFile(take), takeBytes);
    for (const auto& clip : clips) {
        SCOPED_TRACE(clip.filename().string());
        EXPECT_GT(std::filesystem::file_size(clip), 0u);
        EXPECT_NE(probeWithCommandLine(clip, "stream=codec_name").find("codec_name=h264"), std::string::npos);
    }
}

namespace {

// The movie header's length in seconds (its duration over its timescale).
double movieHeaderSeconds(const std::string& bytes)
{
    const auto at = bytes.find("mvhd");
    if (at == std::string::npos || at + 40 > bytes.size())
        return 0;
    const bool version1 = bytes[at + 4] == 1;
    std::uint64_t timescale = 0;
    for (int i = 0; i < 4; ++i)
        timescale = timescale << 8 | static_cast<unsigned char>(bytes[at + (version1 ? 24 : 16) + i]);
    return timescale ? double(movieHeaderDuration(bytes)) / double(timescale) : 0;
}

}

TEST(LenscrestProgram, ASignalMidTakeFinishesTheTakeAndEndsTheRunAsClosingTheWindowDoes)
{
    // One signal leaves as a closed window does; a second one, of another
    // kind, sent at once, ends the program there and then.
    struct Case {
        const char* name;
        std::vector<int> signals;
    };
    const Case cases[] = {
        { "SIGTERM", { SIGTERM } },
        { "SIGINT", { SIGINT } },
        { "SIGHUP", { SIGHUP } },
        { "SIGTERM then SIGINT", { SIGTERM, SIGINT } },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto home = lctest::testHome() / "signalled-take";
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
        const auto script = home / "record.script";
        std::ofstream(script) << "wait 1\ntap 50 20\nwait 2\ntap 240 293\nwait 140\n";
        Program program({ "--script", script.string() }, { "LENSCREST_HOME=" + home.string(), "DISPLAY=" });
        ASSERT_TRUE(program.started());
        const auto documents = home / "Documents";
        // A take of two whole fragments and some of a third.
        ASSERT_TRUE(eventually([&] {
            const auto clips = clipsIn(documents);
            if (program.hasEnded() || clips.empty())
                return program.hasEnded();
            const auto boxes = topLevelBoxNames(readFile(clips.front()));
            return std::count(boxes.begin(), boxes.end(), "moof") >= 2;
        },
            150))
            << program.output();
        ASSERT_FALSE(program.hasEnded()) << program.output();
        for (int signal : test.signals)
            kill(program.pid(), signal);
        const auto status = program.waitForExit(60);
        const auto clips = clipsIn(documents);
        ASSERT_EQ(clips.size(), 1u);
        EXPECT_TRUE(unfinishedIn(documents).empty());
        if (test.signals.size() > 1) {
            ASSERT_TRUE(program.endedBySignal()) << program.output();
            continue;
        }
        ASSERT_TRUE(status) << "not ended by itself: " << program.output();
        EXPECT_EQ(*status, 0) << program.output();

        // Finished: its header gives its length, which is the frames' in it.
        const auto bytes = readFile(clips.front());
        const auto boxes = topLevelBoxNames(bytes);
        EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "mfra"), 1) << "the index a finished take ends with";
        const std::string probed = probeWithCommandLine(clips.front(), "stream=codec_type,nb_read_packets,r_frame_rate");
        std::smatch match;
        ASSERT_TRUE(std::regex_search(probed, match, std::regex("codec_type=video\\s+r_frame_rate=([0-9]+)/([0-9]+)\\s+nb_read_packets=([0-9]+)")))
            << probed;
        const double frames = std::stod(match[3]), rate = std::stod(match[1]) / std::stod(match[2]);
        EXPECT_GE(frames / rate, 2.0);
        EXPECT_NEAR(movieHeaderSeconds(bytes), longestStreamEnd(clips.front()), 0.1) << probed;
        const std::string format = probeWithCommandLine(clips.front(), "format=duration");
        ASSERT_TRUE(std::regex_search(format, match, std::regex("duration=([0-9.]+)"))) << format;
        EXPECT_NEAR(std::stod(match[1]), movieHeaderSeconds(bytes), 0.1);
    }
}

TEST(LenscrestProgram, EveryLaunchOnAHomeFilmsAtTheStoredFrameRateItsClipNames)
{
    // Headless, two launches on one home, each with a take of two seconds:
    // the first closes the tutorial and writes the rate, the second finds it
    // stored.
    const auto home = lctest::testHome() / "two-launches";
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    const char* scripts[] = { "wait 1\ntap 50 20\nwait 2\ntap 240 293\nwait 2\ntap 240 293\nwait 1\n",
        "wait 2\ntap 240 293\nwait 2\ntap 240 293\nwait 1\n" };
    for (const char* steps : scripts) {
        const auto script = home / "take.script";
        std::ofstream(script) << steps;
        Program program({ "--script", script.string() }, { "LENSCREST_HOME=" + home.string(), "DISPLAY=" });
        ASSERT_TRUE(program.started());
        const auto status = program.waitForExit(120);
        ASSERT_TRUE(status) << program.output();
        ASSERT_EQ(*status, 0) << program.output();
    }
    const auto clips = clipsIn(home / "Documents");
    ASSERT_EQ(clips.size(), 2u);
    for (const auto& clip : clips) {
        SCOPED_TRACE(clip.filename().string());
        const std::string probed = probeWithCommandLine(
            clip, "stream=r_frame_rate,avg_frame_rate:format_tags=description -select_streams v");
        EXPECT_NE(probed.find("r_frame_rate=24/1\n"), std::string::npos) << probed;
        EXPECT_NE(probed.find("avg_frame_rate=24/1\n"), std::string::npos) << probed;
        EXPECT_NE(probed.find(R"("fps":"24fps")"), std::string::npos) << probed;
    }
}

TEST(LenscrestProgram, MissingResourcesEndTheRunWithOneLineNamingTheFolder)
{
    const auto empty = lctest::testHome() / "empty-resources";
    std::filesystem::create_directories(empty);
    const std::filesystem::path folders[] = { lctest::testHome() / "no-such-resources", empty };
    for (const auto& folder : folders) {
        SCOPED_TRACE(folder.string());
        Program program({}, { "LENSCREST_RESOURCES=" + folder.string(), "DISPLAY=", "LENSCREST_HOME=" + (lctest::testHome() / "resources-home").string() });
        ASSERT_TRUE(program.started());
        const auto status = program.waitForExit(60);
        const std::string output = program.output();
        ASSERT_TRUE(status) << "still running with no resources: " << output;
        EXPECT_EQ(*status, 1) << output;
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
        EXPECT_NE(output.find(folder.string()), std::string::npos) << output;
    }
}

TEST(LenscrestProgram, ALibraryOpenedAtFirstUseThatCannotBeLoadedEndsTheRunWithOneLineNamingIt)
{
    // A damaged copy found first on the library path stands for one that is
    // broken or gone.
    const auto damaged = lctest::testHome() / "damaged-libraries";
    std::filesystem::create_directories(damaged);
    const auto movie = lctest::testHome() / "any.m4v";
    std::ofstream(movie) << "not read: its reader is what fails to load";
    struct Case {
        std::string library;
        std::vector<std::string> arguments;
        std::string expected;
    };
    const Case cases[] = {
        { "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR), { "--camera", movie.string(), "--list-devices" },
            "FFmpeg's libavformat.so." },
        { "libSDL2-2.0.so.0", { "--window" }, "--window: SDL2 cannot be loaded" },
    };
    for (const auto& oneCase : cases) {
        SCOPED_TRACE(oneCase.library);
        std::filesystem::remove_all(damaged);
        std::filesystem::create_directories(damaged);
        std::ofstream(damaged / oneCase.library) << "damaged";
        // The window's display is never reached: the library fails first.
        Program program(oneCase.arguments, { "LD_LIBRARY_PATH=" + damaged.string(), "DISPLAY=:99", "LENSCREST_HOME=" + (lctest::testHome() / "damaged-home").string() });
        ASSERT_TRUE(program.started());
        const auto status = program.waitForExit(60);
        std::istringstream output(program.output());
        std::vector<std::string> lines;
        for (std::string line; std::getline(output, line);)
            if (line.find("warning: No camera or microphone") == std::string::npos)
                lines.push_back(line);
        ASSERT_TRUE(status) << program.output();
        EXPECT_FALSE(program.endedBySignal()) << program.output();
        EXPECT_EQ(*status, 1) << program.output();
        ASSERT_EQ(lines.size(), 1u) << program.output();
        EXPECT_NE(lines[0].find(oneCase.expected), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(oneCase.library), std::string::npos) << lines[0];
    }
}

namespace {

// The lines of a headless run of a short script: the tutorial goes, the
// camera screen comes up, the clip library opens on an unreadable clip.
std::vector<std::string> linesOfAShortRun(const std::string& name, std::vector<std::string> arguments,
    std::vector<std::string> environment)
{
    const auto home = lctest::testHome() / name;
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home / "Documents");
    std::ofstream(home / "Documents" / "Framewick0101120000.m4v") << "cut short";
    const auto script = home / "short.script";
    std::ofstream(script) << "wait 1\ntap 50 20\nwait 1\ntap 410 293\nwait 1\n";
    arguments.insert(arguments.end(), { "--script", script.string() });
    environment.insert(environment.end(), { "LENSCREST_HOME=" + home.string(), "DISPLAY=" });
    Program program(arguments, environment);
    EXPECT_TRUE(program.started());
    const auto status = program.waitForExit(120);
    std::istringstream output(program.output());
    std::vector<std::string> lines;
    // The sanitizer build's runtime speaks on the same stream ("==PID==..."):
    // that is not the program's log.
    const std::regex sanitizerRuntime("^==[0-9]+==.*");
    for (std::string line; std::getline(output, line);) {
        if (!std::regex_match(line, sanitizerRuntime))
            lines.push_back(line);
    }
    EXPECT_EQ(status, std::optional<int>(0)) << program.output();
    return lines;
}

bool anyLineHas(const std::vector<std::string>& lines, const std::string& fragment)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(fragment) != std::string::npos; });
}

}

TEST(LenscrestProgram, ANormalRunLogsOnlyWarningsAndErrorsAndVerboseAddsTheDebugLines)
{
    const auto quiet = linesOfAShortRun("quiet", {}, { "LENSCREST_LOG=" });
    for (const auto& line : quiet)
        EXPECT_TRUE(line.starts_with("lenscrest: warning: ") || line.starts_with("lenscrest: error: ")) << line;
    std::printf("a normal run printed %zu lines\n", quiet.size());

    // Either way of asking prints the running commentary as well.
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> verboseRuns {
        { { "--verbose" }, { "LENSCREST_LOG=" } },
        { {}, { "LENSCREST_LOG=debug" } },
    };
    for (const auto& [arguments, environment] : verboseRuns) {
        const auto lines = linesOfAShortRun("verbose", arguments, environment);
        EXPECT_GT(lines.size(), quiet.size());
        for (const char* fragment : { "lenscrest: filters currently attached: ", "lenscrest: thumb is at: " })
            EXPECT_TRUE(anyLineHas(lines, fragment)) << fragment;
    }
}

namespace {

// Every path under `home` with its size, but the growing take's.
std::map<std::string, std::uintmax_t> entriesOf(const std::filesystem::path& home, const std::filesystem::path& growing)
{
    std::map<std::string, std::uintmax_t> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
        const bool file = entry.is_regular_file() && entry.path() != growing;
        entries[entry.path().string()] = file ? entry.file_size() : 0;
    }
    return entries;
}

}

TEST(LenscrestProgram, ASecondStartOnAHomeInUseSaysSoInOneLineTouchesNothingAndTheFirstRunsTakeComesOutWhole)
{
    const auto home = lctest::testHome() / "home in use";
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    const auto script = home / "record.script";
    std::ofstream(script) << "wait 1\ntap 50 20\nwait 2\ntap 240 293\nwait 140\n";
    Program first({ "--script", script.string() }, { "LENSCREST_HOME=" + home.string(), "DISPLAY=" });
    ASSERT_TRUE(first.started());
    const auto documents = home / "Documents";
    // Mid-take: two whole fragments written and more to come.
    std::filesystem::path take;
    ASSERT_TRUE(eventually([&] {
        const auto clips = clipsIn(documents);
        if (first.hasEnded() || clips.empty())
            return first.hasEnded();
        take = clips.front();
        const auto boxes = topLevelBoxNames(readFile(take));
        return std::count(boxes.begin(), boxes.end(), "moof") >= 2;
    },
        150))
        << first.output();
    ASSERT_FALSE(first.hasEnded()) << first.output();

    const auto second = home / "second.script";
    std::ofstream(second) << "wait 1\n";
    const auto before = entriesOf(home, take);
    {
        Program again({ "--script", second.string() }, { "LENSCREST_HOME=" + home.string(), "DISPLAY=" });
        ASSERT_TRUE(again.started());
        const auto status = again.waitForExit(60);
        const std::string output = again.output();
        ASSERT_TRUE(status) << output;
        EXPECT_EQ(*status, 1) << output;
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
        EXPECT_TRUE(output.starts_with("lenscrest: error: the home " + home.string() + " is in use by another run (process "
            + std::to_string(first.pid()) + ")"))
            << output;
        EXPECT_EQ(entriesOf(home, take), before) << "nothing in the home made, removed or changed";
    }
    // Asking for the options needs no home.
    {
        Program help({ "--help" }, { "LENSCREST_HOME=" + home.string(), "DISPLAY=" });
        EXPECT_EQ(help.waitForExit(60), std::optional<int>(0)) << help.output();
    }
    ASSERT_FALSE(first.hasEnded()) << first.output();

    // The first run ends as it would have: its take finished once, by it,
    // its header giving the length of what is in it (by the packets' times:
    // frames may drop on a busy machine).
    kill(first.pid(), SIGTERM);
    ASSERT_EQ(first.waitForExit(60), std::optional<int>(0)) << first.output();
    EXPECT_EQ(clipsIn(documents), std::vector<std::filesystem::path> { take });
    EXPECT_TRUE(unfinishedIn(documents).empty());
    const auto bytes = readFile(take);
    const auto boxes = topLevelBoxNames(bytes);
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "mfra"), 1);
    const std::string probed = probeWithCommandLine(take, "format=duration");
    std::smatch duration;
    ASSERT_TRUE(std::regex_search(probed, duration, std::regex("duration=([0-9.]+)"))) << probed;
    EXPECT_GE(packetSpan(take, "v"), 2.0);
    EXPECT_NEAR(movieHeaderSeconds(bytes), longestStreamEnd(take), 0.1) << probed;
    EXPECT_NEAR(movieHeaderSeconds(bytes), std::stod(duration[1]), 0.1) << probed;

    // Once it has ended, the home is free again.
    restartIn(home);
}
