#include "platform/media/LeftoverParts.hpp"

#include "platform/core/Files.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/UUID.hpp"
#include "platform/media/UnfinishedMovies.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

constexpr std::string_view kPartSuffix = ".part";
constexpr std::string_view kImportPrefix = ".import-";
constexpr std::string_view kRenderPrefix = ".render-";
constexpr std::string_view kPickPrefix = "pick.";
constexpr std::string_view kTrimPrefix = "trim.";

bool namedBetween(const std::string& name, std::string_view prefix, std::string_view suffix)
{
    return name.size() > prefix.size() + suffix.size() && name.starts_with(prefix) && name.ends_with(suffix);
}

bool isDocumentsLeftover(const std::filesystem::path& path)
{
    const auto name = path.filename().string();
    if (namedBetween(name, kImportPrefix, kPartSuffix) || namedBetween(name, kRenderPrefix, kPartSuffix))
        return true;
    // What the render's writer had under its own unfinished name.
    const auto movie = movieForUnfinishedPath(path);
    return movie && namedBetween(movie->filename().string(), kRenderPrefix, kPartSuffix);
}

// A unique identifier's text, as UUID::string() writes it.
bool isUUIDText(std::string_view text)
{
    if (text.size() != 36)
        return false;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char c = text[index];
        const bool dash = index == 8 || index == 13 || index == 18 || index == 23;
        if (dash ? c != '-' : !std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

bool isTemporaryLeftover(const std::filesystem::path& path)
{
    const auto name = path.filename().string();
    if (namedBetween(name, kTrimPrefix, kPartSuffix) || (name.starts_with(kPickPrefix) && name.size() > kPickPrefix.size()))
        return true;
    // The picker's copies as earlier versions named them: the identifier
    // and the movie's extension.
    auto extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return (extension == ".m4v" || extension == ".mov" || extension == ".mp4") && isUUIDText(path.stem().string());
}

void removeFrom(const std::filesystem::path& folder, const std::function<bool(const std::filesystem::path&)>& isLeftover,
    std::vector<std::filesystem::path>& removed)
{
    // Names are acted on through the folder and never followed: a link
    // named like a part may point anywhere.
    const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) {
        if (errno != ENOENT)
            logWarningf("Cannot look for leftover parts in %s: %s", folder.c_str(), std::strerror(errno));
        return;
    }
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!isLeftover(it->path()))
            continue;
        const auto name = it->path().filename();
        struct stat status { };
        if (::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISREG(status.st_mode)) {
            logf("Left %s alone: not a regular file", it->path().c_str());
            continue;
        }
        if (::unlinkat(directory, name.c_str(), 0) == 0) {
            logf("Removed the leftover part %s", it->path().c_str());
            removed.push_back(it->path());
        } else if (errno != ENOENT) {
            logWarningf("Cannot remove the leftover part %s: %s", it->path().c_str(), std::strerror(errno));
        }
    }
    ::close(directory);
}

}

std::filesystem::path importPartPath(const std::filesystem::path& documents)
{
    return documents / (std::string(kImportPrefix) + UUID::random().string() + std::string(kPartSuffix));
}

std::filesystem::path renderPartPath(const std::filesystem::path& clip)
{
    return clip.parent_path() / (std::string(kRenderPrefix) + clip.filename().string() + std::string(kPartSuffix));
}

std::filesystem::path pickedCopyPartPath(const std::filesystem::path& temporary, const std::string& extension)
{
    return temporary / (std::string(kPickPrefix) + UUID::random().string() + extension + std::string(kPartSuffix));
}

std::filesystem::path pickedCopyPathForPart(const std::filesystem::path& part)
{
    auto name = part.filename().string();
    if (name.ends_with(kPartSuffix))
        name.resize(name.size() - kPartSuffix.size());
    return part.parent_path() / name;
}

std::optional<Error> copyIntoPart(const std::filesystem::path& from, const std::filesystem::path& part)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return posixError(errno, from);
    const int out = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        const int code = errno;
        ::close(in);
        return posixError(code, part);
    }
    std::vector<char> buffer(1 << 20);
    int code = 0;
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            code = got < 0 ? errno : 0;
            break;
        }
        for (ssize_t done = 0; done < got && !code;) {
            const ssize_t put = ::write(out, buffer.data() + done, std::size_t(got - done));
            if (put < 0 && errno != EINTR)
                code = errno;
            else if (put > 0)
                done += put;
        }
        if (code)
            break;
    }
    if (!code && ::fsync(out) != 0)
        code = errno;
    if (::close(out) != 0 && !code)
        code = errno;
    ::close(in);
    if (code) {
        ::unlink(part.c_str());
        return posixError(code, part);
    }
    return std::nullopt;
}

std::vector<std::filesystem::path> removeLeftoverParts(const std::filesystem::path& documents, const std::filesystem::path& temporary)
{
    std::vector<std::filesystem::path> removed;
    removeFrom(documents, isDocumentsLeftover, removed);
    removeFrom(temporary, isTemporaryLeftover, removed);
    return removed;
}

}
