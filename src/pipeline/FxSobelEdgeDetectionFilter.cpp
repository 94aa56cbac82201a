/*
 * Builds the two-pass Sobel edge filter: the first pass turns each pixel into luminance, and the
 * second reads neighbours one step apart. The step goes to the shader as the reciprocal of the
 * width and height factors, which follow the framebuffer size until a setter overrides them.
 */
#include "src/pipeline/FxSobelEdgeDetectionFilter.hpp"

#include "src/pipeline/FxLookShaders.hpp"
#include "src/pipeline/FxShaders.hpp"

FxSobelEdgeDetectionFilter::FxSobelEdgeDetectionFilter()
    : FxSobelEdgeDetectionFilter(kFxSobelEdgeDetectionFragmentShaderString)
{
}

FxSobelEdgeDetectionFilter::FxSobelEdgeDetectionFilter(const std::string& fragmentShader)
    : FxTwoPassFilter(kFxVertexShaderString, kFxLuminanceFragmentShaderString, kFxNearbyTexelSamplingVertexShaderString,
        fragmentShader)
{
    // The uniform locations are looked up once in the second program, and the setters below write
    // through them.
    m_imageWidthFactorUniform = secondFilterProgram().uniformIndex("imageWidthFactor");
    m_imageHeightFactorUniform = secondFilterProgram().uniformIndex("imageHeightFactor");
}

void FxSobelEdgeDetectionFilter::setupFilterForSize(plat::Size filterFrameSize)
{
    // One flag covers both factors, so setting either one by hand freezes both at their present
    // values.
    if (m_hasOverriddenImageSizeFactor)
        return;
    m_imageWidthFactor = static_cast<float>(filterFrameSize.width);
    m_imageHeightFactor = static_cast<float>(filterFrameSize.height);
    // glUniform1f writes to the current program, so the second program is made current first.
    // Example: 640 pixels wide gives a step of 1/640 ≈ 0.0016.
    useSecondFilterProgram();
    glUniform1f(m_imageWidthFactorUniform, 1.0f / m_imageWidthFactor);
    glUniform1f(m_imageHeightFactorUniform, 1.0f / m_imageHeightFactor);
}

void FxSobelEdgeDetectionFilter::setImageWidthFactor(float factor)
{
    m_hasOverriddenImageSizeFactor = true;
    m_imageWidthFactor = factor;
    useSecondFilterProgram();
    glUniform1f(m_imageWidthFactorUniform, 1.0f / factor);
}

void FxSobelEdgeDetectionFilter::setImageHeightFactor(float factor)
{
    m_hasOverriddenImageSizeFactor = true;
    m_imageHeightFactor = factor;
    useSecondFilterProgram();
    glUniform1f(m_imageHeightFactorUniform, 1.0f / factor);
}
