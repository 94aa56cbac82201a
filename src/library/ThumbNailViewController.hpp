#pragma once

// src/library: the clip library, the review screen with its sharing
// (VideoViewController.hpp) and the upload dialogs. Start here.

#include "src/library/grid/GvGridViewDataSource.hpp"
#include "src/library/grid/GvGridViewDelegate.hpp"

#include "platform/core/Date.hpp"
#include "platform/core/NotificationCenter.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/ui/ImagePickerController.hpp"
#include "platform/ui/NavigationControllerDelegate.hpp"
#include "platform/ui/ViewController.hpp"

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class GvGridView;

namespace plat {
class Label;
}

// The clip library: every clip in Documents/ as a grid of thumbnails, made
// off the main loop on first display and kept beside the clip. A tap opens
// the clip's review screen; the Add button imports a movie from the photo
// album; Done goes back to the camera and starts its capture again.
class ThumbNailViewController : public plat::ViewController,
                                public GvGridViewDelegate,
                                public GvGridViewDataSource,
                                public plat::NavigationControllerDelegate,
                                public plat::ImagePickerControllerDelegate {
public:
    static constexpr const char* kInterfaceName = "ThumbNailViewController";
    static constexpr const char* kTitle = "My Framewick Reel";
    static constexpr const char* kCellIdentifier = "PlainCellIdentifier";
    static constexpr const char* kReloadThumbsNotification = "ReloadThumbs";
    // The thumbnail's size in pixels, and the grid's cell size in points.
    static constexpr plat::Size kThumbnailSize { 320, 180 };
    static constexpr plat::Size kPortraitSize { 240, 145 };
    static constexpr double kThumbnailJpegQuality = 0.1;
    static constexpr double kThumbnailTime = 1.0;
    // What the empty grid says, so that it does not read as a black page.
    static constexpr const char* kEmptyLibraryText = "No clips yet";
    // Where the unreadable picture writes its word, in the picture's points.
    static inline const plat::Rect kUnreadableWordFrame { 0, 74, 320, 32 };
    // The alert of an import that failed, and its words for a full disk.
    static constexpr const char* kImportFailedTitle = "Unable to import the movie";
    static constexpr const char* kImportDiskFullMessage = "The disk is full: the movie was not imported.";

    ThumbNailViewController();
    ~ThumbNailViewController() override;
    std::string className() const override { return "ThumbNailViewController"; }

    void loadInterface(const std::string& name) override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidUnload() override;
    bool shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation orientation) override;

    void importNewClip();
    void didFinishPickingMediaWithInfo(plat::ImagePickerController& picker, const plat::Value& info) override;
    void imagePickerControllerDidCancel(plat::ImagePickerController& picker) override;
    void didFailToPickMediaWithError(plat::ImagePickerController& picker, const plat::Error& error) override;
    // Selection mode: no control reaches it, but it stays as the screen had it.
    void isTakingAction();
    void cancelTakingAction();
    void thumbWasDeleted();
    void dismissThumbNailViewController();

    // The grid's data source and delegate.
    std::uint32_t numberOfItemsInGridView(GvGridView& grid) override;
    std::shared_ptr<GvGridViewCell> cellForItemAtIndex(GvGridView& grid, std::uint32_t index) override;
    std::optional<plat::Size> portraitGridCellSizeForGridView(GvGridView&) override { return portraitSize(); }
    bool didSelectItemAtIndex(GvGridView& grid, std::uint32_t index) override;

    // `image` scaled to cover `size` and centred, the overflow cut off, as
    // a picture of exactly that many pixels; empty for an empty image.
    static plat::Image imageByScalingAndCroppingForSize(plat::Size size, const plat::Image& image);
    // What the grid shows for a clip that cannot be read.
    static plat::Image unreadableClipImage();
    // What it shows for a clip whose poster is still being made.
    static plat::Image blankClipImage();
    // Where the grid's missing posters are made, one clip after another,
    // off the main loop.
    static plat::DispatchQueue& posterQueue();
    // The poster beside `clip`, made from the clip when it is missing or
    // does not decode; the unreadable picture when the clip gives no frame.
    // Making one decodes the clip: the grid does it on posterQueue().
    static plat::Image thumbnailForClip(const std::filesystem::path& clip);

    // Lists Documents/ again and reloads the grid.
    void reloadClips();

    const std::shared_ptr<GvGridView>& gridView() const { return m_gridView; }
    // Shown over the grid while it has no clips.
    const std::shared_ptr<plat::Label>& emptyLabel() const { return m_emptyLabel; }
    const std::vector<std::filesystem::path>& videoNames() const { return m_videoNames; }
    std::uint32_t currentViewed() const { return m_currentViewed; }
    bool takingAction() const { return m_takingAction.load(); }
    void setTakingAction(bool taking) { m_takingAction.store(taking); }
    plat::Size portraitSize() const { return m_portraitSize; }
    void setPortraitSize(plat::Size size) { m_portraitSize = size; }
    const std::shared_ptr<plat::ImagePickerController>& imagePickerController() const { return m_imagePickerController; }

private:
    // Brings `source` in under the import stamp of `now`, never over
    // another file: the picker's copy in tmp/ is moved in (copied under a
    // hidden part name only across file systems) and is gone afterwards,
    // whatever happened. The clip's path, or the error, with nothing of
    // the import left in Documents/.
    std::pair<std::optional<std::filesystem::path>, std::optional<plat::Error>> importMovie(
        const std::filesystem::path& source, plat::Date now);
    // The one alert a failed import shows; the list stays as it was.
    void showImportFailure(const plat::Error& error);
    void showReelButtons();
    // The imported clip's poster is begun before the list shows it.
    void makePosterOfImport(const std::filesystem::path& clip) { makePoster(clip); }
    // What a cell shows for `clip` now: the poster beside it, read here (it
    // is small); the unreadable picture for a clip that gave no frame and
    // has not changed since; else blank while the poster is made.
    plat::Image pictureForClip(const std::filesystem::path& clip);
    // Makes `clip`'s poster on posterQueue() (a very large picture takes
    // seconds to decode), once however often the grid asks, then gives it
    // to the cell that shows that clip, if one still does.
    void makePoster(const std::filesystem::path& clip);
    // thumbnailForClip with nothing for a clip that gives no frame.
    static std::optional<plat::Image> makePosterForClip(const std::filesystem::path& clip);
    void posterWasMade(const std::filesystem::path& clip, const std::optional<plat::Image>& poster,
        std::optional<std::filesystem::file_time_type> clipTime);

    std::shared_ptr<GvGridView> m_gridView;
    std::shared_ptr<plat::Label> m_emptyLabel;
    std::shared_ptr<plat::ImagePickerController> m_imagePickerController;
    std::uint32_t m_currentViewed { 0 };
    std::vector<std::filesystem::path> m_videoNames;
    std::atomic<bool> m_takingAction { false };
    plat::Size m_portraitSize {};
    plat::ScopedObserver m_reloadThumbsObserver;
    // Clips whose posters are being made.
    std::set<std::filesystem::path> m_postersInMaking;
    // Clips that gave no frame, with their files' times then.
    std::map<std::filesystem::path, std::filesystem::file_time_type> m_unreadableClips;
};
