/*
 * Counts the colours of each frame on the GPU by drawing the frame's own pixels as points.
 * newFrameReadyAtTime reads the input texture back into m_vertexSamplingCoordinates.
 * renderToTextureWithVertices then hands those bytes to the sampling vertex shaders as point
 * positions, adding every point's fragment into a cleared target with additive blending. A
 * luminance or single-channel histogram uses one program; RGB draws with three, for red, green and
 * blue, into the same target. Only one point is drawn per downsamplingFactor pixels.
 */
#include "src/pipeline/FxHistogramFilter.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "src/pipeline/FxHistogramShaders.hpp"
#include "src/pipeline/FxOpenGLESContext.hpp"

namespace {

const char* samplingVertexShader(FxHistogramType type)
{
    // RGB uses the red shader here because its main program counts red, while the second and third
    // programs count green and blue.
    switch (type) {
    case FxHistogramType::Green:
        return kFxGreenHistogramSamplingVertexShaderString;
    case FxHistogramType::Blue:
        return kFxBlueHistogramSamplingVertexShaderString;
    case FxHistogramType::Luminance:
        return kFxLuminanceHistogramSamplingVertexShaderString;
    case FxHistogramType::Red:
    case FxHistogramType::RGB:
        break;
    }
    return kFxRedHistogramSamplingVertexShaderString;
}

// The point draws read only the position array. Every other enabled array
// points at four vertices of some other stage, far fewer than the points,
// so they are switched off for the draw and back on after it.
class OnlyPositionArrayEnabled {
public:
    explicit OnlyPositionArrayEnabled(GLuint positionAttribute)
    {
        GLint count = 0;
        glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &count);
        for (GLuint index = 0; index < static_cast<GLuint>(count); ++index) {
            GLint enabled = GL_FALSE;
            glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
            if (enabled && index != positionAttribute) {
                glDisableVertexAttribArray(index);
                m_disabled.push_back(index);
            }
        }
    }
    ~OnlyPositionArrayEnabled()
    {
        for (GLuint index : m_disabled)
            glEnableVertexAttribArray(index);
    }
    // Not copyable, so the arrays are re-enabled exactly once.
    OnlyPositionArrayEnabled(const OnlyPositionArrayEnabled&) = delete;
    OnlyPositionArrayEnabled& operator=(const OnlyPositionArrayEnabled&) = delete;

private:
    std::vector<GLuint> m_disabled;
};

}

FxHistogramFilter::FxHistogramFilter(FxHistogramType histogramType)
    : FxFilter(DeferProgramSetup {})
    , m_histogramType(histogramType)
{
    // The context must be current before any program or framebuffer is made.
    FxOpenGLESContext::useImageProcessingContext();
    // These programs exist before the main program is set up; initializeAttributes adds "position"
    // to them only when they exist.
    if (histogramType == FxHistogramType::RGB) {
        m_secondFilterProgram = std::make_unique<GLProgram>(
            std::string(kFxGreenHistogramSamplingVertexShaderString), kFxHistogramAccumulationFragmentShaderString);
        m_thirdFilterProgram = std::make_unique<GLProgram>(
            std::string(kFxBlueHistogramSamplingVertexShaderString), kFxHistogramAccumulationFragmentShaderString);
    }
    setupFilterProgram(std::make_unique<GLProgram>(
        std::string(samplingVertexShader(histogramType)), kFxHistogramAccumulationFragmentShaderString));
    // Each extra program is linked, its position attribute found, and its array enabled while that
    // program is in use.
    if (m_secondFilterProgram) {
        m_secondFilterProgram->linkOrStop();
        m_secondFilterPositionAttribute = static_cast<GLint>(m_secondFilterProgram->attributeIndex("position"));
        m_secondFilterProgram->use();
        glEnableVertexAttribArray(static_cast<GLuint>(m_secondFilterPositionAttribute));
        m_thirdFilterProgram->linkOrStop();
        m_thirdFilterPositionAttribute = static_cast<GLint>(m_thirdFilterProgram->attributeIndex("position"));
        m_thirdFilterProgram->use();
        glEnableVertexAttribArray(static_cast<GLuint>(m_thirdFilterPositionAttribute));
    }
    // 256 pixels per point: a 640×480 frame gives 307200 / 256 = 1200 points per channel.
    setDownsamplingFactor(256);
    glGenFramebuffers(1, &m_readBackFramebuffer);
}

FxHistogramFilter::~FxHistogramFilter()
{
    FxOpenGLESContext::useImageProcessingContext();
    // The framebuffer name belongs to this context, so the context is made current first.
    glDeleteFramebuffers(1, &m_readBackFramebuffer);
}

void FxHistogramFilter::initializeAttributes()
{
    FxFilter::initializeAttributes();
    if (m_secondFilterProgram) {
        m_secondFilterProgram->addAttribute("position");
        m_thirdFilterProgram->addAttribute("position");
    }
}

void FxHistogramFilter::setDownsamplingFactor(unsigned factor)
{
    // A factor of 0 would mean a negative stride and a division by zero.
    m_downsamplingFactor = factor > 0 ? factor : 1;
}

void FxHistogramFilter::generatePointCoordinates()
{
    // Grows with a larger input, so that the read-back never writes past it.
    const std::size_t needed
        = static_cast<std::size_t>(m_inputTextureSize.width) * static_cast<std::size_t>(m_inputTextureSize.height) * 4;
    // Four RGBA bytes per pixel, so 640×480 needs 1,228,800 bytes. The buffer never shrinks.
    if (m_vertexSamplingCoordinates.size() < needed)
        m_vertexSamplingCoordinates.resize(needed);
}

void FxHistogramFilter::newFrameReadyAtTime(const plat::MediaTime& frameTime)
{
    // A detached or empty input has nothing to count.
    if (static_cast<int>(m_inputTextureSize.width) <= 0 || static_cast<int>(m_inputTextureSize.height) <= 0)
        return;
    generatePointCoordinates();
    // When rendering is prevented, the read-back is skipped, renderToTextureWithVertices returns
    // at once, and targets are still told of the frame. A failed read-back tells them nothing.
    if (!preventRendering()
        && !readBackInput(static_cast<int>(m_inputTextureSize.width), static_cast<int>(m_inputTextureSize.height)))
        return;
    renderToTextureWithVertices(nullptr, nullptr, m_filterSourceTexture);
    informTargetsAboutNewFrameAtTime(frameTime);
}

bool FxHistogramFilter::readBackInput(int width, int height)
{
    FxOpenGLESContext::useImageProcessingContext();
    // The frame is read from the texture this filter was handed, not from
    // whatever framebuffer is bound: a picture source has none, and a
    // source's earlier target leaves its own bound.
    glBindFramebuffer(GL_FRAMEBUFFER, m_readBackFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_filterSourceTexture, 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        plat::logWarningf("Histogram input not readable: %d", static_cast<int>(status));
        return false;
    }
    // Each pixel's four bytes become one point's position.
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, m_vertexSamplingCoordinates.data());
    // Detached again so the read-back framebuffer does not stay attached to the source texture
    // between frames.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    return true;
}

void FxHistogramFilter::drawPoints(GLProgram& program, GLint positionAttribute, int width, int height)
{
    const double pixelCount = static_cast<double>(width) * height;
    const auto pointCount = static_cast<GLsizei>(pixelCount / m_downsamplingFactor);
    // An input with fewer pixels than the factor, for example 10×10 at 256, gives 0 points and
    // draws nothing.
    if (pointCount <= 0)
        return;
    program.use();
    // A stride of 0 (factor 1) means tightly packed.
    const auto stride = static_cast<GLsizei>((m_downsamplingFactor - 1) * 4);
    // The disabled arrays are restored when drawPoints returns, after the draw.
    OnlyPositionArrayEnabled onlyPosition(static_cast<GLuint>(positionAttribute));
    // Four unsigned bytes, not normalized, so the shader gets each channel as a value from 0 to
    // 255.
    glVertexAttribPointer(static_cast<GLuint>(positionAttribute), 4, GL_UNSIGNED_BYTE, GL_FALSE, stride,
        m_vertexSamplingCoordinates.data());
    glDrawArrays(GL_POINTS, 0, pointCount);
}

void FxHistogramFilter::renderToTextureWithVertices(const float*, const float*, GLuint)
{
    if (preventRendering())
        return;
    FxOpenGLESContext::useImageProcessingContext();
    const int width = static_cast<int>(m_inputTextureSize.width);
    const int height = static_cast<int>(m_inputTextureSize.height);
    setFilterFBO();
    // Cleared to opaque black each frame so counts do not carry over from the previous frame.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // GL_ONE, GL_ONE adds each point's colour to what is already there, which is what sums the
    // counts.
    glBlendFunc(GL_ONE, GL_ONE);
    drawPoints(filterProgram(), m_filterPositionAttribute, width, height);
    if (m_histogramType == FxHistogramType::RGB) {
        drawPoints(*m_secondFilterProgram, m_secondFilterPositionAttribute, width, height);
        drawPoints(*m_thirdFilterProgram, m_thirdFilterPositionAttribute, width, height);
    }
    // Blending is switched off again so later stages draw normally.
    glDisable(GL_BLEND);
}
