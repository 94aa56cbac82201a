#pragma once

#include "platform/ui/View.hpp"

// A white rounded progress bar: an outline and, inside it, a fill that
// grows from the left. Thin (210 × 20) or thick (180 × 42).
class WkProgressBarView : public plat::View {
public:
    enum Style {
        Thin = 0,
        Thick = 1
    };

    // Any style other than 0 is the thick bar.
    explicit WkProgressBarView(int style);
    ~WkProgressBarView() override;
    std::string className() const override { return "WkProgressBarView"; }

    int style() const { return m_style; }
    float progress() const { return m_progress; }
    // Clamped to [0, 1] (NaN counts as 1). Animated, the fill grows 0.02 every
    // 0.015 s on the main run loop up to the value; a smaller value is taken
    // at once but shows only at the next redraw.
    void setProgress(float value, bool animated);
    void setProgress(float value) { setProgress(value, false); }
    // The value the fill shows.
    float displayProgress() const { return m_displayProgress; }

    void drawRect(plat::GraphicsContext& context, const plat::Rect& rect) override;

private:
    void updateProgress();
    void drawBar(plat::GraphicsContext& context, const plat::Rect& rect, double borderRadius, double borderWidth,
        double barRadius, double barInset);

    int m_style;
    float m_progress { 0 };
    float m_displayProgress { 0 };
};
