#include "platform/media/UnfinishedMovies.hpp"

#include "platform/core/Files.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/media/MovieBoxes.hpp"

#include <cerrno>
#include <string>

#include <fcntl.h>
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

std::vector<std::filesystem::path> recoverUnfinishedMovies(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> kept;
    std::error_code error;
    std::vector<std::filesystem::path> unfinished;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        const auto movie = movieForUnfinishedPath(it->path());
        // Only what a movie writer leaves: other hidden files are the user's.
        if (movie && (movie->extension() == ".m4v" || movie->extension() == ".mov" || movie->extension() == ".mp4")
            && it->is_regular_file(typeError))
            unfinished.push_back(it->path());
    }
    for (const auto& path : unfinished) {
        std::optional<std::int64_t> length;
        if (const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC); fd >= 0) {
            length = movieboxes::playableLength(fd);
            // A fragment the kill cut short goes: readers take a file that
            // ends after a whole one, where a torn one can stop them.
            if (length && ::ftruncate(fd, *length) != 0)
                logWarningf("Cannot trim the unfinished movie %s", path.c_str());
            ::close(fd);
        }
        if (!length) {
            std::error_code removeError;
            if (std::filesystem::remove(path, removeError))
                logf("Removed the unfinished movie %s", path.c_str());
            else
                logWarningf("Cannot remove the unfinished movie %s: %s", path.c_str(), removeError.message().c_str());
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
    return kept;
}

}
