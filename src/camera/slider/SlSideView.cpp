/*
 * Makes the captions at the track's ends: each is sized exactly to its title in a bold font and
 * draws that title centred in grey, while a missing title gets the size of an empty string and
 * draws nothing.
 */
#include "src/camera/slider/SlSideView.hpp"

#include "platform/graphics/GraphicsContext.hpp"
#include "platform/graphics/StringDrawing.hpp"
#include "src/camera/slider/SlSliderGeometry.hpp"

plat::Font SlSideView::titleFont()
{
    return SlSliderGeometry::fontNamed("HelveticaNeue-Bold", 12, true);
}

std::shared_ptr<SlSideView> SlSideView::sideViewWithTitle(std::optional<std::string> title)
{
    return std::make_shared<SlSideView>(std::move(title));
}

SlSideView::SlSideView(std::optional<std::string> title)
    : SlSliderComponent({}, nullptr)
{
    // No slider yet: SlSlider::buildParts points every part at itself after getting it.
    setTitle(title);
    plat::Size size = plat::sizeWithFont(title.value_or(""), titleFont());
    setFrame({ 0, 0, size.width, size.height });
}

void SlSideView::drawRect(plat::GraphicsContext& context, const plat::Rect&)
{
    if (!title())
        return;
    context.setFillColor(plat::Color::withWhite(0.76, 1));
    plat::drawInRect(context, *title(), bounds(), titleFont(), plat::LineBreakMode::TailTruncation, plat::TextAlignment::Center);
}
