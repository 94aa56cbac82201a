#include "src/pipeline/FxNearestTexelReads.hpp"

#include "src/pipeline/FxShaders.hpp"

#include <algorithm>
#include <vector>

FxNearestTexelReads::FxNearestTexelReads(GLenum unit, GLuint texture, bool enabled)
    : m_unit(unit)
    , m_texture(texture)
    , m_enabled(enabled && texture)
{
    if (!m_enabled)
        return;
    glActiveTexture(m_unit);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &m_minification);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &m_magnification);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

FxNearestTexelReads::~FxNearestTexelReads()
{
    if (!m_enabled)
        return;
    glActiveTexture(m_unit);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, m_minification);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, m_magnification);
}

namespace {

bool isIdentifierCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The shader's tokens: identifiers, numbers and single other characters,
// comments left out. Empty when the shader uses the preprocessor, whose
// macros could make any text read anywhere.
std::vector<std::string> shaderTokens(const std::string& source)
{
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < source.size()) {
        const char c = source[i];
        if (c == '#')
            return {};
        if (source.compare(i, 2, "//") == 0) {
            i = source.find('\n', i);
            if (i == std::string::npos)
                break;
            continue;
        }
        if (source.compare(i, 2, "/*") == 0) {
            i = source.find("*/", i + 2);
            if (i == std::string::npos)
                return {};
            i += 2;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        if (isIdentifierCharacter(c))
            while (end < source.size() && isIdentifierCharacter(source[end]))
                ++end;
        tokens.push_back(source.substr(i, end - i));
        i = end;
    }
    return tokens;
}

bool isPrecision(const std::string& token)
{
    return token == "lowp" || token == "mediump" || token == "highp";
}

// `qualifier [precision] type name ;` ending at `at`, the name.
bool isGlobalDeclaration(const std::vector<std::string>& tokens, std::size_t at, const char* qualifier, const char* type)
{
    if (at + 1 >= tokens.size() || tokens[at + 1] != ";" || at < 2 || tokens[at - 1] != type)
        return false;
    std::size_t before = at - 2;
    if (isPrecision(tokens[before])) {
        if (before == 0)
            return false;
        --before;
    }
    return tokens[before] == qualifier && (before == 0 || tokens[before - 1] == ";" || tokens[before - 1] == "}");
}

}

bool fxShaderReadsInputOnlyAtItsPixel(const std::string& vertexShader, const std::string& fragmentShader)
{
    if (vertexShader != kFxVertexShaderString)
        return false;
    const auto tokens = shaderTokens(fragmentShader);
    if (tokens.empty())
        return false;
    static const std::vector<std::string> kRead { "texture2D", "(", "inputImageTexture", ",", "textureCoordinate", ")" };
    bool reads = false;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        if (token == "texture2D") {
            if (tokens.size() - i < kRead.size() || !std::equal(kRead.begin(), kRead.end(), tokens.begin() + i))
                return false;
            reads = true;
            i += kRead.size() - 1;
        } else if (token == "inputImageTexture") {
            if (!isGlobalDeclaration(tokens, i, "uniform", "sampler2D"))
                return false;
        } else if (token == "textureCoordinate") {
            // A use as a value comes after an operator or `return`; after
            // any other word it would be a new variable of that name.
            const bool afterWord = i > 0 && isIdentifierCharacter(tokens[i - 1][0]) && tokens[i - 1] != "return";
            if (afterWord && !isGlobalDeclaration(tokens, i, "varying", "vec2"))
                return false;
            // A member of that name, or a further name in a declaration
            // list (`vec2 a, textureCoordinate = ...;`).
            if (i > 0 && tokens[i - 1] == ".")
                return false;
            if (i > 0 && tokens[i - 1] == "," && i + 1 < tokens.size()
                && (tokens[i + 1] == ";" || tokens[i + 1] == "=" || tokens[i + 1] == "["))
                return false;
        } else if (token.rfind("texture", 0) == 0 && i + 1 < tokens.size() && tokens[i + 1] == "(") {
            // Any other lookup, or a function of the shader's own that may hide one.
            return false;
        }
    }
    return reads;
}
