#include "platform/ui/MoviePlayerController.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/NotificationCenter.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/media/Asset.hpp"
#include "platform/media/AssetImageGenerator.hpp"
#include "platform/media/AssetReader.hpp"
#include "platform/media/AssetReaderTrackOutput.hpp"
#include "platform/media/PixelBuffer.hpp"
#include "platform/ui/MoviePlayerControlsView.hpp"
#include "platform/ui/Screen.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

namespace plat {

namespace {

// The movie's picture, placed in the view's bounds by scaling mode (its
// layer's gravity): a portrait movie stands upright between black bars.
class MoviePlayerView : public View {
public:
    using View::View;
    std::string className() const override { return "MPMovieView"; }
    void setFrameImage(const Image& image) { layer()->setContents(image); }
    void setTapAction(std::function<void()> action) { m_tapAction = std::move(action); }

    // A finger lifted from the picture shows or hides the controls.
    void touchesBegan(const std::vector<std::shared_ptr<Touch>>&, const Event*) override { }
    void touchesMoved(const std::vector<std::shared_ptr<Touch>>&, const Event*) override { }
    void touchesEnded(const std::vector<std::shared_ptr<Touch>>&, const Event*) override
    {
        if (m_tapAction)
            m_tapAction();
    }
    void touchesCancelled(const std::vector<std::shared_ptr<Touch>>&, const Event*) override { }

private:
    std::function<void()> m_tapAction;
};

Image imageOf(const SampleBuffer& sample)
{
    auto& buffer = sample.imageBuffer();
    if (!buffer)
        return {};
    buffer->lockBaseAddress();
    Data pixels(std::size_t(buffer->width()) * std::size_t(buffer->height()) * 4);
    const std::uint8_t* source = buffer->baseAddress();
    std::size_t row = std::size_t(buffer->width()) * 4;
    for (int y = 0; y < buffer->height(); ++y)
        std::memcpy(pixels.data() + std::size_t(y) * row, source + std::size_t(y) * buffer->bytesPerRow(), row);
    buffer->unlockBaseAddress();
    return Image(buffer->width(), buffer->height(), PixelLayout::BGRAPremultiplied, std::move(pixels));
}

// A reader of the file's first video track decoded to BGRA at no more than
// `shown` (pixels, as the frames are shown), started, and how its frames are
// turned to be shown; null when the file has none or cannot be read.
std::pair<std::shared_ptr<AssetReader>, std::shared_ptr<AssetReaderTrackOutput>> openVideo(
    const std::filesystem::path& url, Size shown, AffineTransform& transform, double& duration)
{
    auto asset = Asset::createWithURL(url);
    duration = asset->duration().seconds();
    auto tracks = asset->tracksWithMediaType(MediaType::Video);
    if (tracks.empty())
        return {};
    transform = tracks.front().preferredTransform;
    auto reader = AssetReader::create(asset);
    if (!reader)
        return {};
    AssetReaderOutputSettings settings;
    // A quarter turn shows the stored frame's width as its height.
    settings.maximumSize = transform.a == 0 ? shown.swapped() : shown;
    auto output = AssetReaderTrackOutput::create(tracks.front(), settings);
    if (!reader->canAddOutput(output))
        return {};
    reader->addOutput(output);
    if (!reader->startReading())
        return {};
    return { reader, output };
}

// A frame held back for its own time; the longest the main thread waits for a
// frame that is due. A small movie's next frame is decoded well within it; a
// huge one's comes when it comes, with the main loop free meanwhile.
constexpr std::size_t kFramesAhead = 3;
constexpr double kLongestWaitForDueFrame = 0.02;

View::ContentMode contentModeFor(MoviePlayerController::ScalingMode mode)
{
    switch (mode) {
    case MoviePlayerController::ScalingMode::None: return View::ContentMode::Center;
    case MoviePlayerController::ScalingMode::AspectFit: return View::ContentMode::ScaleAspectFit;
    case MoviePlayerController::ScalingMode::AspectFill: return View::ContentMode::ScaleAspectFill;
    case MoviePlayerController::ScalingMode::Fill: return View::ContentMode::ScaleToFill;
    }
    return View::ContentMode::ScaleAspectFit;
}

}

struct MoviePlayerController::Frame {
    Image image;
    double time { 0 };
    double duration { 0 };
};

// One playing's frames, decoded on the decoding queue a few ahead of the
// main thread, which takes them as they fall due.
class MoviePlayerController::FrameFeed {
public:
    // Decodes until the movie ends or stop(); `arrived` runs on the main
    // thread after each frame and at the end.
    void run(const std::filesystem::path& url, Size shown, const std::function<void()>& arrived)
    {
        AffineTransform transform;
        double duration = 0;
        auto [reader, output] = openVideo(url, shown, transform, duration);
        for (;;) {
            {
                std::unique_lock lock(m_mutex);
                m_duration = duration;
                m_changed.wait(lock, [&] { return m_stopped || m_frames.size() < kFramesAhead; });
                if (m_stopped)
                    break;
            }
            auto sample = output ? output->copyNextSampleBuffer() : nullptr;
            std::unique_lock lock(m_mutex);
            if (!sample || m_stopped) {
                m_ended = true;
                break;
            }
            m_frames.push_back(std::make_shared<Frame>(Frame { imageApplyingPreferredTransform(imageOf(*sample), transform),
                sample->presentationTimeStamp().seconds(), std::max(0.0, sample->duration().seconds()) }));
            m_changed.notify_all();
            lock.unlock();
            dispatchAsyncMain(arrived);
        }
        if (reader)
            reader->cancelReading();
        {
            std::lock_guard lock(m_mutex);
            m_ended = true;
        }
        m_changed.notify_all();
        dispatchAsyncMain(arrived);
    }

    // The next frame, waiting for it at most `seconds`; nothing when it has
    // not come by then or the movie has ended.
    std::shared_ptr<Frame> take(double seconds)
    {
        std::unique_lock lock(m_mutex);
        if (seconds > 0) {
            m_changed.wait_for(lock, std::chrono::duration<double>(seconds),
                [&] { return !m_frames.empty() || m_ended || m_stopped; });
        }
        if (m_frames.empty())
            return nullptr;
        auto frame = std::move(m_frames.front());
        m_frames.pop_front();
        m_changed.notify_all();
        return frame;
    }
    bool hasEnded()
    {
        std::lock_guard lock(m_mutex);
        return m_ended && m_frames.empty();
    }
    double duration()
    {
        std::lock_guard lock(m_mutex);
        return m_duration;
    }
    // Decodes nothing more: the frame being decoded, if any, is dropped.
    void stop()
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_frames.clear();
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::shared_ptr<Frame>> m_frames;
    double m_duration { 0 };
    bool m_ended { false };
    bool m_stopped { false };
};

// Leaked: a movie may still be decoding while the process exits.
DispatchQueue& MoviePlayerController::decodingQueue()
{
    static auto* queue = new DispatchQueue("plat.MoviePlayer.decoding");
    return *queue;
}

MoviePlayerController::MoviePlayerController(std::filesystem::path contentURL)
    : m_contentURL(std::move(contentURL))
    , m_view(std::make_shared<MoviePlayerView>())
{
    m_view->setBackgroundColor(Color::blackColor());
    m_view->setContentMode(contentModeFor(m_scalingMode));
    static_cast<MoviePlayerView&>(*m_view).setTapAction([this] {
        if (!m_controls)
            return;
        if (m_controls->isShowing()) {
            m_controls->hide();
        } else {
            updateControls();
            m_controls->showForAWhile();
        }
    });
    setControlStyle(m_controlStyle);
}

MoviePlayerController::~MoviePlayerController()
{
    if (m_frameTimer)
        m_frameTimer->invalidate();
    if (m_feed)
        m_feed->stop();
    // The view may outlive the player in someone's hands; its touches and
    // buttons must no longer reach it.
    static_cast<MoviePlayerView&>(*m_view).setTapAction({});
    if (m_controls) {
        m_controls->setDoneAction({});
        m_controls->setPlayPauseAction({});
    }
}

void MoviePlayerController::setScalingMode(ScalingMode mode)
{
    m_scalingMode = mode;
    m_view->setContentMode(contentModeFor(mode));
}

void MoviePlayerController::setControlStyle(ControlStyle style)
{
    m_controlStyle = style;
    if (m_controls)
        m_controls->removeFromSuperview();
    m_controls.reset();
    if (style == ControlStyle::None)
        return;
    m_controls = std::make_shared<MoviePlayerControlsView>(m_view->bounds(), style == ControlStyle::Fullscreen);
    m_controls->setAutoresizingMask(View::FlexibleWidth | View::FlexibleHeight);
    m_controls->setDoneAction([this] { done(); });
    m_controls->setPlayPauseAction([this] { togglePlayback(); });
    m_view->addSubview(m_controls);
    updateControls();
}

void MoviePlayerController::updateControls()
{
    if (m_controls)
        m_controls->update(m_shownTime, m_duration, m_state == PlaybackState::Playing);
}

void MoviePlayerController::togglePlayback()
{
    if (m_state == PlaybackState::Playing)
        pause();
    else
        play();
}

void MoviePlayerController::done()
{
    if (m_controls)
        m_controls->hide();
    if (m_finished)
        return;
    finish(FinishReason::UserExited);
}

double MoviePlayerController::duration() const
{
    return Asset::createWithURL(m_contentURL)->duration().seconds();
}

Size MoviePlayerController::naturalSize() const
{
    auto tracks = Asset::createWithURL(m_contentURL)->tracksWithMediaType(MediaType::Video);
    return tracks.empty() ? Size {} : tracks.front().naturalSize;
}

double MoviePlayerController::currentPlaybackTime() const
{
    return m_shownTime;
}

Image MoviePlayerController::thumbnailImageAtTime(double seconds, TimeOption) const
{
    // Both options give the last frame that starts at or before the time,
    // decoded from the key frame before it, turned as it plays.
    AssetImageGenerator generator(m_contentURL);
    generator.setAppliesPreferredTrackTransform(true);
    return generator.copyImageAtTime(seconds);
}

void MoviePlayerController::setState(PlaybackState state)
{
    if (state == m_state)
        return;
    m_state = state;
    NotificationCenter::defaultCenter().post(kPlaybackStateDidChangeNotification, this);
}

void MoviePlayerController::startFeed()
{
    if (m_feed)
        m_feed->stop();
    m_feed = std::make_shared<FrameFeed>();
    m_pending.reset();
    m_shownAny = false;
    m_shownTime = 0;
    m_duration = 0;
    // Frames come scaled to the pixels the view shows: a huge movie never
    // has a full-size picture in memory, nor one on the main thread.
    Size shown = m_view->bounds().size;
    if (shown.width <= 0 || shown.height <= 0)
        shown = Screen::mainScreen().bounds().size;
    const double scale = Screen::mainScreen().scale();
    // Shown whole (fit or stretched) a frame needs no more pixels than the
    // view's; filled or unscaled it is cropped, and kept whole.
    const bool shownWhole = m_scalingMode == ScalingMode::AspectFit || m_scalingMode == ScalingMode::Fill;
    shown = shownWhole ? Size { std::ceil(shown.width * scale), std::ceil(shown.height * scale) } : Size {};
    std::weak_ptr<MoviePlayerController> weakSelf = weak_from_this();
    auto arrived = [weakSelf] {
        if (auto self = weakSelf.lock())
            self->framesArrived();
    };
    decodingQueue().async([feed = m_feed, url = m_contentURL, shown, arrived] { feed->run(url, shown, arrived); });
}

void MoviePlayerController::play()
{
    if (m_state == PlaybackState::Playing)
        return;
    if (m_state == PlaybackState::Paused && m_feed) {
        m_clockAtZero = Clock::now() - m_pausedAt;
    } else {
        m_finished = false;
        startFeed();
        // The first frame shows as soon as it is decoded.
        m_clockAtZero = Clock::now();
    }
    setState(PlaybackState::Playing);
    updateControls();
    scheduleNextFrame();
}

void MoviePlayerController::pause()
{
    if (m_state != PlaybackState::Playing)
        return;
    if (m_frameTimer)
        m_frameTimer->invalidate();
    m_frameTimer.reset();
    m_pausedAt = Clock::now() - m_clockAtZero;
    setState(PlaybackState::Paused);
    updateControls();
}

void MoviePlayerController::stop()
{
    if (m_frameTimer)
        m_frameTimer->invalidate();
    m_frameTimer.reset();
    if (m_feed)
        m_feed->stop();
    m_feed.reset();
    m_pending.reset();
    m_waitingForFrame = false;
    setState(PlaybackState::Stopped);
    updateControls();
}

void MoviePlayerController::framesArrived()
{
    if (m_waitingForFrame && m_state == PlaybackState::Playing)
        scheduleNextFrame();
}

void MoviePlayerController::scheduleAt(double clockTime, void (MoviePlayerController::*step)())
{
    if (m_frameTimer)
        m_frameTimer->invalidate();
    std::weak_ptr<MoviePlayerController> weakSelf = weak_from_this();
    m_frameTimer = Timer::scheduled(std::max(0.0, clockTime - Clock::now()), false, [this, weakSelf, step](Timer&) {
        if (auto keepAlive = weakSelf.lock())
            (this->*step)();
    });
}

void MoviePlayerController::scheduleNextFrame()
{
    m_waitingForFrame = false;
    if (!m_feed)
        return;
    // The next frame is due as the one showing ends; the first at once.
    const double due = m_shownAny ? m_clockAtZero + m_shownEnd : Clock::now();
    if (!m_pending)
        m_pending = m_feed->take(due <= Clock::now() + 1e-9 ? kLongestWaitForDueFrame : 0);
    if (!m_pending) {
        if (!m_feed->hasEnded()) {
            // Its arrival schedules it; if it is not there when due, it is
            // waited for briefly then.
            m_waitingForFrame = true;
            if (due > Clock::now())
                scheduleAt(due, &MoviePlayerController::scheduleNextFrame);
            return;
        }
        if (!m_shownAny) {
            logWarningf("Movie player could not read %s", m_contentURL.c_str());
            finish(FinishReason::PlaybackError);
            return;
        }
        // The last frame shows for its own duration before the movie ends.
        scheduleAt(due, &MoviePlayerController::finishAtEnd);
        return;
    }
    if (!m_shownAny) {
        m_clockAtZero -= m_pending->time;
        m_duration = m_feed->duration();
    }
    scheduleAt(m_clockAtZero + m_pending->time, &MoviePlayerController::showNextFrame);
}

void MoviePlayerController::finishAtEnd()
{
    finish(FinishReason::PlaybackEnded);
}

void MoviePlayerController::showNextFrame()
{
    auto frame = std::move(m_pending);
    if (!frame)
        return;
    static_cast<MoviePlayerView&>(*m_view).setFrameImage(frame->image);
    m_view->setNeedsDisplay();
    m_shownAny = true;
    m_shownTime = frame->time;
    m_shownEnd = frame->time + frame->duration;
    if (m_controls && m_controls->isShowing())
        updateControls();
    scheduleNextFrame();
}

void MoviePlayerController::finish(FinishReason reason)
{
    stop();
    m_finished = true;
    Dictionary userInfo;
    userInfo.set(kPlaybackDidFinishReasonUserInfoKey, int(reason));
    NotificationCenter::defaultCenter().post(kPlaybackDidFinishNotification, this, Value(std::move(userInfo)));
}

}
