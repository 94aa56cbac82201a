#pragma once

#include "platform/core/Error.hpp"
#include "platform/ui/BusyWheel.hpp"
#include "platform/ui/NavigationController.hpp"

#include <atomic>
#include <filesystem>
#include <functional>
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
// a new movie in tmp/ (see writeTrimmedMovie) on a thread of its own, with
// the busy wheel turning over the screen and Save off; the outcome reaches
// the delegate on the main run loop, which takes the copy over
// (plat::TrimmedCopy removes it once done), a failure naming the movie by
// its file name; with the delegate gone the copy is removed. Cancel (or
// Escape) while the range is written stops the writing, removes what was
// written and cancels. The screen ends once: after the delegate has heard
// an ending, Cancel, Save and Escape do nothing.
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
    // What the Save and Cancel buttons do. A save under way takes no other;
    // a cancel drops it.
    void save();
    void cancel();
    bool isSaving() const { return m_writing != nullptr; }
    // Whether the delegate has heard how the screen ended.
    bool hasEnded() const { return m_ended; }
    // The wheel that turns while the range is written.
    const BusyWheel* busyWheel() const { return m_busyWheel.get(); }

    // The screen inside, made with the view.
    const std::shared_ptr<VideoTrimViewController>& trimViewController() const { return m_trimViewController; }

    void loadView() override;
    bool escapeKeyPressed() override;

    // A movie written for a screen: its path, or the error.
    using WrittenMovie = std::pair<std::optional<std::filesystem::path>, std::optional<Error>>;
    // Writes [start, end] seconds of `source`, to the frame, to a new movie
    // in tmp/; its path, or the error (the disk-full media error when the
    // disk ran out, the cancelled one once `stop` is set), with nothing left
    // behind. Takes as long as encoding the range: call it off the main
    // thread for a long one.
    static WrittenMovie writeTrimmedCopy(
        const std::filesystem::path& source, double start, double end, const std::atomic<bool>* stop = nullptr);
    // Runs `write` on the writing queue for a screen and hands its outcome
    // to `done` on the main run loop. Setting the flag it returns drops the
    // write: `write` sees it at its next frame, `done` is never called, and
    // a movie finished all the same is removed. This screen's Save and the
    // album picker's copies both go through here.
    static std::shared_ptr<std::atomic<bool>> writeOffTheMainThread(
        std::function<WrittenMovie(const std::atomic<bool>& stop)> write, std::function<void(const WrittenMovie&)> done);
    // `error` as a person is told it about the movie at `source`: the movie
    // and the copies in tmp/ by their file names, not their paths.
    static Error errorNamingMovie(Error error, const std::filesystem::path& source);
    // Where movies are written off the main thread, one at a time: a Save's
    // range and the album picker's copies. Outcomes go back to the main run
    // loop with dispatchAsyncMain.
    static DispatchQueue& writingQueue();

private:
    void rangeWritten(const WrittenMovie& outcome);
    void showWorking(bool working);

    std::filesystem::path m_videoPath;
    double m_videoMaximumDuration { 600 };
    Quality m_videoQuality { Quality::Medium };
    std::weak_ptr<VideoEditorControllerDelegate> m_delegate;
    std::optional<std::pair<double, double>> m_trimRange;
    std::shared_ptr<VideoTrimViewController> m_trimViewController;
    std::unique_ptr<BusyWheel> m_busyWheel;
    // The range being written: set to true when it is dropped.
    std::shared_ptr<std::atomic<bool>> m_writing;
    bool m_ended { false };
};

}
