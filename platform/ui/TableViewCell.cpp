/*
 * Builds and draws one table row: labels and an image made on first use inside a content view and
 * placed by the cell's style, plus the selection fill, separator, grouped rounded shape and
 * accessory drawn by drawRect. layoutSubviews first sizes the content view, leaving room for the
 * accessory, indentation, the editing inset and a one-point separator, then layoutLabels places
 * the labels inside it. Selection and highlight both go through setSelected, which adds or removes
 * the selected background view, relights the labels and asks for a redraw. showsSelection is the
 * single test that drawing and label highlighting share.
 */
#include "platform/ui/TableViewCell.hpp"

#include "platform/graphics/Font.hpp"
#include "platform/graphics/GraphicsContext.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"

#include <algorithm>

namespace plat {

namespace {

// Radius of the rounded corners that Top, Bottom and Single cells get in a grouped table.
constexpr double kCornerRadius = 8;

// Gray gets a light gray and any other style gets blue; drawRect calls this only while
// showsSelection holds, so the None style never gets here.
Color selectionColor(TableViewCell::SelectionStyle style)
{
    return style == TableViewCell::SelectionStyle::Gray ? Color::withWhite(0.75) : Color::withRed(0.02, 0.45, 0.94);
}

// Walks the rect from the top of the left edge, across the top, down the right and back along the
// bottom, making each corner an arc of radius 8 or a sharp point. Only Top and Single round their
// top corners and only Bottom and Single their bottom ones, so Middle stays a plain rectangle and
// stacked cells join into one rounded group. The path is only built here; the caller fills and
// strokes it.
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

// The content view starts one point shorter than the 320x44 cell, leaving the bottom line for a
// separator.
TableViewCell::TableViewCell(Style style, std::optional<std::string> reuseIdentifier)
    : View({ 0, 0, 320, 44 })
    , m_style(style)
    , m_reuseIdentifier(std::move(reuseIdentifier))
    , m_contentView(std::make_shared<View>(Rect { 0, 0, 320, 43 }))
{
    // Grouped cells fill only their rounded shape, and cells with a background view fill nothing,
    // so the cell cannot claim to paint every pixel.
    setOpaque(false);
    addSubview(m_contentView);
}

const std::shared_ptr<Label>& TableViewCell::textLabel()
{
    // Made once and kept, so the font, color and alignment come from the style the cell was
    // constructed with.
    if (!m_textLabel) {
        m_textLabel = std::make_shared<Label>();
        // No background of its own, so the cell's fill or selection color shows through; the white
        // highlighted text is used when highlightLabels lights the label.
        m_textLabel->setBackgroundColor(std::nullopt);
        m_textLabel->setHighlightedTextColor(Color::whiteColor());
        switch (m_style) {
        case Style::Default: m_textLabel->setFont(Font::boldSystemFont(20)); break;
        case Style::Value1: m_textLabel->setFont(Font::boldSystemFont(17)); break;
        case Style::Value2:
            m_textLabel->setFont(Font::boldSystemFont(12));
            m_textLabel->setTextColor(Color::withRed(0.32, 0.4, 0.57));
            m_textLabel->setTextAlignment(TextAlignment::Right);
            break;
        case Style::Subtitle: m_textLabel->setFont(Font::boldSystemFont(18)); break;
        }
        m_contentView->addSubview(m_textLabel);
        // Labels get their frames only in layoutLabels, so a new label needs another layout pass.
        setNeedsLayout();
    }
    return m_textLabel;
}

std::shared_ptr<Label> TableViewCell::detailTextLabel()
{
    // The default style never has a detail label; every call returns null, and layoutLabels then
    // treats the row as having no detail.
    if (m_style == Style::Default)
        return nullptr;
    if (!m_detailTextLabel) {
        m_detailTextLabel = std::make_shared<Label>();
        m_detailTextLabel->setBackgroundColor(std::nullopt);
        m_detailTextLabel->setHighlightedTextColor(Color::whiteColor());
        switch (m_style) {
        case Style::Value1:
            m_detailTextLabel->setFont(Font::systemFont(17));
            m_detailTextLabel->setTextColor(Color::withRed(0.22, 0.33, 0.53));
            m_detailTextLabel->setTextAlignment(TextAlignment::Right);
            break;
        case Style::Value2: m_detailTextLabel->setFont(Font::boldSystemFont(15)); break;
        // Only Subtitle reaches here, because Default returned above.
        default:
            m_detailTextLabel->setFont(Font::systemFont(14));
            m_detailTextLabel->setTextColor(Color::withWhite(0.5));
            break;
        }
        m_contentView->addSubview(m_detailTextLabel);
        setNeedsLayout();
    }
    return m_detailTextLabel;
}

const std::shared_ptr<ImageView>& TableViewCell::imageView()
{
    if (!m_imageView) {
        m_imageView = std::make_shared<ImageView>();
        m_contentView->addSubview(m_imageView);
        setNeedsLayout();
    }
    return m_imageView;
}

void TableViewCell::layoutLabels()
{
    // Works in the content view's bounds, which layoutSubviews narrows before calling this, so the
    // content view must be sized first.
    Rect area = m_contentView->bounds();
    double left = 10;
    // The image is scaled to at most the content height, keeping its shape: in a 43-high area an
    // 80x80 image becomes 43x43 and the text starts at 53, while a 60x40 image stays as it is and
    // the text starts at 70. An image of zero height gets zero width.
    if (m_imageView && !m_imageView->image().isEmpty()) {
        Size size = m_imageView->image().size();
        double height = std::min(size.height, area.size.height);
        double width = size.height > 0 ? size.width * height / size.height : 0;
        m_imageView->setFrame({ 0, (area.size.height - height) / 2, width, height });
        left = width + 10;
    } else if (m_imageView) {
        m_imageView->setFrame({});
    }
    // Text keeps 10 points free on each side: a 290-wide content view with no image leaves 270,
    // never less than zero.
    double width = std::max(0.0, area.size.width - left - 10);
    auto textHeight = [](const std::shared_ptr<Label>& label) { return label ? label->font().lineHeight() : 0.0; };
    // Empty or unset detail text counts as no detail, so Value1's title takes the full width and
    // Subtitle centres the title on its own.
    bool hasDetail = m_detailTextLabel && m_detailTextLabel->text() && !m_detailTextLabel->text()->empty();
    switch (m_style) {
    case Style::Default:
        if (m_textLabel)
            m_textLabel->setFrame({ left, 0, width, area.size.height });
        break;
    case Style::Value1: {
        double detailWidth = 0;
        if (hasDetail) {
            // The detail hugs the right edge and takes at most half the width: with width 270 and
            // a detail that fits in 50, it sits at left + 220 and the title gets 270 - 50 - 6 =
            // 214, leaving a 6-point gap.
            detailWidth = std::min(width / 2, m_detailTextLabel->sizeThatFits({ width, area.size.height }).width);
            m_detailTextLabel->setFrame({ left + width - detailWidth, 0, detailWidth, area.size.height });
        }
        if (m_textLabel)
            m_textLabel->setFrame({ left, 0, std::max(0.0, width - detailWidth - 6), area.size.height });
        break;
    }
    case Style::Value2:
        // Value2 ignores the image and uses fixed columns: a 67-wide title from x 10 and the
        // detail from 83 up to 10 short of the right edge.
        if (m_textLabel)
            m_textLabel->setFrame({ 10, 0, 67, area.size.height });
        if (m_detailTextLabel)
            m_detailTextLabel->setFrame({ 83, 0, std::max(0.0, area.size.width - 93), area.size.height });
        break;
    case Style::Subtitle: {
        // Title and detail stack as one block centred vertically, each one line high; with lines
        // of 22 and 17 in a 43-high area the block starts at 2. Without detail text the detail
        // label gets zero height.
        double title = textHeight(m_textLabel);
        double detail = hasDetail ? textHeight(m_detailTextLabel) : 0;
        double top = (area.size.height - title - detail) / 2;
        if (m_textLabel)
            m_textLabel->setFrame({ left, top, width, title });
        if (m_detailTextLabel)
            m_detailTextLabel->setFrame({ left, top + title, width, detail });
        break;
    }
    }
}

void TableViewCell::highlightLabels()
{
    // Highlight lights the labels as well as selection does, but style None never lights them.
    bool lit = showsSelection();
    if (m_textLabel)
        m_textLabel->setHighlighted(lit);
    if (m_detailTextLabel)
        m_detailTextLabel->setHighlighted(lit);
}

void TableViewCell::addBackgroundView(const std::shared_ptr<View>& view)
{
    // Background views fill the cell, resize with it and go to index 0, under the content view and
    // any accessory view.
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
    // drawRect skips its own fill while a background view is set, so the cell must redraw.
    setNeedsDisplay();
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> view)
{
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->removeFromSuperview();
    m_selectedBackgroundView = std::move(view);
    // Running setSelected again with the current state puts the new view in at once if the cell is
    // showing selection.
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
        // The superview check keeps the view from being inserted again on each call while
        // selection stays shown.
        if (showsSelection() && m_selectedBackgroundView->superview() != this)
            addBackgroundView(m_selectedBackgroundView);
        else if (!showsSelection())
            m_selectedBackgroundView->removeFromSuperview();
    }
    highlightLabels();
    setNeedsDisplay();
}

void TableViewCell::setHighlighted(bool highlighted, bool)
{
    m_highlighted = highlighted;
    // Highlight reuses setSelected with the unchanged selected flag, so both states share one path
    // for the selected background, the labels and the redraw.
    setSelected(m_selected, false);
}

void TableViewCell::setEditing(bool editing, bool)
{
    // A call with the current state does nothing, so willTransitionToState runs only on a real
    // change and before m_editing flips.
    if (editing == m_editing)
        return;
    willTransitionToState(editing);
    m_editing = editing;
    setNeedsLayout();
    setNeedsDisplay();
}

void TableViewCell::prepareForReuse()
{
    // Clears both flags, which removes the selected background view and turns off the label
    // highlight.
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
    // An accessory view keeps its own size and is centred 10 points from the right edge; a drawn
    // accessory type reserves kAccessoryWidth + 10 = 30 points.
    double accessory = 0;
    if (m_accessoryView) {
        Size size = m_accessoryView->bounds().size;
        accessory = size.width + 10;
        m_accessoryView->setFrame({ area.maxX() - size.width - 10, (area.size.height - size.height) / 2, size.width, size.height });
    } else if (m_accessoryType != AccessoryType::None) {
        accessory = kAccessoryWidth + 10;
    }
    // Indentation plus 32 points while editing moves the content right and narrows it: level 2 at
    // width 10 while editing gives 52.
    double indent = m_indentationLevel * m_indentationWidth + (m_editing ? 32 : 0);
    // Only ungrouped cells with a separator give up the bottom point, which drawRect fills with
    // the separator color; grouped cells draw a border instead.
    bool separated = m_separatorStyle != SeparatorStyle::None && m_groupPosition == GroupPosition::None;
    m_contentView->setFrame({ area.origin.x + indent, area.origin.y, std::max(0.0, area.size.width - accessory - indent),
        area.size.height - (separated ? 1 : 0) });
    layoutLabels();
}

void TableViewCell::drawRect(GraphicsContext& context, const Rect&)
{
    Rect area = bounds();
    bool grouped = m_groupPosition != GroupPosition::None;
    // The fill is the selection color when selection shows without a selected background view;
    // otherwise the cell's background color or white, unless a background view covers the cell, in
    // which case nothing is filled.
    std::optional<Color> fill;
    if (showsSelection() && !m_selectedBackgroundView)
        fill = selectionColor(m_selectionStyle);
    else if (!m_backgroundView)
        fill = backgroundColor() ? backgroundColor() : std::optional<Color>(Color::whiteColor());
    if (grouped) {
        // A background view of the cell's own is its whole background: the
        // group's white shape and border are not drawn under it.
        if (fill) {
            // Inset by half a point so the one-point border stays inside the bounds.
            Rect inner { area.origin.x + 0.5, area.origin.y + 0.5, area.size.width - 1, area.size.height - 1 };
            addCellShape(context, inner, m_groupPosition);
            context.setFillColor(*fill);
            context.setStrokeColor(Color::withWhite(0.67));
            context.setLineWidth(1);
            context.drawPath(PathDrawingMode::FillStroke);
        }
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
    // An accessory view takes the place of the drawn accessory, and None draws nothing.
    if (m_accessoryView || m_accessoryType == AccessoryType::None)
        return;
    double centreY = area.size.height / 2;
    // Glyphs go in a kAccessoryWidth-wide box 10 points from the right edge, the room
    // layoutSubviews reserved.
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
        // The checkmark has its own dark blue, turning white while selection shows.
        context.setStrokeColor(showsSelection() ? Color::whiteColor() : Color::withRed(0.2, 0.3, 0.5));
        context.beginPath();
        context.moveToPoint({ x + 3, centreY });
        context.addLineToPoint({ x + 8, centreY + 5 });
        context.addLineToPoint({ x + 17, centreY - 7 });
        context.strokePath();
        break;
    case AccessoryType::DetailDisclosureButton:
        // The detail button stays a blue 20-point circle with a white chevron whether or not
        // selection shows.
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
