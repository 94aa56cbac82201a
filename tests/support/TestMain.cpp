// Every test program starts here. Each test runs in a process of its own,
// with a fresh home folder and temporary folder removed when it ends. CTest
// starts one program per suite; the program loads once and forks a child
// for each test it selects, so no test sees state another left behind and
// the two hundred shared libraries are loaded once per suite, not per test.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

namespace {

// gtest's own filter syntax: "POSITIVE[-NEGATIVE]", each ':'-separated
// patterns with '*' and '?'.
bool matchesPattern(const char* pattern, const char* name)
{
    switch (*pattern) {
    case '\0':
    case ':':
        return *name == '\0';
    case '?':
        return *name != '\0' && matchesPattern(pattern + 1, name + 1);
    case '*':
        return (*name != '\0' && matchesPattern(pattern, name + 1)) || matchesPattern(pattern + 1, name);
    default:
        return *pattern == *name && matchesPattern(pattern + 1, name + 1);
    }
}

bool matchesAnyPattern(const std::string& patterns, const std::string& name)
{
    for (std::size_t start = 0; start <= patterns.size();) {
        std::size_t end = patterns.find(':', start);
        if (end == std::string::npos)
            end = patterns.size();
        if (end > start && matchesPattern(patterns.c_str() + start, name.c_str()))
            return true;
        start = end + 1;
    }
    return false;
}

std::vector<std::string> selectedTests()
{
    std::string filter = GTEST_FLAG_GET(filter);
    std::size_t dash = filter.find('-');
    std::string positive = filter.substr(0, dash);
    std::string negative = dash == std::string::npos ? std::string() : filter.substr(dash + 1);
    if (positive.empty())
        positive.push_back('*');
    bool alsoDisabled = GTEST_FLAG_GET(also_run_disabled_tests);
    std::vector<std::string> names;
    auto* tests = testing::UnitTest::GetInstance();
    for (int i = 0; i < tests->total_test_suite_count(); ++i) {
        const testing::TestSuite* suite = tests->GetTestSuite(i);
        for (int j = 0; j < suite->total_test_count(); ++j) {
            const testing::TestInfo* test = suite->GetTestInfo(j);
            std::string name = std::string(suite->name()) + "." + test->name();
            bool disabled = std::string(suite->name()).starts_with("DISABLED_")
                || std::string(test->name()).starts_with("DISABLED_");
            if ((disabled && !alsoDisabled) || !matchesAnyPattern(positive, name) || matchesAnyPattern(negative, name))
                continue;
            names.push_back(std::move(name));
        }
    }
    return names;
}

std::size_t threadCount()
{
    std::error_code error;
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error))
        ++count;
    return count;
}

// Runs the selected tests here, in a home of their own, and ends the process.
[[noreturn]] void runHereAndExit()
{
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "lenscrest-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        perror("mkdtemp");
        _exit(2);
    }
    fs::path root = pattern;
    fs::create_directories(root / "home");
    fs::create_directories(root / "tmp");
    setenv("LENSCREST_HOME", (root / "home").c_str(), 1);
    setenv("TMPDIR", (root / "tmp").c_str(), 1);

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

// A test that hangs is stopped here rather than taking its whole suite past
// CTest's time-out unnamed.
constexpr unsigned kSecondsForOneTest = 600;

}

int main(int argc, char** argv)
{
    setenv("TZ", "UTC", 0);
    // Programs started by a test film with the synthetic devices unless it asks otherwise.
    setenv("LENSCREST_CAMERA", "synthetic", 1);
    setenv("LENSCREST_MICROPHONE", "synthetic", 1);
    testing::InitGoogleTest(&argc, argv);

    std::vector<std::string> tests = selectedTests();
    if (GTEST_FLAG_GET(list_tests) || tests.size() <= 1 || std::getenv("LENSCREST_TESTS_IN_ONE_PROCESS"))
        runHereAndExit();
    if (threadCount() != 1) {
        std::fprintf(stderr, "a thread runs before the first test: the tests run in one process\n");
        runHereAndExit();
    }

    std::vector<std::string> failed;
    for (const std::string& test : tests) {
        std::fflush(nullptr);
        pid_t child = fork();
        if (child < 0) {
            perror("fork");
            return 2;
        }
        if (child == 0) {
            GTEST_FLAG_SET(filter, test);
            alarm(kSecondsForOneTest);
            runHereAndExit();
        }
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) { }
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            continue;
        if (WIFSIGNALED(status))
            std::printf("%s ended by signal %d%s\n", test.c_str(), WTERMSIG(status),
                WTERMSIG(status) == SIGALRM ? " (it ran out of time)" : "");
        failed.push_back(test);
    }
    std::printf("[==========] %zu tests, each in its own process: %zu failed\n", tests.size(), failed.size());
    for (const std::string& test : failed)
        std::printf("[  FAILED  ] %s\n", test.c_str());
    std::fflush(nullptr);
    return failed.empty() ? 0 : 1;
}
