#pragma once

#include "platform/ui/Control.hpp"

#include <map>

namespace plat {

// A value between a minimum and a maximum, set by dragging the thumb along
// the track. A drag has to start on the thumb; the thumb keeps the place
// where the finger took hold. A continuous slider reports every change as
// it happens, the other kind once when the finger lifts. Setting the value
// from code reports nothing.
class Slider : public Control {
public:
    explicit Slider(const Rect& frame = {});
    std::string className() const override { return "UISlider"; }

    double value() const { return m_value; }
    // Clamped to the range.
    void setValue(double value, bool animated = false);
    double minimumValue() const { return m_minimum; }
    void setMinimumValue(double minimum);
    double maximumValue() const { return m_maximum; }
    void setMaximumValue(double maximum);
    bool isContinuous() const { return m_continuous; }
    void setContinuous(bool continuous) { m_continuous = continuous; }

    // Pictures at either end, left of and right of the track.
    const Image& minimumValueImage() const { return m_minimumValueImage; }
    void setMinimumValueImage(Image image);
    const Image& maximumValueImage() const { return m_maximumValueImage; }
    void setMaximumValueImage(Image image);
    // Per control state, falling back to the normal state's.
    void setThumbImage(Image image, unsigned state);
    Image thumbImageForState(unsigned state) const;
    void setMinimumTrackImage(Image image, unsigned state);
    Image minimumTrackImageForState(unsigned state) const;
    void setMaximumTrackImage(Image image, unsigned state);
    Image maximumTrackImageForState(unsigned state) const;
    Image currentThumbImage() const { return thumbImageForState(state()); }

    Rect minimumValueImageRectForBounds(const Rect& bounds) const;
    Rect maximumValueImageRectForBounds(const Rect& bounds) const;
    Rect trackRectForBounds(const Rect& bounds) const;
    Rect thumbRectForBounds(const Rect& bounds, const Rect& trackRect, double value) const;

    bool beginTracking(const Touch& touch, const Event* event) override;
    bool continueTracking(const Touch& touch, const Event* event) override;
    void endTracking(const Touch* touch, const Event* event) override;
    Size sizeThatFits(Size size) const override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;

    static constexpr double defaultHeight = 23;

private:
    Size thumbSize() const;
    static Image lookup(const std::map<unsigned, Image>& images, unsigned state);

    double m_value { 0 };
    double m_minimum { 0 };
    double m_maximum { 1 };
    bool m_continuous { true };
    Image m_minimumValueImage;
    Image m_maximumValueImage;
    std::map<unsigned, Image> m_thumbImages;
    std::map<unsigned, Image> m_minimumTrackImages;
    std::map<unsigned, Image> m_maximumTrackImages;
    // From the finger to the thumb's centre, along the track.
    double m_grabOffset { 0 };
    double m_valueAtTouchDown { 0 };
};

}
