#pragma once

#include <filesystem>
#include <optional>

namespace plat {

// How long the movie at `path` shows a picture, in seconds, as far as the
// file really holds one: the header's length, cut to the picture's sample
// table and to the last of its samples whose bytes lie inside the file (a
// copy cut short). Read from the index alone, decoding nothing, so that a
// very large picture costs no more than a small one. Nothing when the file
// cannot be read as a movie or has no picture.
std::optional<double> heldPictureSeconds(const std::filesystem::path& path);

}
