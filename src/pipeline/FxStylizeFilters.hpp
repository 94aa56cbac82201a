#pragma once

#include "src/pipeline/FxBlurFilters.hpp"
#include "src/pipeline/FxColorAdjustmentFilters.hpp"
#include "src/pipeline/FxFilter.hpp"
#include "src/pipeline/FxFilterGroup.hpp"
#include "src/pipeline/FxGaussianBlurFilter.hpp"
#include "src/pipeline/FxSobelEdgeDetectionFilter.hpp"
#include "src/pipeline/FxTwoInputFilter.hpp"
#include "src/pipeline/GPUMatrix3x3.hpp"

// Posterized colour with black wherever the edge magnitude reaches the
// threshold. The neighbour step follows the framebuffer until set by hand.
class FxToonFilter : public FxFilter {
public:
    FxToonFilter();
    void setImageWidthFactor(float factor);
    float imageWidthFactor() const { return m_imageWidthFactor; }
    void setImageHeightFactor(float factor);
    float imageHeightFactor() const { return m_imageHeightFactor; }
    void setThreshold(float threshold);
    float threshold() const { return m_threshold; }
    void setQuantizationLevels(float levels);
    float quantizationLevels() const { return m_quantizationLevels; }

protected:
    void setupFilterForSize(plat::Size filterFrameSize) override;

private:
    bool m_hasOverriddenImageSizeFactor { false };
    float m_imageWidthFactor { 0 };
    float m_imageHeightFactor { 0 };
    float m_threshold { 0 };
    float m_quantizationLevels { 0 };
};

// The colour less `sharpness` times its four neighbours' difference from it.
class FxSharpenFilter : public FxFilter {
public:
    FxSharpenFilter();
    void setSharpness(float sharpness);
    float sharpness() const { return m_sharpness; }

protected:
    void setupFilterForSize(plat::Size filterFrameSize) override;

private:
    float m_sharpness { 0 };
};

// Each pixel as the kernel's weighted sum of its 3×3 neighbourhood; the
// kernel's first row weighs the row above.
class Fx3x3ConvolutionFilter : public FxFilter {
public:
    Fx3x3ConvolutionFilter();
    void setConvolutionKernel(const GPUMatrix3x3& kernel);
    const GPUMatrix3x3& convolutionKernel() const { return m_convolutionKernel; }

protected:
    void setupFilterForSize(plat::Size filterFrameSize) override;

private:
    GPUMatrix3x3 m_convolutionKernel;
    plat::Size m_imageSize;
};

// Relief: the kernel rows (−2i, −i, 0), (−i, 1, i), (0, i, 2i).
class FxEmbossFilter : public Fx3x3ConvolutionFilter {
public:
    FxEmbossFilter();
    void setIntensity(float intensity);
    float intensity() const { return m_intensity; }

private:
    float m_intensity { 0 };
};

// An oil-paint look: each pixel takes the mean of whichever of its four
// corner windows varies least.
class FxKuwaharaFilter : public FxFilter {
public:
    FxKuwaharaFilter();
    void setRadius(unsigned radius);
    unsigned radius() const { return m_radius; }

private:
    unsigned m_radius { 0 };
};

// White paper with lines drawn in the picture's colour, denser where it is
// darker.
class FxCrosshatchFilter : public FxFilter {
public:
    FxCrosshatchFilter();
};

// Black edges on white, as a hard step at the threshold.
class FxThresholdEdgeDetection : public FxSobelEdgeDetectionFilter {
public:
    FxThresholdEdgeDetection();
    void setThreshold(float threshold);
    float threshold() const { return m_threshold; }

private:
    float m_threshold { 0 };
};

// Edges of a blurred picture as black lines on white.
class FxCannyEdgeDetectionFilter : public FxFilterGroup {
public:
    FxCannyEdgeDetectionFilter();
    void setBlurSize(float blurSize) { m_blurFilter->setBlurSize(blurSize); }
    float blurSize() const { return m_blurFilter->blurSize(); }
    void setImageWidthFactor(float factor) { m_edgeDetectionFilter->setImageWidthFactor(factor); }
    float imageWidthFactor() const { return m_edgeDetectionFilter->imageWidthFactor(); }
    void setImageHeightFactor(float factor) { m_edgeDetectionFilter->setImageHeightFactor(factor); }
    float imageHeightFactor() const { return m_edgeDetectionFilter->imageHeightFactor(); }
    void setThreshold(float threshold) { m_edgeDetectionFilter->setThreshold(threshold); }
    float threshold() const { return m_edgeDetectionFilter->threshold(); }

private:
    std::shared_ptr<FxGaussianBlurFilter> m_blurFilter;
    std::shared_ptr<FxThresholdEdgeDetection> m_edgeDetectionFilter;
};

// The toon filter on a blurred picture, for fewer stray lines.
class FxSmoothToonFilter : public FxFilterGroup {
public:
    FxSmoothToonFilter();
    void setBlurSize(float blurSize) { m_blurFilter->setBlurSize(blurSize); }
    float blurSize() const { return m_blurFilter->blurSize(); }
    void setImageWidthFactor(float factor) { m_toonFilter->setImageWidthFactor(factor); }
    float imageWidthFactor() const { return m_toonFilter->imageWidthFactor(); }
    void setImageHeightFactor(float factor) { m_toonFilter->setImageHeightFactor(factor); }
    float imageHeightFactor() const { return m_toonFilter->imageHeightFactor(); }
    void setThreshold(float threshold) { m_toonFilter->setThreshold(threshold); }
    float threshold() const { return m_toonFilter->threshold(); }
    void setQuantizationLevels(float levels) { m_toonFilter->setQuantizationLevels(levels); }
    float quantizationLevels() const { return m_toonFilter->quantizationLevels(); }

private:
    std::shared_ptr<FxGaussianBlurFilter> m_blurFilter;
    std::shared_ptr<FxToonFilter> m_toonFilter;
};

// White where a pixel's luminance reaches its neighbourhood's blurred
// luminance less 0.05, black elsewhere.
class FxAdaptiveThresholdFilter : public FxFilterGroup {
public:
    FxAdaptiveThresholdFilter();
};
