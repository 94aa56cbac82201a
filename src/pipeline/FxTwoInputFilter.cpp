/*
 * Drives a shader that samples two textures. Anything handed in at slot 0 goes to the first
 * texture, and any other slot goes to the second. Input sizes are stored turned by their slot's
 * rotation. Each draw binds the first texture to unit 2 and the second to unit 3, and reads the
 * second with coordinates from its own rotation rather than from the ones passed in.
 */
#include "src/pipeline/FxTwoInputFilter.hpp"

#include "src/pipeline/FxNearestTexelReads.hpp"
#include "src/pipeline/FxOpenGLESContext.hpp"
#include "src/pipeline/FxShaders.hpp"

FxTwoInputFilter::FxTwoInputFilter(const std::string& fragmentShader)
    : FxTwoInputFilter(kFxTwoInputVertexShaderString, fragmentShader)
{
}

FxTwoInputFilter::FxTwoInputFilter(const std::string& vertexShader, const std::string& fragmentShader)
    : FxFilter(DeferProgramSetup {})
{
    // Program setup is deferred so this class can supply its own program. That program's setup
    // calls the initializeAttributes override here, which adds the second coordinate attribute.
    FxOpenGLESContext::useImageProcessingContext();
    setupFilterProgram(std::make_unique<GLProgram>(vertexShader, fragmentShader));
    m_filterSecondTextureCoordinateAttribute = static_cast<GLint>(filterProgram().attributeIndex("inputTextureCoordinate2"));
    m_filterInputTextureUniform2 = filterProgram().uniformIndex("inputImageTexture2");
    glEnableVertexAttribArray(static_cast<GLuint>(m_filterSecondTextureCoordinateAttribute));
}

void FxTwoInputFilter::initializeAttributes()
{
    FxFilter::initializeAttributes();
    filterProgram().addAttribute("inputTextureCoordinate2");
}

void FxTwoInputFilter::setInputTexture(GLuint texture, int textureIndex)
{
    if (textureIndex == 0) {
        m_filterSourceTexture = texture;
        // This flag is set and never cleared, so every later source lands in slot 1.
        m_hasSetFirstTexture = true;
    } else {
        m_filterSourceTexture2 = texture;
    }
}

void FxTwoInputFilter::setInputRotation(int rotationMode, int textureIndex)
{
    if (textureIndex == 0)
        m_inputRotation = rotationMode;
    else
        m_inputRotation2 = rotationMode;
}

void FxTwoInputFilter::setInputSize(plat::Size size, int textureIndex)
{
    (textureIndex == 0 ? m_firstInputSize : m_secondInputSize) = rotatedSize(size, textureIndex);
    // The slot's rotation must already be set, since rotatedSize reads it here.
    FxFilter::setInputSize(size, textureIndex);
}

plat::Size FxTwoInputFilter::rotatedSize(plat::Size size, int textureIndex) const
{
    return fxRotatedSize(size, textureIndex == 0 ? m_inputRotation : m_inputRotation2);
}

void FxTwoInputFilter::renderToTextureWithVertices(
    const float* vertices, const float* textureCoordinates, GLuint sourceTexture)
{
    if (preventRendering())
        return;
    FxOpenGLESContext::useImageProcessingContext();
    setFilterFBO();
    filterProgram().use();
    // Clearing is skipped only when the quad fills the frame and the program writes every
    // fragment, since only then can nothing of the previous frame show through.
    if (!fxQuadCoversFrame(vertices) || !filterProgram().writesEveryFragment()) {
        glClearColor(m_backgroundColorRed, m_backgroundColorGreen, m_backgroundColorBlue, m_backgroundColorAlpha);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, sourceTexture);
    glUniform1i(m_filterInputTextureUniform, 2);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, m_filterSourceTexture2);
    glUniform1i(m_filterInputTextureUniform2, 3);

    glVertexAttribPointer(static_cast<GLuint>(m_filterPositionAttribute), 2, GL_FLOAT, GL_FALSE, 0, vertices);
    glVertexAttribPointer(
        static_cast<GLuint>(m_filterTextureCoordinateAttribute), 2, GL_FLOAT, GL_FALSE, 0, textureCoordinates);
    glVertexAttribPointer(static_cast<GLuint>(m_filterSecondTextureCoordinateAttribute), 2, GL_FLOAT, GL_FALSE, 0,
        textureCoordinatesForRotation(m_inputRotation2).data());
    const plat::Size output = sizeOfFBO();
    auto asLarge = [&](plat::Size input) {
        return static_cast<int>(input.width) == static_cast<int>(output.width)
            && static_cast<int>(input.height) == static_cast<int>(output.height);
    };
    // Sizes are compared truncated to whole pixels, so a 640.4×480 input matches a 640×480
    // framebuffer. Both inputs must match before texelForPixel is set.
    const bool texelForPixel = drawingTexelForPixel() && asLarge(m_firstInputSize) && asLarge(m_secondInputSize);
    // These two objects live until the function returns, which spans the draw call.
    FxNearestTexelReads nearestFirst(GL_TEXTURE2, sourceTexture, texelForPixel);
    FxNearestTexelReads nearestSecond(GL_TEXTURE3, m_filterSourceTexture2, texelForPixel);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}
