#pragma once

#include "platform/ui/View.hpp"

namespace plat {

class Timer;

// The spinning busy wheel: twelve spokes, the bright one stepping round
// twelve times a second on the run loop's clock while animating. Hidden
// while stopped unless told otherwise.
class ActivityIndicatorView : public View {
public:
    enum class Style {
        WhiteLarge,
        White,
        Gray
    };

    // At the style's size: 37 points square for the large one, 20 otherwise.
    explicit ActivityIndicatorView(Style style = Style::White);
    ~ActivityIndicatorView() override;
    std::string className() const override { return "UIActivityIndicatorView"; }

    Style activityIndicatorViewStyle() const { return m_style; }
    void setActivityIndicatorViewStyle(Style style);
    const std::optional<Color>& color() const { return m_color; }
    void setColor(std::optional<Color> color);
    bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    void setHidesWhenStopped(bool hides);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_timer != nullptr; }
    // Which spoke is brightest, 0 to 11.
    int phase() const { return m_phase; }

    Size sizeThatFits(Size size) const override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;

    static constexpr int spokeCount = 12;

private:
    Style m_style;
    std::optional<Color> m_color;
    bool m_hidesWhenStopped { true };
    std::shared_ptr<Timer> m_timer;
    int m_phase { 0 };
};

}
