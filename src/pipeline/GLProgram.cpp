/*
 * Wraps one GL shader program through its life. The constructor compiles both shaders and attaches
 * whichever compiled; the owner then binds attribute names with addAttribute. link or linkOrStop
 * links the program and, on success, deletes the shader objects. Sources come either as strings or
 * from shader resource files, and a missing file reaches compileShader as no source and fails
 * there. Two flags are derived from the source text at construction, and every GL call except in
 * the destructor assumes the shared image-processing context is already current.
 */
#include "src/pipeline/GLProgram.hpp"

#include "platform/core/Bundle.hpp"
#include "platform/core/Exception.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "src/pipeline/FxNearestTexelReads.hpp"
#include "src/pipeline/FxOpenGLESContext.hpp"

#include <algorithm>

namespace {

// Shaders that live in files are in the main bundle's shaders/ folder.
std::optional<std::string> shaderResourceText(const std::string& name, const std::string& extension)
{
    // No text when the resource is absent or cannot be read; callers pass that on and
    // compileShader reports it.
    auto path = plat::Bundle::main().pathForResource(name, extension, "shaders");
    if (!path)
        return std::nullopt;
    auto bytes = plat::readFile(*path);
    if (!bytes)
        return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

// Shared by the program log and the shader logs: only the pair of GL queries differs.
template<typename LengthQuery, typename LogQuery>
std::optional<std::string> logForOpenGLObject(GLuint object, LengthQuery lengthQuery, LogQuery logQuery)
{
    // A 0 handle, such as a shader deleted after a successful link, has no log.
    if (!object)
        return std::nullopt;
    GLint length = 0;
    lengthQuery(object, GL_INFO_LOG_LENGTH, &length);
    // No log, or an empty one, gives nullopt.
    if (length < 1)
        return std::nullopt;
    std::string log(static_cast<std::size_t>(length), '\0');
    logQuery(object, length, &length, log.data());
    // GL's reported length counts the terminating NUL but the written count does not, so the
    // resize trims it: a reported 12 becomes an 11-character string.
    log.resize(static_cast<std::size_t>(std::max(length, 0)));
    return log;
}

}

GLProgram::GLProgram(const std::string& vertexShader, const std::string& fragmentShader)
    : GLProgram(std::optional<std::string>(vertexShader), std::optional<std::string>(fragmentShader))
{
}

GLProgram::GLProgram(const std::optional<std::string>& vertexShader, const std::optional<std::string>& fragmentShader)
{
    // Any occurrence of "discard" in the text, even inside a comment, marks the shader as possibly
    // leaving pixels untouched; a missing fragment source also gives false.
    m_writesEveryFragment = fragmentShader && fragmentShader->find("discard") == std::string::npos;
    // Needs both sources; if either is missing the flag stays false.
    m_readsInputOnlyAtItsPixel
        = vertexShader && fragmentShader && fxShaderReadsInputOnlyAtItsPixel(*vertexShader, *fragmentShader);
    // The program object is created even when compilation fails, so a later link can run and
    // report why.
    m_program = glCreateProgram();
    if (!compileShader(&m_vertShader, GL_VERTEX_SHADER, vertexShader))
        plat::logError("Failed to compile vertex shader");
    if (!compileShader(&m_fragShader, GL_FRAGMENT_SHADER, fragmentShader))
        plat::logError("Failed to compile fragment shader");
    // Attached even when they failed: the owner's link then fails and says why.
    if (m_vertShader)
        glAttachShader(m_program, m_vertShader);
    if (m_fragShader)
        glAttachShader(m_program, m_fragShader);
}

std::unique_ptr<GLProgram> GLProgram::createWithFragmentShaderFilename(
    const std::string& vertexShader, const std::string& fragmentShaderName)
{
    // Only the fragment shader comes from a file; the vertex shader is given as source text.
    return std::unique_ptr<GLProgram>(new GLProgram(vertexShader, shaderResourceText(fragmentShaderName, "fsh")));
}

std::unique_ptr<GLProgram> GLProgram::createWithShaderFilenames(
    const std::string& vertexShaderName, const std::string& fragmentShaderName)
{
    return std::unique_ptr<GLProgram>(
        new GLProgram(shaderResourceText(vertexShaderName, "vsh"), shaderResourceText(fragmentShaderName, "fsh")));
}

GLProgram::~GLProgram()
{
    // Makes the shared context current itself before deleting, so owners need not do it.
    FxOpenGLESContext::useImageProcessingContext();
    if (m_vertShader)
        glDeleteShader(m_vertShader);
    if (m_fragShader)
        glDeleteShader(m_fragShader);
    // After a successful link both shader handles are already 0, so only the program is deleted
    // here.
    if (m_program)
        glDeleteProgram(m_program);
}

bool GLProgram::compileShader(GLuint* shader, GLenum type, const std::optional<std::string>& source)
{
    if (!source) {
        // The same words for either kind of shader.
        plat::logError("Failed to load vertex shader");
        return false;
    }
    *shader = glCreateShader(type);
    // The shader handle is stored even if compilation then fails, so the constructor still
    // attaches it and its log stays readable.
    const char* text = source->c_str();
    glShaderSource(*shader, 1, &text, nullptr);
    glCompileShader(*shader);
    GLint status = GL_FALSE;
    glGetShaderiv(*shader, GL_COMPILE_STATUS, &status);
    if (status != GL_TRUE) {
        GLint length = 0;
        glGetShaderiv(*shader, GL_INFO_LOG_LENGTH, &length);
        // The compile log is printed only on failure.
        if (length > 0) {
            std::string log(static_cast<std::size_t>(length), '\0');
            glGetShaderInfoLog(*shader, length, &length, log.data());
            log.resize(static_cast<std::size_t>(std::max(length, 0)));
            plat::logErrorf("Shader compile log:\n%s", log.c_str());
        }
    }
    return status == GL_TRUE;
}

void GLProgram::addAttribute(const std::string& name)
{
    // A repeated name is ignored, so each name keeps its first index.
    if (std::find(m_attributes.begin(), m_attributes.end(), name) != m_attributes.end())
        return;
    m_attributes.push_back(name);
    // The index is the name's position in m_attributes: the first name gets 0, the second 1. The
    // binding only takes effect at the next link.
    glBindAttribLocation(m_program, static_cast<GLuint>(m_attributes.size() - 1), name.c_str());
}

GLuint GLProgram::attributeIndex(const std::string& name) const
{
    // For a name never added, this returns the number of names, one past the last index.
    return static_cast<GLuint>(std::find(m_attributes.begin(), m_attributes.end(), name) - m_attributes.begin());
}

GLint GLProgram::uniformIndex(const std::string& name) const
{
    // GL returns -1 when the name is not an active uniform of the linked program.
    return glGetUniformLocation(m_program, name.c_str());
}

bool GLProgram::link()
{
    glLinkProgram(m_program);
    GLint status = GL_FALSE;
    glGetProgramiv(m_program, GL_LINK_STATUS, &status);
    // On failure the shaders are kept, so linkOrStop can still read their compile logs.
    if (status == GL_FALSE)
        return false;
    // Zeroing the handles makes the destructor and the log getters skip shaders that are already
    // deleted.
    if (m_vertShader) {
        glDeleteShader(m_vertShader);
        m_vertShader = 0;
    }
    if (m_fragShader) {
        glDeleteShader(m_fragShader);
        m_fragShader = 0;
    }
    return true;
}

void GLProgram::linkOrStop()
{
    if (link())
        return;
    // Each missing log prints as "(null)".
    const char* none = "(null)";
    plat::logErrorf("Program link log: %s", programLog().value_or(none).c_str());
    plat::logErrorf("Fragment shader compile log: %s", fragmentShaderLog().value_or(none).c_str());
    plat::logErrorf("Vertex shader compile log: %s", vertexShaderLog().value_or(none).c_str());
    // Throws after logging, so stage set-up does not carry on with an unlinked program.
    throw plat::FatalError("Filter shader link failed");
}

void GLProgram::use()
{
    glUseProgram(m_program);
}

void GLProgram::validate()
{
    // The validate log is printed whenever there is one, at normal log level rather than as an
    // error.
    glValidateProgram(m_program);
    if (auto log = programLog())
        plat::logf("Program validate log:\n%s", log->c_str());
}

std::optional<std::string> GLProgram::programLog() const
{
    return logForOpenGLObject(m_program, glGetProgramiv, glGetProgramInfoLog);
}

std::optional<std::string> GLProgram::vertexShaderLog() const
{
    return logForOpenGLObject(m_vertShader, glGetShaderiv, glGetShaderInfoLog);
}

std::optional<std::string> GLProgram::fragmentShaderLog() const
{
    return logForOpenGLObject(m_fragShader, glGetShaderiv, glGetShaderInfoLog);
}
