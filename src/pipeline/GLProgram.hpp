#pragma once

#include "platform/gl/GL.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// One shader program: compiled on construction, attributes bound by the
// owner, then linked. Make the shared context current before using it.
class GLProgram {
public:
    GLProgram(const std::string& vertexShader, const std::string& fragmentShader);
    // The fragment shader from the shader resource `name`.fsh.
    static std::unique_ptr<GLProgram> createWithFragmentShaderFilename(
        const std::string& vertexShader, const std::string& fragmentShaderName);
    // Both shaders from resources: `vertexName`.vsh and `fragmentName`.fsh.
    static std::unique_ptr<GLProgram> createWithShaderFilenames(
        const std::string& vertexShaderName, const std::string& fragmentShaderName);
    ~GLProgram();
    GLProgram(const GLProgram&) = delete;
    GLProgram& operator=(const GLProgram&) = delete;

    // Binds the name to the next attribute index; must precede link().
    void addAttribute(const std::string& name);
    GLuint attributeIndex(const std::string& name) const;
    GLint uniformIndex(const std::string& name) const;

    bool link();
    // The stage set-up's link: on failure logs the three logs and stops
    // with "Filter shader link failed".
    void linkOrStop();
    void use();
    void validate();

    std::optional<std::string> programLog() const;
    std::optional<std::string> vertexShaderLog() const;
    std::optional<std::string> fragmentShaderLog() const;

    GLuint program() const { return m_program; }
    // False when the fragment shader may discard, leaving pixels as they were.
    bool writesEveryFragment() const { return m_writesEveryFragment; }
    // True when the program provably reads its input only at the pixel it
    // draws (see fxShaderReadsInputOnlyAtItsPixel).
    bool readsInputOnlyAtItsPixel() const { return m_readsInputOnlyAtItsPixel; }

private:
    GLProgram(const std::optional<std::string>& vertexShader, const std::optional<std::string>& fragmentShader);
    static bool compileShader(GLuint* shader, GLenum type, const std::optional<std::string>& source);

    std::vector<std::string> m_attributes;
    GLuint m_program { 0 };
    GLuint m_vertShader { 0 };
    GLuint m_fragShader { 0 };
    bool m_writesEveryFragment { true };
    bool m_readsInputOnlyAtItsPixel { false };
};
