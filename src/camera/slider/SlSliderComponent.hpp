/*
 * Declares the shared base of the slider's parts. Each holds a non-owning pointer back to its
 * slider, a highlight flag and an optional title, and setting the flag or the title requests a
 * redraw.
 */
#pragma once

#include "platform/ui/View.hpp"

#include <optional>
#include <string>

class SlSlider;

// The base of a slider's parts: a clear view that knows its slider.
class SlSliderComponent : public plat::View {
public:
    SlSliderComponent(const plat::Rect& frame, SlSlider* slider);
    std::string className() const override { return "SlSliderComponent"; }

    SlSlider* slider() const { return m_slider; }
    void setSlider(SlSlider* slider) { m_slider = slider; }
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted);
    const std::optional<std::string>& title() const { return m_title; }
    void setTitle(std::optional<std::string> title)
    {
        m_title = std::move(title);
        setNeedsDisplay();
    }

private:
    // Not owned. SlSlider's destructor sets it to null, and the shown parts check it before each
    // use.
    SlSlider* m_slider { nullptr };
    bool m_highlighted { false };
    std::optional<std::string> m_title;
};
