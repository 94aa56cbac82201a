#include "tests/support/TestSupport.hpp"

#include <cstdlib>
#include <sys/resource.h>

namespace lctest {

std::filesystem::path testHome()
{
    const char* home = std::getenv("LENSCREST_HOME");
    return home ? std::filesystem::path(home) : std::filesystem::temp_directory_path();
}

std::filesystem::path sourceDir()
{
    const char* dir = std::getenv("LENSCREST_SOURCE_DIR");
    return dir ? std::filesystem::path(dir) : std::filesystem::current_path();
}

double endedChildrenProcessorSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}
