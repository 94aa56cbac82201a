/*
 * Sets up the pixellate shader with blocks one twentieth of the picture wide, and clamps any width
 * so a block is never narrower than one input pixel.
 */
#include "src/pipeline/FxPixellateFilter.hpp"

#include "src/pipeline/FxLookShaders.hpp"

#include <algorithm>

FxPixellateFilter::FxPixellateFilter()
    : FxFilter(kFxPixellateFragmentShaderString)
{
    setFractionalWidthOfAPixel(0.05f);
}

void FxPixellateFilter::setFractionalWidthOfAPixel(float fraction)
{
    // For example, an input 1000 pixels wide with a requested 0.0005 gives max(0.0005, 0.001) =
    // 0.001.
    const float onePixel = m_inputTextureSize.width > 0 ? static_cast<float>(1.0 / m_inputTextureSize.width) : 1.0f / 2048;
    m_fractionalWidthOfAPixel = std::max(fraction, onePixel);
    setFloat(m_fractionalWidthOfAPixel, "fractionalWidthOfPixel");
}
