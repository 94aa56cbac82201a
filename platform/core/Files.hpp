#pragma once

#include "platform/core/Error.hpp"
#include "platform/core/Value.hpp"

#include <filesystem>
#include <optional>
#include <string_view>
#include <sys/types.h>

namespace plat {

// The application's home folder: $LENSCREST_HOME, else
// ~/.local/share/lenscrest. It and the folders below are created on first
// use (a failure is logged; the path is returned all the same).
std::filesystem::path applicationHome();
// The same path, nothing created.
std::filesystem::path applicationHomePath();
std::filesystem::path documentsDirectory();   // Documents/
std::filesystem::path libraryDirectory();     // Library/
std::filesystem::path preferencesDirectory(); // Library/Preferences/
std::filesystem::path cachesDirectory();      // Library/Caches/
std::filesystem::path temporaryDirectory();   // tmp/

// The whole file, or nullopt with `error` set (POSIX domain, errno code).
std::optional<Data> readFile(const std::filesystem::path& path, Error* error = nullptr);

// Replaces `path` by writing a temporary file beside it and renaming it into
// place, so readers see the old file or the new one, never half of one; a
// failed write leaves the old file as it was.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, Error* error = nullptr,
    mode_t mode = 0644);
inline bool writeFileAtomically(const std::filesystem::path& path, const Data& bytes, Error* error = nullptr,
    mode_t mode = 0644)
{
    return writeFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error, mode);
}

// Whether `name` is what writeFileAtomically names its temporary beside the
// target: ".lenscrest-write." and the six letters or digits mkstemp chose.
// A write cut off by a kill leaves one behind.
bool isAtomicWriteTemporaryName(std::string_view name);

// The target's name when `name` is shaped as earlier versions named the
// temporary: a dot, the target's name, a dot, and six letters or digits.
// Hidden files of a person's own take that shape too (".notes.txt.v2sync"),
// so only a name the caller knows it writes makes such a file ours.
std::optional<std::string_view> earlierAtomicWriteTarget(std::string_view name);

// Creates a new empty file, failing (EEXIST) when one is already there, so
// an existing file is never overwritten.
bool createFileExclusively(const std::filesystem::path& path, Error* error = nullptr, mode_t mode = 0644);

// Renames `from` to `to` unless `to` exists (EEXIST then): never replaces.
bool moveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to, Error* error = nullptr);

// Renames `path` to `path` + `suffix`, or, when that name is taken, to the
// first free `path` + `suffix` + "-2", "-3"...: an earlier copy is never
// replaced. The new name, or nullopt with `error` set.
std::optional<std::filesystem::path> moveAsideWithoutReplacing(const std::filesystem::path& path,
    std::string_view suffix, Error* error = nullptr);

// The error for a failed system call on `path`.
Error posixError(int code, const std::filesystem::path& path);

}
