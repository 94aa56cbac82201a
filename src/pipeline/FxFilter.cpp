/*
 * Runs one filter stage: it builds and links the stage's program, keeps its input texture,
 * rotation and size, draws the input through the program into a framebuffer the filter owns, and
 * passes the frame on to its targets. Sizes arrive through setInputSize, which may drop the
 * framebuffer; newFrameReadyAtTime then draws and informs the targets. The framebuffer is made
 * lazily at render time from sizeOfFBO and discarded whenever that size changes, but the output
 * texture keeps its name. Each uniform setter first makes the image-processing context and this
 * program current, so it can be called at any time.
 */
#include "src/pipeline/FxFilter.hpp"

#include "platform/core/Exception.hpp"
#include "platform/core/Log.hpp"
#include "platform/graphics/Rect.hpp"
#include "src/pipeline/FxNearestTexelReads.hpp"
#include "src/pipeline/FxOpenGLESContext.hpp"
#include "src/pipeline/FxPicture.hpp"
#include "src/pipeline/FxShaders.hpp"

namespace {

// Truncates toward zero: 0.9 becomes 0 and 100.7 becomes 100. Every size comparison below goes
// through this.
int wholePixels(double length)
{
    return static_cast<int>(length);
}

// Compares sizes by whole pixels, so 640.2 × 480 and 640.9 × 480 match and a fractional difference
// never forces a new framebuffer.
bool samePixelSize(plat::Size a, plat::Size b)
{
    return wholePixels(a.width) == wholePixels(b.width) && wholePixels(a.height) == wholePixels(b.height);
}

// False when either side is under one pixel, for example 0.5 × 1080.
bool hasPixels(plat::Size size)
{
    return wholePixels(size.width) > 0 && wholePixels(size.height) > 0;
}

}

FxFilter::FxFilter()
    : FxFilter(kFxVertexShaderString, kFxPassthroughFragmentShaderString)
{
}

FxFilter::FxFilter(const std::string& fragmentShader)
    : FxFilter(kFxVertexShaderString, fragmentShader)
{
}

// Makes the image-processing context current first, because linking and attribute lookup need a GL
// context.
FxFilter::FxFilter(const std::string& vertexShader, const std::string& fragmentShader)
{
    FxOpenGLESContext::useImageProcessingContext();
    setupFilterProgram(std::make_unique<GLProgram>(vertexShader, fragmentShader));
}

// Builds no program. The caller must call setupFilterProgram before the filter draws or sets any
// uniform.
FxFilter::FxFilter(DeferProgramSetup)
{
}

std::shared_ptr<FxFilter> FxFilter::createWithFragmentShaderFromFile(const std::string& name)
{
    // Uses the deferred constructor so that no default program is built and then thrown away.
    // Plain new is needed because that constructor is protected, so make_shared cannot reach it.
    std::shared_ptr<FxFilter> filter(new FxFilter(DeferProgramSetup {}));
    FxOpenGLESContext::useImageProcessingContext();
    filter->setupFilterProgram(GLProgram::createWithFragmentShaderFilename(kFxVertexShaderString, name));
    return filter;
}

FxFilter::~FxFilter()
{
    destroyFilterFBO();
}

// Attributes are added through initializeAttributes, which subclasses extend, before linking;
// their locations are read back only after linking. Both vertex arrays stay enabled because every
// draw feeds both.
void FxFilter::setupFilterProgram(std::unique_ptr<GLProgram> program)
{
    FxOpenGLESContext::useImageProcessingContext();
    m_filterProgram = std::move(program);
    initializeAttributes();
    m_filterProgram->linkOrStop();
    m_filterPositionAttribute = static_cast<GLint>(m_filterProgram->attributeIndex("position"));
    m_filterTextureCoordinateAttribute = static_cast<GLint>(m_filterProgram->attributeIndex("inputTextureCoordinate"));
    m_filterInputTextureUniform = m_filterProgram->uniformIndex("inputImageTexture");
    m_filterProgram->use();
    glEnableVertexAttribArray(static_cast<GLuint>(m_filterPositionAttribute));
    glEnableVertexAttribArray(static_cast<GLuint>(m_filterTextureCoordinateAttribute));
}

void FxFilter::initializeAttributes()
{
    m_filterProgram->addAttribute("position");
    m_filterProgram->addAttribute("inputTextureCoordinate");
}

// The base maximumOutputSize is zero, so the base filter always uses the input size. With a
// nonzero maximum, only the widths are compared: an input of 1920×1080 with a maximum of 1280×720
// gives 1280×720.
plat::Size FxFilter::sizeOfFBO() const
{
    plat::Size maximum = maximumOutputSize();
    if (maximum.isZero() || m_inputTextureSize.width < maximum.width)
        return m_inputTextureSize;
    return maximum;
}

// Attaches the output texture to a new framebuffer, making the texture first if there is none. An
// incomplete framebuffer throws a fatal error. The recorded size lets setFilterFBO detect a change
// later.
void FxFilter::createFilterFBOofSize(plat::Size size)
{
    glActiveTexture(GL_TEXTURE1);
    glGenFramebuffers(1, &m_filterFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_filterFramebuffer);
    if (!m_outputTexture)
        FxOutput::initializeOutputTexture();
    glActiveTexture(GL_TEXTURE1);
    // The texture keeps its name; only its storage follows the size, so
    // targets attached earlier read the new frames.
    glBindTexture(GL_TEXTURE_2D, m_outputTexture);
    // Reallocates storage at the whole-pixel size with no data, so the contents are undefined
    // until something is drawn.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, wholePixels(size.width), wholePixels(size.height), 0, GL_RGBA,
        GL_UNSIGNED_BYTE, nullptr);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_outputTexture, 0);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        throw plat::FatalError(plat::format("Incomplete filter FBO: %d", static_cast<int>(status)));
    glBindTexture(GL_TEXTURE_2D, 0);
    m_filterFramebufferSize = size;
}

// Deletes only the framebuffer and keeps the output texture. Zeroing the recorded size makes image
// readback refuse until a new frame is drawn.
void FxFilter::destroyFilterFBO()
{
    if (!m_filterFramebuffer)
        return;
    FxOpenGLESContext::useImageProcessingContext();
    glDeleteFramebuffers(1, &m_filterFramebuffer);
    m_filterFramebuffer = 0;
    m_filterFramebufferSize = plat::Size::zero();
}

// Binding always follows creation, so every render lands in a framebuffer of the current
// sizeOfFBO. setupFilterForSize runs only when a framebuffer is newly made.
void FxFilter::setFilterFBO()
{
    plat::Size size = sizeOfFBO();
    if (m_filterFramebuffer && !samePixelSize(m_filterFramebufferSize, size))
        destroyFilterFBO();
    if (!m_filterFramebuffer) {
        createFilterFBOofSize(size);
        setupFilterForSize(size);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, m_filterFramebuffer);
    glViewport(0, 0, wholePixels(size.width), wholePixels(size.height));
}

// Uses the recorded size rather than sizeOfFBO, so it binds exactly what was last drawn.
void FxFilter::setOutputFBO()
{
    glBindFramebuffer(GL_FRAMEBUFFER, m_filterFramebuffer);
    glViewport(0, 0, wholePixels(m_filterFramebufferSize.width), wholePixels(m_filterFramebufferSize.height));
}

void FxFilter::recreateFilterFBO()
{
    // The next render makes it at the new size.
    destroyFilterFBO();
}

const FxQuadCoordinates& FxFilter::textureCoordinatesForRotation(int rotationMode) const
{
    return fxFilterTextureCoordinates(rotationMode);
}

void FxFilter::renderToTextureWithVertices(const float* vertices, const float* textureCoordinates, GLuint sourceTexture)
{
    if (m_preventRendering)
        return;
    FxOpenGLESContext::useImageProcessingContext();
    setFilterFBO();
    m_filterProgram->use();
    // Clears to the background colour only when the quad leaves part of the frame uncovered or the
    // program may leave fragments unwritten. Otherwise every pixel is overwritten anyway.
    if (!fxQuadCoversFrame(vertices) || !m_filterProgram->writesEveryFragment()) {
        glClearColor(m_backgroundColorRed, m_backgroundColorGreen, m_backgroundColorBlue, m_backgroundColorAlpha);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // The source goes on unit 2; unit 1 is the one createFilterFBOofSize uses for the output
    // texture.
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, sourceTexture);
    glUniform1i(m_filterInputTextureUniform, 2);
    glVertexAttribPointer(static_cast<GLuint>(m_filterPositionAttribute), 2, GL_FLOAT, GL_FALSE, 0, vertices);
    glVertexAttribPointer(
        static_cast<GLuint>(m_filterTextureCoordinateAttribute), 2, GL_FLOAT, GL_FALSE, 0, textureCoordinates);
    // Held across the draw and given the one-texel-per-pixel flag, so nearest-texel reads apply to
    // this draw only when that flag is set.
    FxNearestTexelReads nearest(GL_TEXTURE2, sourceTexture, m_drawingTexelForPixel);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// Sends outputFrameSize, which subclasses such as the crop filter override.
void FxFilter::informTargetsAboutNewFrameAtTime(const plat::MediaTime& frameTime)
{
    informTargetsAboutNewFrame(outputFrameSize(), frameTime, true);
}

// Skips both drawing and informing targets when the framebuffer would be under one pixel on either
// side. The rotation check compares addresses, so coordinates with equal values stored elsewhere
// do not count as the plain rotated input.
void FxFilter::renderFrameAtTime(const float* textureCoordinates, const plat::MediaTime& frameTime)
{
    if (!hasPixels(sizeOfFBO()))
        return;
    // The input's size is known only when it is not overridden; the whole
    // input, turned as it comes, onto a framebuffer of its size.
    m_drawingTexelForPixel = (m_readsOneTexelPerPixel || m_filterProgram->readsInputOnlyAtItsPixel())
        && !m_overrideInputSize
        && textureCoordinates == textureCoordinatesForRotation(m_inputRotation).data()
        && samePixelSize(m_inputTextureSize, sizeOfFBO());
    renderToTextureWithVertices(fxFullFrameQuad().data(), textureCoordinates, m_filterSourceTexture);
    // Reset right after the draw, so drawingTexelForPixel() is true only while that draw runs.
    m_drawingTexelForPixel = false;
    informTargetsAboutNewFrameAtTime(frameTime);
}

void FxFilter::newFrameReadyAtTime(const plat::MediaTime& frameTime)
{
    renderFrameAtTime(textureCoordinatesForRotation(m_inputRotation).data(), frameTime);
}

// There is only one input, so the index is ignored.
void FxFilter::setInputTexture(GLuint texture, int)
{
    m_filterSourceTexture = texture;
}

void FxFilter::setInputRotation(int rotationMode, int)
{
    m_inputRotation = rotationMode;
}

plat::Size FxFilter::rotatedSize(plat::Size size, int) const
{
    return fxRotatedSize(size, m_inputRotation);
}

// Three cases. While rendering is prevented, the size is ignored. A forced size is kept as it is,
// unless an aspect-ratio maximum is set: with a maximum of 1000×1000, an input of 1920×1080
// becomes 1000×562.5, which is 562 whole pixels. Otherwise the rotated size is stored, and the
// framebuffer is dropped only when the size changes from one nonzero value to another.
void FxFilter::setInputSize(plat::Size size, int textureIndex)
{
    if (m_preventRendering)
        return;
    if (m_overrideInputSize) {
        if (m_forcedMaximumSize.isZero())
            return;
        // Not rotated here; the framebuffer follows at the next render.
        m_inputTextureSize = plat::Rect::aspectFit(size, plat::Rect({ 0, 0 }, m_forcedMaximumSize)).size;
        return;
    }
    plat::Size rotated = rotatedSize(size, textureIndex);
    // A change from or to zero is only recorded, because setFilterFBO still rebuilds the
    // framebuffer on any size mismatch and renderFrameAtTime skips sizes with no pixels.
    if (m_inputTextureSize.isZero() || rotated.isZero()) {
        m_inputTextureSize = rotated;
        return;
    }
    if (rotated != m_inputTextureSize) {
        m_inputTextureSize = rotated;
        recreateFilterFBO();
    }
}

// Clears any aspect-ratio maximum, so setInputSize then leaves this forced size unchanged.
void FxFilter::forceProcessingAtSize(plat::Size size)
{
    if (size.isZero()) {
        m_overrideInputSize = false;
        return;
    }
    m_overrideInputSize = true;
    m_inputTextureSize = size;
    m_forcedMaximumSize = plat::Size::zero();
}

// The size stays as it is until the next setInputSize fits the input into this maximum.
void FxFilter::forceProcessingAtSizeRespectingAspectRatio(plat::Size size)
{
    if (size.isZero()) {
        m_overrideInputSize = false;
        return;
    }
    m_overrideInputSize = true;
    m_forcedMaximumSize = size;
}

void FxFilter::endProcessing()
{
    // Iterates over a copy of the target list, so a target may detach itself during its own
    // endProcessing.
    auto targets = this->targets();
    for (auto& target : targets)
        target->endProcessing();
}

void FxFilter::prepareForImageCapture()
{
    // Without a texture cache the framebuffer is read back by copying; the
    // flag only records the wish.
    m_preparedToCaptureImage = true;
}

std::optional<plat::Image> FxFilter::imageFromCurrentlyProcessedOutputWithOrientation(plat::ImageOrientation orientation)
{
    FxOpenGLESContext::useImageProcessingContext();
    // Reading a framebuffer that holds no frame of the current size would
    // hand out an old or empty picture.
    if (!m_filterFramebuffer || !hasPixels(m_filterFramebufferSize)
        || !samePixelSize(m_filterFramebufferSize, sizeOfFBO()))
        return std::nullopt;
    setOutputFBO();
    const int width = wholePixels(m_filterFramebufferSize.width);
    const int height = wholePixels(m_filterFramebufferSize.height);
    // Four bytes per RGBA pixel. glReadPixels delivers the rows from the bottom of the framebuffer
    // up.
    plat::Data pixels(static_cast<std::size_t>(width) * height * 4);
    // Rows of four-byte pixels are always multiples of 4 bytes, so there is no padding between
    // rows.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return plat::Image(width, height, plat::PixelLayout::RGBA, std::move(pixels), 1.0, orientation);
}

// Filters one image synchronously: attach to a picture source, process it, read the result back,
// then detach. The filter must be owned by a shared_ptr, as shared_from_this requires.
std::optional<plat::Image> FxFilter::imageByFilteringImage(const plat::Image& image)
{
    auto picture = std::make_shared<FxPicture>(image);
    std::shared_ptr<FxInput> self = std::static_pointer_cast<FxFilter>(shared_from_this());
    prepareForImageCapture();
    picture->addTarget(self);
    picture->processImage();
    auto result = imageFromCurrentlyProcessedOutput();
    picture->removeTarget(self);
    return result;
}

void FxFilter::setBackgroundColorRed(float red, float green, float blue, float alpha)
{
    m_backgroundColorRed = red;
    m_backgroundColorGreen = green;
    m_backgroundColorBlue = blue;
    m_backgroundColorAlpha = alpha;
}

// glUniform writes to the program in use, so each setter makes the context and this program
// current before looking up the name.
GLint FxFilter::useProgramForUniform(const std::string& uniformName)
{
    FxOpenGLESContext::useImageProcessingContext();
    m_filterProgram->use();
    return m_filterProgram->uniformIndex(uniformName);
}

void FxFilter::setInteger(int value, const std::string& uniformName)
{
    glUniform1i(useProgramForUniform(uniformName), value);
}

void FxFilter::setFloat(float value, const std::string& uniformName)
{
    glUniform1f(useProgramForUniform(uniformName), value);
}

void FxFilter::setSize(plat::Size value, const std::string& uniformName)
{
    glUniform2f(useProgramForUniform(uniformName), static_cast<float>(value.width), static_cast<float>(value.height));
}

void FxFilter::setPoint(plat::Point value, const std::string& uniformName)
{
    glUniform2f(useProgramForUniform(uniformName), static_cast<float>(value.x), static_cast<float>(value.y));
}

void FxFilter::setFloatVec3(const float* vector, const std::string& uniformName)
{
    glUniform3fv(useProgramForUniform(uniformName), 1, vector);
}

void FxFilter::setFloatVec4(const float* vector, const std::string& uniformName)
{
    glUniform4fv(useProgramForUniform(uniformName), 1, vector);
}

// `length` counts floats, one for each element of the uniform array.
void FxFilter::setFloatArray(const float* values, int length, const std::string& uniformName)
{
    glUniform1fv(useProgramForUniform(uniformName), length, values);
}
