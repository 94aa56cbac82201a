/*
 * Draws a centred row of dots, one per page, and moves the current page one step when a tap ends
 * on either half. m_currentPage holds the value and m_displayedPage the dot drawn bright. The
 * setters keep the two equal; a tap separates them only while display is deferred, until
 * updateCurrentPageDisplay copies the value across.
 */
#include "platform/ui/PageControl.hpp"

#include "platform/graphics/GraphicsContext.hpp"
#include "platform/ui/Touch.hpp"

#include <algorithm>
#include <cmath>

namespace plat {

PageControl::PageControl(const Rect& frame)
    : Control(frame)
{
    // Only the dots are filled, so the rest of the bounds stays see-through.
    setOpaque(false);
}

void PageControl::setNumberOfPages(int pages)
{
    // Negative counts become zero, and the current page is clamped again: at page 4 of 5, setting
    // 3 pages moves it to page 2.
    m_numberOfPages = std::max(pages, 0);
    setCurrentPage(m_currentPage);
}

void PageControl::setCurrentPage(int page)
{
    // The upper bound never drops below 0, so with zero pages the page is 0.
    m_currentPage = std::clamp(page, 0, std::max(m_numberOfPages - 1, 0));
    m_displayedPage = m_currentPage;
    setNeedsDisplay();
}

void PageControl::setHidesForSinglePage(bool hides)
{
    m_hidesForSinglePage = hides;
    setNeedsDisplay();
}

void PageControl::updateCurrentPageDisplay()
{
    m_displayedPage = m_currentPage;
    setNeedsDisplay();
}

Size PageControl::sizeForNumberOfPages(int pages) const
{
    // Three pages give a width of 3 × 16 = 48 and a fixed height of 36.
    return { std::max(pages, 0) * (dotDiameter + dotSpacing), 36 };
}

void PageControl::endTracking(const Touch* touch, const Event* event)
{
    if (!touch || !isInside(*touch))
        return;
    const Rect b = bounds();
    const bool forward = touch->locationInView(this).x >= b.x() + b.width() / 2;
    const int page = std::clamp(m_currentPage + (forward ? 1 : -1), 0, std::max(m_numberOfPages - 1, 0));
    // At either end a tap past it changes nothing and sends no action, for example a left-half tap
    // on page 0.
    if (page == m_currentPage)
        return;
    m_currentPage = page;
    if (!m_defersCurrentPageDisplay)
        m_displayedPage = page;
    setNeedsDisplay();
    sendActionsForControlEvents(ValueChanged, event);
}

void PageControl::drawRect(GraphicsContext& context, const Rect&)
{
    if (m_numberOfPages == 0 || (m_hidesForSinglePage && m_numberOfPages == 1))
        return;
    const Rect b = bounds();
    const double step = dotDiameter + dotSpacing;
    const double width = m_numberOfPages * step - dotSpacing;
    // Floored to whole points; three dots span 3 × 16 − 10 = 38, so in bounds 100 wide starting at
    // 0 they start at 31.
    const double x0 = b.x() + std::floor((b.width() - width) / 2);
    const double y = b.y() + std::floor((b.height() - dotDiameter) / 2);
    for (int i = 0; i < m_numberOfPages; ++i) {
        // The displayed page is drawn opaque white and the others at 0.3 alpha.
        context.setFillColor(Color::withWhite(1, i == m_displayedPage ? 1 : 0.3));
        context.fillEllipseInRect({ x0 + i * step, y, dotDiameter, dotDiameter });
    }
}

}
