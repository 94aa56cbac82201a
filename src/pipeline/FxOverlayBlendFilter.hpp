#pragma once

#include "src/pipeline/FxExposureAdjustable.hpp"
#include "src/pipeline/FxTwoInputFilter.hpp"

// The first input scaled by the exposure, multiplied channel by channel
// (alpha too) with the second. The overlay looks attach their picture first
// and the camera second, so the exposure scales the picture.
class FxOverlayBlendFilter : public FxTwoInputFilter, public FxExposureAdjustable {
public:
    FxOverlayBlendFilter();

    void setExposure(float exposure) override;
    float exposure() const override { return m_exposure; }

private:
    float m_exposure { 0 };
};
