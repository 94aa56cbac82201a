// Every test program starts here. Each test runs in its own process (CTest
// runs one test per process), so each gets a fresh home folder and temporary
// folder that are removed when it ends.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define LENSCREST_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LENSCREST_LEAK_CHECKED 1
#endif
#endif
#if defined(LENSCREST_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

#if defined(LENSCREST_LEAK_CHECKED)
namespace {

std::set<std::string> threadsOfThisProcess()
{
    std::set<std::string> threads;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error))
        threads.insert(entry.path().filename().string());
    return threads;
}

// LeakSanitizer's tracer stops every thread to read its stack; one caught
// halfway through exiting crashes it ("Tracer caught signal 11"). So the
// check waits, for a while, until no thread is coming or going.
void waitForThreadsToSettle()
{
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + seconds(2);
    auto before = threadsOfThisProcess();
    while (steady_clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(50));
        auto now = threadsOfThisProcess();
        if (now == before)
            return;
        before = std::move(now);
    }
}

}
#endif

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "lenscrest-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        perror("mkdtemp");
        return 2;
    }
    fs::path root = pattern;
    fs::create_directories(root / "home");
    fs::create_directories(root / "tmp");
    setenv("LENSCREST_HOME", (root / "home").c_str(), 1);
    setenv("TMPDIR", (root / "tmp").c_str(), 1);
    setenv("TZ", "UTC", 0);
    // Programs started by a test film with the synthetic devices unless it asks otherwise.
    setenv("LENSCREST_CAMERA", "synthetic", 1);
    setenv("LENSCREST_MICROPHONE", "synthetic", 1);

    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();

    std::error_code ignored;
    if (!std::getenv("LENSCREST_KEEP_TEST_HOME"))
        fs::remove_all(root, ignored);

    // Worker threads (the network thread, queue workers) may still be winding
    // down: ending without static destructors and library clean-up handlers
    // keeps them from running into torn-down state, OpenSSL's above all. The
    // leak check the sanitizer would make on the way out is made here.
#if defined(LENSCREST_LEAK_CHECKED)
    waitForThreadsToSettle();
    if (__lsan_do_recoverable_leak_check() != 0 && result == 0)
        result = 23;
#endif
    std::fflush(nullptr);
    _exit(result);
}
