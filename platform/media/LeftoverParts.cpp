/*
 * Names the half-made files of imports, renders, picked copies and trims, recognises them again by
 * prefix and suffix, and removes them at start-up by listing each folder and unlinking only
 * regular files through one open descriptor of it. removeFrom is the shared sweep:
 * removeLeftoverParts runs it over Documents with a link followed and over tmp without, and
 * removeUnfinishedWrites over each AtomicWriteFolder with a test built from that folder's
 * writesTarget. TrimmedCopy holders live in a process-wide map of weak pointers under one mutex,
 * so adopt gives every caller of one path the same holder, and the destructor removes the file
 * only if no newer holder has taken the entry. copyIntoPart makes a new part file, syncs it, and
 * deletes it again on any failure.
 */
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
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

#include <dirent.h>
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
constexpr std::string_view kTrimmedCopySuffix = ".MOV";

bool namedBetween(const std::string& name, std::string_view prefix, std::string_view suffix)
{
    // The strict size test demands at least one character between prefix and suffix:
    // ".import-.part" is 13 characters, exactly 8 + 5, so it does not count.
    return name.size() > prefix.size() + suffix.size() && name.starts_with(prefix) && name.ends_with(suffix);
}

bool isDocumentsLeftover(const std::filesystem::path& path)
{
    const auto name = path.filename().string();
    if (namedBetween(name, kImportPrefix, kPartSuffix) || namedBetween(name, kRenderPrefix, kPartSuffix))
        return true;
    // What the render's writer had under its own unfinished name.
    const auto movie = movieForUnfinishedPath(path);
    // A file under a writer's unfinished name counts only when movieForUnfinishedPath maps it back
    // to a name of the render-part shape.
    return movie && namedBetween(movie->filename().string(), kRenderPrefix, kPartSuffix);
}

// trim.<unique>.MOV, as trimmedCopyPath names it.
bool isTrimmedCopyName(std::string_view name)
{
    // namedBetween has already made the name longer than "trim." plus ".MOV", so the length handed
    // to substr is at least one; the suffix match is case-sensitive, so only ".MOV" in capitals
    // qualifies.
    return namedBetween(std::string(name), kTrimPrefix, kTrimmedCopySuffix)
        && isUUIDString(name.substr(kTrimPrefix.size(), name.size() - kTrimPrefix.size() - kTrimmedCopySuffix.size()));
}

bool isTemporaryLeftover(const std::filesystem::path& path)
{
    const auto name = path.filename().string();
    // Any "pick." name with something after the prefix goes, whether or not it still ends in
    // ".part", since whole picked copies are removed too.
    if (namedBetween(name, kTrimPrefix, kPartSuffix) || isTrimmedCopyName(name)
        || (name.starts_with(kPickPrefix) && name.size() > kPickPrefix.size()))
        return true;
    // The picker's copies as earlier versions named them: the identifier
    // and the movie's extension.
    auto extension = path.extension().string();
    // Lowercased so ".MOV" and ".mov" both match; each char goes through unsigned char because
    // std::tolower on a negative char is undefined.
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return (extension == ".m4v" || extension == ".mov" || extension == ".mp4") && isUUIDString(path.stem().string());
}

// "home/tmp/" as "home/tmp": a trailing separator would have the last
// link followed.
std::filesystem::path withoutTrailingSeparator(const std::filesystem::path& path)
{
    auto normal = path.lexically_normal();
    // lexically_normal keeps the trailing separator, leaving an empty filename: "home/tmp/"
    // normalises to "home/tmp/", and parent_path of that gives "home/tmp".
    return normal.has_filename() ? normal : normal.parent_path();
}

// Removes `name` from the folder open as `directory` when it is a regular
// file there: a link named like ours may point anywhere.
bool removeRegularFileAt(int directory, const std::filesystem::path& name, const std::filesystem::path& shown)
{
    struct stat status { };
    // AT_SYMLINK_NOFOLLOW reads the status of a link itself, not of its target; a name that cannot
    // be looked up, such as one gone since the listing, is skipped without a message.
    if (::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (!S_ISREG(status.st_mode)) {
        logf("Left %s alone: not a regular file", shown.c_str());
        return false;
    }
    if (::unlinkat(directory, name.c_str(), 0) == 0)
        return true;
    // ENOENT means the file went away between the check and the unlink, which is not worth a
    // warning.
    if (errno != ENOENT)
        logWarningf("Cannot remove the leftover part %s: %s", shown.c_str(), std::strerror(errno));
    return false;
}

// The folder itself, for acting on the names in it; with `followLink`
// false, a folder that is a link is not opened.
int openFolder(const std::filesystem::path& folder, bool followLink)
{
    const auto path = withoutTrailingSeparator(folder);
    // O_NOFOLLOW makes a link fail with ELOOP, and O_DIRECTORY makes anything but a folder fail
    // with ENOTDIR; the -1 is returned for the caller to test.
    const int directory = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    if (directory < 0) {
        // A missing folder (ENOENT) is silent: there is simply nothing to sweep.
        if (errno == ELOOP || errno == ENOTDIR)
            logf("Left %s alone: not a folder of its own", folder.c_str());
        else if (errno != ENOENT)
            logWarningf("Cannot look for leftover parts in %s: %s", folder.c_str(), std::strerror(errno));
    }
    return directory;
}

void removeFrom(const std::filesystem::path& folder, bool followLink,
    const std::function<bool(const std::filesystem::path&)>& isLeftover, std::vector<std::filesystem::path>& removed)
{
    // The names are listed and removed through the one folder opened, so
    // the folder cannot be swapped for another between the two.
    const int directory = openFolder(folder, followLink);
    if (directory < 0)
        return;
    // fdopendir takes over the descriptor it is given, and closedir closes it, so it gets a
    // duplicate while the original stays open for the fstatat and unlinkat calls below.
    const int listed = ::dup(directory);
    DIR* entries = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!entries) {
        if (listed >= 0)
            ::close(listed);
        ::close(directory);
        return;
    }
    // Names are collected first and removed only after the listing is closed, so the folder does
    // not change under readdir while it is walking it.
    std::vector<std::filesystem::path> names;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string_view name = entry->d_name;
        // "." and ".." are skipped; every other name reaches the predicate joined to the folder as
        // it was given.
        if (name != "." && name != ".." && isLeftover(folder / name))
            names.emplace_back(name);
    }
    ::closedir(entries);
    for (const auto& name : names) {
        // Whether the entry is a regular file is settled here, at removal, through the same open
        // folder.
        if (removeRegularFileAt(directory, name, folder / name)) {
            logf("Removed the leftover part %s", (folder / name).c_str());
            removed.push_back(folder / name);
        }
    }
    ::close(directory);
}

// Each copy's holder while anyone holds it, so that all share one. Never
// destroyed: a holder may outlive it at exit, held by another static.
struct TrimmedCopies {
    std::mutex mutex;
    // Keyed by the lexically normalised path; an entry is erased by the destructor of the holder
    // it last pointed to.
    std::map<std::filesystem::path, std::weak_ptr<TrimmedCopy>> holders;
};
TrimmedCopies& trimmedCopies()
{
    static auto* copies = new TrimmedCopies;
    return *copies;
}

}

std::filesystem::path importPartPath(const std::filesystem::path& documents)
{
    // A random identifier per import, so parts never collide and isDocumentsLeftover knows them by
    // prefix and suffix alone.
    return documents / (std::string(kImportPrefix) + UUID::random().string() + std::string(kPartSuffix));
}

std::filesystem::path renderPartPath(const std::filesystem::path& clip)
{
    // For example "clips/a.mov" becomes "clips/.render-a.mov.part", in the clip's own folder.
    return clip.parent_path() / (std::string(kRenderPrefix) + clip.filename().string() + std::string(kPartSuffix));
}

std::filesystem::path pickedCopyPartPath(const std::filesystem::path& temporary, const std::string& extension)
{
    // With extension ".mov" this yields "tmp/pick.<uuid>.mov.part"; the sweep needs only the
    // "pick." prefix to know it.
    return temporary / (std::string(kPickPrefix) + UUID::random().string() + extension + std::string(kPartSuffix));
}

std::filesystem::path pickedCopyPathForPart(const std::filesystem::path& part)
{
    auto name = part.filename().string();
    // The suffix is stripped only when present, so "pick.x.mov.part" becomes "pick.x.mov" and a
    // path without ".part" comes back unchanged.
    if (name.ends_with(kPartSuffix))
        name.resize(name.size() - kPartSuffix.size());
    return part.parent_path() / name;
}

std::filesystem::path trimmedCopyPath(const std::filesystem::path& temporary)
{
    // No ".part" here: the copy is written under this final name, which isTrimmedCopyName accepts.
    return temporary / (std::string(kTrimPrefix) + UUID::random().string() + std::string(kTrimmedCopySuffix));
}

std::shared_ptr<TrimmedCopy> TrimmedCopy::adopt(const std::filesystem::path& path, const std::filesystem::path& temporary)
{
    const auto normal = path.lexically_normal();
    // Both sides are compared lexically, without resolving links, so "tmp/./trim.<uuid>.MOV"
    // matches but a path reaching tmp through a link does not.
    if (!isTrimmedCopyName(normal.filename().string()) || normal.parent_path() != withoutTrailingSeparator(temporary))
        return nullptr;
    auto& copies = trimmedCopies();
    std::lock_guard lock(copies.mutex);
    // operator[] inserts an empty weak pointer for a new path; lock then fails on it, as on an
    // expired one, and a fresh holder is made and stored.
    auto& held = copies.holders[normal];
    if (auto holder = held.lock())
        return holder;
    // Built with new because the constructor is private, out of make_shared's reach.
    std::shared_ptr<TrimmedCopy> holder(new TrimmedCopy(normal));
    held = holder;
    return holder;
}

TrimmedCopy::~TrimmedCopy()
{
    auto& copies = trimmedCopies();
    std::lock_guard lock(copies.mutex);
    // By the time this runs, the weak pointer to this holder has expired; a live one means adopt
    // stored a newer holder after the last release and before this lock.
    if (auto found = copies.holders.find(m_path); found != copies.holders.end()) {
        // Taken up again since the last holder let go: the new holder removes it.
        if (!found->second.expired())
            return;
        // Erasing here keeps the map from growing with every copy ever made.
        copies.holders.erase(found);
    }
    // The folder the editor wrote the copy into, even through a link: the
    // name, new and unique, is ours there.
    const int directory = openFolder(m_path.parent_path(), true);
    if (directory < 0)
        return;
    // Removed by file name relative to the opened folder, and only if it is a regular file there.
    if (removeRegularFileAt(directory, m_path.filename(), m_path))
        logf("Removed the trimmed copy %s", m_path.c_str());
    ::close(directory);
}

std::optional<Error> copyIntoPart(const std::filesystem::path& from, const std::filesystem::path& part)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return posixError(errno, from);
    // O_EXCL makes the open fail with EEXIST when `part` already exists, so no file is ever
    // overwritten.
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
        // A read interrupted by a signal is simply retried.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // A read of zero is end of file and ends the copy without error; a negative one keeps
            // its errno.
            code = got < 0 ? errno : 0;
            break;
        }
        // The inner loop carries on after short writes until the whole chunk is out, stopping at
        // the first real error.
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
    // The sync runs only if everything was written, and its failure counts as the copy's.
    if (!code && ::fsync(out) != 0)
        code = errno;
    // A failing close is reported too, unless an earlier error is already kept, since the first
    // error wins.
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
    // Documents/ may be a link to another disk; tmp/ is only ever our own.
    removeFrom(documents, true, isDocumentsLeftover, removed);
    removeFrom(temporary, false, isTemporaryLeftover, removed);
    return removed;
}

std::vector<std::filesystem::path> removeUnfinishedWrites(const std::vector<AtomicWriteFolder>& folders)
{
    std::vector<std::filesystem::path> removed;
    for (const auto& folder : folders) {
        removeFrom(
            folder.path, false,
            [&](const std::filesystem::path& path) {
                const auto name = path.filename().string();
                if (isAtomicWriteTemporaryName(name))
                    return true;
                const auto target = earlierAtomicWriteTarget(name);
                // A name of the earlier shape is removed only when the folder has a writesTarget
                // and it accepts the target's whole path; an empty std::function keeps the file.
                return target && folder.writesTarget && folder.writesTarget(path.parent_path() / *target);
            },
            removed);
    }
    return removed;
}

}
