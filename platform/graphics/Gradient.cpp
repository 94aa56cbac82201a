/*
 * Keeps colours with their locations and hands them to a Cairo pattern as colour stops.
 */
#include "platform/graphics/Gradient.hpp"

#include <cairo.h>

namespace plat {

Gradient::Gradient(std::vector<Color> colors, std::vector<double> locations)
    : m_colors(std::move(colors))
    , m_locations(std::move(locations))
{
    // Three colours without locations get 0, 0.5 and 1. Locations beyond the colour count are cut
    // off by the resize below.
    if (m_locations.size() < m_colors.size()) {
        m_locations.clear();
        const std::size_t count = m_colors.size();
        for (std::size_t i = 0; i < count; ++i)
            m_locations.push_back(count > 1 ? double(i) / double(count - 1) : 0);
    }
    m_locations.resize(m_colors.size());
}

void Gradient::addStopsTo(cairo_pattern_t* pattern) const
{
    for (std::size_t i = 0; i < m_colors.size(); ++i) {
        const Color& c = m_colors[i];
        cairo_pattern_add_color_stop_rgba(pattern, m_locations[i], c.red, c.green, c.blue, c.alpha);
    }
}

}
