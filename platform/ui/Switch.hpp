#pragma once

#include "platform/ui/Control.hpp"

namespace plat {

// An on/off switch of the platform's fixed size. A tap flips it; a drag
// leaves it on the side the finger lifted on. A change made by touch is
// reported as value changed; one made from code is not.
class Switch : public Control {
public:
    explicit Switch(const Rect& frame = {});
    std::string className() const override { return "UISwitch"; }

    bool isOn() const { return m_on; }
    void setOn(bool on, bool animated = false);
    const std::optional<Color>& onTintColor() const { return m_onTintColor; }
    void setOnTintColor(std::optional<Color> color);

    // Only the origin is taken; the size stays the switch's own.
    void setFrame(const Rect& frame) override;
    Size sizeThatFits(Size size) const override { return fixedSize; }

    bool beginTracking(const Touch& touch, const Event* event) override;
    bool continueTracking(const Touch& touch, const Event* event) override;
    void endTracking(const Touch* touch, const Event* event) override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;

    static constexpr Size fixedSize { 94, 27 };

private:
    bool m_on { false };
    std::optional<Color> m_onTintColor;
    double m_touchDownX { 0 };
    bool m_dragged { false };
};

}
