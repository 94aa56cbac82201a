/*
 * Builds an 88-point translucent black rounded square with a large white activity indicator at its
 * middle, adds it hidden over a view, and shows or hides both together.
 */
#include "platform/ui/BusyWheel.hpp"

#include "platform/ui/ActivityIndicatorView.hpp"
#include "platform/ui/Layer.hpp"

namespace plat {

BusyWheel::BusyWheel(View& over)
{
    const Rect bounds = over.bounds();
    const double side = 88;
    m_square = std::make_shared<View>(Rect { (bounds.width() - side) / 2, (bounds.height() - side) / 2, side, side });
    m_square->setBackgroundColor(Color::blackColor().withAlphaComponent(0.6));
    m_square->layer()->setCornerRadius(10);
    // Flexible margins on every side keep the square centred when the view it covers is resized.
    m_square->setAutoresizingMask(View::FlexibleLeftMargin | View::FlexibleRightMargin | View::FlexibleTopMargin | View::FlexibleBottomMargin);
    m_square->setUserInteractionEnabled(false);
    m_indicator = std::make_shared<ActivityIndicatorView>(ActivityIndicatorView::Style::WhiteLarge);
    m_indicator->setCenter({ side / 2, side / 2 });
    m_square->addSubview(m_indicator);
    m_square->setHidden(true);
    over.addSubview(m_square);
}

void BusyWheel::setShown(bool shown)
{
    m_square->setHidden(!shown);
    if (shown)
        m_indicator->startAnimating();
    else
        m_indicator->stopAnimating();
}

bool BusyWheel::isShown() const
{
    // Counts as shown only while the square is visible and the wheel is turning.
    return !m_square->isHidden() && m_indicator->isAnimating();
}

}
