/*
 * Draws the slider's line. The track view is created with the slider's bounds and resizes with it,
 * and lineRect derives a line one point high from the button's travel range, with end dots drawn
 * only while highlighted.
 */
#include "src/camera/slider/SlSliderTrack.hpp"

#include "platform/graphics/GraphicsContext.hpp"
#include "platform/graphics/Path.hpp"
#include "src/camera/slider/SlSlider.hpp"
#include "src/camera/slider/SlSliderGeometry.hpp"

std::shared_ptr<SlSliderTrack> SlSliderTrack::sliderTrackForSlider(SlSlider* slider)
{
    return std::make_shared<SlSliderTrack>(slider ? slider->bounds() : plat::Rect(), slider);
}

SlSliderTrack::SlSliderTrack(const plat::Rect& frame, SlSlider* slider)
    : SlSliderComponent(frame, slider)
{
    setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
}

plat::Rect SlSliderTrack::lineRect() const
{
    double low = slider() ? slider()->trackLowCenter() : 0;
    double buttonWidth = slider() ? slider()->centerViewWidth() : 0;
    // The horizontal inset is low + 3 - width/4, which is 74 + 3 - 37 = 40 for a 148-wide button,
    // so a 320×93 track draws from x 40 to 280; the vertical inset (93 - 1)/2 leaves a 1-point
    // line.
    return SlSliderGeometry::insetRect(bounds(), low + 3 - buttonWidth * 0.25, (bounds().height() - 1) * 0.5);
}

void SlSliderTrack::drawRect(plat::GraphicsContext& context, const plat::Rect&)
{
    plat::Rect line = lineRect();
    context.setFillColor(plat::Color::withWhite(0, 0.1));
    context.addPath(plat::Path::withRoundedRect(line, 2));
    context.fillPath();
    if (!isHighlighted())
        return;
    double middle = line.y() + line.height() / 2;
    for (double x : { line.x() - 3, line.maxX() + 3 }) {
        // Each dot is a 1×1 square grown by 3 on every side, giving a 7-point circle centred 3
        // points beyond a line end.
        context.addPath(plat::Path::withOvalInRect(SlSliderGeometry::insetRect({ x, middle - 0.5, 1, 1 }, -3, -3)));
        context.fillPath();
    }
}
