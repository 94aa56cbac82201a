#include "tests/support/TestSupport.hpp"

#include <cstdlib>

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

}
