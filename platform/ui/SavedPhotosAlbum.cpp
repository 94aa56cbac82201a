/*
 * Keeps the photo album as a folder under the application home. Items are the regular files there
 * with a movie or image extension, sorted by path. Saving a video copies its bytes in under a name
 * no other item holds. The copy runs on the calling thread, and only the completion is posted to
 * the main run loop, for failures as well as successes.
 */
#include "platform/ui/SavedPhotosAlbum.hpp"

#include "platform/core/Files.hpp"
#include "platform/core/RunLoop.hpp"

#include <algorithm>
#include <cerrno>

namespace plat {

namespace {

std::string lowercaseExtension(const std::filesystem::path& path)
{
    std::string extension = path.extension().string();
    // The cast through unsigned char keeps tolower defined for bytes above 127; ".JPG" becomes
    // ".jpg".
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

}

std::filesystem::path savedPhotosAlbumDirectory()
{
    return applicationHome() / "Album";
}

bool isMovieFile(const std::filesystem::path& path)
{
    auto extension = lowercaseExtension(path);
    return extension == ".m4v" || extension == ".mov" || extension == ".mp4";
}

bool isImageFile(const std::filesystem::path& path)
{
    auto extension = lowercaseExtension(path);
    return extension == ".jpg" || extension == ".jpeg" || extension == ".png";
}

bool isVideoAtPathCompatibleWithSavedPhotosAlbum(const std::filesystem::path& path)
{
    std::error_code code;
    // The error code keeps a missing path from throwing, and such a path simply counts as not
    // compatible.
    return isMovieFile(path) && std::filesystem::is_regular_file(path, code);
}

std::vector<std::filesystem::path> savedPhotosAlbumItems()
{
    std::vector<std::filesystem::path> items;
    std::error_code code;
    // A missing album folder sets the error code and yields an empty list instead of throwing.
    for (auto& entry : std::filesystem::directory_iterator(savedPhotosAlbumDirectory(), code)) {
        if (entry.is_regular_file() && (isMovieFile(entry.path()) || isImageFile(entry.path())))
            items.push_back(entry.path());
    }
    std::sort(items.begin(), items.end());
    return items;
}

void saveVideoAtPathToSavedPhotosAlbum(const std::filesystem::path& path,
    std::function<void(const std::filesystem::path&, const std::optional<Error>&)> completion)
{
    std::optional<Error> failure;
    // A file that is not a regular movie file, or cannot be read, is reported as missing.
    auto bytes = isVideoAtPathCompatibleWithSavedPhotosAlbum(path) ? readFile(path) : std::nullopt;
    if (!bytes) {
        failure = posixError(ENOENT, path);
    } else {
        std::error_code code;
        std::filesystem::create_directories(savedPhotosAlbumDirectory(), code);
        // A new name for each copy: the album never loses an item.
        Error error;
        for (int number = 0;; ++number) {
            // Example: clip.mov, then clip-1.mov, then clip-2.mov as earlier copies exist.
            auto target = savedPhotosAlbumDirectory() / (path.stem().string() + (number ? "-" + std::to_string(number) : "") + path.extension().string());
            // Exclusive creation claims the name, so an existing item's name fails here and is
            // never overwritten.
            if (createFileExclusively(target, &error)) {
                if (!writeFileAtomically(target, *bytes, &error)) {
                    // A partly written copy is removed so it never shows up as an item.
                    std::filesystem::remove(target, code);
                    failure = error;
                }
                break;
            }
            // The name was refused although nothing is there, so this is a real error and not a
            // clash. Stopping avoids looping forever.
            if (!std::filesystem::exists(target, code)) {
                failure = error;
                break;
            }
        }
    }
    RunLoop::main().post([path, failure, completion = std::move(completion)] {
        if (completion)
            completion(path, failure);
    });
}

}
