#pragma once

#include "src/pipeline/FxFilter.hpp"

// A filter that renders twice a frame: through its first program into its
// first framebuffer, then through a second program from that result into a
// second framebuffer, whose texture is what its targets read. Like the
// first, the second texture keeps its name for the filter's life.
class FxTwoPassFilter : public FxFilter {
public:
    FxTwoPassFilter(const std::string& firstStageVertexShader, const std::string& firstStageFragmentShader,
        const std::string& secondStageVertexShader, const std::string& secondStageFragmentShader);
    // Both stages with the standard vertex shader.
    FxTwoPassFilter(const std::string& firstStageFragmentShader, const std::string& secondStageFragmentShader);
    ~FxTwoPassFilter() override;

    void setInputTextureForTarget(const std::shared_ptr<FxInput>& target, int textureIndex) override;
    void initializeOutputTexture() override;
    void deleteOutputTexture() override;

    GLuint secondFilterOutputTexture() const { return m_secondFilterOutputTexture; }

protected:
    void initializeAttributes() override;
    void createFilterFBOofSize(plat::Size size) override;
    void destroyFilterFBO() override;
    void setOutputFBO() override;
    void setSecondFilterFBO();
    void renderToTextureWithVertices(const float* vertices, const float* textureCoordinates, GLuint sourceTexture) override;

    // Makes the context and the second program current, for its uniforms.
    GLProgram& useSecondFilterProgram();
    GLProgram& secondFilterProgram() { return *m_secondFilterProgram; }

private:
    std::unique_ptr<GLProgram> m_secondFilterProgram;
    GLint m_secondFilterPositionAttribute { 0 };
    GLint m_secondFilterTextureCoordinateAttribute { 1 };
    GLint m_secondFilterInputTextureUniform { -1 };
    GLuint m_secondFilterOutputTexture { 0 };
    GLuint m_secondFilterFramebuffer { 0 };
};
