/*
 * Formats a clove as text for the log line written as each clove is added.
 */
#include "src/camera/controls/RwClove.hpp"

#include "platform/core/Log.hpp"

std::string RwClove::description() const
{
    return plat::format("%i | %f, %f, %f", m_value, double(m_minValue), double(m_midValue), double(m_maxValue));
}
