#pragma once

#include "src/camera/slider/SlSliderComponent.hpp"

#include <memory>

// The thin line the button runs along, with a dot at each end while the
// slider is highlighted.
class SlSliderTrack : public SlSliderComponent {
public:
    static std::shared_ptr<SlSliderTrack> sliderTrackForSlider(SlSlider* slider);
    SlSliderTrack(const plat::Rect& frame, SlSlider* slider);
    std::string className() const override { return "SlSliderTrack"; }

    // The line's rectangle in the track's bounds.
    plat::Rect lineRect() const;
    void drawRect(plat::GraphicsContext& context, const plat::Rect& rect) override;
};
