/*
 * Gives the view a gradient layer at construction and reaches it by downcasting the view's layer.
 * The colour accessors map between an optional list and the layer's list, which may be empty.
 */
#include "src/widgets/WkGradientView.hpp"

WkGradientView::WkGradientView(const plat::Rect& frame)
    : View(frame, std::make_shared<plat::GradientLayer>())
{
}

plat::GradientLayer& WkGradientView::gradientLayer() const
{
    // The cast is valid only because the constructor hands View a GradientLayer.
    return static_cast<plat::GradientLayer&>(*layer());
}

std::optional<std::vector<plat::Color>> WkGradientView::colors() const
{
    const auto& colors = gradientLayer().colors();
    if (colors.empty())
        return std::nullopt;
    return colors;
}

void WkGradientView::setColors(std::optional<std::vector<plat::Color>> colors)
{
    gradientLayer().setColors(colors ? std::move(*colors) : std::vector<plat::Color> {});
}
