#pragma once

#include "platform/gl/GL.hpp"
#include "platform/graphics/Size.hpp"
#include "platform/media/PixelBuffer.hpp"

#include <cstdint>
#include <vector>

// Uploads BGRA frames from pixel buffers into a texture, re-specifying the
// texture's storage only when the frame size or the texture changes. Make
// the shared context current and lock the buffer first.
class FxTextureUploader {
public:
    void upload(const plat::PixelBuffer& pixels, GLuint texture);

private:
    plat::Size m_uploadedSize;
    GLuint m_uploadedTexture { 0 };
    std::vector<std::uint8_t> m_packedRows;
};
