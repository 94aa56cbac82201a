/*
 * Locates the application's folders, creating them when asked, and performs file operations that
 * report POSIX failures as Error values. Atomic writes go to a temporary beside the target that is
 * then renamed into place; the name checks recognise such leftover temporaries, and the move
 * functions never overwrite an existing name.
 */
#include "platform/core/Files.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace fs = std::filesystem;

namespace {

// An atomic write's temporary: a name no one else gives a file, then the
// random part mkstemp fills in.
constexpr std::string_view kTemporaryPrefix = ".lenscrest-write.";
// mkstemp needs exactly six trailing X characters in its template and replaces all of them.
constexpr std::size_t kTemporaryRandomLength = 6;

// mkstemp's letters: ASCII ones and digits, whatever the locale.
bool isTemporaryRandomPart(std::string_view text)
{
    return text.size() == kTemporaryRandomLength && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

void setError(Error* error, int code, const fs::path& path)
{
    if (error)
        *error = posixError(code, path);
}

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(std::size_t(written));
    }
    return true;
}

void syncDirectory(const fs::path& directory)
{
    // An empty parent means the current directory; syncing the directory makes a rename or link in
    // it durable, and failures here are ignored.
    int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A non-empty HOME wins, then the password database entry for the user, then the system temporary
// directory.
fs::path userHome()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return fs::temp_directory_path();
}

fs::path ensureDirectory(fs::path path)
{
    std::error_code error;
    fs::create_directories(path, error);
    if (error) {
        // Asked for at every use: a home that cannot be written says so once
        // for each folder and cause.
        static std::mutex mutex;
        static std::set<std::string> told;
        std::lock_guard lock(mutex);
        // The key pairs path and message, so a new cause for the same folder is still logged.
        if (told.insert(path.string() + "\n" + error.message()).second)
            plat::logWarningf("cannot create %s: %s", path.c_str(), error.message().c_str());
    }
    return path;
}

}

fs::path applicationHomePath()
{
    // Read every time: tests give each process its own home.
    if (const char* home = std::getenv("LENSCREST_HOME"); home && *home)
        return home;
    return userHome() / ".local/share/lenscrest";
}

fs::path applicationHome() { return ensureDirectory(applicationHomePath()); }

fs::path documentsDirectory() { return ensureDirectory(applicationHome() / "Documents"); }
fs::path libraryDirectory() { return ensureDirectory(applicationHome() / "Library"); }
// Each call walks the whole chain, creating the home and Library folders too.
fs::path preferencesDirectory() { return ensureDirectory(libraryDirectory() / "Preferences"); }
fs::path cachesDirectory() { return ensureDirectory(libraryDirectory() / "Caches"); }
fs::path temporaryDirectory() { return ensureDirectory(applicationHome() / "tmp"); }

Error posixError(int code, const fs::path& path)
{
    // The description pairs the path with strerror text, and the path is also kept under
    // NSFilePath.
    return Error("NSPOSIXErrorDomain", code,
        Dictionary {
            { Error::kLocalizedDescriptionKey, Value(plat::format("%s: %s", path.c_str(), std::strerror(code))) },
            { "NSFilePath", Value(path.string()) },
        });
}

std::optional<Data> readFile(const fs::path& path, Error* error)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        setError(error, errno, path);
        return std::nullopt;
    }
    Data bytes;
    std::uint8_t buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // errno is saved before close, which may overwrite it.
            int code = errno;
            ::close(fd);
            setError(error, code, path);
            return std::nullopt;
        }
        if (got == 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    ::close(fd);
    return bytes;
}

bool writeFileAtomically(const fs::path& path, std::string_view bytes, Error* error, mode_t mode)
{
    fs::path directory = path.parent_path();
    // Beside the target, so the rename stays on its file system.
    std::string temporary = (directory / (std::string(kTemporaryPrefix) + std::string(kTemporaryRandomLength, 'X'))).string();
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        setError(error, errno, path);
        return false;
    }
    // mkstemp creates the file owner-only, so fchmod applies the wanted mode; fsync puts the bytes
    // on disk before the rename can expose them.
    bool written = ::fchmod(fd, mode) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    int code = errno;
    // A failing close only counts when every earlier step worked, so the first failure's errno is
    // the one reported.
    if (::close(fd) != 0 && written) {
        written = false;
        code = errno;
    }
    // If the rename fails its errno replaces the saved code; either way the temporary is removed
    // so no partial file remains.
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        if (written)
            code = errno;
        ::unlink(temporary.c_str());
        setError(error, code, path);
        return false;
    }
    syncDirectory(directory);
    return true;
}

bool isAtomicWriteTemporaryName(std::string_view name)
{
    // True for the prefix followed by exactly six ASCII letters or digits.
    return name.starts_with(kTemporaryPrefix) && isTemporaryRandomPart(name.substr(kTemporaryPrefix.size()));
}

std::optional<std::string_view> earlierAtomicWriteTarget(std::string_view name)
{
    // Matches names shaped ".<target>.XXXXXX": for ".foo.Ab3xYz" the dot sits at index 4, the last
    // six characters qualify, and the target is "foo".
    if (name.size() < kTemporaryRandomLength + 3 || name.front() != '.' || name[name.size() - kTemporaryRandomLength - 1] != '.'
        || !isTemporaryRandomPart(name.substr(name.size() - kTemporaryRandomLength)))
        return std::nullopt;
    const auto target = name.substr(1, name.size() - kTemporaryRandomLength - 2);
    // A target of "." or ".." names a directory entry, not a file, so it is refused.
    if (target == "." || target == "..")
        return std::nullopt;
    return target;
}

bool createFileExclusively(const fs::path& path, Error* error, mode_t mode)
{
    // O_EXCL makes the call fail with EEXIST when the name is taken; the new file is empty, its
    // mode subject to the umask.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        setError(error, errno, path);
        return false;
    }
    ::close(fd);
    return true;
}

bool moveWithoutReplacing(const fs::path& from, const fs::path& to, Error* error)
{
    int result = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (result != 0 && errno == EINVAL) {
        // A file system without the flag: a hard link fails just the same on a taken name.
        result = ::link(from.c_str(), to.c_str());
        // If the source cannot be removed, the new link is undone so the file does not end up
        // under both names.
        if (result == 0 && ::unlink(from.c_str()) != 0) {
            int code = errno;
            ::unlink(to.c_str());
            setError(error, code, from);
            return false;
        }
    }
    if (result != 0) {
        setError(error, errno, from);
        return false;
    }
    syncDirectory(from.parent_path());
    return true;
}

std::optional<fs::path> moveAsideWithoutReplacing(const fs::path& path, std::string_view suffix, Error* error)
{
    constexpr int kMostKeptCopies = 1000;
    // Tries the suffix alone, then numbered names: "a.db" with ".bak" gives "a.db.bak", then
    // "a.db.bak-2", up to "-1000".
    for (int number = 1; number <= kMostKeptCopies; ++number) {
        fs::path aside = path;
        aside += std::string(suffix);
        if (number > 1)
            aside += "-" + std::to_string(number);
        // No replacing: an earlier copy kept under this name is the user's too.
        Error moveError;
        if (moveWithoutReplacing(path, aside, &moveError))
            return aside;
        // Only a taken name moves on to the next number; any other failure is returned at once.
        if (moveError.code != EEXIST) {
            if (error)
                *error = moveError;
            return std::nullopt;
        }
    }
    // Every candidate name is taken: reported as EEXIST on the original path.
    setError(error, EEXIST, path);
    return std::nullopt;
}

}
