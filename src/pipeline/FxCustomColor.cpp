#include "src/pipeline/FxCustomColor.hpp"

#include "platform/core/Log.hpp"
#include "src/pipeline/FxLookShaders.hpp"
#include "src/pipeline/FxOpenGLESContext.hpp"
#include "src/pipeline/FxShaders.hpp"

#include <cmath>

FxCustomColor::FxCustomColor()
    : FxFilter(kFxCustomColorFragmentShaderString)
{
    setReadsOneTexelPerPixel(true);
    findColorTransformUniforms();
    m_colorMatrix = GPUMatrix4x4::identity();
    setIntensity(1.0f);
    setSaturation(0.0f);
    setBrightness(-0.1f);
    setContrast(0.8f);
    setExposure(0.0f);
}

void FxCustomColor::setIntensity(float intensity)
{
    m_intensity = intensity;
    uploadColorTransform();
    plat::logf("intensity changed to %f", static_cast<double>(intensity));
}

void FxCustomColor::setColorMatrix(const GPUMatrix4x4& colorMatrix)
{
    m_colorMatrix = colorMatrix;
    uploadColorTransform();
}

void FxCustomColor::setSaturation(float saturation)
{
    m_saturation = saturation;
    uploadColorTransform();
}

void FxCustomColor::setBrightness(float brightness)
{
    m_brightness = brightness;
    uploadColorTransform();
}

void FxCustomColor::setContrast(float contrast)
{
    m_contrast = contrast;
    uploadColorTransform();
}

void FxCustomColor::setExposure(float exposure)
{
    m_exposure = exposure;
    uploadColorTransform();
}

void FxCustomColor::uploadColorTransform()
{
    // Column j of a matrix gives output channel j as dot(colour, column).
    // The look: colour × M mixed with the colour by the intensity; its
    // red, green and blue mixed with the input's luminance by the
    // saturation; plus brightness; times 2^exposure; contrast about 0.5.
    // Alpha keeps the intensity mix alone.
    const float identity[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
    const float luminance[4] = { 0.2125f, 0.7154f, 0.0721f, 0 };
    const float exposureFactor = std::exp2(m_exposure);
    const float scale = exposureFactor * m_contrast;
    const float shift = (m_brightness * exposureFactor - 0.5f) * m_contrast + 0.5f;
    const float* matrix = m_colorMatrix.data();
    float folded[16];
    float offset[4] = { shift, shift, shift, 0 };
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) {
            const int k = column * 4 + row;
            const float mixed = m_intensity * matrix[k] + (1.0f - m_intensity) * identity[k];
            folded[k] = column == 3 ? mixed : scale * (m_saturation * mixed + (1.0f - m_saturation) * luminance[row]);
        }
    // Alpha is kept when red, green and blue take nothing from it and it
    // takes nothing from them: then the cheaper three-channel program runs.
    const bool keepsAlpha = folded[3] == 0 && folded[7] == 0 && folded[11] == 0 && folded[12] == 0
        && folded[13] == 0 && folded[14] == 0 && folded[15] == 1;
    FxOpenGLESContext::useImageProcessingContext();
    if (keepsAlpha != m_programKeepsAlpha) {
        setupFilterProgram(std::make_unique<GLProgram>(std::string(kFxVertexShaderString),
            std::string(keepsAlpha ? kFxCustomColorFragmentShaderString : kFxCustomColorWithAlphaFragmentShaderString)));
        m_programKeepsAlpha = keepsAlpha;
        findColorTransformUniforms();
    }
    filterProgram().use();
    if (keepsAlpha) {
        // Column j of the 3 × 3 matrix gives output channel j, as above.
        float rgb[9];
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                rgb[column * 3 + row] = folded[column * 4 + row];
        glUniformMatrix3fv(m_colorMatrixUniform, 1, GL_FALSE, rgb);
        glUniform3fv(m_colorOffsetUniform, 1, offset);
    } else {
        glUniformMatrix4fv(m_colorMatrixUniform, 1, GL_FALSE, folded);
        glUniform4fv(m_colorOffsetUniform, 1, offset);
    }
}

void FxCustomColor::findColorTransformUniforms()
{
    m_colorMatrixUniform = filterProgram().uniformIndex("colorMatrix");
    m_colorOffsetUniform = filterProgram().uniformIndex("colorOffset");
}
