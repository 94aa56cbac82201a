#pragma once

#include "platform/core/Error.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Files that are half-made until their writer renames them: an album
// import being copied into Documents/, a render being written there, and
// the picker's copies and trims in tmp/. None is anyone's until it has its
// own name, so a process that ends mid-way leaves only rubbish behind.
namespace plat {

// Documents/.import-<unique>.part: a movie being copied in.
std::filesystem::path importPartPath(const std::filesystem::path& documents);
// `clip`'s folder/.render-<clip's name>.part: a render that becomes `clip`
// once finished. A movie writer on it writes under its own unfinished name
// first (UnfinishedMovies.hpp), which start-up recovery leaves alone.
std::filesystem::path renderPartPath(const std::filesystem::path& clip);
// tmp/pick.<unique><extension>.part: the picker's copy being written, and
// the name it is handed out under once whole.
std::filesystem::path pickedCopyPartPath(const std::filesystem::path& temporary, const std::string& extension);
std::filesystem::path pickedCopyPathForPart(const std::filesystem::path& part);

// tmp/trim.<unique>.MOV: the trimming screen's copy of a clip, handed to a
// share. Whoever holds it through a TrimmedCopy removes it once done.
std::filesystem::path trimmedCopyPath(const std::filesystem::path& temporary);

// One of the trimming screen's copies, removed from its folder when the
// last holder lets go: the dialog that made it holds it while it hands it
// on, an upload until it ends, however it ends. Only the copy is removed,
// never through a link.
class TrimmedCopy {
public:
    // The copy's holder, shared with anyone holding it already; nothing
    // unless `path` is named as a trimmed copy directly in `temporary`, so
    // a clip of the user's is never taken.
    static std::shared_ptr<TrimmedCopy> adopt(const std::filesystem::path& path, const std::filesystem::path& temporary);
    ~TrimmedCopy();
    TrimmedCopy(const TrimmedCopy&) = delete;
    TrimmedCopy& operator=(const TrimmedCopy&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    explicit TrimmedCopy(std::filesystem::path path)
        : m_path(std::move(path))
    {
    }
    std::filesystem::path m_path;
};

// Copies `from` into the new file `part` (never over one) and syncs it.
// On failure what was written is removed, and the error keeps the
// system's code: ENOSPC when the disk is full.
std::optional<Error> copyIntoPart(const std::filesystem::path& from, const std::filesystem::path& part);

// For start-up, before anything writes into either folder: removes from
// `documents` the imports and renders left half-made (and a render's
// unfinished writer file), and from `temporary` the trims, half-made
// ("trim.*.part") or whole copies a share was given ("trim.<unique>.MOV"),
// and the picker's copies, whole or not (no import or share outlives the
// process), under the names earlier versions gave them too. Only regular
// files directly in the folders, never through a link, nor anything in a
// `temporary` that is itself a link. Returns what was removed.
std::vector<std::filesystem::path> removeLeftoverParts(
    const std::filesystem::path& documents, const std::filesystem::path& temporary);

// A folder writeFileAtomically writes into, and which names it writes
// there: earlier versions named a temporary after its target, in a shape a
// person's own hidden files take too, so only a target named here makes
// such a file ours. Handed the target's whole path, to look beside it.
struct AtomicWriteFolder {
    std::filesystem::path path;
    std::function<bool(const std::filesystem::path& target)> writesTarget;
};

// For start-up too, before anything writes into them: removes from each
// folder the temporaries of writes cut short, those writeFileAtomically
// names now (Files.hpp) and those of the earlier shape whose target the
// folder's `writesTarget` accepts. Only regular files of that very name
// directly in a folder: a link so named stays and is not followed, and a
// folder that is itself a link is not entered. Returns what was removed.
std::vector<std::filesystem::path> removeUnfinishedWrites(const std::vector<AtomicWriteFolder>& folders);

}
