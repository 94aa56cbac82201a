#pragma once

#include "platform/core/Error.hpp"
#include "platform/ui/NavigationController.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

namespace plat {

class DispatchQueue;
class VideoEditorController;
class VideoTrimViewController;

class VideoEditorControllerDelegate {
public:
    virtual ~VideoEditorControllerDelegate() = default;
    virtual void didSaveEditedVideoToPath(VideoEditorController&, const std::filesystem::path&) { }
    virtual void didFailWithError(VideoEditorController&, const Error&) { }
    virtual void videoEditorControllerDidCancel(VideoEditorController&) { }
};

// The trimming screen, presented modally: a bar with Cancel and Save over
// the movie's frames in a strip with two handles a finger drags (see
// VideoTrimViewController). Saving writes the kept range, to the frame, to
// a new movie in tmp/ (see writeTrimmedMovie) on a thread of its own; the
// outcome reaches the delegate on the main run loop, which takes the copy
// over (plat::TrimmedCopy removes it once done), a failure naming the movie
// by its file name; with the delegate gone the copy is removed. Escape
// cancels.
class VideoEditorController : public NavigationController {
public:
    enum class Quality {
        High,
        Medium,
        Low,
        VGA640x480
    };

    VideoEditorController();
    std::string className() const override { return "UIVideoEditorController"; }

    // A readable movie with a picture track.
    static bool canEditVideoAtPath(const std::filesystem::path& path);

    const std::filesystem::path& videoPath() const { return m_videoPath; }
    void setVideoPath(std::filesystem::path path) { m_videoPath = std::move(path); }
    double videoMaximumDuration() const { return m_videoMaximumDuration; }
    void setVideoMaximumDuration(double seconds) { m_videoMaximumDuration = seconds; }
    Quality videoQuality() const { return m_videoQuality; }
    void setVideoQuality(Quality quality) { m_videoQuality = quality; }
    std::shared_ptr<VideoEditorControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<VideoEditorControllerDelegate> delegate) { m_delegate = std::move(delegate); }

    // The range the user keeps, in seconds; the whole movie (up to the
    // maximum duration) unless set. The handles show it.
    void setTrimRange(double start, double end);
    std::optional<std::pair<double, double>> trimRange() const { return m_trimRange; }
    // What the Save and Cancel buttons do. A save under way takes no other.
    void save();
    void cancel();
    bool isSaving() const { return m_saving; }

    // The screen inside, made with the view.
    const std::shared_ptr<VideoTrimViewController>& trimViewController() const { return m_trimViewController; }

    void loadView() override;
    bool escapeKeyPressed() override;

    // Writes [start, end] seconds of `source`, to the frame, to a new movie
    // in tmp/; its path, or the error (the disk-full media error when the
    // disk ran out), with nothing left behind. Takes as long as encoding
    // the range: call it off the main thread for a long one.
    static std::pair<std::optional<std::filesystem::path>, std::optional<Error>> writeTrimmedCopy(
        const std::filesystem::path& source, double start, double end);
    // `error` as a person is told it about the movie at `source`: the movie
    // and the copies in tmp/ by their file names, not their paths.
    static Error errorNamingMovie(Error error, const std::filesystem::path& source);
    // Where movies are written off the main thread, one at a time: a Save's
    // range and the album picker's copies. Outcomes go back to the main run
    // loop with dispatchAsyncMain.
    static DispatchQueue& writingQueue();

private:
    std::filesystem::path m_videoPath;
    double m_videoMaximumDuration { 600 };
    Quality m_videoQuality { Quality::Medium };
    std::weak_ptr<VideoEditorControllerDelegate> m_delegate;
    std::optional<std::pair<double, double>> m_trimRange;
    std::shared_ptr<VideoTrimViewController> m_trimViewController;
    bool m_saving { false };
};

}
