#include "platform/media/UnfinishedMovies.hpp"

#include "platform/core/Files.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/media/MovieBoxes.hpp"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

constexpr std::string_view kUnfinishedPrefix = ".";
constexpr std::string_view kUnfinishedSuffix = ".partial";

}

std::filesystem::path unfinishedMoviePath(const std::filesystem::path& movie)
{
    return movie.parent_path() / (std::string(kUnfinishedPrefix) + movie.filename().string() + std::string(kUnfinishedSuffix));
}

std::optional<std::filesystem::path> movieForUnfinishedPath(const std::filesystem::path& path)
{
    const std::string name = path.filename().string();
    if (name.size() <= kUnfinishedPrefix.size() + kUnfinishedSuffix.size() || !name.starts_with(kUnfinishedPrefix)
        || !name.ends_with(kUnfinishedSuffix))
        return std::nullopt;
    const std::string movie = name.substr(kUnfinishedPrefix.size(), name.size() - kUnfinishedPrefix.size() - kUnfinishedSuffix.size());
    if (movie == "." || movie == "..")
        return std::nullopt;
    return path.parent_path() / movie;
}

bool movieFileIsPlayable(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool playable = movieboxes::playableLength(fd).has_value();
    ::close(fd);
    return playable;
}

namespace {

bool isMovieName(const std::filesystem::path& path)
{
    const auto extension = path.extension();
    return extension == ".m4v" || extension == ".mov" || extension == ".mp4";
}

// The playable part of the movie open in `fd` kept as a finished movie: a
// fragment the kill cut short goes (readers take a file that ends after a
// whole one, where a torn one can stop them), and the header, written
// before any sample and saying the movie is empty, gets its lengths, so
// that players that trust it show the whole. False when nothing plays.
bool keepPlayablePart(int fd, std::int64_t size, const std::filesystem::path& path)
{
    const auto length = movieboxes::playableLength(fd);
    if (!length)
        return false;
    if (*length < size && ::ftruncate(fd, *length) != 0)
        logWarningf("Cannot trim the unfinished movie %s: %s", path.c_str(), std::strerror(errno));
    if (auto why = movieboxes::completeFragmentedHeader(fd, std::nullopt))
        logf("Unfinished movie %s: header left as written: %s", path.c_str(), why->c_str());
    return true;
}

// `name` in `directory`, opened without following a link, when it is a
// regular file; -1 otherwise. Non-blocking, so that a name swapped for a
// pipe since it was listed cannot hold up the start.
int openRegularFile(int directory, const std::filesystem::path& name, int access, struct stat& status)
{
    const int fd = ::openat(directory, name.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

}

std::vector<std::filesystem::path> recoverUnfinishedMovies(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> kept;
    // Everything below acts on names inside this folder, through it, and
    // never follows a link: a link named like a take may point anywhere.
    const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) {
        if (errno != ENOENT)
            logWarningf("Cannot look for unfinished movies in %s: %s", folder.c_str(), std::strerror(errno));
        return kept;
    }
    std::error_code error;
    // Left under their unfinished names, and taken to their own names (a
    // take is, once it plays) but never finished.
    std::vector<std::filesystem::path> unfinished;
    std::vector<std::filesystem::path> named;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const auto name = it->path().filename();
        const auto movie = movieForUnfinishedPath(it->path());
        // Only what a movie writer leaves: other hidden files are the user's.
        const bool unfinishedName = movie && isMovieName(*movie);
        if (!unfinishedName && (!isMovieName(name) || name.string().starts_with(".")))
            continue;
        struct stat status { };
        if (::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISLNK(status.st_mode)) {
            // A writer leaves no links: one named like its leftovers is
            // someone else's doing; one named like a movie, the user's.
            if (unfinishedName)
                logWarningf("Left the link %s alone: a movie writer leaves no links", it->path().c_str());
            else
                logf("Left the link %s alone", it->path().c_str());
            continue;
        }
        if (S_ISREG(status.st_mode))
            (unfinishedName ? unfinished : named).push_back(it->path());
    }

    for (const auto& path : named) {
        struct stat status { };
        int fd = openRegularFile(directory, path.filename(), O_RDONLY, status);
        if (fd < 0)
            continue;
        const bool awaits = movieboxes::headerAwaitsCompletion(fd);
        ::close(fd);
        if (!awaits)
            continue;
        struct stat writable { };
        fd = openRegularFile(directory, path.filename(), O_RDWR, writable);
        if (fd < 0 || writable.st_ino != status.st_ino || writable.st_dev != status.st_dev) {
            if (fd >= 0)
                ::close(fd);
            else
                logWarningf("Cannot finish the unfinished movie %s: %s", path.c_str(), std::strerror(errno));
            continue;
        }
        if (keepPlayablePart(fd, writable.st_size, path)) {
            logWarningf("Finished the unfinished movie %s", path.c_str());
            kept.push_back(path);
        }
        ::close(fd);
    }

    for (const auto& path : unfinished) {
        struct stat status { };
        const int fd = openRegularFile(directory, path.filename(), O_RDWR, status);
        if (fd < 0) {
            // Swapped for a link or something else since the listing: still
            // not ours to touch.
            if (errno != ELOOP && errno != EINVAL)
                logWarningf("Cannot open the unfinished movie %s: %s", path.c_str(), std::strerror(errno));
            continue;
        }
        const bool plays = keepPlayablePart(fd, status.st_size, path);
        ::close(fd);
        if (!plays) {
            if (::unlinkat(directory, path.filename().c_str(), 0) == 0)
                logf("Removed the unfinished movie %s", path.c_str());
            else
                logWarningf("Cannot remove the unfinished movie %s: %s", path.c_str(), std::strerror(errno));
            continue;
        }
        // Its own name, or when that is taken (it never is by the writer
        // that left it) the next free one: a take that plays is never lost.
        const auto movie = *movieForUnfinishedPath(path);
        Error moveError;
        for (int number = 1; number <= 1000; ++number) {
            auto candidate = movie;
            if (number > 1)
                candidate.replace_filename(movie.stem().string() + "-" + std::to_string(number) + movie.extension().string());
            if (moveWithoutReplacing(path, candidate, &moveError)) {
                logWarningf("Kept the unfinished movie %s", candidate.c_str());
                kept.push_back(candidate);
                break;
            }
            if (moveError.code != EEXIST) {
                logWarningf("Cannot keep the unfinished movie %s: %s", path.c_str(), moveError.localizedDescription().c_str());
                break;
            }
        }
    }
    ::close(directory);
    return kept;
}

}
