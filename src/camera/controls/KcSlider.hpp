#pragma once

#include "platform/ui/Touch.hpp"
#include "src/camera/controls/KcControl.hpp"

// A straight slider with a handle, horizontal or vertical (the value grows
// upward). Only a drag that takes hold of the handle moves it; a double tap
// brings the handle's middle to the tap.
class KcSlider final : public KcControl {
public:
    static constexpr double kMinimumHandleSize = 35;
    static constexpr float kNoHold = -1;

private:
    // Only create() makes one: its tap recognisers need the finished object.
    struct ConstructionKey {
        explicit ConstructionKey() = default;
    };

public:
    static std::shared_ptr<KcSlider> createWithDelegate(std::weak_ptr<KcControlDelegate> delegate);
    KcSlider(ConstructionKey, std::weak_ptr<KcControlDelegate> delegate);

    // Also sizes the handle: a sixth of the length, at least 35 points.
    void setFrame(const plat::Rect& frame) override;

    float handleSize() const { return m_handleSize; }
    void setHandleSize(float size)
    {
        m_handleSize = size;
        setNeedsDisplay();
    }
    // Where on the handle the drag took hold; kNoHold when it missed.
    float touchHandleOffset() const { return m_touchHandleOffset; }
    float cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(float radius)
    {
        m_cornerRadius = radius;
        setNeedsDisplay();
    }
    bool isHorizontalSlider() const { return m_isHorizontalSlider; }
    void setIsHorizontalSlider(bool horizontal)
    {
        m_isHorizontalSlider = horizontal;
        setNeedsDisplay();
    }
    bool biDirectional() const { return m_biDirectional; }
    void setBiDirectional(bool biDirectional)
    {
        m_biDirectional = biDirectional;
        setNeedsDisplay();
    }

    plat::Rect rectForHandle() const;

    void touchesBegan(const plat::TouchSet& touches, const plat::Event* event) override;
    void touchesMoved(const plat::TouchSet& touches, const plat::Event* event) override;
    void drawRect(plat::GraphicsContext& context, const plat::Rect& rect) override;

private:
    double length() const;
    // The touch's coordinate along the slider.
    double coordinateAlong(plat::Point point) const;
    // The value for a handle whose leading edge is at `position`; a track
    // no longer than the handle gives the minimum.
    void setValueForHandleAt(double position);
    void doubleTap(plat::Point location);

    float m_handleSize { 0 };
    float m_touchHandleOffset { kNoHold };
    float m_cornerRadius { 3.0f };
    bool m_isHorizontalSlider { false };
    bool m_biDirectional { false };
};
