#include "src/pipeline/FxExposureFilter.hpp"

#include "src/pipeline/FxLookShaders.hpp"

FxExposureFilter::FxExposureFilter()
    : FxFilter(kFxExposureFragmentShaderString)
{
    setExposure(0.0f);
}

void FxExposureFilter::setExposure(float exposure)
{
    m_exposure = exposure;
    setFloat(exposure, "exposure");
}
