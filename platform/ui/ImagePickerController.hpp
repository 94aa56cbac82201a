#pragma once

#include "platform/core/Error.hpp"
#include "platform/core/Value.hpp"
#include "platform/ui/BusyWheel.hpp"
#include "platform/ui/NavigationController.hpp"

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace plat {

class ActivityIndicatorView;
class ImagePickerAlbumViewController;
class ImagePickerController;
class Label;
class TableView;
class VideoTrimViewController;

class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    virtual void didFinishPickingMediaWithInfo(ImagePickerController&, const Value&) { }
    virtual void imagePickerControllerDidCancel(ImagePickerController&) { }
    // The pick could not be handed out (a full disk, say): nothing was
    // left behind. The picker stays until the delegate closes it.
    virtual void didFailToPickMediaWithError(ImagePickerController&, const Error&) { }
};

// The picker screen over the photo album (the home folder's Album/): a bar
// titled with the album and Cancel, and the album's items of the wanted
// media types in a list, newest first, each with its picture and a movie's
// length; a line says so when there are none. A tap picks. With editing
// allowed, a movie goes through the trimming screen first (Choose keeps
// the range, Cancel goes back to the list), as the platform's picker does.
// A picked movie comes as a copy in tmp/, as the platform hands it out,
// and is the delegate's to move or remove. The copy is written off the
// main thread (a trimmed one is encoded again, which takes seconds): the
// screen stays drawn with a busy wheel over it and Choose off, and the
// delegate hears the outcome on the main run loop. A copy that cannot be
// made (the disk is full) reaches the delegate as a failure instead, with
// no part of it left. Cancel meanwhile goes back as ever and the copy is
// dropped: its writing stops, and what was written is removed, never
// handed out. A picker hands out one pick: once it has, no Choose or tap
// hands out another (after a failure it may try again). The list reads
// each item's picture and length off the main thread and fills its row in
// when they come.
// Escape does what the bar's Cancel does.
class ImagePickerController : public NavigationController {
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

    // The album's items of the wanted media types, newest first (by name
    // among equals).
    std::vector<std::filesystem::path> items() const;
    // What a tap on the item's row does. Answers false for an index out of
    // range, or while a pick is still being handed out; a movie's copy is
    // then under way, and its outcome reaches the delegate later.
    bool pickItemAtIndex(std::size_t index);
    // What the bar's Cancel does on the list.
    void cancel();
    // Whether a picked movie's copy is being written.
    bool isHandingOut() const { return m_handOut != nullptr; }

    // The list screen and, while a movie is being trimmed, the trimming
    // screen above it.
    std::shared_ptr<TableView> albumTableView();
    const std::shared_ptr<Label>& emptyAlbumLabel() const { return m_emptyAlbumLabel; }
    std::shared_ptr<VideoTrimViewController> trimViewController() const;
    // The busy wheel shown while a copy is written.
    const std::shared_ptr<ActivityIndicatorView>& activityIndicator() const;
    static constexpr const char* kEmptyAlbumText = "No Videos";
    static constexpr double kRowHeight = 64;

    void loadView() override;
    bool escapeKeyPressed() override;

private:
    friend class ImagePickerAlbumViewController;
    bool pickItem(const std::filesystem::path& item);
    bool handOut(const std::filesystem::path& item, std::optional<std::pair<double, double>> range);
    void copyWritten(const std::filesystem::path& item, const std::optional<std::filesystem::path>& copy,
        const std::optional<Error>& error);
    void failToHandOut(const std::filesystem::path& item, const Error& error);
    // Whatever copy is under way will be removed, not handed out.
    void dropHandOut();
    void showWorking(bool working);
    void showTrimmingScreen(const std::filesystem::path& item);

    std::shared_ptr<ImagePickerAlbumViewController> m_album;
    std::shared_ptr<Label> m_emptyAlbumLabel;
    std::unique_ptr<BusyWheel> m_busyWheel;
    // The copy under way: set to true when it is dropped. Shared with the
    // writer, which stops at its next frame once it is.
    std::shared_ptr<std::atomic<bool>> m_handOut;
    // A pick has reached the delegate: the picker takes no other.
    bool m_handedOut { false };
    SourceType m_sourceType { SourceType::PhotoLibrary };
    std::vector<std::string> m_mediaTypes { kMediaTypeImage };
    VideoQuality m_videoQuality { VideoQuality::Medium };
    bool m_allowsEditing { false };
    std::weak_ptr<ImagePickerControllerDelegate> m_delegate;
};

}
