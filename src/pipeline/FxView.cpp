/*
 * Shows the pipeline's newest frame on screen by drawing the input texture as one textured quad
 * into an offscreen RGBA8 renderbuffer sized to the view's pixels. Incoming frames only set a
 * pending flag. drawPendingFrame turns that flag into a draw when the content is read, when the
 * input texture or size changes, or before the drawable is destroyed. Each draw ends in
 * presentFramebuffer, which marks the renderbuffer as holding the presented frame and drops the
 * cached read-back. presentedContent and destroyDisplayFramebuffer read the renderbuffer back
 * lazily, flipped to top-down rows, and every GL step first makes the shared image-processing
 * context current.
 */
#include "src/pipeline/FxView.hpp"

#include "platform/core/Exception.hpp"
#include "platform/core/Log.hpp"
#include "platform/graphics/Rect.hpp"
#include "platform/ui/Screen.hpp"
#include "src/pipeline/FxNearestTexelReads.hpp"
#include "src/pipeline/FxOpenGLESContext.hpp"
#include "src/pipeline/FxShaders.hpp"

#include <cmath>
#include <cstring>

namespace {

// Rounds to the nearest integer, halves away from zero: 2.5 gives 3 and 2.4 gives 2. The
// renderbuffer, viewport and read-back all use it, so they agree on one size.
int wholePixels(double length)
{
    return static_cast<int>(std::lround(length));
}

// True only when both sides round to at least one pixel, so a 0.4 × 100 size counts as empty.
bool hasPixels(plat::Size size)
{
    return wholePixels(size.width) > 0 && wholePixels(size.height) > 0;
}

}

FxView::FxView(const plat::Rect& frame)
    : View(frame)
{
    // Makes the drawable match the screen's pixels: a 100×50 view on a scale-2 screen gets a
    // 200×100 renderbuffer.
    setContentScaleFactor(plat::Screen::mainScreen().scale());
    m_inputRotation = kFxNoRotation;
    setBackgroundColorRed(0, 0, 0, 1);
    setFillMode(kFillModePreserveAspectRatio);
    setOpaque(true);

    // The shared context must be current before any GLProgram call. linkOrStop throws if the
    // passthrough shaders do not link.
    FxOpenGLESContext::useImageProcessingContext();
    m_displayProgram = std::make_unique<GLProgram>(
        std::string(kFxVertexShaderString), std::string(kFxPassthroughFragmentShaderString));
    // Names are added before linking so they are bound to indices 0 and 1 in this order, and
    // attributeIndex returns those same indices.
    m_displayProgram->addAttribute("position");
    m_displayProgram->addAttribute("inputTextureCoordinate");
    m_displayProgram->linkOrStop();
    m_displayPositionAttribute = static_cast<GLint>(m_displayProgram->attributeIndex("position"));
    m_displayTextureCoordinateAttribute = static_cast<GLint>(m_displayProgram->attributeIndex("inputTextureCoordinate"));
    m_displayInputTextureUniform = m_displayProgram->uniformIndex("inputImageTexture");
    // Both attribute arrays are enabled once, here, with the program in use; drawFrame only points
    // them at new data per frame.
    m_displayProgram->use();
    glEnableVertexAttribArray(static_cast<GLuint>(m_displayPositionAttribute));
    glEnableVertexAttribArray(static_cast<GLuint>(m_displayTextureCoordinateAttribute));

    // No drawable is made here; the first draw creates it, and every later frame change destroys
    // and rebuilds it.
    m_frameObserver = addFrameObserver([this] { frameDidChange(); });
}

FxView::~FxView()
{
    // The observer goes first so no rebuild can run during teardown.
    removeFrameObserver(m_frameObserver);
    // With both flags cleared, destroyDisplayFramebuffer neither draws a pending frame nor reads
    // the drawable back while the view is going away.
    m_framePending = false;
    m_framebufferHoldsPresentedFrame = false;
    destroyDisplayFramebuffer();
}

void FxView::frameDidChange()
{
    // The drawable follows the view's size.
    destroyDisplayFramebuffer();
    // Destroying first draws any pending frame and keeps the presented one at the old size. The
    // new drawable then takes the new bounds, or none if they round to zero pixels.
    createDisplayFramebuffer();
}

plat::Size FxView::maximumOutputSize() const
{
    // Bounds scaled by the content scale factor: 320×240 points at scale 2 give 640×480.
    return bounds().size.scaled(contentScaleFactor());
}

plat::Size FxView::sizeInPixels() const
{
    // Once a drawable exists, this is the size GL reported for the renderbuffer, not the size that
    // was requested.
    return m_sizeInPixels ? *m_sizeInPixels : maximumOutputSize();
}

void FxView::createDisplayFramebuffer()
{
    const plat::Size drawableSize = maximumOutputSize();
    // A view without pixels has nothing to draw into; it makes its
    // drawable once it has a size.
    if (!hasPixels(drawableSize))
        return;
    FxOpenGLESContext::useImageProcessingContext();
    // Leaves the new framebuffer bound; setDisplayFramebuffer binds it again before drawing
    // anyway.
    glGenFramebuffers(1, &m_displayFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_displayFramebuffer);
    glGenRenderbuffers(1, &m_displayRenderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, m_displayRenderbuffer);
    glRenderbufferStorage(
        GL_RENDERBUFFER, GL_RGBA8_OES, wholePixels(drawableSize.width), wholePixels(drawableSize.height));
    GLint width = 0;
    GLint height = 0;
    // The stored size is queried back from GL, so the viewport and read-back use the
    // renderbuffer's actual dimensions.
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
    m_sizeInPixels = plat::Size { double(width), double(height) };
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_displayRenderbuffer);
    // An incomplete framebuffer throws FatalError rather than letting draws go to an unusable
    // target.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        throw plat::FatalError("Failure with display framebuffer generation");
}

void FxView::destroyDisplayFramebuffer()
{
    // Nothing to do when neither object exists, as before the first draw or after a frame change
    // to zero pixels.
    if (!m_displayFramebuffer && !m_displayRenderbuffer)
        return;
    // A pending frame is drawn into the old drawable first, so it becomes the presented frame
    // before that drawable goes.
    drawPendingFrame();
    // Whatever was presented stays readable until the next frame.
    if (m_framebufferHoldsPresentedFrame && !m_presentedFrame)
        m_presentedFrame = readDisplayFramebuffer();
    // From here on the cached image, not the renderbuffer, is the only copy of the presented
    // frame.
    m_framebufferHoldsPresentedFrame = false;
    FxOpenGLESContext::useImageProcessingContext();
    if (m_displayFramebuffer) {
        glDeleteFramebuffers(1, &m_displayFramebuffer);
        m_displayFramebuffer = 0;
    }
    if (m_displayRenderbuffer) {
        glDeleteRenderbuffers(1, &m_displayRenderbuffer);
        m_displayRenderbuffer = 0;
    }
    // sizeInPixels falls back to the bounds in pixels until a new drawable exists.
    m_sizeInPixels.reset();
}

void FxView::setDisplayFramebuffer()
{
    // drawFrame only reaches this after a drawable exists; the on-demand creation serves other
    // callers.
    if (!m_displayFramebuffer)
        createDisplayFramebuffer();
    glBindFramebuffer(GL_FRAMEBUFFER, m_displayFramebuffer);
    const plat::Size size = sizeInPixels();
    // The viewport always covers the whole drawable; the quad's vertices, not the viewport, leave
    // the letterbox bars.
    glViewport(0, 0, wholePixels(size.width), wholePixels(size.height));
}

void FxView::presentFramebuffer()
{
    // Flushing submits the queued draw commands for the renderbuffer.
    glBindRenderbuffer(GL_RENDERBUFFER, m_displayRenderbuffer);
    glFlush();
    // A new frame replaces the old one, so the cache is dropped and re-read from the renderbuffer
    // on demand.
    m_framebufferHoldsPresentedFrame = true;
    m_presentedFrame.reset();
}

plat::Image FxView::readDisplayFramebuffer() const
{
    FxOpenGLESContext::useImageProcessingContext();
    const plat::Size size = sizeInPixels();
    const int width = wholePixels(size.width);
    const int height = wholePixels(size.height);
    // Four bytes per RGBA pixel keep every row a multiple of 4, so pack alignment 4 adds no
    // padding: 640 pixels give 2560-byte rows.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    plat::Data bottomUp(rowBytes * static_cast<std::size_t>(height));
    GLint previous = 0;
    // The caller's framebuffer binding is saved and restored, so a read-back in the middle of
    // other GL work leaves that binding as it was.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, m_displayFramebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    // GL counts rows from the bottom; pictures from the top.
    plat::Data topDown(bottomUp.size());
    // Output row y comes from GL row height−1−y: with height 480, output row 0 is GL row 479.
    for (int y = 0; y < height; ++y)
        std::memcpy(&topDown[rowBytes * static_cast<std::size_t>(y)],
            &bottomUp[rowBytes * static_cast<std::size_t>(height - 1 - y)], rowBytes);
    // The image carries the content scale, so its size in points matches the view's bounds.
    return plat::Image(width, height, plat::PixelLayout::RGBA, std::move(topDown), contentScaleFactor());
}

plat::Image FxView::presentedContent() const
{
    // Looking at the view is what draws it.
    const_cast<FxView*>(this)->drawPendingFrame();
    // Read back once per presented frame; later calls return the cached copy until
    // presentFramebuffer clears it.
    if (!m_presentedFrame && m_framebufferHoldsPresentedFrame)
        m_presentedFrame = readDisplayFramebuffer();
    // An empty Image when nothing has been presented, or when the drawable went without holding a
    // frame.
    return m_presentedFrame ? *m_presentedFrame : plat::Image();
}

void FxView::recalculateViewGeometry()
{
    const plat::Rect viewBounds = bounds();
    const plat::Rect inset = plat::Rect::aspectFit(m_inputImageSize, viewBounds);
    // Stretch mode, and any unrecognised mode, keeps the full quad with x = y = 1.
    double x = 1;
    double y = 1;
    // Without a frame size or a view size there is no aspect to keep.
    if (!inset.isEmpty() && !viewBounds.isEmpty()) {
        switch (m_fillMode) {
        case kFillModePreserveAspectRatio:
            // x and y are the inset's share of the view on each axis, in normalized device
            // coordinates where 1 reaches the edge.
            x = inset.width() / viewBounds.width();
            y = inset.height() / viewBounds.height();
            break;
        case kFillModePreserveAspectRatioAndFill:
            x = viewBounds.height() / inset.height();
            y = viewBounds.width() / inset.width();
            break;
        default:
            break;
        }
    }
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    // Corner order suits the triangle strip drawn in drawFrame: bottom-left, bottom-right,
    // top-left, top-right.
    m_imageVertices = { -fx, -fy, fx, -fy, -fx, fy, fx, fy };
}

// Only stores the colour; it takes effect on the next draw that clears.
void FxView::setBackgroundColorRed(float red, float green, float blue, float alpha)
{
    m_backgroundColorRed = red;
    m_backgroundColorGreen = green;
    m_backgroundColorBlue = blue;
    m_backgroundColorAlpha = alpha;
}

void FxView::setFillMode(int fillMode)
{
    m_fillMode = fillMode;
    // The quad is recomputed at once, but nothing is redrawn until the next frame is drawn.
    recalculateViewGeometry();
}

const FxQuadCoordinates& FxView::textureCoordinatesForRotation(int rotationMode)
{
    // The same table serves every view with a given rotation mode.
    return fxViewTextureCoordinates(rotationMode);
}

// The texture index is ignored, because this view takes a single input; nextAvailableTextureIndex
// always answers 0.
void FxView::setInputTexture(GLuint texture, int)
{
    // A new producer, or none: the frame from the old one is drawn while
    // its texture still holds it.
    if (texture != m_inputTextureForDisplay)
        drawPendingFrame();
    // Setting the same texture again leaves the pending frame pending.
    m_inputTextureForDisplay = texture;
}

void FxView::setInputSize(plat::Size size, int)
{
    // Detached: the last frame is drawn as it came.
    if (size.isZero())
        drawPendingFrame();
    // The stored size is the rotated one, so the geometry fits the frame as it will appear on
    // screen.
    const plat::Size rotated = fxRotatedSize(size, m_inputRotation);
    // Geometry is recomputed only when the rotated size actually changes, so a size repeated every
    // frame costs nothing.
    if (rotated != m_inputImageSize) {
        m_inputImageSize = rotated;
        recalculateViewGeometry();
    }
}

void FxView::newFrameReadyAtTime(const plat::MediaTime&)
{
    // Normally this only marks the frame; drawPendingFrame draws it later.
    m_framePending = true;
    // The program's first picture on screen is drawn and finished at once:
    // it marks the end of start-up (the start-up bench waits for its line).
    static bool firstFrameShown = false;
    // firstFrameShown is a function-local static shared by every FxView in the process, so only
    // the first successful draw anywhere logs the line. If drawFrame fails because there is no
    // drawable, the flag stays false and the frame is not left pending; the next frame tries
    // again.
    if (!firstFrameShown) {
        m_framePending = false;
        if (drawFrame()) {
            firstFrameShown = true;
            // glFinish waits until the GPU has done the draw, so the log line follows a finished
            // frame.
            glFinish();
            plat::log("first frame shown");
        }
    }
}

void FxView::drawPendingFrame()
{
    if (!m_framePending)
        return;
    // Cleared before drawing, so a draw that fails for lack of a drawable does not leave the frame
    // pending.
    m_framePending = false;
    drawFrame();
}

bool FxView::drawFrame()
{
    // The context is made current before any check, since creating the drawable and drawing both
    // need it.
    FxOpenGLESContext::useImageProcessingContext();
    if (!m_displayFramebuffer)
        createDisplayFramebuffer();
    // Still 0 when the bounds round to no pixels; the caller then treats the frame as not drawn.
    if (!m_displayFramebuffer)
        return false;
    setDisplayFramebuffer();
    m_displayProgram->use();
    // Only a letterboxed picture leaves bars to clear.
    if (!fxQuadCoversFrame(m_imageVertices.data()) || !m_displayProgram->writesEveryFragment()) {
        // A shader that may discard would leave old pixels showing, so it forces a clear too.
        glClearColor(m_backgroundColorRed, m_backgroundColorGreen, m_backgroundColorBlue, m_backgroundColorAlpha);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // Unit 4 must match the sampler uniform, and the FxNearestTexelReads object below is given the
    // same unit.
    glActiveTexture(GL_TEXTURE4);
    glBindTexture(GL_TEXTURE_2D, m_inputTextureForDisplay);
    glUniform1i(m_displayInputTextureUniform, 4);
    glVertexAttribPointer(
        static_cast<GLuint>(m_displayPositionAttribute), 2, GL_FLOAT, GL_FALSE, 0, m_imageVertices.data());
    glVertexAttribPointer(static_cast<GLuint>(m_displayTextureCoordinateAttribute), 2, GL_FLOAT, GL_FALSE, 0,
        textureCoordinatesForRotation(m_inputRotation).data());
    // A picture filling a drawable of its own size shows each texel as one pixel.
    const plat::Size drawable = sizeInPixels();
    // Compares sizes truncated to int: a 640×480 input in a 640×480 drawable with a full quad
    // qualifies, but a 640×481 input does not.
    const bool texelForPixel = fxQuadCoversFrame(m_imageVertices.data())
        && static_cast<int>(m_inputImageSize.width) == static_cast<int>(drawable.width)
        && static_cast<int>(m_inputImageSize.height) == static_cast<int>(drawable.height);
    // The object lives to the end of the function, so it stays alive across glDrawArrays and
    // presentFramebuffer.
    FxNearestTexelReads nearest(GL_TEXTURE4, m_inputTextureForDisplay, texelForPixel);
    // Four vertices drawn as a strip make the two triangles of the quad.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    presentFramebuffer();
    return true;
}
