#pragma once

#include "src/pipeline/FxFilterGroup.hpp"
#include "src/pipeline/FxGaussianBlurFilter.hpp"
#include "src/pipeline/FxTwoInputFilter.hpp"

// The picture pushed away from its blurred copy: sharp × intensity +
// blurred × (1 − intensity), so an intensity above 1 sharpens.
class FxUnsharpMaskFilter : public FxFilterGroup {
public:
    FxUnsharpMaskFilter();

    void setBlurSize(float blurSize) { m_blurFilter->setBlurSize(blurSize); }
    float blurSize() const { return m_blurFilter->blurSize(); }
    void setIntensity(float intensity);
    float intensity() const { return m_intensity; }

private:
    std::shared_ptr<FxGaussianBlurFilter> m_blurFilter;
    std::shared_ptr<FxTwoInputFilter> m_unsharpMaskFilter;
    float m_intensity { 0 };
};
