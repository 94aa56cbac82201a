#pragma once

#include "src/pipeline/FxTwoPassFilter.hpp"

#include <optional>

// A nine-tap Gaussian blur: one direction per pass.
class FxGaussianBlurFilter : public FxTwoPassFilter {
public:
    FxGaussianBlurFilter();
    // A shader left out is the blur's own.
    FxGaussianBlurFilter(const std::optional<std::string>& firstStageVertexShader,
        const std::optional<std::string>& firstStageFragmentShader,
        const std::optional<std::string>& secondStageVertexShader,
        const std::optional<std::string>& secondStageFragmentShader);

    // The distance between taps, in texels.
    void setBlurSize(float blurSize);
    float blurSize() const { return m_blurSize; }

    // The nine weights, for shaders that declare "gaussianValues".
    void setGaussianValues();

protected:
    void setupFilterForSize(plat::Size filterFrameSize) override;

private:
    GLint m_horizontalBlurSizeUniform { -1 };
    GLint m_horizontalGaussianArrayUniform { -1 };
    GLint m_horizontalPassTexelWidthOffsetUniform { -1 };
    GLint m_horizontalPassTexelHeightOffsetUniform { -1 };
    GLint m_verticalBlurSizeUniform { -1 };
    GLint m_verticalGaussianArrayUniform { -1 };
    GLint m_verticalPassTexelWidthOffsetUniform { -1 };
    GLint m_verticalPassTexelHeightOffsetUniform { -1 };
    float m_blurSize { 0 };
};
