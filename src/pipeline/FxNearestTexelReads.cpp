#include "src/pipeline/FxNearestTexelReads.hpp"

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
