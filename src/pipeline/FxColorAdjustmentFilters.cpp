/*
 * Builds each colour-adjustment filter on FxFilter with its fragment shader, then gives every
 * parameter its default through the same setter used later, so the stored member and the shader
 * uniform start out matching. Scalar setters store the value and pass it to setFloat under the
 * uniform's name, while the colour matrix is uploaded directly as a 4x4 uniform. The sepia filter
 * reuses the colour-matrix filter with a fixed matrix. The registration function lists each filter
 * in the registry by class name, paired with a table of setter names to member setters.
 */
#include "src/pipeline/FxColorAdjustmentFilters.hpp"

#include "src/pipeline/FxCatalogueShaders.hpp"
#include "src/pipeline/FxFilterRegistry.hpp"
#include "src/pipeline/FxLookShaders.hpp"
#include "src/pipeline/FxOpenGLESContext.hpp"

FxSaturationFilter::FxSaturationFilter()
    : FxFilter(kFxSaturationFragmentShaderString)
{
    setSaturation(1.0f);
}

void FxSaturationFilter::setSaturation(float saturation)
{
    m_saturation = saturation;
    setFloat(saturation, "saturation");
}

FxContrastFilter::FxContrastFilter()
    : FxFilter(kFxContrastFragmentShaderString)
{
    setContrast(1.0f);
}

void FxContrastFilter::setContrast(float contrast)
{
    m_contrast = contrast;
    setFloat(contrast, "contrast");
}

FxBrightnessFilter::FxBrightnessFilter()
    : FxFilter(kFxBrightnessFragmentShaderString)
{
    setBrightness(0.0f);
}

void FxBrightnessFilter::setBrightness(float brightness)
{
    m_brightness = brightness;
    setFloat(brightness, "brightness");
}

FxGammaFilter::FxGammaFilter()
    : FxFilter(kFxGammaFragmentShaderString)
{
    setGamma(1.0f);
}

void FxGammaFilter::setGamma(float gamma)
{
    m_gamma = gamma;
    setFloat(gamma, "gamma");
}

FxColorInvertFilter::FxColorInvertFilter()
    : FxFilter(kFxColorInvertFragmentShaderString)
{
}

// Uses the luminance shader that comes from the look shaders, which is why that header is
// included.
FxGrayscaleFilter::FxGrayscaleFilter()
    : FxFilter(kFxLuminanceFragmentShaderString)
{
}

FxLuminanceThresholdFilter::FxLuminanceThresholdFilter()
    : FxFilter(kFxLuminanceThresholdFragmentShaderString)
{
    setThreshold(0.5f);
}

void FxLuminanceThresholdFilter::setThreshold(float threshold)
{
    m_threshold = threshold;
    setFloat(threshold, "threshold");
}

FxPosterizeFilter::FxPosterizeFilter()
    : FxFilter(kFxPosterizeFragmentShaderString)
{
    setColorLevels(10);
}

void FxPosterizeFilter::setColorLevels(unsigned colorLevels)
{
    m_colorLevels = colorLevels;
    // The uniform is set through setFloat, so the count is converted to a float; a count of 0 is
    // not rejected here and reaches the shader as 0.0.
    setFloat(static_cast<float>(colorLevels), "colorLevels");
}

FxHazeFilter::FxHazeFilter()
    : FxFilter(kFxHazeFragmentShaderString)
{
    setDistance(0.2f);
    // A slope of 0 keeps the haze strength the same from the top of the picture to the bottom.
    setSlope(0.0f);
}

void FxHazeFilter::setDistance(float distance)
{
    m_distance = distance;
    setFloat(distance, "distance");
}

void FxHazeFilter::setSlope(float slope)
{
    m_slope = slope;
    setFloat(slope, "slope");
}

FxVignetteFilter::FxVignetteFilter()
    : FxFilter(kFxVignetteFragmentShaderString)
{
    // The default edges, 0.75 and then 0.5, are already in the falling order the vignette expects.
    setX(0.75f);
    setY(0.5f);
}

void FxVignetteFilter::setX(float x)
{
    m_x = x;
    setFloat(x, "vignetteX");
}

void FxVignetteFilter::setY(float y)
{
    m_y = y;
    setFloat(y, "vignetteY");
}

FxCGAColorspaceFilter::FxCGAColorspaceFilter()
    : FxFilter(kFxCGAColorspaceFragmentShaderString)
{
}

FxColorMatrixFilter::FxColorMatrixFilter()
    : FxFilter(kFxColorMatrixFragmentShaderString)
{
    setIntensity(1.0f);
    // With the identity matrix, the matrix product returns the colour unchanged, so the output
    // matches the input whatever the intensity.
    setColorMatrix(GPUMatrix4x4::identity());
}

void FxColorMatrixFilter::setIntensity(float intensity)
{
    m_intensity = intensity;
    setFloat(intensity, "intensity");
}

void FxColorMatrixFilter::setColorMatrix(const GPUMatrix4x4& colorMatrix)
{
    m_colorMatrix = colorMatrix;
    // glUniform calls act on whichever program is current, so the image-processing context is made
    // current and this filter's program is bound first; otherwise the matrix could be written into
    // another program.
    FxOpenGLESContext::useImageProcessingContext();
    filterProgram().use();
    // Uploads one matrix, untransposed, in the element order of GPUMatrix4x4's data.
    glUniformMatrix4fv(filterProgram().uniformIndex("colorMatrix"), 1, GL_FALSE, colorMatrix.data());
}

// FxColorMatrixFilter's constructor runs first and sets the identity matrix, which is then
// overwritten here.
FxSepiaFilter::FxSepiaFilter()
{
    setIntensity(1.0f);
    // Each of the first three groups is the weights (0.299, 0.587, 0.114) scaled by 1.2, 1.0 and
    // 0.8 (for example 0.299 × 1.2 = 0.3588), so the three differ only in strength; the last group
    // leaves alpha alone.
    setColorMatrix({ { 0.3588f, 0.7044f, 0.1368f, 0.0f }, { 0.2990f, 0.5870f, 0.1140f, 0.0f },
        { 0.2392f, 0.4696f, 0.0912f, 0.0f }, { 0.0f, 0.0f, 0.0f, 1.0f } });
}

void fxRegisterColorAdjustmentFilters(FxFilterRegistry& registry)
{
    // Each setter name ends in a colon and is paired with the member setter that takes that one
    // argument.
    registry.add<FxSaturationFilter>(
        "FxSaturationFilter", { { "setSaturation:", &FxSaturationFilter::setSaturation } });
    registry.add<FxContrastFilter>("FxContrastFilter", { { "setContrast:", &FxContrastFilter::setContrast } });
    registry.add<FxBrightnessFilter>(
        "FxBrightnessFilter", { { "setBrightness:", &FxBrightnessFilter::setBrightness } });
    registry.add<FxGammaFilter>("FxGammaFilter", { { "setGamma:", &FxGammaFilter::setGamma } });
    registry.add<FxColorInvertFilter>("FxColorInvertFilter", {});
    registry.add<FxGrayscaleFilter>("FxGrayscaleFilter", {});
    registry.add<FxLuminanceThresholdFilter>(
        "FxLuminanceThresholdFilter", { { "setThreshold:", &FxLuminanceThresholdFilter::setThreshold } });
    registry.add<FxPosterizeFilter>("FxPosterizeFilter", { { "setColorLevels:", &FxPosterizeFilter::setColorLevels } });
    registry.add<FxHazeFilter>(
        "FxHazeFilter", { { "setDistance:", &FxHazeFilter::setDistance }, { "setSlope:", &FxHazeFilter::setSlope } });
    registry.add<FxVignetteFilter>(
        "FxVignetteFilter", { { "setX:", &FxVignetteFilter::setX }, { "setY:", &FxVignetteFilter::setY } });
    registry.add<FxCGAColorspaceFilter>("FxCGAColorspaceFilter", {});
    // Only the intensity is listed for the colour-matrix filters; the matrix itself is set from
    // code through setColorMatrix.
    registry.add<FxColorMatrixFilter>(
        "FxColorMatrixFilter", { { "setIntensity:", &FxColorMatrixFilter::setIntensity } });
    registry.add<FxSepiaFilter>("FxSepiaFilter", { { "setIntensity:", &FxSepiaFilter::setIntensity } });
}
