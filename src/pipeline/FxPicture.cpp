/*
 * Turns a still image into a frame source. The constructor draws the image once into a bitmap at
 * its pixel size, rounded up to powers of two when smoothing, and uploads it into the inherited
 * output texture, with mipmaps when smoothing. processImage then only announces the image's own
 * pixel size to every target.
 */
#include "src/pipeline/FxPicture.hpp"

#include "platform/graphics/BitmapContext.hpp"
#include "src/pipeline/FxOpenGLESContext.hpp"

#include <cmath>

namespace {

double nextPowerOfTwo(double length)
{
    // For example, 600 gives log2 of about 9.23, rounded up to 10, so 1024. Exactly 512 stays 512,
    // and zero or a negative length gives 0.
    return length > 0 ? std::pow(2.0, std::ceil(std::log2(length))) : 0;
}

}

FxPicture::FxPicture(const plat::Image& image, bool smoothlyScaleOutput)
    : m_imageSource(image)
{
    setShouldSmoothlyScaleOutput(smoothlyScaleOutput);
    FxOpenGLESContext::useImageProcessingContext();
    plat::Size pixelSize = image.size().scaled(image.scale());
    if (smoothlyScaleOutput)
        pixelSize = { nextPowerOfTwo(pixelSize.width), nextPowerOfTwo(pixelSize.height) };
    const int width = static_cast<int>(pixelSize.width);
    const int height = static_cast<int>(pixelSize.height);

    plat::BitmapContext bitmap(width, height);
    bitmap.drawImage(image, plat::Rect(0, 0, width, height));

    glBindTexture(GL_TEXTURE_2D, m_outputTexture);
    if (smoothlyScaleOutput)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    // OpenGL ES 2.0 takes BGRA bytes only with BGRA as the internal format too.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, width, height, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, bitmap.data());
    // Mipmaps are only generated for a texture that has pixels.
    if (smoothlyScaleOutput && width > 0 && height > 0)
        glGenerateMipmap(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void FxPicture::processImage()
{
    const plat::Size pixelSize = m_imageSource.size().scaled(m_imageSource.scale());
    informTargetsAboutNewFrame(pixelSize, plat::MediaTime::invalid(), false);
}
