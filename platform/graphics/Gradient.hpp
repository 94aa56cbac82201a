#pragma once

#include "platform/graphics/Color.hpp"

#include <vector>

typedef struct _cairo_pattern cairo_pattern_t;

namespace plat {

// Colours at locations from 0 to 1 along a gradient.
class Gradient {
public:
    // Which ends of a drawn gradient carry on past its first or last location
    // in the end colour (bits, as drawing code passes them).
    enum DrawingOptions : unsigned {
        DrawsBeforeStartLocation = 1,
        DrawsAfterEndLocation = 2,
    };

    // Without locations (or with fewer than colours) the colours are spread
    // evenly from 0 to 1; one colour alone sits at 0.
    explicit Gradient(std::vector<Color> colors, std::vector<double> locations = {});

    const std::vector<Color>& colors() const { return m_colors; }
    const std::vector<double>& locations() const { return m_locations; }

    // Adds the colour stops to a Cairo gradient pattern.
    void addStopsTo(cairo_pattern_t* pattern) const;

private:
    std::vector<Color> m_colors;
    std::vector<double> m_locations;
};

}
