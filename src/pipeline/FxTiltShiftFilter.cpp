/*
 * Builds a tilt-shift look from a Gaussian blur and a two-input mix shader, wired together by
 * setUpMixerAfterFilter. Each setter stores its value and writes the matching uniform on the mix
 * stage.
 */
#include "src/pipeline/FxTiltShiftFilter.hpp"

#include "src/pipeline/FxLookShaders.hpp"

FxTiltShiftFilter::FxTiltShiftFilter()
    : m_blurFilter(std::make_shared<FxGaussianBlurFilter>())
    , m_tiltShiftFilter(std::make_shared<FxTwoInputFilter>(kFxTiltShiftFragmentShaderString))
{
    // The mix reads the sharp and the blurred frame only at its own pixel.
    m_tiltShiftFilter->setReadsOneTexelPerPixel(true);
    setUpMixerAfterFilter(m_blurFilter, m_tiltShiftFilter);
    // Defaults: focus levels 0.4 and 0.6, a fall-off of 0.2 and a blur size of 2.0.
    setTopFocusLevel(0.4f);
    setBottomFocusLevel(0.6f);
    setFocusFallOffRate(0.2f);
    setBlurSize(2.0f);
}

void FxTiltShiftFilter::setTopFocusLevel(float level)
{
    m_topFocusLevel = level;
    // The focus levels and the fall-off rate are uniforms of the mix shader, not of the blur.
    m_tiltShiftFilter->setFloat(level, "topFocusLevel");
}

void FxTiltShiftFilter::setBottomFocusLevel(float level)
{
    m_bottomFocusLevel = level;
    m_tiltShiftFilter->setFloat(level, "bottomFocusLevel");
}

void FxTiltShiftFilter::setFocusFallOffRate(float rate)
{
    m_focusFallOffRate = rate;
    m_tiltShiftFilter->setFloat(rate, "focusFallOffRate");
}
