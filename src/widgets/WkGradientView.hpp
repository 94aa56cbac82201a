/*
 * Declares a view whose gradient getters and setters all forward to its gradient layer, so the
 * view keeps no gradient state of its own. Colours are the one exception to plain forwarding: an
 * empty list on the layer reads as none, and writing none stores an empty list.
 */
#pragma once

#include "platform/ui/GradientLayer.hpp"
#include "platform/ui/View.hpp"

#include <optional>
#include <vector>

// A view drawn by a gradient layer, whose settings it passes through.
class WkGradientView : public plat::View {
public:
    explicit WkGradientView(const plat::Rect& frame = {});
    std::string className() const override { return "WkGradientView"; }

    // It is const yet returns a mutable layer, so the gradient can be changed through a const
    // view.
    plat::GradientLayer& gradientLayer() const;

    // None when the layer has no colours.
    std::optional<std::vector<plat::Color>> colors() const;
    // None clears them.
    void setColors(std::optional<std::vector<plat::Color>> colors);
    const std::vector<double>& locations() const { return gradientLayer().locations(); }
    void setLocations(std::vector<double> locations) { gradientLayer().setLocations(std::move(locations)); }
    plat::Point startPoint() const { return gradientLayer().startPoint(); }
    void setStartPoint(plat::Point point) { gradientLayer().setStartPoint(point); }
    plat::Point endPoint() const { return gradientLayer().endPoint(); }
    void setEndPoint(plat::Point point) { gradientLayer().setEndPoint(point); }
    const std::string& type() const { return gradientLayer().type(); }
    void setType(std::string type) { gradientLayer().setType(std::move(type)); }
};
