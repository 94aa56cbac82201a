#pragma once

#include "src/pipeline/FxFilter.hpp"

// A filter whose shader reads two frames: "inputImageTexture" from the
// source attached first and "inputImageTexture2" from any later one. It
// renders on every frame from either source, with whatever texture the
// other one last handed in (none until it has).
class FxTwoInputFilter : public FxFilter {
public:
    // With the two-input vertex shader.
    explicit FxTwoInputFilter(const std::string& fragmentShader);
    FxTwoInputFilter(const std::string& vertexShader, const std::string& fragmentShader);

    // Slot 0 until a texture has ever been handed in there, then slot 1; so
    // removing the first source does not free slot 0.
    int nextAvailableTextureIndex() const override { return m_hasSetFirstTexture ? 1 : 0; }
    void setInputTexture(GLuint texture, int textureIndex) override;
    void setInputRotation(int rotationMode, int textureIndex) override;
    void setInputSize(plat::Size size, int textureIndex) override;

protected:
    void initializeAttributes() override;
    void renderToTextureWithVertices(const float* vertices, const float* textureCoordinates, GLuint sourceTexture) override;
    plat::Size rotatedSize(plat::Size size, int textureIndex) const override;

private:
    GLint m_filterSecondTextureCoordinateAttribute { 2 };
    GLint m_filterInputTextureUniform2 { -1 };
    int m_inputRotation2 { kFxNoRotation };
    GLuint m_filterSourceTexture2 { 0 };
    // Each input's size as it comes, turned.
    plat::Size m_firstInputSize;
    plat::Size m_secondInputSize;
    bool m_hasSetFirstTexture { false };
};
