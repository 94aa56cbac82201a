// Every test program starts here. Each test runs in its own process (CTest
// runs one test per process), so each gets a fresh home folder and temporary
// folder that are removed when it ends.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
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
    if (__lsan_do_recoverable_leak_check() != 0 && result == 0)
        result = 23;
#endif
    std::fflush(nullptr);
    _exit(result);
}
