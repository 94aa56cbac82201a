#pragma once

#include "platform/gl/GL.hpp"
#include "platform/graphics/Size.hpp"
#include "platform/media/PixelBuffer.hpp"
#include "platform/media/PixelConversion.hpp"

#include <cstdint>
#include <vector>

// Uploads frames from pixel buffers into a BGRA texture, re-specifying the
// texture's storage only when the frame size or the texture changes. Make
// the shared context current and lock the buffer first. I420 frames are
// converted a band of rows at a time on the way, so that no whole BGRA copy
// of them exists beside the texture.
class FxTextureUploader {
public:
    void upload(const plat::PixelBuffer& pixels, GLuint texture);

private:
    void uploadI420(const plat::PixelBuffer& pixels);

    plat::Size m_uploadedSize;
    GLuint m_uploadedTexture { 0 };
    std::vector<std::uint8_t> m_packedRows;
    plat::I420RowsToBGRA m_i420ToBGRA;
};
