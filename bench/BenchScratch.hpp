#pragma once

// A folder of the benchmark program's own for the files it makes.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace bench {

// lenscrest-bench-NAME-PID in the temporary folder, made at the first call,
// which names it, and removed when the program exits.
inline std::filesystem::path scratchFolder(const char* name)
{
    // Never destroyed, so the exit handler that removes it can still read it.
    static const auto* folder = [name] {
        auto* path = new std::filesystem::path(
            std::filesystem::temp_directory_path() / (std::string("lenscrest-bench-") + name + "-" + std::to_string(::getpid())));
        std::filesystem::create_directories(*path);
        std::atexit([] { std::filesystem::remove_all(scratchFolder(nullptr)); });
        return path;
    }();
    return *folder;
}

}
