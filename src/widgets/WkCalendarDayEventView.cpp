/*
 * Draws one event box of the day timeline. The constructor fixes the balloon's look, and the
 * factory stores the id, times and texts that the timeline reads to place the box. The colour
 * setters keep the flat flag in step and ask for a redraw. drawRect fills a gradient, or lets the
 * background show when flat, then writes the bold title and, if room is left, the location.
 */
#include "src/widgets/WkCalendarDayEventView.hpp"

#include "platform/graphics/Font.hpp"
#include "platform/graphics/GraphicsContext.hpp"
#include "platform/graphics/StringDrawing.hpp"

#include <cmath>

namespace {

// Widens the rect to whole points so it still covers the original: x 4.6 with width 10 gives x 4
// and width 11, since the right edge 14.6 rounds up to 15.
plat::Rect integral(const plat::Rect& rect)
{
    const double x = std::floor(rect.x());
    const double y = std::floor(rect.y());
    return { x, y, std::ceil(rect.maxX()) - x, std::ceil(rect.maxY()) - y };
}

}

WkCalendarDayEventView::WkCalendarDayEventView(const plat::Rect& frame)
    : TapDetectingView(frame)
{
    setTwoFingerTapIsPossible(false);
    setAlpha(0.8);
    // Masking to bounds clips the gradient and text to the 5-point rounded corners.
    layer()->setMasksToBounds(true);
    layer()->setCornerRadius(5);
    layer()->setBorderWidth(0.5);
    layer()->setBorderColor(plat::Color::lightGrayColor());
}

std::shared_ptr<WkCalendarDayEventView> WkCalendarDayEventView::eventViewWithFrame(const plat::Rect& frame,
    std::optional<long long> id, std::optional<plat::Date> startDate, std::optional<plat::Date> endDate,
    std::optional<std::string> title, std::optional<std::string> location)
{
    auto view = std::make_shared<WkCalendarDayEventView>(frame);
    view->setId(id);
    view->setStartDate(startDate);
    view->setEndDate(endDate);
    view->setTitle(std::move(title));
    view->setLocation(std::move(location));
    return view;
}

void WkCalendarDayEventView::setBalloonColorTop(const plat::Color& color)
{
    m_balloonColorTop = color;
    // Any new top colour turns flatness off until the bottom colour is set again, since only
    // setBalloonColorBottom compares the two.
    m_flat = false;
    setNeedsDisplay();
}

void WkCalendarDayEventView::setBalloonColorBottom(std::optional<plat::Color> color)
{
    // Colours are values here: "the very object of the top colour" is a
    // bottom colour equal to it.
    m_flat = color && *color == m_balloonColorTop;
    m_balloonColorBottom = color;
    setNeedsDisplay();
}

plat::Color WkCalendarDayEventView::effectiveBalloonColorBottom() const
{
    if (m_balloonColorBottom)
        return *m_balloonColorBottom;
    const plat::Color& top = m_balloonColorTop;
    // Each channel is darkened by 0.25 and alpha is kept, so a top of 0.6, 0.4, 0.8 ends at 0.35,
    // 0.15, 0.55.
    return plat::Color::withRed(top.red - 0.25, top.green - 0.25, top.blue - 0.25, top.alpha);
}

void WkCalendarDayEventView::drawRect(plat::GraphicsContext& context, const plat::Rect&)
{
    const plat::Rect box = bounds();
    context.saveGState();
    if (m_flat) {
        setBackgroundColor(m_balloonColorTop);
    } else {
        plat::Gradient gradient({ m_balloonColorTop, effectiveBalloonColorBottom() });
        context.drawLinearGradient(gradient, { 0, 0 }, { 0, box.height() }, 0);
    }

    context.setShadowWithColor({ 0, 1 }, 0.7, plat::Color::blackColor());
    context.setFillColor(m_textColor);

    // Leaves five points of margin above and below. The title is tail-truncated when less than 50
    // points remain, and wraps otherwise.
    const double innerHeight = box.height() - 10;
    double titleHeight = 0;
    if (m_title) {
        const auto mode = innerHeight < 50 ? plat::LineBreakMode::TailTruncation : plat::LineBreakMode::WordWrap;
        titleHeight = plat::drawInRect(context, *m_title,
            integral({ box.x() + 4, box.y() + 5, box.width() - 8, innerHeight }), plat::Font::boldSystemFont(12),
            mode, plat::TextAlignment::Left)
                          .height;
    }
    // For a box 40 high, the inner height is 30. A 15-point title leaves 15 points, enough to draw
    // the location, but it is truncated because 15 is under 17.
    if (titleHeight + 12 < innerHeight && m_location) {
        const double rest = innerHeight - titleHeight;
        const auto mode = rest < 17 ? plat::LineBreakMode::TailTruncation : plat::LineBreakMode::WordWrap;
        plat::drawInRect(context, *m_location,
            integral({ box.x() + 4, box.y() + 5 + titleHeight, box.width() - 8, rest }), plat::Font::systemFont(12),
            mode, plat::TextAlignment::Left);
    }
    context.restoreGState();
}
