#pragma once

#include "src/pipeline/FxOutput.hpp"

// A texture the caller already has, fed into the graph as a source. The
// texture stays the caller's: it is not deleted with this source.
class FxTextureInput : public FxOutput {
public:
    FxTextureInput(GLuint texture, plat::Size textureSize);
    ~FxTextureInput() override;

    // Tells every target the texture's size and then a frame with the
    // invalid time.
    void processTexture();

    plat::Size textureSize() const { return m_textureSize; }

private:
    plat::Size m_textureSize;
};
