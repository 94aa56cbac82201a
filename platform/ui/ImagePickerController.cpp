#include "platform/ui/ImagePickerController.hpp"

#include "platform/core/Files.hpp"
#include "platform/core/UUID.hpp"
#include "platform/ui/SavedPhotosAlbum.hpp"

#include <algorithm>

namespace plat {

ImagePickerController::ImagePickerController()
{
    setTitle(std::string("Photos"));
}

std::vector<std::filesystem::path> ImagePickerController::items() const
{
    bool movies = std::find(m_mediaTypes.begin(), m_mediaTypes.end(), kMediaTypeMovie) != m_mediaTypes.end();
    bool images = std::find(m_mediaTypes.begin(), m_mediaTypes.end(), kMediaTypeImage) != m_mediaTypes.end();
    std::vector<std::filesystem::path> wanted;
    for (auto& item : savedPhotosAlbumItems()) {
        if ((movies && isMovieFile(item)) || (images && isImageFile(item)))
            wanted.push_back(item);
    }
    return wanted;
}

bool ImagePickerController::pickItemAtIndex(std::size_t index)
{
    auto all = items();
    if (index >= all.size())
        return false;
    const auto& item = all[index];
    Dictionary info;
    info.set(kReferenceURLKey, item.string());
    if (isMovieFile(item)) {
        std::error_code code;
        std::filesystem::create_directories(temporaryDirectory(), code);
        auto copy = temporaryDirectory() / (UUID::random().string() + item.extension().string());
        std::filesystem::copy_file(item, copy, code);
        if (code)
            return false;
        info.set(kMediaTypeKey, kMediaTypeMovie);
        info.set(kMediaURLKey, copy.string());
    } else {
        info.set(kMediaTypeKey, kMediaTypeImage);
    }
    auto keepAlive = weak_from_this().lock();
    if (auto delegate = m_delegate.lock())
        delegate->didFinishPickingMediaWithInfo(*this, Value(std::move(info)));
    return true;
}

void ImagePickerController::cancel()
{
    auto keepAlive = weak_from_this().lock();
    if (auto delegate = m_delegate.lock())
        delegate->imagePickerControllerDidCancel(*this);
}

}
