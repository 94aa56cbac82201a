/*
 * Separable five-tap blurs and a selective-focus group, built on the two-pass filter base. The
 * first program does the vertical pass and the second the horizontal. Both compile the same shader
 * pair and differ only in the texel step uniforms that setupFilterForSize sets per frame size. The
 * fast blur can repeat both passes over its own output. The selective blur feeds a Gaussian blur
 * into a two-input shader that mixes sharp and blurred images by distance from a point.
 */
#include "src/pipeline/FxBlurFilters.hpp"

#include "src/pipeline/FxCatalogueShaders.hpp"
#include "src/pipeline/FxFilterRegistry.hpp"
#include "src/pipeline/FxOpenGLESContext.hpp"

FxFiveTapBlurFilter::FxFiveTapBlurFilter(const std::string& vertexShader, const std::string& fragmentShader)
    : FxTwoPassFilter(vertexShader, fragmentShader, vertexShader, fragmentShader)
{
    // Uniform locations are looked up once per program, and each program has its own.
    m_verticalPassTexelWidthOffsetUniform = filterProgram().uniformIndex("texelWidthOffset");
    m_verticalPassTexelHeightOffsetUniform = filterProgram().uniformIndex("texelHeightOffset");
    m_horizontalPassTexelWidthOffsetUniform = secondFilterProgram().uniformIndex("texelWidthOffset");
    m_horizontalPassTexelHeightOffsetUniform = secondFilterProgram().uniformIndex("texelHeightOffset");
}

void FxFiveTapBlurFilter::setupFilterForSize(plat::Size filterFrameSize)
{
    // Example: a 640×480 frame gives texel steps of 1/640 across and 1/480 down.
    const float texelWidth = static_cast<float>(1.0 / filterFrameSize.width);
    const float texelHeight = static_cast<float>(1.0 / filterFrameSize.height);
    FxOpenGLESContext::useImageProcessingContext();
    filterProgram().use();
    // When the input rotation swaps width and height, the first pass steps along x by the height's
    // texel size instead of along y.
    if (fxRotationSwapsWidthAndHeight(m_inputRotation)) {
        glUniform1f(m_verticalPassTexelWidthOffsetUniform, texelHeight);
        glUniform1f(m_verticalPassTexelHeightOffsetUniform, 0);
    } else {
        glUniform1f(m_verticalPassTexelWidthOffsetUniform, 0);
        glUniform1f(m_verticalPassTexelHeightOffsetUniform, texelHeight);
    }
    // The second program must be current for its uniforms to be set.
    useSecondFilterProgram();
    glUniform1f(m_horizontalPassTexelWidthOffsetUniform, texelWidth);
    glUniform1f(m_horizontalPassTexelHeightOffsetUniform, 0);
}

FxFastBlurFilter::FxFastBlurFilter()
    : FxFiveTapBlurFilter(kFxFastBlurVertexShaderString, kFxFastBlurFragmentShaderString)
{
    setBlurSize(1.0f);
}

void FxFastBlurFilter::setBlurSize(float blurSize)
{
    m_blurSize = blurSize;
    setFloat(blurSize, "blurSize");
    // The second pass is a separate program, so its blurSize uniform is set here while that
    // program is current.
    useSecondFilterProgram();
    glUniform1f(secondFilterProgram().uniformIndex("blurSize"), blurSize);
}

void FxFastBlurFilter::renderToTextureWithVertices(
    const float* vertices, const float* textureCoordinates, GLuint sourceTexture)
{
    FxTwoPassFilter::renderToTextureWithVertices(vertices, textureCoordinates, sourceTexture);
    // Later runs read the last result, which the first one already turned.
    for (unsigned pass = 1; pass < m_blurPasses; ++pass)
        FxTwoPassFilter::renderToTextureWithVertices(
            vertices, fxFilterTextureCoordinates(kFxNoRotation).data(), secondFilterOutputTexture());
}

FxBoxBlurFilter::FxBoxBlurFilter()
    : FxFiveTapBlurFilter(kFxBoxBlurVertexShaderString, kFxBoxBlurFragmentShaderString)
{
}

FxGaussianSelectiveBlurFilter::FxGaussianSelectiveBlurFilter()
    : m_blurFilter(std::make_shared<FxGaussianBlurFilter>())
    , m_selectiveFocusFilter(std::make_shared<FxTwoInputFilter>(kFxSelectiveFocusFragmentShaderString))
{
    setUpMixerAfterFilter(m_blurFilter, m_selectiveFocusFilter);
    // The defaults keep the image sharp within 0.09375 of the centre point and fully blurred from
    // 0.1875 out, mixed between.
    setBlurSize(2.0f);
    setExcludeCircleRadius(0.1875f);
    setExcludeCirclePoint({ 0.5, 0.5 });
    setExcludeBlurSize(0.09375f);
}

void FxGaussianSelectiveBlurFilter::setExcludeCircleRadius(float radius)
{
    m_excludeCircleRadius = radius;
    m_selectiveFocusFilter->setFloat(radius, "excludeCircleRadius");
}

void FxGaussianSelectiveBlurFilter::setExcludeCirclePoint(plat::Point point)
{
    m_excludeCirclePoint = point;
    m_selectiveFocusFilter->setPoint(point, "excludeCirclePoint");
}

void FxGaussianSelectiveBlurFilter::setExcludeBlurSize(float blurSize)
{
    m_excludeBlurSize = blurSize;
    m_selectiveFocusFilter->setFloat(blurSize, "excludeBlurSize");
}

void fxRegisterBlurFilters(FxFilterRegistry& registry)
{
    registry.add<FxFastBlurFilter>("FxFastBlurFilter",
        { { "setBlurSize:", &FxFastBlurFilter::setBlurSize }, { "setBlurPasses:", &FxFastBlurFilter::setBlurPasses } });
    registry.add<FxBoxBlurFilter>("FxBoxBlurFilter", {});
    registry.add<FxGaussianSelectiveBlurFilter>("FxGaussianSelectiveBlurFilter",
        { { "setBlurSize:", &FxGaussianSelectiveBlurFilter::setBlurSize },
            { "setExcludeCircleRadius:", &FxGaussianSelectiveBlurFilter::setExcludeCircleRadius },
            { "setExcludeCirclePoint:", &FxGaussianSelectiveBlurFilter::setExcludeCirclePoint },
            { "setExcludeBlurSize:", &FxGaussianSelectiveBlurFilter::setExcludeBlurSize } });
}
