#pragma once

#include <memory>

class SlSlider;
class SlCenterView;
class SlSideView;
class SlSliderTrack;

// Hears a slide-to-select control. Every operation is optional: a view
// operation answering null leaves the built-in part in place.
class SlSliderDelegate {
public:
    virtual ~SlSliderDelegate() = default;
    // 0 left, 1 centre, 2 right.
    virtual void sliderDidSelect(SlSlider&, int) { }
    virtual std::shared_ptr<SlCenterView> sliderCenterViewForSlider(SlSlider&) { return nullptr; }
    virtual std::shared_ptr<SlSideView> sliderLeftViewForSlider(SlSlider&) { return nullptr; }
    virtual std::shared_ptr<SlSideView> sliderRightViewForSlider(SlSlider&) { return nullptr; }
    virtual std::shared_ptr<SlSliderTrack> sliderTrackViewForSlider(SlSlider&) { return nullptr; }
};
