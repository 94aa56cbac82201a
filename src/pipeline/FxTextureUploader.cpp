#include "src/pipeline/FxTextureUploader.hpp"

#include <algorithm>
#include <cstring>

void FxTextureUploader::upload(const plat::PixelBuffer& pixels, GLuint texture)
{
    const int width = pixels.width();
    const int height = pixels.height();
    if (pixels.pixelFormat() == plat::PixelFormat::I420) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        const plat::Size size { double(width), double(height) };
        if (size != m_uploadedSize || texture != m_uploadedTexture)
            glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, width, height, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, nullptr);
        m_uploadedSize = size;
        m_uploadedTexture = texture;
        uploadI420(pixels);
        return;
    }
    const std::size_t packedRow = static_cast<std::size_t>(width) * 4;
    const std::uint8_t* bytes = pixels.baseAddress();
    // GL ES 2.0 cannot skip the padding at the end of a row; packed rows
    // keep it out of the picture.
    if (pixels.bytesPerRow() != packedRow) {
        m_packedRows.resize(packedRow * static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y)
            std::memcpy(&m_packedRows[packedRow * static_cast<std::size_t>(y)],
                bytes + pixels.bytesPerRow() * static_cast<std::size_t>(y), packedRow);
        bytes = m_packedRows.data();
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    const plat::Size size { double(width), double(height) };
    // OpenGL ES 2.0 takes BGRA bytes only with BGRA as the internal format too.
    // Storage is re-specified for a new size, and for a texture this
    // uploader has not filled yet.
    if (size == m_uploadedSize && texture == m_uploadedTexture)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA_EXT, GL_UNSIGNED_BYTE, bytes);
    else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, width, height, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, bytes);
    m_uploadedSize = size;
    m_uploadedTexture = texture;
}

void FxTextureUploader::uploadI420(const plat::PixelBuffer& pixels)
{
    constexpr int kRowsPerBand = 16;
    const int width = pixels.width();
    const int height = pixels.height();
    const std::size_t bytesPerRow = static_cast<std::size_t>(width) * 4;
    m_packedRows.resize(bytesPerRow * kRowsPerBand);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    for (int row = 0; row < height; row += kRowsPerBand) {
        const int rows = std::min(kRowsPerBand, height - row);
        m_i420ToBGRA.convert(pixels, row, rows, m_packedRows.data(), bytesPerRow);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, row, width, rows, GL_BGRA_EXT, GL_UNSIGNED_BYTE, m_packedRows.data());
    }
}
