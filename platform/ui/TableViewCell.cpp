#include "platform/ui/TableViewCell.hpp"

#include "platform/graphics/GraphicsContext.hpp"

#include <algorithm>

namespace plat {

namespace {

constexpr double kCornerRadius = 8;

Color selectionColor(TableViewCell::SelectionStyle style)
{
    return style == TableViewCell::SelectionStyle::Gray ? Color::withWhite(0.75) : Color::withRed(0.02, 0.45, 0.94);
}

void addCellShape(GraphicsContext& context, const Rect& rect, TableViewCell::GroupPosition position)
{
    bool roundTop = position == TableViewCell::GroupPosition::Top || position == TableViewCell::GroupPosition::Single;
    bool roundBottom = position == TableViewCell::GroupPosition::Bottom || position == TableViewCell::GroupPosition::Single;
    double top = roundTop ? kCornerRadius : 0;
    double bottom = roundBottom ? kCornerRadius : 0;
    context.beginPath();
    context.moveToPoint({ rect.origin.x, rect.origin.y + top });
    if (top > 0)
        context.addArcToPoint(rect.origin, { rect.origin.x + top, rect.origin.y }, top);
    else
        context.addLineToPoint(rect.origin);
    if (top > 0)
        context.addArcToPoint({ rect.maxX(), rect.origin.y }, { rect.maxX(), rect.origin.y + top }, top);
    else
        context.addLineToPoint({ rect.maxX(), rect.origin.y });
    if (bottom > 0)
        context.addArcToPoint({ rect.maxX(), rect.maxY() }, { rect.maxX() - bottom, rect.maxY() }, bottom);
    else
        context.addLineToPoint({ rect.maxX(), rect.maxY() });
    if (bottom > 0)
        context.addArcToPoint({ rect.origin.x, rect.maxY() }, { rect.origin.x, rect.maxY() - bottom }, bottom);
    else
        context.addLineToPoint({ rect.origin.x, rect.maxY() });
    context.closePath();
}

}

TableViewCell::TableViewCell(Style style, std::optional<std::string> reuseIdentifier)
    : View({ 0, 0, 320, 44 })
    , m_style(style)
    , m_reuseIdentifier(std::move(reuseIdentifier))
    , m_contentView(std::make_shared<View>(Rect { 0, 0, 320, 43 }))
{
    setOpaque(false);
    addSubview(m_contentView);
}

void TableViewCell::addBackgroundView(const std::shared_ptr<View>& view)
{
    view->setFrame(bounds());
    view->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    insertSubviewAtIndex(view, 0);
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> view)
{
    if (m_backgroundView)
        m_backgroundView->removeFromSuperview();
    m_backgroundView = std::move(view);
    if (m_backgroundView)
        addBackgroundView(m_backgroundView);
    setNeedsDisplay();
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> view)
{
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->removeFromSuperview();
    m_selectedBackgroundView = std::move(view);
    setSelected(m_selected, false);
}

void TableViewCell::setAccessoryType(AccessoryType type)
{
    m_accessoryType = type;
    setNeedsLayout();
    setNeedsDisplay();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view)
{
    if (m_accessoryView)
        m_accessoryView->removeFromSuperview();
    m_accessoryView = std::move(view);
    if (m_accessoryView)
        addSubview(m_accessoryView);
    setNeedsLayout();
}

void TableViewCell::setSelected(bool selected, bool)
{
    m_selected = selected;
    if (m_selectedBackgroundView) {
        if (showsSelection() && m_selectedBackgroundView->superview() != this)
            addBackgroundView(m_selectedBackgroundView);
        else if (!showsSelection())
            m_selectedBackgroundView->removeFromSuperview();
    }
    setNeedsDisplay();
}

void TableViewCell::setHighlighted(bool highlighted, bool)
{
    m_highlighted = highlighted;
    setSelected(m_selected, false);
}

void TableViewCell::setEditing(bool editing, bool)
{
    if (editing == m_editing)
        return;
    willTransitionToState(editing);
    m_editing = editing;
    setNeedsLayout();
    setNeedsDisplay();
}

void TableViewCell::prepareForReuse()
{
    setSelected(false, false);
    setHighlighted(false, false);
}

void TableViewCell::setSeparator(SeparatorStyle style, const Color& color)
{
    m_separatorStyle = style;
    m_separatorColor = color;
    setNeedsDisplay();
}

void TableViewCell::setGroupPosition(GroupPosition position)
{
    m_groupPosition = position;
    setNeedsDisplay();
}

void TableViewCell::layoutSubviews()
{
    Rect area = bounds();
    double accessory = 0;
    if (m_accessoryView) {
        Size size = m_accessoryView->bounds().size;
        accessory = size.width + 10;
        m_accessoryView->setFrame({ area.maxX() - size.width - 10, (area.size.height - size.height) / 2, size.width, size.height });
    } else if (m_accessoryType != AccessoryType::None) {
        accessory = kAccessoryWidth + 10;
    }
    double indent = m_indentationLevel * m_indentationWidth + (m_editing ? 32 : 0);
    bool separated = m_separatorStyle != SeparatorStyle::None && m_groupPosition == GroupPosition::None;
    m_contentView->setFrame({ area.origin.x + indent, area.origin.y, std::max(0.0, area.size.width - accessory - indent),
        area.size.height - (separated ? 1 : 0) });
}

void TableViewCell::drawRect(GraphicsContext& context, const Rect&)
{
    Rect area = bounds();
    bool grouped = m_groupPosition != GroupPosition::None;
    std::optional<Color> fill;
    if (showsSelection() && !m_selectedBackgroundView)
        fill = selectionColor(m_selectionStyle);
    else if (!m_backgroundView)
        fill = backgroundColor() ? backgroundColor() : std::optional<Color>(Color::whiteColor());
    if (grouped) {
        Rect inner { area.origin.x + 0.5, area.origin.y + 0.5, area.size.width - 1, area.size.height - 1 };
        addCellShape(context, inner, m_groupPosition);
        context.setFillColor(fill ? *fill : Color::whiteColor());
        context.setStrokeColor(Color::withWhite(0.67));
        context.setLineWidth(1);
        context.drawPath(PathDrawingMode::FillStroke);
    } else {
        if (fill) {
            context.setFillColor(*fill);
            context.fillRect(area);
        }
        if (m_separatorStyle != SeparatorStyle::None) {
            context.setFillColor(m_separatorColor);
            context.fillRect({ area.origin.x, area.maxY() - 1, area.size.width, 1 });
        }
    }
    if (m_accessoryView || m_accessoryType == AccessoryType::None)
        return;
    double centreY = area.size.height / 2;
    double x = area.maxX() - 10 - kAccessoryWidth;
    Color ink = showsSelection() ? Color::whiteColor() : Color::withWhite(0.5);
    context.setLineWidth(3);
    switch (m_accessoryType) {
    case AccessoryType::DisclosureIndicator:
        context.setStrokeColor(ink);
        context.beginPath();
        context.moveToPoint({ x + 8, centreY - 5 });
        context.addLineToPoint({ x + 13, centreY });
        context.addLineToPoint({ x + 8, centreY + 5 });
        context.strokePath();
        break;
    case AccessoryType::Checkmark:
        context.setStrokeColor(showsSelection() ? Color::whiteColor() : Color::withRed(0.2, 0.3, 0.5));
        context.beginPath();
        context.moveToPoint({ x + 3, centreY });
        context.addLineToPoint({ x + 8, centreY + 5 });
        context.addLineToPoint({ x + 17, centreY - 7 });
        context.strokePath();
        break;
    case AccessoryType::DetailDisclosureButton:
        context.setFillColor(Color::withRed(0.15, 0.45, 0.9));
        context.fillEllipseInRect({ x, centreY - 10, 20, 20 });
        context.setStrokeColor(Color::whiteColor());
        context.beginPath();
        context.moveToPoint({ x + 8, centreY - 4 });
        context.addLineToPoint({ x + 12, centreY });
        context.addLineToPoint({ x + 8, centreY + 4 });
        context.strokePath();
        break;
    case AccessoryType::None:
        break;
    }
}

}
