#pragma once

#include "src/pipeline/FxFilter.hpp"

#include <cstdint>
#include <vector>

// What a histogram counts: one channel, the three colour channels side by
// side in one strip, or luminance (shown in all three channels).
enum class FxHistogramType {
    Red = 0,
    Green = 1,
    Blue = 2,
    RGB = 3,
    Luminance = 4,
};

// Counts the values of the frame it is handed into a 256 × 3 strip: column
// v of the middle row gains 1/256 in a channel for every sampled pixel
// whose value in that channel is v, saturating at 1. Targets are told
// 256 × 3 whatever the input size.
class FxHistogramFilter : public FxFilter {
public:
    explicit FxHistogramFilter(FxHistogramType histogramType);
    ~FxHistogramFilter() override;

    void newFrameReadyAtTime(const plat::MediaTime& frameTime) override;
    plat::Size sizeOfFBO() const override { return { 256, 3 }; }
    plat::Size outputFrameSize() const override { return { 256, 3 }; }

    FxHistogramType histogramType() const { return m_histogramType; }
    // Samples every (factor − 1)th pixel, width × height / factor points in
    // all. A factor of 0 counts as 1 (every pixel).
    unsigned downsamplingFactor() const { return m_downsamplingFactor; }
    void setDownsamplingFactor(unsigned factor);
    // The last frame read back: RGBA bytes, row after row, at least as many
    // as the largest input so far.
    const std::vector<std::uint8_t>& vertexSamplingCoordinates() const { return m_vertexSamplingCoordinates; }

protected:
    void initializeAttributes() override;
    // Draws one point per sample of the frame read back; the arguments are
    // not used.
    void renderToTextureWithVertices(const float* vertices, const float* textureCoordinates, GLuint sourceTexture) override;

private:
    // Makes the read-back buffer large enough for the input size.
    void generatePointCoordinates();
    // False, with a log line, when the input cannot be read: the frame is dropped.
    bool readBackInput(int width, int height);
    void drawPoints(GLProgram& program, GLint positionAttribute, int width, int height);

    FxHistogramType m_histogramType;
    std::vector<std::uint8_t> m_vertexSamplingCoordinates;
    std::unique_ptr<GLProgram> m_secondFilterProgram;
    std::unique_ptr<GLProgram> m_thirdFilterProgram;
    GLint m_secondFilterPositionAttribute { 0 };
    GLint m_thirdFilterPositionAttribute { 0 };
    GLuint m_readBackFramebuffer { 0 };
    unsigned m_downsamplingFactor { 256 };
};
