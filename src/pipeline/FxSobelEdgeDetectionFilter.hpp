#pragma once

#include "src/pipeline/FxExposureAdjustable.hpp"
#include "src/pipeline/FxTwoPassFilter.hpp"

// Edges as light lines: a luminance pass, then the Sobel gradient over the
// eight neighbours of each pixel.
class FxSobelEdgeDetectionFilter : public FxTwoPassFilter, public FxExposureAdjustable {
public:
    FxSobelEdgeDetectionFilter();
    // A second-stage fragment shader that reads the eight neighbours.
    explicit FxSobelEdgeDetectionFilter(const std::string& fragmentShader);

    // Pixels across the image; the neighbour step is the reciprocal. Until
    // set by hand these follow the framebuffer size; once set, they stay.
    void setImageWidthFactor(float factor);
    float imageWidthFactor() const { return m_imageWidthFactor; }
    void setImageHeightFactor(float factor);
    float imageHeightFactor() const { return m_imageHeightFactor; }

    // The exposure control reaches this look but changes nothing.
    void setExposure(float) override { }
    float exposure() const override { return m_exposure; }

protected:
    void setupFilterForSize(plat::Size filterFrameSize) override;

private:
    GLint m_imageWidthFactorUniform { -1 };
    GLint m_imageHeightFactorUniform { -1 };
    bool m_hasOverriddenImageSizeFactor { false };
    float m_imageWidthFactor { 0 };
    float m_imageHeightFactor { 0 };
    float m_exposure { 0 };
};
