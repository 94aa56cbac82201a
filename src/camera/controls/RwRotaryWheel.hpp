#pragma once

#include "platform/ui/Control.hpp"
#include "src/camera/controls/RwClove.hpp"
#include "src/camera/controls/RwRotaryProtocol.hpp"

#include <memory>
#include <vector>

// A round control of equal sections, turned with a finger. On lift it
// snaps so one section lies exactly at the reference direction (pointing
// left from the centre) and reports that section. Only touches on the ring
// between kInnerRadius and kOuterRadius from the centre turn it.
class RwRotaryWheel final : public plat::Control {
public:
    static constexpr double kInnerRadius = 40;
    static constexpr double kOuterRadius = 100;
    static constexpr double kSnapDuration = 0.2;

    // Built once, here; the delegate hears section 0 before this returns.
    // Create it at origin (0, 0) and place it by its centre afterwards.
    RwRotaryWheel(const plat::Rect& frame, std::weak_ptr<RwRotaryProtocol> delegate, int sections);

    std::shared_ptr<RwRotaryProtocol> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<RwRotaryProtocol> delegate) { m_delegate = std::move(delegate); }
    // The rotating view that holds the segments; it takes no touches.
    const std::shared_ptr<plat::View>& container() const { return m_container; }
    int numberOfSections() const { return m_numberOfSections; }
    // Later changes do not rebuild the wheel.
    void setNumberOfSections(int sections) { m_numberOfSections = sections; }
    const plat::AffineTransform& startTransform() const { return m_startTransform; }
    const std::vector<std::shared_ptr<RwClove>>& cloves() const { return m_cloves; }
    int currentValue() const { return m_currentValue; }
    void setCurrentValue(int value) { m_currentValue = value; }

    // The segment of that section (the last, should several carry the tag).
    std::shared_ptr<plat::View> getCloveByValue(int value) const;
    double calculateDistanceFromCenter(plat::Point point) const;

    bool beginTracking(const plat::Touch& touch, const plat::Event* event) override;
    bool continueTracking(const plat::Touch& touch, const plat::Event* event) override;
    void endTracking(const plat::Touch* touch, const plat::Event* event) override;

private:
    void drawWheel();
    void buildClovesEven();
    void buildClovesOdd();
    void addClove(float minimum, float middle, float maximum, int value);
    float angleOfTouch(const plat::Touch& touch) const;
    bool isOnRing(plat::Point point) const;
    void setSegmentAlpha(int value, double alpha);

    std::weak_ptr<RwRotaryProtocol> m_delegate;
    std::shared_ptr<plat::View> m_container;
    int m_numberOfSections { 0 };
    plat::AffineTransform m_startTransform;
    std::vector<std::shared_ptr<RwClove>> m_cloves;
    int m_currentValue { 0 };
    // The finger's angle when the drag began.
    float m_deltaAngle { 0 };
};
