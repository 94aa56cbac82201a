#pragma once

#include "platform/core/Date.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Where the library finds clips and how screens hand a clip to each other.
namespace ClipFiles {

// The ".m4v" files directly in `documents`, newest name first: sorted by
// name and reversed, so time-stamped names list the latest take first
// whatever order the folder gives them in.
std::vector<std::filesystem::path> listClips(const std::filesystem::path& documents);

// The clip's poster: the same path with its extension (only) made ".jpg".
std::filesystem::path posterPathForClip(const std::filesystem::path& clip);

// Screens pass clips as file URL strings. The path is percent-encoded, so
// any file name makes a URL that reads back to the same path.
std::string fileURLStringForPath(const std::filesystem::path& path);
// The path of a "file:" URL string; nothing for anything else.
std::optional<std::filesystem::path> pathForFileURLString(const std::string& url);

// The name an imported clip takes: the stamp of `now` + 1 s as
// "MMddHHmmss" and ".m4v", moved on a second at a time past names taken.
std::filesystem::path importedClipPath(plat::Date now, const std::filesystem::path& documents);

}
