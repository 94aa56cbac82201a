#pragma once

// Internal to the media library.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace plat {

// Reads the top-level boxes of a QuickTime or ISO movie file and, for a
// fragmented one, completes its header once the last fragment is written:
// FFmpeg's muxer writes a fragmented movie's header before any sample, with
// every duration 0, and never comes back to it, so players that trust the
// header rather than walk every fragment report the wrong length.
namespace movieboxes {

// Bytes the muxer leaves free after the header of a fragmented movie: room
// for the boxes the completed header adds (the movie-extends duration, an
// edit list where a track has none).
inline constexpr std::uint32_t kHeaderRoom = 512;

// Writes all of `count` bytes at `offset`, or fails with errno set.
bool writeFully(int fd, const void* from, std::size_t count, std::int64_t offset);

// How much of the file a player can play: the whole boxes, less a last
// fragment index ("moof") without its samples ("mdat"), when there is a
// header ("moov") and at least one whole fragment after it, or, for an
// ordinary movie, samples and a header. Nothing when no sample can be played.
std::optional<std::int64_t> playableLength(int fd);

// How long the fragmented movie in `fd` plays, in seconds: its longest
// track, from the samples of its whole fragments less what an edit hides
// at the start. Nothing when it has no header or no such sample.
std::optional<double> fragmentedMovieSeconds(int fd);

// True for a fragmented movie of our muxer (room after its header) whose
// header still says it is empty: one that was never finished.
bool headerAwaitsCompletion(int fd);

// Completes the header of the fragmented movie in `fd` (open for reading
// and writing): movie, track and media durations, the movie-extends
// duration and each track's edit list, from the samples of its fragments.
// The new header is written over the old one and the free box after it in
// one write, so it never moves a fragment. `logicalShift` corrects the
// random-access index ("mfra"): the muxer counted offsets at or past
// `shiftFrom` without the free box of `shiftBy` bytes placed there. Returns
// a description of why it could not, leaving the file as it was.
std::optional<std::string> completeFragmentedHeader(int fd, std::optional<std::pair<std::int64_t, std::int64_t>> logicalShift);

}

}
