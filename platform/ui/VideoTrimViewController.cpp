/*
 * Shows the trimming screen: a preview picture, the trim strip and a label giving the kept length
 * against the whole, with Cancel and confirm buttons reported through onCancel and onConfirm.
 * viewDidLoad builds the bar and reads the movie's length on the decoding queue. lengthRead then
 * hands the length to the strip, applies any range stored before it, and starts decoding the
 * preview and the strip's frames. Each background job returns through dispatchAsyncMain and is
 * matched against a weak pointer, a request number or a job flag, so results for a screen that is
 * gone or out of date are dropped. m_range remembers the range until the strip can hold it, and it
 * tracks the last handle moved.
 */
#include "platform/ui/VideoTrimViewController.hpp"

#include "platform/core/RunLoop.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/media/AssetImageGenerator.hpp"
#include "platform/media/MovieLength.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/NavigationItem.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/VideoTrimView.hpp"

#include <cmath>
#include <cstdio>

namespace plat {

namespace {

// Lays its subviews out again whenever its size changes.
class TrimScreenView : public View {
public:
    using View::View;
    std::function<void()> onLayout;
    // Called by the view on each layout pass, which is how a size change reaches layout().
    void layoutSubviews() override
    {
        if (onLayout)
            onLayout();
    }
};

std::string clockText(double seconds)
{
    // Rounds to tenths and shows minutes, seconds and tenths: 75.36 s is 754 tenths, shown as
    // 1:15.4.
    const long tenths = std::lround(std::max(0.0, seconds) * 10);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld.%ld", tenths / 600, tenths / 10 % 60, tenths % 10);
    return text;
}

}

namespace {
// Counts screens whose length read is still pending. Each screen adds one in viewDidLoad and takes
// it back once, either in lengthRead or, if it is destroyed first, in its destructor.
int screensReadingLength = 0;
}

int VideoTrimViewController::readingLengthCount()
{
    return screensReadingLength;
}

// Leaked: a decode may still run while the process exits.
DispatchQueue& VideoTrimViewController::decodingQueue()
{
    static auto* queue = new DispatchQueue("plat.VideoTrim.decoding");
    return *queue;
}

VideoTrimViewController::VideoTrimViewController(std::filesystem::path path, std::string confirmTitle)
    : m_path(std::move(path))
    , m_confirmTitle(std::move(confirmTitle))
{
    setTitle(std::string("Trim"));
}

VideoTrimViewController::~VideoTrimViewController()
{
    // A destroyed screen never reaches lengthRead, because its weak pointer no longer locks, so it
    // is uncounted here.
    if (m_readingLength)
        --screensReadingLength;
    // Tells the frame loop to stop before its next frame.
    if (m_frameJob)
        *m_frameJob = true;
}

std::string VideoTrimViewController::lengthText(double kept, double whole)
{
    return clockText(kept) + " of " + clockText(whole);
}

void VideoTrimViewController::setMaximumDuration(double seconds)
{
    if (seconds <= 0)
        return;
    m_maximumDuration = seconds;
    if (m_trimView) {
        m_trimView->setMaximumLength(seconds);
        // The new cap may shorten the range, so the label, preview and onRangeChanged are brought
        // up to date.
        rangeChanged();
    }
}

std::pair<double, double> VideoTrimViewController::range() const
{
    // The strip is trusted only once the length is known; before that, the stored range is used,
    // else 0 to the shorter of the length and the maximum.
    if (m_trimView && m_duration)
        return { m_trimView->startTime(), m_trimView->endTime() };
    if (m_range)
        return *m_range;
    return { 0, m_duration ? std::min(*m_duration, m_maximumDuration) : m_maximumDuration };
}

void VideoTrimViewController::setRange(double start, double end)
{
    // Kept so that lengthRead can apply it once the movie's length arrives.
    m_range = std::make_pair(start, end);
    if (m_trimView && m_duration) {
        m_trimView->setRange(start, end);
        showLength();
    }
}

bool VideoTrimViewController::hasAllFrames() const
{
    // m_framesDecoded is one past the last slot delivered, so this holds once the last slot's
    // frame has arrived.
    return m_trimView && m_framesDecoded >= m_trimView->numberOfFrames();
}

void VideoTrimViewController::setWorking(bool working)
{
    m_working = working;
    // Confirming needs a known length, and it is off while a save runs.
    if (m_confirmItem)
        m_confirmItem->setEnabled(!working && m_duration);
    if (m_trimView)
        m_trimView->setUserInteractionEnabled(!working);
}

void VideoTrimViewController::loadView()
{
    auto view = std::make_shared<TrimScreenView>(Screen::mainScreen().bounds());
    view->setBackgroundColor(Color::blackColor());
    m_previewView = std::make_shared<ImageView>();
    m_previewView->setContentMode(View::ContentMode::ScaleAspectFit);
    view->addSubview(m_previewView);
    m_trimView = std::make_shared<VideoTrimView>();
    view->addSubview(m_trimView);
    m_lengthLabel = std::make_shared<Label>();
    m_lengthLabel->setTextAlignment(TextAlignment::Center);
    m_lengthLabel->setTextColor(Color::whiteColor());
    m_lengthLabel->setBackgroundColor(Color::clearColor());
    m_lengthLabel->setFont(Font::boldSystemFont(15));
    view->addSubview(m_lengthLabel);
    std::weak_ptr<VideoTrimViewController> weakSelf = std::static_pointer_cast<VideoTrimViewController>(shared_from_this());
    // The controller is captured weakly so the view does not keep it alive.
    view->onLayout = [weakSelf] {
        if (auto self = weakSelf.lock())
            self->layout();
    };
    setView(view);
}

void VideoTrimViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    std::weak_ptr<VideoTrimViewController> weakSelf = std::static_pointer_cast<VideoTrimViewController>(shared_from_this());
    auto& item = *navigationItem();
    item.setLeftBarButtonItem(std::make_shared<BarButtonItem>(BarButtonItem::SystemItem::Cancel, [weakSelf](BarButtonItem&) {
        if (auto self = weakSelf.lock(); self && self->onCancel)
            self->onCancel();
    }));
    m_confirmItem = std::make_shared<BarButtonItem>(m_confirmTitle, BarButtonItem::Style::Done, [weakSelf](BarButtonItem&) {
        auto self = weakSelf.lock();
        if (!self || !self->onConfirm)
            return;
        auto [start, end] = self->range();
        self->onConfirm(start, end);
    });
    item.setRightBarButtonItem(m_confirmItem);

    // Laid out first so the strip has its width; a duration of 0 leaves it empty until the length
    // arrives.
    layout();
    m_trimView->setMaximumLength(m_maximumDuration);
    m_trimView->setDuration(0);
    m_trimView->addTarget([weakSelf](Control&, const Event*) {
        if (auto self = weakSelf.lock())
            self->rangeChanged();
    },
        Control::ValueChanged);
    // While a handle moves the picture is the strip's frame; once let go,
    // the frame at the handle at the picture's own size.
    m_trimView->addTarget([weakSelf](Control&, const Event*) {
        if (auto self = weakSelf.lock(); self && self->m_range)
            self->showPreviewAt(self->m_previewAtStart ? self->m_range->first : self->m_range->second);
    },
        Control::TouchUpInside | Control::TouchUpOutside | Control::TouchCancel);
    // Applies a setWorking call made before the view loaded.
    setWorking(m_working);
    // The screen shows at once, and fills in: the length first, read off
    // the main thread, since opening a very large movie takes a while.
    m_readingLength = true;
    ++screensReadingLength;
    decodingQueue().async([weakSelf, path = m_path] {
        if (weakSelf.expired())
            return;
        const auto seconds = heldPictureSeconds(path);
        dispatchAsyncMain([weakSelf, seconds] {
            if (auto self = weakSelf.lock())
                self->lengthRead(seconds);
        });
    });
}

void VideoTrimViewController::lengthRead(std::optional<double> seconds)
{
    m_readingLength = false;
    --screensReadingLength;
    // A movie with no picture has nothing to trim or show: as one that
    // cannot be read.
    if (seconds && *seconds > 0)
        m_duration = *seconds;
    m_trimView->setDuration(m_duration.value_or(0));
    // A range set earlier is clamped to the real length here.
    if (m_range)
        m_trimView->setRange(m_range->first, m_range->second);
    if (!m_duration)
        m_lengthLabel->setText(std::string("This movie cannot be read."));
    setWorking(m_working);
    showLength();
    if (m_trimView->numberOfFrames() > 0) {
        showPreviewAt(range().first);
        decodeFrames();
    }
}

void VideoTrimViewController::showPreviewAt(double seconds)
{
    if (!m_previewView || !m_duration)
        return;
    // Only the newest request's picture is shown; rangeChanged also bumps the number, so a drag
    // discards a decode still running.
    const unsigned request = ++m_previewRequest;
    m_previewPending = true;
    // Decoded at the preview's size in pixels, that is, points times the screen scale.
    const Size size = m_previewView->bounds().size.scaled(Screen::mainScreen().scale());
    std::weak_ptr<VideoTrimViewController> weakSelf = std::static_pointer_cast<VideoTrimViewController>(shared_from_this());
    decodingQueue().async([weakSelf, path = m_path, size, seconds, request] {
        if (weakSelf.expired())
            return;
        AssetImageGenerator generator(path);
        generator.setMaximumSize(size);
        generator.setAppliesPreferredTrackTransform(true);
        auto frame = generator.copyImageAtTime(seconds);
        dispatchAsyncMain([weakSelf, request, frame = std::move(frame)] {
            auto self = weakSelf.lock();
            if (!self || request != self->m_previewRequest)
                return;
            self->m_previewPending = false;
            // A failed decode leaves the previous picture in place.
            if (!frame.isEmpty())
                self->m_previewView->setImage(frame);
        });
    });
}

void VideoTrimViewController::layout()
{
    if (!isViewLoaded())
        return;
    const Rect b = view()->bounds();
    const double margin = 10;
    const double stripHeight = 56;
    const double labelHeight = 24;
    // The preview takes what is left after the strip, the label and four margins: a height of 600
    // leaves 600 − 56 − 24 − 40 = 480.
    const double previewHeight = std::max(0.0, b.height() - stripHeight - labelHeight - 4 * margin);
    m_previewView->setFrame({ margin, margin, std::max(0.0, b.width() - 2 * margin), previewHeight });
    // Compared before setFrame so the old size is still known.
    const bool resized = m_trimView->frame().size != Size { b.width() - 2 * margin, stripHeight };
    m_trimView->setFrame({ margin, previewHeight + 2 * margin, std::max(0.0, b.width() - 2 * margin), stripHeight });
    m_lengthLabel->setFrame({ margin, previewHeight + stripHeight + 3 * margin, std::max(0.0, b.width() - 2 * margin), labelHeight });
    if (resized && m_duration) {
        // Another width holds another number of frames: decode them again.
        m_trimView->setDuration(*m_duration);
        decodeFrames();
    }
}

void VideoTrimViewController::decodeFrames()
{
    // Any earlier frame job stops before a new one starts.
    if (m_frameJob)
        *m_frameJob = true;
    m_framesDecoded = 0;
    if (!m_trimView || !m_duration || m_trimView->numberOfFrames() == 0)
        return;
    auto job = std::make_shared<std::atomic<bool>>(false);
    m_frameJob = job;
    std::vector<double> times;
    // The times and slot size are taken here on the main thread, so the background loop never
    // touches the view.
    for (std::size_t index = 0; index < m_trimView->numberOfFrames(); ++index)
        times.push_back(m_trimView->timeOfFrame(index));
    const Size slot = m_trimView->frameSlotSize();
    std::weak_ptr<VideoTrimViewController> weakSelf = std::static_pointer_cast<VideoTrimViewController>(shared_from_this());
    decodingQueue().async([weakSelf, job, path = m_path, times, slot] {
        AssetImageGenerator generator(path);
        generator.setMaximumSize({ slot.width * 2, slot.height * 2 });
        generator.setScalesToFill(true);
        generator.setAppliesPreferredTrackTransform(true);
        for (std::size_t index = 0; index < times.size(); ++index) {
            // A screen gone, or laid out for another number of frames,
            // wants no more of these.
            if (*job || weakSelf.expired())
                return;
            auto frame = generator.copyImageAtTime(times[index]);
            // Each frame goes back as soon as it is decoded, so the strip fills in slot by slot.
            dispatchAsyncMain([weakSelf, job, index, frame = std::move(frame)]() mutable {
                if (auto self = weakSelf.lock())
                    self->frameDecoded(job, index, std::move(frame));
            });
        }
    });
}

void VideoTrimViewController::frameDecoded(const std::shared_ptr<std::atomic<bool>>& job, std::size_t index, Image image)
{
    // Frames from a replaced or stopped job, or past the current slot count, are dropped.
    if (job != m_frameJob || *job || !m_trimView || index >= m_trimView->numberOfFrames())
        return;
    m_trimView->setFrameImage(index, std::move(image));
    m_framesDecoded = index + 1;
    // Until a preview decode lands, the strip's frame nearest the start stands in for the picture.
    if (m_previewView->image().isEmpty())
        m_previewView->setImage(m_trimView->frameImageNear(m_trimView->startTime()));
}

void VideoTrimViewController::rangeChanged()
{
    if (!m_trimView)
        return;
    const double start = m_trimView->startTime();
    const double end = m_trimView->endTime();
    // The picture follows the handle that moved.
    m_previewAtStart = !m_range || m_range->first != start;
    m_range = std::make_pair(start, end);
    // A picture still being decoded for an earlier place is out of date.
    ++m_previewRequest;
    m_previewPending = false;
    // The strip's small frame shows at once during a drag; the full-size one follows on release.
    if (const Image& frame = m_trimView->frameImageNear(m_previewAtStart ? start : end); !frame.isEmpty())
        m_previewView->setImage(frame);
    showLength();
    if (onRangeChanged)
        onRangeChanged(start, end);
}

void VideoTrimViewController::showLength()
{
    if (!m_lengthLabel || !m_trimView || !m_duration)
        return;
    // The label shows the kept length against the whole, such as 0:12.0 of 1:15.4.
    m_lengthLabel->setText(lengthText(m_trimView->endTime() - m_trimView->startTime(), *m_duration));
}

}
