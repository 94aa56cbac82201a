#include "src/pipeline/FxCustomColor.hpp"

#include "platform/core/Log.hpp"
#include "src/pipeline/FxLookShaders.hpp"
#include "src/pipeline/FxOpenGLESContext.hpp"

#include <cmath>

FxCustomColor::FxCustomColor()
    : FxFilter(kFxCustomColorFragmentShaderString)
{
    m_colorMatrixUniform = filterProgram().uniformIndex("colorMatrix");
    m_colorMatrix = GPUMatrix4x4::identity();
    setIntensity(1.0f);
    m_saturationUniform = filterProgram().uniformIndex("saturation");
    setSaturation(0.0f);
    m_brightnessUniform = filterProgram().uniformIndex("brightness");
    setBrightness(-0.1f);
    m_contrastUniform = filterProgram().uniformIndex("contrast");
    setContrast(0.8f);
    m_exposureFactorUniform = filterProgram().uniformIndex("exposureFactor");
    setExposure(0.0f);
}

void FxCustomColor::setUniform(GLint uniform, float value)
{
    FxOpenGLESContext::useImageProcessingContext();
    filterProgram().use();
    glUniform1f(uniform, value);
}

void FxCustomColor::setIntensity(float intensity)
{
    m_intensity = intensity;
    uploadMixedColorMatrix();
    plat::logf("intensity changed to %f", static_cast<double>(intensity));
}

void FxCustomColor::setColorMatrix(const GPUMatrix4x4& colorMatrix)
{
    m_colorMatrix = colorMatrix;
    uploadMixedColorMatrix();
}

void FxCustomColor::uploadMixedColorMatrix()
{
    // colour × (i·M + (1 − i)·I) is the colour mixed with colour × M by i.
    const auto identity = GPUMatrix4x4::identity();
    GPUMatrix4x4 mixed;
    float* out = &mixed.one.one;
    for (int k = 0; k < 16; ++k)
        out[k] = m_intensity * m_colorMatrix.data()[k] + (1.0f - m_intensity) * identity.data()[k];
    FxOpenGLESContext::useImageProcessingContext();
    filterProgram().use();
    glUniformMatrix4fv(m_colorMatrixUniform, 1, GL_FALSE, mixed.data());
}

void FxCustomColor::setSaturation(float saturation)
{
    m_saturation = saturation;
    setUniform(m_saturationUniform, saturation);
}

void FxCustomColor::setBrightness(float brightness)
{
    m_brightness = brightness;
    setUniform(m_brightnessUniform, brightness);
}

void FxCustomColor::setContrast(float contrast)
{
    m_contrast = contrast;
    setUniform(m_contrastUniform, contrast);
}

void FxCustomColor::setExposure(float exposure)
{
    m_exposure = exposure;
    setUniform(m_exposureFactorUniform, std::exp2(exposure));
}
