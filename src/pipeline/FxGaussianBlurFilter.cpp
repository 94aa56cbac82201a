/*
 * Sets up a separable Gaussian blur on the two programs of FxTwoPassFilter. The first pass steps
 * along one axis and the second along the other, both with the same nine weights and blur size.
 * Uniform locations are looked up once in the constructor. Each setter then makes the
 * image-processing context current and writes its value into both programs, since a uniform is set
 * on whichever program is in use.
 */
#include "src/pipeline/FxGaussianBlurFilter.hpp"

#include "src/pipeline/FxLookShaders.hpp"
#include "src/pipeline/FxOpenGLESContext.hpp"

namespace {

// Symmetric around the centre tap, and the weights sum to 1.0.
const float kGaussianWeights[9] = { 0.05f, 0.09f, 0.12f, 0.15f, 0.18f, 0.15f, 0.12f, 0.09f, 0.05f };

}

FxGaussianBlurFilter::FxGaussianBlurFilter()
    : FxGaussianBlurFilter(std::nullopt, std::nullopt, std::nullopt, std::nullopt)
{
}

FxGaussianBlurFilter::FxGaussianBlurFilter(const std::optional<std::string>& firstStageVertexShader,
    const std::optional<std::string>& firstStageFragmentShader,
    const std::optional<std::string>& secondStageVertexShader,
    const std::optional<std::string>& secondStageFragmentShader)
    : FxTwoPassFilter(firstStageVertexShader.value_or(kFxGaussianBlurVertexShaderString),
        firstStageFragmentShader.value_or(kFxGaussianBlurFragmentShaderString),
        secondStageVertexShader.value_or(kFxGaussianBlurVertexShaderString),
        secondStageFragmentShader.value_or(kFxGaussianBlurFragmentShaderString))
{
    // The base constructor builds both programs, so their uniforms can be looked up here. This
    // must come before the setters below, which write to these locations.
    m_horizontalBlurSizeUniform = filterProgram().uniformIndex("blurSize");
    m_horizontalGaussianArrayUniform = filterProgram().uniformIndex("gaussianValues");
    m_horizontalPassTexelWidthOffsetUniform = filterProgram().uniformIndex("texelWidthOffset");
    m_horizontalPassTexelHeightOffsetUniform = filterProgram().uniformIndex("texelHeightOffset");
    m_verticalBlurSizeUniform = secondFilterProgram().uniformIndex("blurSize");
    m_verticalGaussianArrayUniform = secondFilterProgram().uniformIndex("gaussianValues");
    m_verticalPassTexelWidthOffsetUniform = secondFilterProgram().uniformIndex("texelWidthOffset");
    m_verticalPassTexelHeightOffsetUniform = secondFilterProgram().uniformIndex("texelHeightOffset");
    setBlurSize(1.0f);
    setGaussianValues();
}

void FxGaussianBlurFilter::setBlurSize(float blurSize)
{
    m_blurSize = blurSize;
    FxOpenGLESContext::useImageProcessingContext();
    filterProgram().use();
    glUniform1f(m_horizontalBlurSizeUniform, blurSize);
    useSecondFilterProgram();
    glUniform1f(m_verticalBlurSizeUniform, blurSize);
}

void FxGaussianBlurFilter::setGaussianValues()
{
    FxOpenGLESContext::useImageProcessingContext();
    filterProgram().use();
    glUniform1fv(m_horizontalGaussianArrayUniform, 9, kGaussianWeights);
    useSecondFilterProgram();
    glUniform1fv(m_verticalGaussianArrayUniform, 9, kGaussianWeights);
}

void FxGaussianBlurFilter::setupFilterForSize(plat::Size filterFrameSize)
{
    // One texel in texture coordinates: a 640×480 frame gives 1/640 ≈ 0.00156 wide and 1/480 ≈
    // 0.00208 high.
    const float texelWidth = static_cast<float>(1.0 / filterFrameSize.width);
    const float texelHeight = static_cast<float>(1.0 / filterFrameSize.height);
    FxOpenGLESContext::useImageProcessingContext();
    filterProgram().use();
    // When the rotation swaps width and height, the first pass steps along the texture's height
    // axis instead, still by texelWidth.
    if (fxRotationSwapsWidthAndHeight(m_inputRotation)) {
        glUniform1f(m_horizontalPassTexelWidthOffsetUniform, 0);
        glUniform1f(m_horizontalPassTexelHeightOffsetUniform, texelWidth);
    } else {
        glUniform1f(m_horizontalPassTexelWidthOffsetUniform, texelWidth);
        glUniform1f(m_horizontalPassTexelHeightOffsetUniform, 0);
    }
    useSecondFilterProgram();
    // The second pass always steps vertically, whatever the rotation.
    glUniform1f(m_verticalPassTexelWidthOffsetUniform, 0);
    glUniform1f(m_verticalPassTexelHeightOffsetUniform, texelHeight);
}
