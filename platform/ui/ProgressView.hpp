/*
 * Declares a progress bar view with two styles, a progress fraction and optional tint colors. It
 * reports the fixed defaultHeight whatever size it is offered.
 */
#pragma once

#include "platform/ui/View.hpp"

namespace plat {

// A bar filled from the left by the progress, 0 to 1.
class ProgressView : public View {
public:
    enum class Style {
        Default,
        Bar
    };

    // The platform's height for the style, 9 points.
    explicit ProgressView(Style style = Style::Default);
    std::string className() const override { return "UIProgressView"; }

    Style progressViewStyle() const { return m_style; }
    void setProgressViewStyle(Style style);
    double progress() const { return m_progress; }
    // Clamped to 0–1.
    void setProgress(double progress, bool animated = false);
    const std::optional<Color>& progressTintColor() const { return m_progressTintColor; }
    void setProgressTintColor(std::optional<Color> color);
    const std::optional<Color>& trackTintColor() const { return m_trackTintColor; }
    void setTrackTintColor(std::optional<Color> color);

    // Keeps the offered width and fixes only the height.
    Size sizeThatFits(Size size) const override { return { size.width, defaultHeight }; }
    void drawRect(GraphicsContext& context, const Rect& rect) override;

    static constexpr double defaultHeight = 9;

private:
    // The style picks the track's default shade and whether an outline is drawn.
    Style m_style;
    double m_progress { 0 };
    // Empty means the drawing uses its built-in color.
    std::optional<Color> m_progressTintColor;
    std::optional<Color> m_trackTintColor;
};

}
