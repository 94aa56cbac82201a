#pragma once

#include "src/pipeline/FxExposureAdjustable.hpp"
#include "src/pipeline/FxFilter.hpp"

// Scales red, green and blue by 2 to the power of the exposure; the look
// with no filter ("off") is this at exposure 0.
class FxExposureFilter : public FxFilter, public FxExposureAdjustable {
public:
    FxExposureFilter();

    void setExposure(float exposure) override;
    float exposure() const override { return m_exposure; }

private:
    float m_exposure { 0 };
};
