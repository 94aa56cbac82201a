/*
 * Builds the player's overlay: a top bar (an optional Done, elapsed time, a position bar,
 * remaining time) and a centred play/pause panel, both PlayerControlPanel views that swallow
 * touches. update refreshes the texts, progress and glyph. showForAWhile unhides the overlay and
 * restarts a hide timer, and hide cancels it. The owner sets the actions, and the buttons'
 * TouchUpInside targets run them.
 */
#include "platform/ui/MoviePlayerControlsView.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/ProgressView.hpp"

#include <algorithm>
#include <cmath>

namespace plat {

namespace {

// A translucent panel the controls sit on: a touch that lands on it between
// the buttons is the panel's, not the picture's.
class PlayerControlPanel : public View {
public:
    using View::View;
    void touchesBegan(const std::vector<std::shared_ptr<Touch>>&, const Event*) override { }
    void touchesMoved(const std::vector<std::shared_ptr<Touch>>&, const Event*) override { }
    void touchesEnded(const std::vector<std::shared_ptr<Touch>>&, const Event*) override { }
    void touchesCancelled(const std::vector<std::shared_ptr<Touch>>&, const Event*) override { }
};

// Bold 13-point white text on a clear background, so the panel's tint shows behind the time.
std::shared_ptr<Label> makePlayerTimeLabel(TextAlignment alignment)
{
    auto label = std::make_shared<Label>();
    label->setFont(Font::boldSystemFont(13));
    label->setTextColor(Color::whiteColor());
    label->setBackgroundColor(Color::clearColor());
    label->setTextAlignment(alignment);
    return label;
}

constexpr const char* kPlayerPlayGlyph = "\u25B6";
constexpr const char* kPlayerPauseGlyph = "\u275A\u275A";

}

MoviePlayerControlsView::MoviePlayerControlsView(const Rect& frame, bool withDone)
    : View(frame)
{
    setBackgroundColor(Color::clearColor());
    setHidden(true);

    m_bar = std::make_shared<PlayerControlPanel>();
    m_bar->setBackgroundColor(Color::withWhite(0.08, 0.8));
    addSubview(m_bar);
    if (withDone) {
        m_doneButton = std::make_shared<Button>(Rect { 0, 0, 60, 30 });
        m_doneButton->setTitle(std::string("Done"), Control::Normal);
        m_doneButton->setTitleColor(Color::whiteColor(), Control::Normal);
        m_doneButton->titleLabel()->setFont(Font::boldSystemFont(13));
        m_doneButton->setBackgroundColor(Color::withRed(0.2, 0.35, 0.7));
        m_doneButton->layer()->setCornerRadius(5);
        // The Done press runs only the owner's action; unlike play/pause it does not restart the
        // hide countdown.
        m_doneButton->addTarget(
            [this](Control&, const Event*) {
                if (m_doneAction)
                    m_doneAction();
            },
            Control::TouchUpInside);
        m_bar->addSubview(m_doneButton);
    }
    m_elapsedLabel = makePlayerTimeLabel(TextAlignment::Right);
    m_bar->addSubview(m_elapsedLabel);
    m_positionView = std::make_shared<ProgressView>();
    m_positionView->setProgressTintColor(Color::whiteColor());
    m_positionView->setTrackTintColor(Color::withWhite(0.35));
    m_bar->addSubview(m_positionView);
    m_remainingLabel = makePlayerTimeLabel(TextAlignment::Left);
    m_bar->addSubview(m_remainingLabel);

    m_transport = std::make_shared<PlayerControlPanel>();
    m_transport->setBackgroundColor(Color::withWhite(0.08, 0.8));
    m_transport->layer()->setCornerRadius(8);
    addSubview(m_transport);
    m_playPauseButton = std::make_shared<Button>();
    m_playPauseButton->setTitle(std::string(kPlayerPlayGlyph), Control::Normal);
    m_playPauseButton->setTitleColor(Color::whiteColor(), Control::Normal);
    m_playPauseButton->titleLabel()->setFont(Font::boldSystemFont(22));
    m_playPauseButton->addTarget(
        [this](Control&, const Event*) {
            // The countdown restarts before the action runs, so each press keeps the controls up
            // another kShowDuration seconds.
            showForAWhile();
            if (m_playPauseAction)
                m_playPauseAction();
        },
        Control::TouchUpInside);
    m_transport->addSubview(m_playPauseButton);
    // Fills the labels with "0:00" and "-0:00", sets the play glyph and places the subviews, so
    // the controls are complete before the first update or show.
    update(0, 0, false);
    layoutSubviews();
}

MoviePlayerControlsView::~MoviePlayerControlsView()
{
    // Cancels a pending hide so the timer does not stay scheduled after the view is gone.
    if (m_hideTimer)
        m_hideTimer->invalidate();
}

std::string MoviePlayerControlsView::formatTime(double seconds)
{
    // Negatives become 0, then the value is rounded to whole seconds. Example: 3725 gives 1 hour,
    // 62 % 60 = 2 minutes and 5 seconds, "1:02:05"; 59.6 rounds to 60 and gives "1:00".
    long total = std::lround(std::max(0.0, seconds));
    long hours = total / 3600;
    long minutes = total / 60 % 60;
    long rest = total % 60;
    return hours > 0 ? format("%ld:%02ld:%02ld", hours, minutes, rest) : format("%ld:%02ld", minutes, rest);
}

void MoviePlayerControlsView::update(double position, double duration, bool playing)
{
    m_elapsedLabel->setText(formatTime(position));
    // Remaining time never goes below "-0:00". With duration 0 the bar stays empty instead of
    // dividing by zero, and a position past the end fills it to 1.
    m_remainingLabel->setText("-" + formatTime(std::max(0.0, duration - position)));
    m_positionView->setProgress(duration > 0 ? std::clamp(position / duration, 0.0, 1.0) : 0);
    m_playPauseButton->setTitle(std::string(playing ? kPlayerPauseGlyph : kPlayerPlayGlyph), Control::Normal);
}

void MoviePlayerControlsView::showForAWhile()
{
    // Placed for the picture's present size before a finger can reach them.
    layoutIfNeeded();
    setHidden(false);
    // Each call replaces the earlier timer, so the countdown starts over. The weak pointer makes a
    // timer that fires after the view is gone do nothing.
    if (m_hideTimer)
        m_hideTimer->invalidate();
    std::weak_ptr<View> weakSelf = weak_from_this();
    m_hideTimer = Timer::scheduled(kShowDuration, false, [weakSelf](Timer&) {
        if (auto self = weakSelf.lock())
            static_cast<MoviePlayerControlsView&>(*self).hide();
    });
}

void MoviePlayerControlsView::hide()
{
    if (m_hideTimer)
        m_hideTimer->invalidate();
    m_hideTimer.reset();
    setHidden(true);
}

void MoviePlayerControlsView::layoutSubviews()
{
    const Rect area = bounds();
    const double width = area.width();
    m_bar->setFrame({ 0, 0, width, kBarHeight });
    // Laid out left to right with 8-point gaps. Example at width 320 with Done: Done spans 8–68,
    // elapsed 76–124, the position bar starts at 132 with width 320 − 132 − 52 − 16 = 120, and
    // remaining sits at 260; without Done the left part shifts 68 points left.
    double x = 8;
    if (m_doneButton) {
        m_doneButton->setFrame({ x, 7, 60, 30 });
        x += 60 + 8;
    }
    m_elapsedLabel->setFrame({ x, 12, 48, 20 });
    x += 48 + 8;
    const double timeWidth = 52;
    m_positionView->setFrame({ x, 18, std::max(0.0, width - x - timeWidth - 16), 9 });
    m_remainingLabel->setFrame({ width - timeWidth - 8, 12, timeWidth, 20 });

    const Size transport { 88, 52 };
    // The panel is centred across the overlay and sits 16 points above the bottom; the button
    // fills it.
    m_transport->setFrame({ (width - transport.width) / 2, area.height() - transport.height - 16, transport.width,
        transport.height });
    m_playPauseButton->setFrame({ 0, 0, transport.width, transport.height });
}

std::shared_ptr<View> MoviePlayerControlsView::hitTest(Point point, const Event* event)
{
    auto hit = View::hitTest(point, event);
    // A hit on the overlay's own empty area answers null, so the touch reaches the picture
    // beneath; hits on the panels or buttons stand.
    return hit.get() == this ? nullptr : hit;
}

}
