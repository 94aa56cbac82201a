#pragma once

#include "platform/core/Error.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace plat {

// The photo album: the home folder's Album/. Saving copies a file in under
// a name of its own, never over another.
std::filesystem::path savedPhotosAlbumDirectory();
bool isVideoAtPathCompatibleWithSavedPhotosAlbum(const std::filesystem::path& path);
// The completion runs later on the main run loop, with the error when the
// copy failed.
void saveVideoAtPathToSavedPhotosAlbum(const std::filesystem::path& path,
    std::function<void(const std::filesystem::path&, const std::optional<Error>&)> completion);
// What the album holds, by name.
std::vector<std::filesystem::path> savedPhotosAlbumItems();
bool isMovieFile(const std::filesystem::path& path);
bool isImageFile(const std::filesystem::path& path);

}
