#pragma once

#include "platform/graphics/AffineTransform.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/ui/View.hpp"

#include <filesystem>
#include <memory>

namespace plat {

class DispatchQueue;
class MoviePlayerControlsView;
class Timer;

// Plays a movie file into its view: frames are decoded a few ahead on the
// player's decoding queue, scaled there to the size the view shows them at
// and turned as the track says (a portrait movie upright), and the view
// presents each at the time the file gives it on the run loop's clock (late
// ones as soon as they come). The end of the movie posts the finished
// notification.
//
// With a control style other than None the view carries the controls: a
// tap on the picture shows them for a few seconds, another hides them; Done, shown full screen, stops playback and posts the
// finished notification with the user-exited reason.
class MoviePlayerController : public std::enable_shared_from_this<MoviePlayerController> {
public:
    enum class PlaybackState {
        Stopped,
        Playing,
        Paused,
        Interrupted,
        SeekingForward,
        SeekingBackward
    };
    enum class ScalingMode {
        None,
        AspectFit,
        AspectFill,
        Fill
    };
    enum class ControlStyle {
        None,
        Embedded,
        Fullscreen,
        Default = Embedded
    };
    enum class FinishReason {
        PlaybackEnded = 0,
        PlaybackError = 1,
        UserExited = 2
    };
    enum class TimeOption {
        NearestKeyFrame,
        Exact
    };
    static constexpr const char* kPlaybackDidFinishNotification = "MPMoviePlayerPlaybackDidFinishNotification";
    static constexpr const char* kPlaybackDidFinishReasonUserInfoKey = "MPMoviePlayerPlaybackDidFinishReasonUserInfoKey";
    static constexpr const char* kPlaybackStateDidChangeNotification = "MPMoviePlayerPlaybackStateDidChangeNotification";

    explicit MoviePlayerController(std::filesystem::path contentURL);
    ~MoviePlayerController();
    MoviePlayerController(const MoviePlayerController&) = delete;
    MoviePlayerController& operator=(const MoviePlayerController&) = delete;

    const std::filesystem::path& contentURL() const { return m_contentURL; }
    // Shows the current frame, scaled by the scaling mode.
    const std::shared_ptr<View>& view() const { return m_view; }
    bool shouldAutoplay() const { return m_shouldAutoplay; }
    void setShouldAutoplay(bool autoplay) { m_shouldAutoplay = autoplay; }
    bool allowsAirPlay() const { return m_allowsAirPlay; }
    void setAllowsAirPlay(bool allows) { m_allowsAirPlay = allows; }
    ScalingMode scalingMode() const { return m_scalingMode; }
    void setScalingMode(ScalingMode mode);
    ControlStyle controlStyle() const { return m_controlStyle; }
    void setControlStyle(ControlStyle style);
    // Null with ControlStyle::None.
    const std::shared_ptr<MoviePlayerControlsView>& controlsView() const { return m_controls; }

    void play();
    void pause();
    void stop();
    // What Done does: playback ends as the user's choice.
    void done();
    PlaybackState playbackState() const { return m_state; }
    // Seconds into the movie of the frame showing.
    double currentPlaybackTime() const;
    // Whether this playing shows a frame yet: the first comes once decoded.
    bool isShowingFrame() const { return m_shownAny; }
    // Seconds; 0 when the file cannot be read.
    double duration() const;
    Size naturalSize() const;
    // The frame showing at `seconds`; empty when there is none.
    Image thumbnailImageAtTime(double seconds, TimeOption option) const;

    // Where every player decodes: one movie at a time, so a huge one never
    // has two decoders' frames in memory.
    static DispatchQueue& decodingQueue();

private:
    class FrameFeed;
    struct Frame;

    void startFeed();
    void framesArrived();
    void showNextFrame();
    void scheduleNextFrame();
    void scheduleAt(double clockTime, void (MoviePlayerController::*step)());
    void finishAtEnd();
    void finish(FinishReason reason);
    void setState(PlaybackState state);
    void updateControls();
    void togglePlayback();

    std::filesystem::path m_contentURL;
    std::shared_ptr<View> m_view;
    bool m_shouldAutoplay { true };
    bool m_allowsAirPlay { false };
    ScalingMode m_scalingMode { ScalingMode::AspectFit };
    ControlStyle m_controlStyle { ControlStyle::Default };
    PlaybackState m_state { PlaybackState::Stopped };
    // Set when a playback has ended and said so, until the next play: a
    // movie's end and Done end it once.
    bool m_finished { false };

    std::shared_ptr<FrameFeed> m_feed;
    std::shared_ptr<Frame> m_pending;
    bool m_shownAny { false };
    // Nothing to show until the feed brings the next frame.
    bool m_waitingForFrame { false };
    double m_shownTime { 0 };
    // Where the frame showing ends, in seconds into the movie.
    double m_shownEnd { 0 };
    // The clock time at which the movie's time 0 plays.
    double m_clockAtZero { 0 };
    double m_pausedAt { 0 };
    std::shared_ptr<Timer> m_frameTimer;
    double m_duration { 0 };
    std::shared_ptr<MoviePlayerControlsView> m_controls;
};

}
