#include "src/pipeline/FxOverlayBlendFilter.hpp"

#include "src/pipeline/FxLookShaders.hpp"

#include <cmath>

FxOverlayBlendFilter::FxOverlayBlendFilter()
    : FxTwoInputFilter(kFxOverlayBlendFragmentShaderString)
{
    // Reads its input(s) only at the pixel it draws.
    setReadsOneTexelPerPixel(true);
    setExposure(0.0f);
}

void FxOverlayBlendFilter::setExposure(float exposure)
{
    m_exposure = exposure;
    setFloat(std::exp2(exposure), "exposureFactor");
}
