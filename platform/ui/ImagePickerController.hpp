#pragma once

#include "platform/core/Value.hpp"
#include "platform/ui/ViewController.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace plat {

class ImagePickerController;

class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    virtual void didFinishPickingMediaWithInfo(ImagePickerController&, const Value&) { }
    virtual void imagePickerControllerDidCancel(ImagePickerController&) { }
};

// The picker screen over the photo album (the home folder's Album/). Tests
// and the host's script read the items it offers and pick one by index.
// A picked movie comes as a copy in tmp/, as the platform hands it out.
class ImagePickerController : public ViewController {
public:
    enum class SourceType {
        PhotoLibrary,
        Camera,
        SavedPhotosAlbum
    };
    enum class VideoQuality {
        High,
        Medium,
        Low,
        VGA640x480
    };
    static constexpr const char* kMediaTypeImage = "public.image";
    static constexpr const char* kMediaTypeMovie = "public.movie";
    static constexpr const char* kMediaTypeKey = "UIImagePickerControllerMediaType";
    static constexpr const char* kMediaURLKey = "UIImagePickerControllerMediaURL";
    static constexpr const char* kReferenceURLKey = "UIImagePickerControllerReferenceURL";

    ImagePickerController();
    std::string className() const override { return "UIImagePickerController"; }

    // The album is here; a camera picker is not.
    static bool isSourceTypeAvailable(SourceType type) { return type != SourceType::Camera; }

    SourceType sourceType() const { return m_sourceType; }
    void setSourceType(SourceType type) { m_sourceType = type; }
    const std::vector<std::string>& mediaTypes() const { return m_mediaTypes; }
    void setMediaTypes(std::vector<std::string> types) { m_mediaTypes = std::move(types); }
    VideoQuality videoQuality() const { return m_videoQuality; }
    void setVideoQuality(VideoQuality quality) { m_videoQuality = quality; }
    bool allowsEditing() const { return m_allowsEditing; }
    void setAllowsEditing(bool allows) { m_allowsEditing = allows; }
    std::shared_ptr<ImagePickerControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<ImagePickerControllerDelegate> delegate) { m_delegate = std::move(delegate); }

    // The album's items of the wanted media types, by name.
    std::vector<std::filesystem::path> items() const;
    // Answers false for an index out of range or a copy that failed.
    bool pickItemAtIndex(std::size_t index);
    void cancel();

private:
    SourceType m_sourceType { SourceType::PhotoLibrary };
    std::vector<std::string> m_mediaTypes { kMediaTypeImage };
    VideoQuality m_videoQuality { VideoQuality::Medium };
    bool m_allowsEditing { false };
    std::weak_ptr<ImagePickerControllerDelegate> m_delegate;
};

}
