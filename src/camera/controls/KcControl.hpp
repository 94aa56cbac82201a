#pragma once

#include "platform/graphics/Color.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/ui/View.hpp"

#include <memory>
#include <optional>
#include <string>

class KcControl;

// Hears every value a knob or slider is given.
class KcControlDelegate {
public:
    virtual ~KcControlDelegate() = default;
    virtual void controlValueDidChange(float value, KcControl& sender) = 0;
};

// The base of the knob and the slider: a value held between a minimum and
// a maximum, the colours and label settings they draw with, and a
// delegate told of every change.
class KcControl : public plat::View {
public:
    explicit KcControl(std::weak_ptr<KcControlDelegate> delegate);

    std::shared_ptr<KcControlDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<KcControlDelegate> delegate) { m_delegate = std::move(delegate); }
    const plat::Color& color() const { return m_color; }
    void setColor(const plat::Color& color);
    const plat::Font& labelFont() const { return m_labelFont; }
    void setLabelFont(const plat::Font& font);
    // None: labels are drawn in color().
    const std::optional<plat::Color>& labelColor() const { return m_labelColor; }
    void setLabelColor(std::optional<plat::Color> color);
    float value() const { return m_value; }
    // Clamps to [min, max], stores, tells the delegate and redraws; every
    // time, also when the value stays the same.
    virtual void setValue(float value);
    float backgroundColorAlpha() const { return m_backgroundColorAlpha; }
    void setBackgroundColorAlpha(float alpha);
    plat::Point labelOffset() const { return m_labelOffset; }
    void setLabelOffset(plat::Point offset);
    float min() const { return m_min; }
    void setMin(float min);
    float max() const { return m_max; }
    void setMax(float max);
    bool displaysValue() const { return m_displaysValue; }
    void setDisplaysValue(bool displays);
    bool allowsGestures() const { return m_allowsGestures; }
    void setAllowsGestures(bool allows) { m_allowsGestures = allows; }

    // Where the value lies in its range, 0 to 1 inside it. A range of no
    // width gives 0, so no NaN reaches a value, a drawing or a label.
    double fraction() const;
    // The percentage shown: "050%" from 0 to 100, or, bi-directional,
    // "-50%" to "50%" around the middle of the range.
    std::string labelText(bool biDirectional) const;
    // A closed rounded rectangle on whole points, clockwise from the left
    // edge one radius below the top.
    static void addRoundedRect(plat::GraphicsContext& context, const plat::Rect& rect, float cornerRadius);

protected:
    plat::Color labelDrawingColor() const { return m_labelColor.value_or(m_color); }

private:
    std::weak_ptr<KcControlDelegate> m_delegate;
    plat::Color m_color { plat::Color::blueColor() };
    plat::Font m_labelFont { plat::Font::boldSystemFont(12.5) };
    std::optional<plat::Color> m_labelColor;
    float m_value { 0 };
    float m_backgroundColorAlpha { 0.3f };
    plat::Point m_labelOffset;
    float m_min { 0 };
    float m_max { 1.0f };
    bool m_displaysValue { true };
    bool m_allowsGestures { true };
};
