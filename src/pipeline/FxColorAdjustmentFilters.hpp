#pragma once

#include "src/pipeline/FxFilter.hpp"
#include "src/pipeline/GPUMatrix4x4.hpp"

// Per-pixel colour adjustments. Each parameter is stored and set on its
// uniform at once; a new filter has its default set the same way. L(c) is
// the pipeline's one luminance, dot(c.rgb, (0.2125, 0.7154, 0.0721)).

// Mixes the grey L(c) (at 0) with the colour (at 1).
class FxSaturationFilter : public FxFilter {
public:
    FxSaturationFilter();
    void setSaturation(float saturation);
    float saturation() const { return m_saturation; }

private:
    float m_saturation { 0 };
};

// Stretches the colour about the middle grey.
class FxContrastFilter : public FxFilter {
public:
    FxContrastFilter();
    void setContrast(float contrast);
    float contrast() const { return m_contrast; }

private:
    float m_contrast { 0 };
};

class FxBrightnessFilter : public FxFilter {
public:
    FxBrightnessFilter();
    void setBrightness(float brightness);
    float brightness() const { return m_brightness; }

private:
    float m_brightness { 0 };
};

// Raises red, green and blue to the power gamma.
class FxGammaFilter : public FxFilter {
public:
    FxGammaFilter();
    void setGamma(float gamma);
    float gamma() const { return m_gamma; }

private:
    float m_gamma { 0 };
};

class FxColorInvertFilter : public FxFilter {
public:
    FxColorInvertFilter();
};

// Opaque grey of the luminance.
class FxGrayscaleFilter : public FxFilter {
public:
    FxGrayscaleFilter();
};

// White where the luminance reaches the threshold, black elsewhere.
class FxLuminanceThresholdFilter : public FxFilter {
public:
    FxLuminanceThresholdFilter();
    void setThreshold(float threshold);
    float threshold() const { return m_threshold; }

private:
    float m_threshold { 0 };
};

// Rounds every channel, alpha too, to the nearest of `colorLevels` steps.
class FxPosterizeFilter : public FxFilter {
public:
    FxPosterizeFilter();
    void setColorLevels(unsigned colorLevels);
    unsigned colorLevels() const { return m_colorLevels; }

private:
    unsigned m_colorLevels { 0 };
};

// Takes away a haze whose strength grows down the picture by `slope`.
class FxHazeFilter : public FxFilter {
public:
    FxHazeFilter();
    void setDistance(float distance);
    float distance() const { return m_distance; }
    void setSlope(float slope);
    float slope() const { return m_slope; }

private:
    float m_distance { 0 };
    float m_slope { 0 };
};

// Darkens towards the edges: full brightness within `y` of the centre,
// black from `x` on (the edges are given in falling order). Opaque.
class FxVignetteFilter : public FxFilter {
public:
    FxVignetteFilter();
    void setX(float x);
    float x() const { return m_x; }
    void setY(float y);
    float y() const { return m_y; }

private:
    float m_x { 0 };
    float m_y { 0 };
};

// Blocks of the picture in the nearest of black, white, cyan and magenta.
class FxCGAColorspaceFilter : public FxFilter {
public:
    FxCGAColorspaceFilter();
};

// The colour times the matrix, mixed with the colour by the intensity.
class FxColorMatrixFilter : public FxFilter {
public:
    FxColorMatrixFilter();
    void setIntensity(float intensity);
    float intensity() const { return m_intensity; }
    void setColorMatrix(const GPUMatrix4x4& colorMatrix);
    const GPUMatrix4x4& colorMatrix() const { return m_colorMatrix; }

private:
    float m_intensity { 0 };
    GPUMatrix4x4 m_colorMatrix;
};

class FxSepiaFilter : public FxColorMatrixFilter {
public:
    FxSepiaFilter();
};
