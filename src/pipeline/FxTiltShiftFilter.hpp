#pragma once

#include "src/pipeline/FxExposureAdjustable.hpp"
#include "src/pipeline/FxFilterGroup.hpp"
#include "src/pipeline/FxGaussianBlurFilter.hpp"
#include "src/pipeline/FxTwoInputFilter.hpp"

// A sharp horizontal band between the top and bottom focus levels (in
// texture units from the top), blending to a blurred picture above and
// below it over the fall-off distance.
class FxTiltShiftFilter : public FxFilterGroup, public FxExposureAdjustable {
public:
    FxTiltShiftFilter();

    void setBlurSize(float blurSize) { m_blurFilter->setBlurSize(blurSize); }
    float blurSize() const { return m_blurFilter->blurSize(); }
    void setTopFocusLevel(float level);
    float topFocusLevel() const { return m_topFocusLevel; }
    void setBottomFocusLevel(float level);
    float bottomFocusLevel() const { return m_bottomFocusLevel; }
    void setFocusFallOffRate(float rate);
    float focusFallOffRate() const { return m_focusFallOffRate; }

    // The exposure control reaches this look but changes nothing.
    void setExposure(float) override { }
    float exposure() const override { return m_exposure; }

private:
    std::shared_ptr<FxGaussianBlurFilter> m_blurFilter;
    std::shared_ptr<FxTwoInputFilter> m_tiltShiftFilter;
    float m_topFocusLevel { 0 };
    float m_bottomFocusLevel { 0 };
    float m_focusFallOffRate { 0 };
    float m_exposure { 0 };
};
