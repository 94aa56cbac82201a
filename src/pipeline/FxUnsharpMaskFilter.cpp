/*
 * Pairs a Gaussian blur with a two-input mask shader through setUpMixerAfterFilter, starting at
 * intensity 1 and blur size 1. setIntensity keeps its value and writes it to the shader's
 * "intensity" uniform.
 */
#include "src/pipeline/FxUnsharpMaskFilter.hpp"

#include "src/pipeline/FxLookShaders.hpp"

FxUnsharpMaskFilter::FxUnsharpMaskFilter()
    : m_blurFilter(std::make_shared<FxGaussianBlurFilter>())
    , m_unsharpMaskFilter(std::make_shared<FxTwoInputFilter>(kFxUnsharpMaskFragmentShaderString))
{
    setUpMixerAfterFilter(m_blurFilter, m_unsharpMaskFilter);
    setIntensity(1.0f);
    setBlurSize(1.0f);
}

void FxUnsharpMaskFilter::setIntensity(float intensity)
{
    m_intensity = intensity;
    m_unsharpMaskFilter->setFloat(intensity, "intensity");
}
