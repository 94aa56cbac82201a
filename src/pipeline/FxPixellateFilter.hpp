#pragma once

#include "src/pipeline/FxExposureAdjustable.hpp"
#include "src/pipeline/FxFilter.hpp"

// Square blocks, in texture units: each block shows the colour at its corner.
class FxPixellateFilter : public FxFilter, public FxExposureAdjustable {
public:
    FxPixellateFilter();

    // The block width as a fraction of the picture's width; never narrower
    // than one input pixel (1/2048 while the input width is unknown).
    void setFractionalWidthOfAPixel(float fraction);
    float fractionalWidthOfAPixel() const { return m_fractionalWidthOfAPixel; }

    // The exposure control reaches this look but changes nothing.
    void setExposure(float) override { }
    float exposure() const override { return m_exposure; }

private:
    float m_fractionalWidthOfAPixel { 0 };
    float m_exposure { 0 };
};
