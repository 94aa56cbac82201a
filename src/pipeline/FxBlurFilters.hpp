#pragma once

#include "src/pipeline/FxFilterGroup.hpp"
#include "src/pipeline/FxGaussianBlurFilter.hpp"
#include "src/pipeline/FxTwoInputFilter.hpp"
#include "src/pipeline/FxTwoPassFilter.hpp"

// A separable five-tap blur: a vertical pass, then a horizontal one.
class FxFiveTapBlurFilter : public FxTwoPassFilter {
protected:
    FxFiveTapBlurFilter(const std::string& vertexShader, const std::string& fragmentShader);
    void setupFilterForSize(plat::Size filterFrameSize) override;

private:
    GLint m_verticalPassTexelWidthOffsetUniform { -1 };
    GLint m_verticalPassTexelHeightOffsetUniform { -1 };
    GLint m_horizontalPassTexelWidthOffsetUniform { -1 };
    GLint m_horizontalPassTexelHeightOffsetUniform { -1 };
};

// Five taps on linear sampling, Gaussian weights; the two passes run
// `blurPasses` times (at least once), each run reading the last one's result.
class FxFastBlurFilter : public FxFiveTapBlurFilter {
public:
    FxFastBlurFilter();
    void setBlurSize(float blurSize);
    float blurSize() const { return m_blurSize; }
    void setBlurPasses(unsigned blurPasses) { m_blurPasses = blurPasses; }
    unsigned blurPasses() const { return m_blurPasses; }

protected:
    void renderToTextureWithVertices(
        const float* vertices, const float* textureCoordinates, GLuint sourceTexture) override;

private:
    float m_blurSize { 0 };
    unsigned m_blurPasses { 0 };
};

// Five equal taps each way.
class FxBoxBlurFilter : public FxFiveTapBlurFilter {
public:
    FxBoxBlurFilter();
};

// Sharp inside a circle, blurred outside it, blended over `excludeBlurSize`.
class FxGaussianSelectiveBlurFilter : public FxFilterGroup {
public:
    FxGaussianSelectiveBlurFilter();

    void setBlurSize(float blurSize) { m_blurFilter->setBlurSize(blurSize); }
    float blurSize() const { return m_blurFilter->blurSize(); }
    void setExcludeCircleRadius(float radius);
    float excludeCircleRadius() const { return m_excludeCircleRadius; }
    void setExcludeCirclePoint(plat::Point point);
    plat::Point excludeCirclePoint() const { return m_excludeCirclePoint; }
    void setExcludeBlurSize(float blurSize);
    float excludeBlurSize() const { return m_excludeBlurSize; }

private:
    std::shared_ptr<FxGaussianBlurFilter> m_blurFilter;
    std::shared_ptr<FxTwoInputFilter> m_selectiveFocusFilter;
    float m_excludeCircleRadius { 0 };
    plat::Point m_excludeCirclePoint;
    float m_excludeBlurSize { 0 };
};
