/*
 * Takes the one-run-per-home lock. The home folder is created first, then the lock file is opened
 * or created without following a final link and checked to be a regular file. A non-blocking write
 * record lock is then placed over the whole file. The returned object owns the descriptor, and the
 * destructor's close releases the lock. Each failure path closes any descriptor it opened and
 * reports one line through `fail`.
 */
#include "platform/core/HomeLock.hpp"

#include "platform/core/Log.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace fs = std::filesystem;

std::unique_ptr<HomeLock> HomeLock::take(const fs::path& home, std::string* error)
{
    // Writes the line only when the caller gave somewhere to put it; the returned nullptr converts
    // to the null unique_ptr result.
    auto fail = [&](const std::string& line) {
        if (error)
            *error = line;
        return nullptr;
    };
    std::error_code made;
    fs::create_directories(home, made);
    if (made)
        return fail(format("cannot create the home %s: %s", home.c_str(), made.message().c_str()));
    const fs::path path = home / kFileName;
    // Non-blocking, so a FIFO planted under the name cannot hold the start.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    // With O_NOFOLLOW, open fails with ELOOP when the last component is a symbolic link, which
    // gets its own message.
    if (fd < 0) {
        const int code = errno;
        if (code == ELOOP)
            return fail(format("cannot lock the home %s: %s is a link", home.c_str(), path.c_str()));
        return fail(format("cannot lock the home %s: %s: %s", home.c_str(), path.c_str(), std::strerror(code)));
    }
    struct stat status { };
    // fstat checks the file actually opened, not whatever the name points to afterwards.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return fail(format("cannot lock the home %s: %s is not a regular file", home.c_str(), path.c_str()));
    }
    // l_start and l_len are left at zero, and a length of zero reaches to the end of the file and
    // beyond, so the lock covers the whole file.
    struct flock whole { };
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (::fcntl(fd, F_SETLK, &whole) != 0) {
        const int code = errno;
        // F_SETLK never waits; a conflicting lock shows up as EACCES or EAGAIN, depending on the
        // system.
        if (code == EACCES || code == EAGAIN) {
            struct flock holder { };
            holder.l_type = F_WRLCK;
            holder.l_whence = SEEK_SET;
            std::string who;
            // F_GETLK reports a lock that would block ours; the holder's process is named only
            // when the query succeeds and shows a real holder.
            if (::fcntl(fd, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK && holder.l_pid > 0)
                who = format(" (process %d)", int(holder.l_pid));
            ::close(fd);
            return fail(format("the home %s is in use by another run%s; one run per home", home.c_str(), who.c_str()));
        }
        ::close(fd);
        return fail(format("cannot lock the home %s: %s", home.c_str(), std::strerror(code)));
    }
    return std::unique_ptr<HomeLock>(new HomeLock(fd));
}

// Closing any descriptor of the file drops this process's record locks on it, and that releases
// the home.
HomeLock::~HomeLock()
{
    ::close(m_fd);
}

}
