#include "src/pipeline/FxOverlayBlendFilter.hpp"

#include "src/pipeline/FxLookShaders.hpp"

FxOverlayBlendFilter::FxOverlayBlendFilter()
    : FxTwoInputFilter(kFxOverlayBlendFragmentShaderString)
{
    setExposure(0.0f);
}

void FxOverlayBlendFilter::setExposure(float exposure)
{
    m_exposure = exposure;
    setFloat(exposure, "exposure");
}
