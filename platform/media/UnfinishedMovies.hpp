#pragma once

#include <filesystem>
#include <optional>
#include <vector>

// A movie being written lives under an unfinished name beside its own: the
// name with a "." before and ".partial" after, which no reader of a
// folder's movies lists. A process that ends mid-write leaves it behind.
namespace plat {

std::filesystem::path unfinishedMoviePath(const std::filesystem::path& movie);
// The movie an unfinished name stands for; nothing for any other name.
std::optional<std::filesystem::path> movieForUnfinishedPath(const std::filesystem::path& path);

// True when the file holds something a player can play: a header and at
// least one whole fragment, or a finished movie.
bool movieFileIsPlayable(const std::filesystem::path& path);

// For start-up, before anything writes into `folder`: every unfinished
// movie there is removed, unless it is playable, in which case it is cut
// after its last whole fragment, its header is completed as a finished
// movie's is, and it takes its own name (or the next free one). A take that
// already had its own name but was never finished is cut and completed the
// same way. Only regular files directly in `folder` are touched, never
// through a link; a link is left alone and logged. Returns the movies kept.
std::vector<std::filesystem::path> recoverUnfinishedMovies(const std::filesystem::path& folder);

}
