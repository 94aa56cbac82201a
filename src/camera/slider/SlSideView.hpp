#pragma once

#include "src/camera/slider/SlSliderComponent.hpp"

#include <memory>

namespace plat {
class Font;
}

// A caption over one end of the track.
class SlSideView : public SlSliderComponent {
public:
    static std::shared_ptr<SlSideView> sideViewWithTitle(std::optional<std::string> title);
    explicit SlSideView(std::optional<std::string> title);
    std::string className() const override { return "SlSideView"; }

    static plat::Font titleFont();

    // For the owner's use; the slider never reads it.
    bool isActive() const { return m_active; }
    void setActive(bool active) { m_active = active; }
    // Where the caption's centre sits relative to the end of the track.
    virtual plat::Point itemOffset() const { return { 0, 10 }; }

    void drawRect(plat::GraphicsContext& context, const plat::Rect& rect) override;

private:
    bool m_active { false };
};
