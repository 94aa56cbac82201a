#pragma once

#include "platform/ui/View.hpp"

// A 40-point progress indicator: a white ring around a white wedge that
// grows clockwise from twelve o'clock, or, in twirl mode, a quarter wedge
// that keeps turning. Its steps run on the main run loop; removing the view
// from its superview stops them.
class WkProgressCircleView : public plat::View {
public:
    // Keeps the frame's origin; the size is always 40 × 40.
    explicit WkProgressCircleView(const plat::Rect& frame = {});
    ~WkProgressCircleView() override;

    std::string className() const override { return "WkProgressCircleView"; }

    float progress() const { return m_progress; }
    // Clamped to [0, 1] (NaN counts as 1); leaves twirl mode. Animated, the
    // wedge grows 0.02 of a turn every 0.015 s up to the value, and never
    // shrinks; otherwise it shows the value at once.
    void setProgress(float value, bool animated);
    void setProgress(float value) { setProgress(value, false); }
    // What is drawn: lags progress while animating; the spinner's position
    // in turns while twirling.
    float displayProgress() const { return m_displayProgress; }

    bool isTwirling() const { return m_twirlMode; }
    // On: the quarter wedge turns 0.02 of a turn every 0.015 s. Off: the
    // stored progress shows again. Setting the mode it already has does nothing.
    void setTwirlMode(bool on);

    void drawRect(plat::GraphicsContext& context, const plat::Rect& rect) override;
    void didMoveToSuperview() override;

private:
    void updateProgress();
    void updateTwirl();
    // Runs `step` after the delay unless the view has gone by then.
    void scheduleStep(const char* selector, void (WkProgressCircleView::*step)());

    float m_progress { 0 };
    float m_displayProgress { 0 };
    bool m_twirlMode { false };
    bool m_twirlStoppedOffscreen { false };
};
