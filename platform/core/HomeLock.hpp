#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace plat {

// One run per home: a write lock on the home's lock file, held by an open
// descriptor for as long as the process lives. The kernel drops it however
// the process ends, so a killed run blocks nothing. It is a record lock, so
// a forked child does not hold it, and the descriptor closes on exec.
class HomeLock {
public:
    static constexpr const char* kFileName = ".lock";

    // Creates `home` when missing, then takes the lock. Null with `error`
    // set (one line naming the home) when another process holds it, or when
    // the lock file cannot be made or opened: a run that cannot lock its
    // home cannot know it is alone there. Only the lock file is created,
    // and only when it is missing; a link there is refused, never followed.
    static std::unique_ptr<HomeLock> take(const std::filesystem::path& home, std::string* error);

    ~HomeLock();
    HomeLock(const HomeLock&) = delete;
    HomeLock& operator=(const HomeLock&) = delete;

private:
    explicit HomeLock(int fd)
        : m_fd(fd)
    {
    }
    int m_fd;
};

}
