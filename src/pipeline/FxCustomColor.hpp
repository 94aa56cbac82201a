#pragma once

#include "src/pipeline/FxExposureAdjustable.hpp"
#include "src/pipeline/FxFilter.hpp"
#include "src/pipeline/GPUMatrix4x4.hpp"

// The colour stage of most looks: a colour matrix mixed with the input by
// the intensity, then saturation, brightness, exposure and contrast. A new
// one is grey, a little darker and flatter, until its owner sets its values.
class FxCustomColor : public FxFilter, public FxExposureAdjustable {
public:
    FxCustomColor();

    void setIntensity(float intensity);
    void setColorMatrix(const GPUMatrix4x4& colorMatrix);
    void setSaturation(float saturation);
    void setBrightness(float brightness);
    void setContrast(float contrast);
    void setExposure(float exposure) override;

    float intensity() const { return m_intensity; }
    const GPUMatrix4x4& colorMatrix() const { return m_colorMatrix; }
    float saturation() const { return m_saturation; }
    float brightness() const { return m_brightness; }
    float contrast() const { return m_contrast; }
    float exposure() const override { return m_exposure; }

    // Each answers its argument unchanged.
    float getIntensity(float value) const { return value; }
    float getSaturation(float value) const { return value; }
    float getBrightness(float value) const { return value; }
    float getContrast(float value) const { return value; }

private:
    void uploadColorTransform();
    void findColorTransformUniforms();

    GLint m_colorMatrixUniform { -1 };
    GLint m_colorOffsetUniform { -1 };
    bool m_programKeepsAlpha { true };
    float m_intensity { 0 };
    GPUMatrix4x4 m_colorMatrix;
    float m_saturation { 0 };
    float m_brightness { 0 };
    float m_contrast { 0 };
    float m_exposure { 0 };
};
