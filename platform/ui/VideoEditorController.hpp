#pragma once

#include "platform/core/Error.hpp"
#include "platform/ui/ViewController.hpp"

#include <filesystem>
#include <memory>
#include <optional>

namespace plat {

class VideoEditorController;

class VideoEditorControllerDelegate {
public:
    virtual ~VideoEditorControllerDelegate() = default;
    virtual void didSaveEditedVideoToPath(VideoEditorController&, const std::filesystem::path&) { }
    virtual void didFailWithError(VideoEditorController&, const Error&) { }
    virtual void videoEditorControllerDidCancel(VideoEditorController&) { }
};

// The trimming screen: the user picks a range of the movie and saving
// writes that range to a new file in tmp/ by copying the compressed
// streams (no re-encoding), starting at the key frame at or before the
// range's start. The outcome reaches the delegate on the run loop.
class VideoEditorController : public ViewController {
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
    // maximum duration) unless set.
    void setTrimRange(double start, double end);
    // What the Save and Cancel buttons do.
    void save();
    void cancel();

private:
    std::filesystem::path m_videoPath;
    double m_videoMaximumDuration { 600 };
    Quality m_videoQuality { Quality::Medium };
    std::weak_ptr<VideoEditorControllerDelegate> m_delegate;
    std::optional<std::pair<double, double>> m_trimRange;
};

}
