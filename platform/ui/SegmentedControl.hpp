#pragma once

#include "platform/ui/Control.hpp"

namespace plat {

// A row of segments, each a title or an image, at most one selected. A
// touch on an enabled segment selects it as the finger comes down and
// reports value changed; a momentary control reports every touch and shows
// no lasting selection. Selecting from code reports nothing.
class SegmentedControl : public Control {
public:
    enum class Style {
        Plain,
        Bordered,
        Bar,
        Bezeled
    };
    static constexpr int NoSegment = -1;

    explicit SegmentedControl(const Rect& frame = {});
    // One segment per title, sized to fit them at the style's height.
    explicit SegmentedControl(const std::vector<std::string>& titles);
    std::string className() const override { return "UISegmentedControl"; }

    std::size_t numberOfSegments() const { return m_segments.size(); }
    // An index past the end appends.
    void insertSegmentWithTitle(const std::string& title, std::size_t index, bool animated = false);
    void insertSegmentWithImage(Image image, std::size_t index, bool animated = false);
    void removeSegmentAtIndex(std::size_t index, bool animated = false);
    void removeAllSegments();

    // Out-of-range indexes read as nothing and set nothing.
    void setTitle(std::optional<std::string> title, std::size_t index);
    std::optional<std::string> titleForSegmentAtIndex(std::size_t index) const;
    void setImage(Image image, std::size_t index);
    Image imageForSegmentAtIndex(std::size_t index) const;
    // 0: an equal share of the width the fixed segments leave.
    void setWidth(double width, std::size_t index);
    double widthForSegmentAtIndex(std::size_t index) const;
    void setEnabledForSegmentAtIndex(bool enabled, std::size_t index);
    bool isEnabledForSegmentAtIndex(std::size_t index) const;

    int selectedSegmentIndex() const { return m_selected; }
    // NoSegment clears the selection; an index out of range changes nothing.
    void setSelectedSegmentIndex(int index);
    bool isMomentary() const { return m_momentary; }
    void setMomentary(bool momentary) { m_momentary = momentary; }
    Style segmentedControlStyle() const { return m_style; }
    void setSegmentedControlStyle(Style style);
    const std::optional<Color>& tintColor() const { return m_tintColor; }
    void setTintColor(std::optional<Color> color);

    // In the control's bounds.
    Rect rectForSegmentAtIndex(std::size_t index) const;
    // The segment under a point of the bounds, or NoSegment.
    int segmentAtPoint(Point point) const;

    bool beginTracking(const Touch& touch, const Event* event) override;
    void endTracking(const Touch* touch, const Event* event) override;
    void cancelTracking(const Event* event) override;
    Size sizeThatFits(Size size) const override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;

private:
    struct Segment {
        std::optional<std::string> title;
        Image image;
        double width { 0 };
        bool enabled { true };
    };

    void insertSegment(Segment segment, std::size_t index);
    double naturalWidth(const Segment& segment) const;

    std::vector<Segment> m_segments;
    int m_selected { NoSegment };
    // The segment a momentary control shows pressed while touched.
    int m_pressed { NoSegment };
    bool m_momentary { false };
    Style m_style { Style::Plain };
    std::optional<Color> m_tintColor;
};

}
