// Every test program starts here. Each test runs in its own process (CTest
// runs one test per process), so each gets a fresh home folder and temporary
// folder that are removed when it ends.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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

    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();

    std::error_code ignored;
    if (!std::getenv("LENSCREST_KEEP_TEST_HOME"))
        fs::remove_all(root, ignored);
    return result;
}
