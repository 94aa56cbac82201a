#pragma once

#include "platform/ui/Layer.hpp"

namespace plat {

// A layer that fills its bounds with a linear gradient, carried on in the end
// colours past both ends.
class GradientLayer : public Layer {
public:
    std::string className() const override { return "CAGradientLayer"; }

    const std::vector<Color>& colors() const { return m_colors; }
    void setColors(std::vector<Color> colors) { m_colors = std::move(colors); }
    // From 0 to 1, one per colour; empty spreads the colours evenly.
    const std::vector<double>& locations() const { return m_locations; }
    void setLocations(std::vector<double> locations) { m_locations = std::move(locations); }
    // In unit coordinates of the bounds.
    Point startPoint() const { return m_startPoint; }
    void setStartPoint(Point point) { m_startPoint = point; }
    Point endPoint() const { return m_endPoint; }
    void setEndPoint(Point point) { m_endPoint = point; }
    // Kept for callers; only the linear kind, "axial", is drawn.
    const std::string& type() const { return m_type; }
    void setType(std::string type) { m_type = std::move(type); }

    void drawInContext(GraphicsContext& context) override;

private:
    std::vector<Color> m_colors;
    std::vector<double> m_locations;
    Point m_startPoint { 0.5, 0 };
    Point m_endPoint { 0.5, 1 };
    std::string m_type { "axial" };
};

}
