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

#include <algorithm>
#include <cstring>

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

// A reader of the file's first video track decoded to BGRA, started, and how
// its frames are turned to be shown; null when the file has none or cannot
// be read.
std::pair<std::shared_ptr<AssetReader>, std::shared_ptr<AssetReaderTrackOutput>> openVideo(
    const std::filesystem::path& url, AffineTransform& transform)
{
    auto asset = Asset::createWithURL(url);
    auto tracks = asset->tracksWithMediaType(MediaType::Video);
    if (tracks.empty())
        return {};
    transform = tracks.front().preferredTransform;
    auto reader = AssetReader::create(asset);
    if (!reader)
        return {};
    auto output = AssetReaderTrackOutput::create(tracks.front(), AssetReaderOutputSettings {});
    if (!reader->canAddOutput(output))
        return {};
    reader->addOutput(output);
    if (!reader->startReading())
        return {};
    return { reader, output };
}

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

bool MoviePlayerController::openReader()
{
    std::tie(m_reader, m_output) = openVideo(m_contentURL, m_transform);
    m_pending = m_output ? m_output->copyNextSampleBuffer() : nullptr;
    m_shownTime = 0;
    m_duration = m_pending ? duration() : 0;
    return m_pending != nullptr;
}

void MoviePlayerController::play()
{
    if (m_state == PlaybackState::Playing)
        return;
    if (m_state == PlaybackState::Paused && m_pending) {
        m_clockAtZero = Clock::now() - m_pausedAt;
    } else {
        m_finished = false;
        if (!openReader()) {
            logWarningf("Movie player could not read %s", m_contentURL.c_str());
            finish(FinishReason::PlaybackError);
            return;
        }
        m_clockAtZero = Clock::now() - m_pending->presentationTimeStamp().seconds();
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
    if (m_reader)
        m_reader->cancelReading();
    m_reader.reset();
    m_output.reset();
    m_pending.reset();
    setState(PlaybackState::Stopped);
    updateControls();
}

void MoviePlayerController::scheduleNextFrame()
{
    if (!m_pending) {
        finish(FinishReason::PlaybackEnded);
        return;
    }
    double due = m_clockAtZero + m_pending->presentationTimeStamp().seconds();
    std::weak_ptr<MoviePlayerController> weakSelf = weak_from_this();
    m_frameTimer = Timer::scheduled(std::max(0.0, due - Clock::now()), false, [this, weakSelf](Timer&) {
        if (auto keepAlive = weakSelf.lock())
            showNextFrame();
    });
}

void MoviePlayerController::showNextFrame()
{
    m_frameTimer.reset();
    auto sample = std::move(m_pending);
    static_cast<MoviePlayerView&>(*m_view).setFrameImage(imageApplyingPreferredTransform(imageOf(*sample), m_transform));
    m_view->setNeedsDisplay();
    m_shownTime = sample->presentationTimeStamp().seconds();
    if (m_controls && m_controls->isShowing())
        updateControls();
    m_pending = m_output->copyNextSampleBuffer();
    if (m_pending) {
        scheduleNextFrame();
        return;
    }
    // The last frame shows for its own duration before the movie ends.
    double end = m_shownTime + std::max(0.0, sample->duration().seconds());
    std::weak_ptr<MoviePlayerController> weakSelf = weak_from_this();
    m_frameTimer = Timer::scheduled(std::max(0.0, m_clockAtZero + end - Clock::now()), false, [this, weakSelf](Timer&) {
        if (auto keepAlive = weakSelf.lock())
            finish(FinishReason::PlaybackEnded);
    });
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
