#pragma once

#include "platform/core/Error.hpp"

#include <atomic>
#include <filesystem>
#include <optional>

namespace plat {

// Writes the part of the movie at `source` between `start` and `end`
// seconds to a new QuickTime movie at `target`, to the frame: its first
// frame is the one shown at `start` (the last that starts at or before it),
// its last the last that starts before `end`, and its sound is cut to the
// sample. The picture is encoded again with the movie writer's H.264
// settings and the sound with its AAC encoder; the source's metadata items
// and the turn its picture is shown with (a portrait movie's) are kept. On
// failure (the disk-full media error when the disk ran out) whatever was
// written stays at `target` for the caller to remove. A source that cannot
// be read or decoded is named by its path in the error, in our words; the
// decoder's are the underlying error's. Once `stop` is set the writing
// stops at the next frame with the cancelled error (ECANCELED).
std::optional<Error> writeTrimmedMovie(const std::filesystem::path& source, const std::filesystem::path& target,
    double start, double end, const std::atomic<bool>* stop = nullptr);

}
