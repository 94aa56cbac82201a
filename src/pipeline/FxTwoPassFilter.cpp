/*
 * Runs each frame through two shader programs. The first stage renders through the base class into
 * its framebuffer and output texture. The second program then samples that texture on unit 3 and
 * renders into a second framebuffer, whose texture is what targets receive. Output-texture and
 * framebuffer creation and deletion are overridden to handle both stages, base class first. The
 * second framebuffer takes the shared framebuffer size, and setOutputFBO binds it.
 */
#include "src/pipeline/FxTwoPassFilter.hpp"

#include "platform/core/Exception.hpp"
#include "platform/core/Log.hpp"
#include "src/pipeline/FxOpenGLESContext.hpp"
#include "src/pipeline/FxShaders.hpp"

FxTwoPassFilter::FxTwoPassFilter(const std::string& firstStageVertexShader,
    const std::string& firstStageFragmentShader, const std::string& secondStageVertexShader,
    const std::string& secondStageFragmentShader)
    : FxFilter(DeferProgramSetup {})
{
    FxOpenGLESContext::useImageProcessingContext();
    // Made before the first program is set up, so that initializeAttributes
    // binds the attributes of both.
    m_secondFilterProgram = std::make_unique<GLProgram>(secondStageVertexShader, secondStageFragmentShader);
    setupFilterProgram(std::make_unique<GLProgram>(firstStageVertexShader, firstStageFragmentShader));
    // The second program is linked only after the first program's setup has registered its
    // attributes, so those attribute bindings are in place before the link.
    m_secondFilterProgram->linkOrStop();
    m_secondFilterPositionAttribute = static_cast<GLint>(m_secondFilterProgram->attributeIndex("position"));
    m_secondFilterTextureCoordinateAttribute
        = static_cast<GLint>(m_secondFilterProgram->attributeIndex("inputTextureCoordinate"));
    m_secondFilterInputTextureUniform = m_secondFilterProgram->uniformIndex("inputImageTexture");
    m_secondFilterProgram->use();
    glEnableVertexAttribArray(static_cast<GLuint>(m_secondFilterPositionAttribute));
    glEnableVertexAttribArray(static_cast<GLuint>(m_secondFilterTextureCoordinateAttribute));
    // Created now so setInputTextureForTarget has a texture name to hand out before any
    // framebuffer exists.
    m_secondFilterOutputTexture = createOutputTexture();
}

FxTwoPassFilter::FxTwoPassFilter(const std::string& firstStageFragmentShader, const std::string& secondStageFragmentShader)
    : FxTwoPassFilter(kFxVertexShaderString, firstStageFragmentShader, kFxVertexShaderString, secondStageFragmentShader)
{
}

FxTwoPassFilter::~FxTwoPassFilter()
{
    // The qualified calls run this class's versions, and each of them also calls the base version,
    // so the framebuffers and textures of both stages are released.
    FxTwoPassFilter::destroyFilterFBO();
    FxTwoPassFilter::deleteOutputTexture();
}

void FxTwoPassFilter::initializeAttributes()
{
    FxFilter::initializeAttributes();
    m_secondFilterProgram->addAttribute("position");
    m_secondFilterProgram->addAttribute("inputTextureCoordinate");
}

void FxTwoPassFilter::setInputTextureForTarget(const std::shared_ptr<FxInput>& target, int textureIndex)
{
    // Targets get the second stage's result, never the first stage's texture.
    target->setInputTexture(m_secondFilterOutputTexture, textureIndex);
}

void FxTwoPassFilter::initializeOutputTexture()
{
    FxFilter::initializeOutputTexture();
    m_secondFilterOutputTexture = createOutputTexture();
}

void FxTwoPassFilter::deleteOutputTexture()
{
    FxFilter::deleteOutputTexture();
    // A zero name means the texture is already deleted. Resetting the name to 0 lets
    // createFilterFBOofSize recreate the texture and makes a repeated call a no-op.
    if (m_secondFilterOutputTexture) {
        glDeleteTextures(1, &m_secondFilterOutputTexture);
        m_secondFilterOutputTexture = 0;
    }
}

void FxTwoPassFilter::createFilterFBOofSize(plat::Size size)
{
    FxFilter::createFilterFBOofSize(size);
    glGenFramebuffers(1, &m_secondFilterFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_secondFilterFramebuffer);
    // Recreates the texture if deleteOutputTexture has run since it was made.
    if (!m_secondFilterOutputTexture)
        m_secondFilterOutputTexture = createOutputTexture();
    glActiveTexture(GL_TEXTURE1);
    // Only the storage follows the size; targets keep reading this name.
    glBindTexture(GL_TEXTURE_2D, m_secondFilterOutputTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<int>(size.width), static_cast<int>(size.height), 0, GL_RGBA,
        GL_UNSIGNED_BYTE, nullptr);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_secondFilterOutputTexture, 0);
    // Completeness is checked after the attachment. An incomplete framebuffer throws FatalError
    // carrying the numeric status, before the texture is unbound.
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        throw plat::FatalError(plat::format("Incomplete filter FBO: %d", static_cast<int>(status)));
    glBindTexture(GL_TEXTURE_2D, 0);
}

void FxTwoPassFilter::destroyFilterFBO()
{
    FxFilter::destroyFilterFBO();
    if (m_secondFilterFramebuffer) {
        FxOpenGLESContext::useImageProcessingContext();
        glDeleteFramebuffers(1, &m_secondFilterFramebuffer);
        m_secondFilterFramebuffer = 0;
    }
}

void FxTwoPassFilter::setSecondFilterFBO()
{
    const plat::Size size = filterFramebufferSize();
    glBindFramebuffer(GL_FRAMEBUFFER, m_secondFilterFramebuffer);
    // The viewport uses the shared framebuffer size, so both stages render at the same resolution.
    glViewport(0, 0, static_cast<int>(size.width), static_cast<int>(size.height));
}

void FxTwoPassFilter::setOutputFBO()
{
    // Anything that binds the output framebuffer through setOutputFBO therefore reaches the second
    // stage's framebuffer.
    setSecondFilterFBO();
}

GLProgram& FxTwoPassFilter::useSecondFilterProgram()
{
    FxOpenGLESContext::useImageProcessingContext();
    m_secondFilterProgram->use();
    return *m_secondFilterProgram;
}

void FxTwoPassFilter::renderToTextureWithVertices(
    const float* vertices, const float* textureCoordinates, GLuint sourceTexture)
{
    if (preventRendering())
        return;
    // The base class draws the first stage, and the second stage samples that result from
    // m_outputTexture below.
    FxFilter::renderToTextureWithVertices(vertices, textureCoordinates, sourceTexture);

    setSecondFilterFBO();
    m_secondFilterProgram->use();
    // Opaque black whatever the background colour: the first stage already
    // carries it.
    if (!fxQuadCoversFrame(vertices) || !m_secondFilterProgram->writesEveryFragment()) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, m_outputTexture);
    glUniform1i(m_secondFilterInputTextureUniform, 3);
    // The second stage uses the same vertices as the first, so both passes cover the same area.
    glVertexAttribPointer(static_cast<GLuint>(m_secondFilterPositionAttribute), 2, GL_FLOAT, GL_FALSE, 0, vertices);
    // The first stage has already turned the picture.
    glVertexAttribPointer(static_cast<GLuint>(m_secondFilterTextureCoordinateAttribute), 2, GL_FLOAT, GL_FALSE, 0,
        fxFilterTextureCoordinates(kFxNoRotation).data());
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}
