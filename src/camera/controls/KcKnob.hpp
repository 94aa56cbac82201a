#pragma once

#include "platform/graphics/AffineTransform.hpp"
#include "platform/ui/Touch.hpp"
#include "src/camera/controls/KcControl.hpp"

// A round knob turned by dragging around its centre: a ring with a gap
// (the cutout), a value arc and a percentage label. A double tap sets
// doubleTapValue after kDoubleTapDelay, unless a triple tap, which sets
// tripleTapValue, comes first. Always square.
class KcKnob final : public KcControl {
public:
    static constexpr double kDoubleTapDelay = 0.17;

private:
    // Only create() makes one: its tap recognisers need the finished object.
    struct ConstructionKey {
        explicit ConstructionKey() = default;
    };

public:
    static std::shared_ptr<KcKnob> createWithDelegate(std::weak_ptr<KcControlDelegate> delegate);
    KcKnob(ConstructionKey, std::weak_ptr<KcControlDelegate> delegate);

    void setFrame(const plat::Rect& frame) override;

    float initialAngle() const { return m_initialAngle; }
    // The rotation of the present value; the middle of the range is 0.
    plat::AffineTransform initialTransform() const;
    // The value a rotation stands for, not clamped.
    float newValueFromTransform(const plat::AffineTransform& transform) const;
    void setValueFromGesture(double value);

    bool biDirectional() const { return m_biDirectional; }
    void setBiDirectional(bool biDirectional);
    // Degrees, on the y-down screen: 90 puts the gap straight down.
    float arcStartAngle() const { return m_arcStartAngle; }
    void setArcStartAngle(float degrees);
    float cutoutSize() const { return m_cutoutSize; }
    void setCutoutSize(float degrees);
    float valueArcWidth() const { return m_valueArcWidth; }
    void setValueArcWidth(float width);
    float doubleTapValue() const { return m_doubleTapValue; }
    void setDoubleTapValue(float value) { m_doubleTapValue = value; }
    float tripleTapValue() const { return m_tripleTapValue; }
    void setTripleTapValue(float value) { m_tripleTapValue = value; }

    void touchesBegan(const plat::TouchSet& touches, const plat::Event* event) override;
    void touchesMoved(const plat::TouchSet& touches, const plat::Event* event) override;
    void drawRect(plat::GraphicsContext& context, const plat::Rect& rect) override;

private:
    // The knob's turning range in radians: the circle less the cutout.
    double sweep() const;
    // The finger's angle about the centre, y taken upward.
    float angleOfTouch(const plat::Touch& touch) const;
    void anchorDrag(float angle);
    void doubleTap();
    void tripleTap();

    float m_initialAngle { 0 };
    plat::AffineTransform m_initialTransform;
    bool m_biDirectional { false };
    float m_arcStartAngle { 90 };
    float m_cutoutSize { 60 };
    float m_valueArcWidth { 15 };
    float m_doubleTapValue { 0 };
    float m_tripleTapValue { 0 };
};
