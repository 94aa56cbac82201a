/*
 * Renders the input texture through a passthrough program into a private RGBA renderbuffer of
 * fixed size, then reads it back with glReadPixels. The framebuffer is made on the first render
 * and kept until destruction. newFrameReadyAtTime marks the frame unread and tells the delegate.
 * The next rawBytesForImage renders and reads once, and later calls return the same buffer.
 * colorAtLocation reads through that buffer.
 */
#include "src/pipeline/FxRawData.hpp"

#include "platform/core/Exception.hpp"
#include "platform/core/Log.hpp"
#include "src/pipeline/FxOpenGLESContext.hpp"
#include "src/pipeline/FxRotation.hpp"
#include "src/pipeline/FxShaders.hpp"

#include <algorithm>
#include <cmath>

FxRawData::FxRawData(plat::Size imageSize)
    : m_imageSize(imageSize)
    , m_width(std::max(0, static_cast<int>(imageSize.width)))
    , m_height(std::max(0, static_cast<int>(imageSize.height)))
{
    FxOpenGLESContext::useImageProcessingContext();
    m_dataProgram = std::make_unique<GLProgram>(
        std::string(kFxVertexShaderString), std::string(kFxPassthroughFragmentShaderString));
    m_dataProgram->addAttribute("position");
    m_dataProgram->addAttribute("inputTextureCoordinate");
    m_dataProgram->linkOrStop();
    m_dataPositionAttribute = static_cast<GLint>(m_dataProgram->attributeIndex("position"));
    m_dataTextureCoordinateAttribute = static_cast<GLint>(m_dataProgram->attributeIndex("inputTextureCoordinate"));
    m_dataInputTextureUniform = m_dataProgram->uniformIndex("inputImageTexture");
    m_dataProgram->use();
    // The vertex arrays are enabled once, here, not before each draw.
    glEnableVertexAttribArray(static_cast<GLuint>(m_dataPositionAttribute));
    glEnableVertexAttribArray(static_cast<GLuint>(m_dataTextureCoordinateAttribute));
}

FxRawData::~FxRawData()
{
    destroyDataFBO();
}

void FxRawData::createDataFBO()
{
    glActiveTexture(GL_TEXTURE1);
    glGenFramebuffers(1, &m_dataFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_dataFramebuffer);
    glGenRenderbuffers(1, &m_dataRenderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, m_dataRenderbuffer);
    // A zero width or height would give an incomplete framebuffer. rawBytesForImage never gets
    // this far then, because its byte vector stays empty.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, m_width, m_height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_dataRenderbuffer);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // On failure, the names made above stay in the members, so destroyDataFBO still deletes them.
    if (status != GL_FRAMEBUFFER_COMPLETE)
        throw plat::FatalError(plat::format("Incomplete filter FBO: %d", static_cast<int>(status)));
}

void FxRawData::destroyDataFBO()
{
    // An object that never rendered returns here without making any context current.
    if (!m_dataFramebuffer && !m_dataRenderbuffer)
        return;
    FxOpenGLESContext::useImageProcessingContext();
    if (m_dataFramebuffer) {
        glDeleteFramebuffers(1, &m_dataFramebuffer);
        m_dataFramebuffer = 0;
    }
    if (m_dataRenderbuffer) {
        glDeleteRenderbuffers(1, &m_dataRenderbuffer);
        m_dataRenderbuffer = 0;
    }
}

void FxRawData::setFilterFBO()
{
    if (!m_dataFramebuffer)
        createDataFBO();
    glBindFramebuffer(GL_FRAMEBUFFER, m_dataFramebuffer);
    glViewport(0, 0, m_width, m_height);
}

void FxRawData::renderAtInternalSize()
{
    // Rows flipped, so the bytes read back start with the bottom row.
    static const float kFlippedTextureCoordinates[8] = { 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f };
    FxOpenGLESContext::useImageProcessingContext();
    setFilterFBO();
    m_dataProgram->use();
    // Cleared to opaque black before the quad is drawn over it.
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The input goes on unit 4, and the sampler uniform is set to 4 to match.
    glActiveTexture(GL_TEXTURE4);
    glBindTexture(GL_TEXTURE_2D, m_inputTextureForDisplay);
    glUniform1i(m_dataInputTextureUniform, 4);
    glVertexAttribPointer(
        static_cast<GLuint>(m_dataPositionAttribute), 2, GL_FLOAT, GL_FALSE, 0, fxFullFrameQuad().data());
    glVertexAttribPointer(
        static_cast<GLuint>(m_dataTextureCoordinateAttribute), 2, GL_FLOAT, GL_FALSE, 0, kFlippedTextureCoordinates);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

const std::uint8_t* FxRawData::rawBytesForImage()
{
    // This assign happens only once. With a zero width or height the vector stays empty, and each
    // call tries again with the same empty result.
    if (m_rawBytes.empty())
        m_rawBytes.assign(static_cast<std::size_t>(m_width) * m_height * 4, 0);
    // Before the first frame there is nothing to render; and a buffer of
    // no pixels cannot be made.
    if (m_hasReadFromTheCurrentFrame || !m_hasReceivedFrame || m_rawBytes.empty())
        return m_rawBytes.data();
    // For example, when a frame arrives, the first call renders and reads it. A second call before
    // the next frame returns the same bytes without drawing.
    renderAtInternalSize();
    // Each row is width × 4 bytes, always a multiple of 4, so this alignment adds no padding and
    // the buffer sized above fits exactly.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, m_rawBytes.data());
    m_hasReadFromTheCurrentFrame = true;
    return m_rawBytes.data();
}

GPUByteColorVector FxRawData::colorAtLocation(plat::Point location)
{
    const std::uint8_t* bytes = rawBytesForImage();
    if (m_width <= 0 || m_height <= 0)
        return {};
    const double x = std::clamp(location.x, 0.0, static_cast<double>(m_width - 1));
    // The bytes start with the bottom row, so y is flipped. For a 100×50 image, point (10, 0)
    // gives 50, clamped to 49, so index 49 × 100 + 10 = 4910: the last row in memory, the top of
    // the picture.
    const double flippedY = std::clamp(m_height - location.y, 0.0, static_cast<double>(m_height - 1));
    const auto index = static_cast<std::size_t>(std::lround(flippedY * m_width + x));
    // The min keeps the index on the last pixel if rounding goes past the end.
    const std::uint8_t* pixel = bytes + std::min(index, static_cast<std::size_t>(m_width) * m_height - 1) * 4;
    return { pixel[0], pixel[1], pixel[2], pixel[3] };
}

void FxRawData::newFrameReadyAtTime(const plat::MediaTime&)
{
    m_hasReceivedFrame = true;
    m_hasReadFromTheCurrentFrame = false;
    // The delegate is held weakly; once it is gone, nobody is told.
    if (auto delegate = m_delegate.lock())
        delegate->newImageFrameAvailableFromDataSource(*this);
}
