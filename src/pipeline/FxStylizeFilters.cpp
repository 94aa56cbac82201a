/*
 * Defines the stylizing looks and registers them by name. Single-pass filters push each parameter
 * into a shader uniform as it is set, and the size-dependent ones receive the neighbour step in
 * setupFilterForSize. Group filters chain their member stages, route the group's input to the
 * first stage, take the output from the last, and forward setters to the member that owns the
 * parameter. fxRegisterStylizeFilters maps each filter's name to its setters.
 */
#include "src/pipeline/FxStylizeFilters.hpp"

#include "src/pipeline/FxCatalogueShaders.hpp"
#include "src/pipeline/FxFilterRegistry.hpp"
#include "src/pipeline/FxLookShaders.hpp"
#include "src/pipeline/FxOpenGLESContext.hpp"
#include "src/pipeline/FxTransformFilter.hpp"

FxToonFilter::FxToonFilter()
    : FxFilter(kFxNearbyTexelSamplingVertexShaderString, kFxToonFragmentShaderString)
{
    // Defaults: an edge threshold of 0.2 and 10 colour levels.
    setThreshold(0.2f);
    setQuantizationLevels(10.0f);
}

void FxToonFilter::setupFilterForSize(plat::Size filterFrameSize)
{
    // Once either factor has been set by hand, neither one follows the frame size any more.
    if (m_hasOverriddenImageSizeFactor)
        return;
    m_imageWidthFactor = static_cast<float>(filterFrameSize.width);
    m_imageHeightFactor = static_cast<float>(filterFrameSize.height);
    // The shader takes a texel step: 1280 pixels wide gives 1/1280 ≈ 0.00078.
    setFloat(1.0f / m_imageWidthFactor, "imageWidthFactor");
    setFloat(1.0f / m_imageHeightFactor, "imageHeightFactor");
}

void FxToonFilter::setImageWidthFactor(float factor)
{
    m_hasOverriddenImageSizeFactor = true;
    m_imageWidthFactor = factor;
    setFloat(1.0f / factor, "imageWidthFactor");
}

void FxToonFilter::setImageHeightFactor(float factor)
{
    m_hasOverriddenImageSizeFactor = true;
    m_imageHeightFactor = factor;
    setFloat(1.0f / factor, "imageHeightFactor");
}

void FxToonFilter::setThreshold(float threshold)
{
    m_threshold = threshold;
    setFloat(threshold, "threshold");
}

void FxToonFilter::setQuantizationLevels(float levels)
{
    m_quantizationLevels = levels;
    setFloat(levels, "quantizationLevels");
}

FxSharpenFilter::FxSharpenFilter()
    : FxFilter(kFxSharpenVertexShaderString, kFxSharpenFragmentShaderString)
{
    // A sharpness of 0 leaves the picture unchanged.
    setSharpness(0.0f);
}

void FxSharpenFilter::setSharpness(float sharpness)
{
    m_sharpness = sharpness;
    setFloat(sharpness, "sharpness");
}

// There is no override here, so the step always follows the framebuffer size.
void FxSharpenFilter::setupFilterForSize(plat::Size filterFrameSize)
{
    setFloat(static_cast<float>(1.0 / filterFrameSize.width), "imageWidthFactor");
    setFloat(static_cast<float>(1.0 / filterFrameSize.height), "imageHeightFactor");
}

Fx3x3ConvolutionFilter::Fx3x3ConvolutionFilter()
    : FxFilter(kFxNearbyTexelSamplingVertexShaderString, kFx3x3ConvolutionFragmentShaderString)
{
    // The identity kernel weighs only the centre pixel, so the output equals the input until a
    // kernel is set.
    setConvolutionKernel(GPUMatrix3x3::identity());
}

void Fx3x3ConvolutionFilter::setConvolutionKernel(const GPUMatrix3x3& kernel)
{
    m_convolutionKernel = kernel;
    // The uniform is written to the current program in the image-processing context, so both are
    // made current first.
    FxOpenGLESContext::useImageProcessingContext();
    filterProgram().use();
    // GL_FALSE passes the matrix without transposing it, in the order data() lays it out.
    glUniformMatrix3fv(filterProgram().uniformIndex("convolutionMatrix"), 1, GL_FALSE, kernel.data());
}

void Fx3x3ConvolutionFilter::setupFilterForSize(plat::Size filterFrameSize)
{
    m_imageSize = filterFrameSize;
    setFloat(static_cast<float>(1.0 / filterFrameSize.width), "imageWidthFactor");
    setFloat(static_cast<float>(1.0 / filterFrameSize.height), "imageHeightFactor");
}

FxEmbossFilter::FxEmbossFilter()
{
    setIntensity(1.0f);
}

void FxEmbossFilter::setIntensity(float intensity)
{
    m_intensity = intensity;
    const float i = intensity;
    // The weights sum to 1 for any intensity (−2i − i − i + 1 + i + i + 2i), so flat areas keep
    // their colour. With i = 1 the rows are (−2, −1, 0), (−1, 1, 1), (0, 1, 2).
    setConvolutionKernel({ { -2 * i, -i, 0 }, { -i, 1, i }, { 0, i, 2 * i } });
}

FxKuwaharaFilter::FxKuwaharaFilter()
    : FxFilter(kFxKuwaharaFragmentShaderString)
{
    // Default radius 3; setRadius hands the shader a signed integer.
    setRadius(3);
}

void FxKuwaharaFilter::setRadius(unsigned radius)
{
    m_radius = radius;
    setInteger(static_cast<int>(radius), "radius");
}

FxCrosshatchFilter::FxCrosshatchFilter()
    : FxFilter(kFxCrosshatchFragmentShaderString)
{
}

FxThresholdEdgeDetection::FxThresholdEdgeDetection()
    : FxSobelEdgeDetectionFilter(kFxThresholdEdgeDetectionFragmentShaderString)
{
    // The threshold uniform lives in the second pass's program.
    setThreshold(0.9f);
}

void FxThresholdEdgeDetection::setThreshold(float threshold)
{
    m_threshold = threshold;
    // useSecondFilterProgram makes that program current and returns it, so the location and the
    // write both go to that program.
    glUniform1f(useSecondFilterProgram().uniformIndex("threshold"), threshold);
}

FxCannyEdgeDetectionFilter::FxCannyEdgeDetectionFilter()
    : m_blurFilter(std::make_shared<FxGaussianBlurFilter>())
    , m_edgeDetectionFilter(std::make_shared<FxThresholdEdgeDetection>())
{
    // Both stages belong to the group; the group's input reaches only the blur, and its output
    // comes from the edge stage.
    addFilter(m_blurFilter);
    addFilter(m_edgeDetectionFilter);
    m_blurFilter->addTarget(m_edgeDetectionFilter);
    setInitialFilters({ m_blurFilter });
    setTerminalFilter(m_edgeDetectionFilter);
    // Blur 1.5; threshold 0.9, the same as the edge stage's own default.
    setBlurSize(1.5f);
    setThreshold(0.9f);
}

FxSmoothToonFilter::FxSmoothToonFilter()
    : m_blurFilter(std::make_shared<FxGaussianBlurFilter>())
    , m_toonFilter(std::make_shared<FxToonFilter>())
{
    addFilter(m_blurFilter);
    addFilter(m_toonFilter);
    m_blurFilter->addTarget(m_toonFilter);
    setInitialFilters({ m_blurFilter });
    setTerminalFilter(m_toonFilter);
    // A lighter blur (0.5) than the edge group's, with the toon filter's own defaults of 0.2 and
    // 10 repeated.
    setBlurSize(0.5f);
    setThreshold(0.2f);
    setQuantizationLevels(10.0f);
}

FxAdaptiveThresholdFilter::FxAdaptiveThresholdFilter()
{
    // Luminance feeds both the box blur and the threshold, so each pixel is compared with its
    // blurred surroundings.
    auto luminance = std::make_shared<FxGrayscaleFilter>();
    auto boxBlur = std::make_shared<FxBoxBlurFilter>();
    auto threshold = std::make_shared<FxTwoInputFilter>(kFxAdaptiveThresholdFragmentShaderString);
    addFilter(luminance);
    addFilter(boxBlur);
    addFilter(threshold);
    luminance->addTarget(boxBlur);
    // The blurred luminance comes first; the sharp luminance second, and
    // only the blur's frame makes the threshold render.
    boxBlur->addTarget(threshold);
    threshold->setShouldIgnoreUpdatesToThisTarget(true);
    luminance->addTarget(threshold);
    setInitialFilters({ luminance });
    setTerminalFilter(threshold);
}

void fxRegisterStylizeFilters(FxFilterRegistry& registry)
{
    // Each entry maps a name to a parameter table of setter names, each ending in a colon, tied to
    // member functions; an empty table means no parameter can be set by name.
    registry.add<FxTransformFilter>("FxTransformFilter", {});
    registry.add<FxToonFilter>("FxToonFilter",
        { { "setImageWidthFactor:", &FxToonFilter::setImageWidthFactor },
            { "setImageHeightFactor:", &FxToonFilter::setImageHeightFactor },
            { "setThreshold:", &FxToonFilter::setThreshold },
            { "setQuantizationLevels:", &FxToonFilter::setQuantizationLevels } });
    registry.add<FxSharpenFilter>("FxSharpenFilter", { { "setSharpness:", &FxSharpenFilter::setSharpness } });
    registry.add<Fx3x3ConvolutionFilter>("Fx3x3ConvolutionFilter", {});
    registry.add<FxEmbossFilter>("FxEmbossFilter", { { "setIntensity:", &FxEmbossFilter::setIntensity } });
    registry.add<FxKuwaharaFilter>("FxKuwaharaFilter", { { "setRadius:", &FxKuwaharaFilter::setRadius } });
    registry.add<FxCrosshatchFilter>("FxCrosshatchFilter", {});
    registry.add<FxThresholdEdgeDetection>("FxThresholdEdgeDetection",
        { { "setImageWidthFactor:", &FxThresholdEdgeDetection::setImageWidthFactor },
            { "setImageHeightFactor:", &FxThresholdEdgeDetection::setImageHeightFactor },
            { "setThreshold:", &FxThresholdEdgeDetection::setThreshold } });
    // The group's setters reach its member stages: the blur size goes to the blur and the rest go
    // to the edge stage.
    registry.add<FxCannyEdgeDetectionFilter>("FxCannyEdgeDetectionFilter",
        { { "setBlurSize:", &FxCannyEdgeDetectionFilter::setBlurSize },
            { "setImageWidthFactor:", &FxCannyEdgeDetectionFilter::setImageWidthFactor },
            { "setImageHeightFactor:", &FxCannyEdgeDetectionFilter::setImageHeightFactor },
            { "setThreshold:", &FxCannyEdgeDetectionFilter::setThreshold } });
    registry.add<FxSmoothToonFilter>("FxSmoothToonFilter",
        { { "setBlurSize:", &FxSmoothToonFilter::setBlurSize },
            { "setImageWidthFactor:", &FxSmoothToonFilter::setImageWidthFactor },
            { "setImageHeightFactor:", &FxSmoothToonFilter::setImageHeightFactor },
            { "setThreshold:", &FxSmoothToonFilter::setThreshold },
            { "setQuantizationLevels:", &FxSmoothToonFilter::setQuantizationLevels } });
    registry.add<FxAdaptiveThresholdFilter>("FxAdaptiveThresholdFilter", {});
}
