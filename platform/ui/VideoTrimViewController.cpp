#include "platform/ui/VideoTrimViewController.hpp"

#include "platform/core/RunLoop.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/media/Asset.hpp"
#include "platform/media/AssetImageGenerator.hpp"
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
    void layoutSubviews() override
    {
        if (onLayout)
            onLayout();
    }
};

std::string clockText(double seconds)
{
    const long tenths = std::lround(std::max(0.0, seconds) * 10);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld.%ld", tenths / 600, tenths / 10 % 60, tenths % 10);
    return text;
}

}

VideoTrimViewController::VideoTrimViewController(std::filesystem::path path, std::string confirmTitle)
    : m_path(std::move(path))
    , m_confirmTitle(std::move(confirmTitle))
{
    setTitle(std::string("Trim"));
}

VideoTrimViewController::~VideoTrimViewController() = default;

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
        rangeChanged();
    }
}

std::pair<double, double> VideoTrimViewController::range() const
{
    if (m_trimView && m_duration)
        return { m_trimView->startTime(), m_trimView->endTime() };
    if (m_range)
        return *m_range;
    return { 0, m_duration ? std::min(*m_duration, m_maximumDuration) : m_maximumDuration };
}

void VideoTrimViewController::setRange(double start, double end)
{
    m_range = std::make_pair(start, end);
    if (m_trimView && m_duration) {
        m_trimView->setRange(start, end);
        showLength();
    }
}

bool VideoTrimViewController::hasAllFrames() const
{
    return m_trimView && m_framesDecoded >= m_trimView->numberOfFrames();
}

void VideoTrimViewController::setWorking(bool working)
{
    m_working = working;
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

    const double seconds = Asset::createWithURL(m_path)->duration().seconds();
    if (std::isfinite(seconds) && seconds > 0)
        m_duration = seconds;
    layout();
    m_trimView->setMaximumLength(m_maximumDuration);
    m_trimView->setDuration(m_duration.value_or(0));
    if (m_range)
        m_trimView->setRange(m_range->first, m_range->second);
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
    if (!m_duration)
        m_lengthLabel->setText(std::string("This movie cannot be read."));
    setWorking(m_working);
    showLength();
    // One frame a turn, so the screen shows at once and fills in.
    if (m_trimView->numberOfFrames() > 0)
        RunLoop::main().post([weakSelf] {
            if (auto self = weakSelf.lock()) {
                self->showPreviewAt(self->range().first);
                self->decodeFrame(0);
            }
        });
}

void VideoTrimViewController::showPreviewAt(double seconds)
{
    if (!m_previewView || !m_duration)
        return;
    AssetImageGenerator generator(m_path);
    const double scale = Screen::mainScreen().scale();
    generator.setMaximumSize(m_previewView->bounds().size.scaled(scale));
    auto frame = generator.copyImageAtTime(seconds);
    if (!frame.isEmpty())
        m_previewView->setImage(std::move(frame));
}

void VideoTrimViewController::layout()
{
    if (!isViewLoaded())
        return;
    const Rect b = view()->bounds();
    const double margin = 10;
    const double stripHeight = 56;
    const double labelHeight = 24;
    const double previewHeight = std::max(0.0, b.height() - stripHeight - labelHeight - 4 * margin);
    m_previewView->setFrame({ margin, margin, std::max(0.0, b.width() - 2 * margin), previewHeight });
    const bool resized = m_trimView->frame().size != Size { b.width() - 2 * margin, stripHeight };
    m_trimView->setFrame({ margin, previewHeight + 2 * margin, std::max(0.0, b.width() - 2 * margin), stripHeight });
    m_lengthLabel->setFrame({ margin, previewHeight + stripHeight + 3 * margin, std::max(0.0, b.width() - 2 * margin), labelHeight });
    if (resized && m_duration) {
        // Another width holds another number of frames: decode them again.
        m_trimView->setDuration(*m_duration);
        m_framesDecoded = 0;
        std::weak_ptr<VideoTrimViewController> weakSelf = std::static_pointer_cast<VideoTrimViewController>(shared_from_this());
        RunLoop::main().post([weakSelf] {
            if (auto self = weakSelf.lock())
                self->decodeFrame(0);
        });
    }
}

void VideoTrimViewController::decodeFrame(std::size_t index)
{
    if (!m_trimView || index >= m_trimView->numberOfFrames() || index != m_framesDecoded)
        return;
    AssetImageGenerator generator(m_path);
    const Size slot = m_trimView->frameSlotSize();
    generator.setMaximumSize({ slot.width * 2, slot.height * 2 });
    generator.setScalesToFill(true);
    m_trimView->setFrameImage(index, generator.copyImageAtTime(m_trimView->timeOfFrame(index)));
    m_framesDecoded = index + 1;
    if (m_previewView->image().isEmpty())
        m_previewView->setImage(m_trimView->frameImageNear(m_trimView->startTime()));
    std::weak_ptr<VideoTrimViewController> weakSelf = std::static_pointer_cast<VideoTrimViewController>(shared_from_this());
    RunLoop::main().post([weakSelf, next = index + 1] {
        if (auto self = weakSelf.lock())
            self->decodeFrame(next);
    });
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
    m_lengthLabel->setText(lengthText(m_trimView->endTime() - m_trimView->startTime(), *m_duration));
}

}
