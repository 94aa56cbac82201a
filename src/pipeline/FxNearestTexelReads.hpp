#pragma once

#include "platform/gl/GL.hpp"

#include <string>

// For a draw that reads each texel of an input exactly at its centre (the
// input as large as the output, read where each pixel lies): while this
// lives, the texture bound on `unit` is read at its nearest texel, the same
// colour as a filtered read for far less work on a software rasteriser.
// The filtering is the texture's own state, shared with every other
// reader, so it is put back as it was when this ends. Does nothing when
// not `enabled`.
class FxNearestTexelReads {
public:
    FxNearestTexelReads(GLenum unit, GLuint texture, bool enabled);
    ~FxNearestTexelReads();
    FxNearestTexelReads(const FxNearestTexelReads&) = delete;
    FxNearestTexelReads& operator=(const FxNearestTexelReads&) = delete;

private:
    GLenum m_unit;
    GLuint m_texture;
    bool m_enabled;
    GLint m_minification { GL_NEAREST };
    GLint m_magnification { GL_NEAREST };
};

// True when a program made of these shaders provably reads its input only
// at the pixel it draws: the stages' own vertex shader, and a fragment
// shader whose every texture read is texture2D(inputImageTexture,
// textureCoordinate), neither name declared again nor redefined. Anything
// it cannot be sure of (another read, a macro, a shadowing declaration)
// answers false.
bool fxShaderReadsInputOnlyAtItsPixel(const std::string& vertexShader, const std::string& fragmentShader);
