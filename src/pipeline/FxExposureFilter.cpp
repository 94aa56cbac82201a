#include "src/pipeline/FxExposureFilter.hpp"

#include "src/pipeline/FxLookShaders.hpp"

#include <cmath>

FxExposureFilter::FxExposureFilter()
    : FxFilter(kFxExposureFragmentShaderString)
{
    // Reads its input(s) only at the pixel it draws.
    setReadsOneTexelPerPixel(true);
    setExposure(0.0f);
}

void FxExposureFilter::setExposure(float exposure)
{
    m_exposure = exposure;
    setFloat(std::exp2(exposure), "exposureFactor");
}
