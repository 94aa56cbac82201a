#pragma once

#include "platform/ui/View.hpp"

#include <functional>
#include <memory>

namespace plat {

class Button;
class Label;
class ProgressView;
class Timer;

// The player's controls over the picture: a bar across the top with Done
// (full screen only) and the position, and play/pause below the middle.
// Hidden until shown; once shown they stay for kShowDuration seconds on the
// run loop's clock, and every press keeps them a while longer.
class MoviePlayerControlsView : public View {
public:
    static constexpr double kShowDuration = 4;
    static constexpr double kBarHeight = 44;

    MoviePlayerControlsView(const Rect& frame, bool withDone);
    ~MoviePlayerControlsView() override;
    std::string className() const override { return "MPFullScreenTransportControls"; }

    void setDoneAction(std::function<void()> action) { m_doneAction = std::move(action); }
    void setPlayPauseAction(std::function<void()> action) { m_playPauseAction = std::move(action); }

    // Null when the controls have no Done.
    const std::shared_ptr<Button>& doneButton() const { return m_doneButton; }
    const std::shared_ptr<Button>& playPauseButton() const { return m_playPauseButton; }
    const std::shared_ptr<Label>& elapsedLabel() const { return m_elapsedLabel; }
    const std::shared_ptr<Label>& remainingLabel() const { return m_remainingLabel; }
    const std::shared_ptr<ProgressView>& positionView() const { return m_positionView; }

    // Seconds into the movie and its length; whether it plays (the button
    // then offers to pause).
    void update(double position, double duration, bool playing);
    void showForAWhile();
    void hide();
    bool isShowing() const { return !isHidden(); }

    // "1:05" for 65 seconds; hours when there are any.
    static std::string formatTime(double seconds);

    void layoutSubviews() override;
    // The picture takes touches between the controls.
    std::shared_ptr<View> hitTest(Point point, const Event* event) override;

private:
    std::shared_ptr<View> m_bar;
    std::shared_ptr<View> m_transport;
    std::shared_ptr<Button> m_doneButton;
    std::shared_ptr<Button> m_playPauseButton;
    std::shared_ptr<Label> m_elapsedLabel;
    std::shared_ptr<Label> m_remainingLabel;
    std::shared_ptr<ProgressView> m_positionView;
    std::function<void()> m_doneAction;
    std::function<void()> m_playPauseAction;
    std::shared_ptr<Timer> m_hideTimer;
};

}
