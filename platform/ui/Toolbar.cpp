/*
 * Lays out and draws a toolbar's items in one row. itemRects measures every item, gives flexible
 * spaces an equal share of the width left after the margins, the item widths and the gaps, and
 * centres each item vertically. layoutSubviews places items that carry their own view as subviews,
 * while drawRect paints the background and draws the other buttons itself. Both work the rects out
 * again from the current bounds and items, so the setters only mark the bar for layout or display.
 */
#include "platform/ui/Toolbar.hpp"

#include "platform/ui/BarDrawing.hpp"

namespace plat {

namespace {

// Kept clear at the left and right ends of the bar; kSpacing goes between each pair of
// neighbouring items.
constexpr double kMargin = 6;
constexpr double kSpacing = 8;

}

Toolbar::Toolbar(const Rect& frame)
    : View(frame)
{
    // The bar stretches with its superview's width, and its top margin takes up height changes,
    // which keeps it on the bottom edge.
    setAutoresizingMask(FlexibleWidth | FlexibleTopMargin);
}

void Toolbar::setBarStyle(BarStyle style)
{
    m_barStyle = style;
    setNeedsDisplay();
}

void Toolbar::setTintColor(std::optional<Color> color)
{
    m_tintColor = color;
    setNeedsDisplay();
}

// Custom views must be placed again and drawn buttons redrawn.
void Toolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool)
{
    m_items = std::move(items);
    setNeedsLayout();
    setNeedsDisplay();
}

std::vector<Rect> Toolbar::itemRects() const
{
    double height = bounds().size.height;
    std::vector<Size> sizes;
    double used = 0;
    int flexible = 0;
    for (auto& item : m_items) {
        Size size;
        if (item->systemItem() == BarButtonItem::SystemItem::FlexibleSpace)
            ++flexible;
        else if (item->systemItem() == BarButtonItem::SystemItem::FixedSpace)
            size = { item->width(), 0 };
        else if (item->customView())
            size = item->customView()->bounds().size;
        else
            size = barButtonSize(barButtonText(*item), height);
        // An explicit width wins over the measured one, whatever the kind of item.
        if (item->width() > 0)
            size.width = item->width();
        sizes.push_back(size);
        used += size.width;
    }
    double gaps = m_items.empty() ? 0 : kSpacing * double(m_items.size() - 1);
    // Example: 320 wide, two 60-point buttons around one flexible space gives 320 − 12 − 120 − 16
    // = 172, so the space is 172 wide and the second button runs from 254 to 314. A negative spare
    // leaves flexible spaces at zero width, and the items run past the right edge.
    double spare = bounds().size.width - 2 * kMargin - used - gaps;
    double flexibleWidth = flexible > 0 && spare > 0 ? spare / flexible : 0;
    std::vector<Rect> rects;
    double x = kMargin;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        Size size = sizes[i];
        if (m_items[i]->systemItem() == BarButtonItem::SystemItem::FlexibleSpace)
            size.width = flexibleWidth;
        rects.push_back({ x, (height - size.height) / 2, size.width, size.height });
        x += size.width + kSpacing;
    }
    return rects;
}

void Toolbar::layoutSubviews()
{
    // Only views this bar added are removed, and only while they are still its subviews, so a view
    // moved elsewhere stays where it is.
    for (auto& view : m_placedViews)
        if (view->superview() == this)
            view->removeFromSuperview();
    m_placedViews.clear();
    auto rects = itemRects();
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (auto& view = m_items[i]->customView()) {
            view->setFrame(rects[i]);
            addSubview(view);
            m_placedViews.push_back(view);
        }
    }
}

void Toolbar::drawRect(GraphicsContext& context, const Rect&)
{
    drawBarBackground(context, bounds(), m_barStyle, m_tintColor);
    Color base = barColor(m_barStyle, m_tintColor);
    auto rects = itemRects();
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        auto& item = *m_items[i];
        // Custom views draw themselves and spaces draw nothing.
        if (item.customView() || item.systemItem() == BarButtonItem::SystemItem::FlexibleSpace
            || item.systemItem() == BarButtonItem::SystemItem::FixedSpace)
            continue;
        drawBarButton(context, rects[i], barButtonText(item), item.style(), base, item.style() != BarButtonItem::Style::Plain,
            false, item.isEnabled());
    }
}

}
