/*
 * Cells here draw their whole face by hand. Each WkTableViewCell owns a WkTableViewCellView
 * covering its frame except the bottom point, and that view's drawRect calls back into the cell's
 * drawContentView. layoutSubviews hides and detaches the stock content view, so only the drawn
 * face shows. WkIndicatorCell draws a title and a rounded count badge, and calls redisplay
 * whenever its text, count, selection, highlight or editing state changes. Its count font is one
 * object shared by all indicator cells and is swapped when a count crosses 100.
 */
#include "src/widgets/WkTableViewCell.hpp"

#include "platform/graphics/GraphicsContext.hpp"
#include "platform/graphics/StringDrawing.hpp"
#include "src/widgets/WkViewCategory.hpp"

void WkTableViewCellView::drawRect(plat::GraphicsContext& context, const plat::Rect& rect)
{
    // The face draws only while its superview is a WkTableViewCell; under any other view it draws
    // nothing.
    if (auto* cell = dynamic_cast<WkTableViewCell*>(superview()))
        cell->drawContentView(context, rect);
}

WkTableViewCell::WkTableViewCell(Style style, std::optional<std::string> reuseIdentifier)
    : TableViewCell(style, std::move(reuseIdentifier))
    , m_mainView(std::make_shared<WkTableViewCellView>())
{
    m_mainView->setOpaque(true);
    addSubview(m_mainView);
    // The height minus one leaves the bottom point uncovered: a 320 by 44 frame gives a 0, 0, 320,
    // 43 face.
    m_mainView->setFrame({ 0, 0, frame().width(), frame().height() - 1 });
}

WkTableViewCell::WkTableViewCell(const plat::Rect&, std::optional<std::string> reuseIdentifier)
    : WkTableViewCell(Style::Default, std::move(reuseIdentifier))
{
}

void WkTableViewCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    // This runs after every base layout pass, so the stock content view never covers the drawn
    // face; redisplay then redraws both cell and face.
    contentView()->setHidden(true);
    contentView()->removeFromSuperview();
    redisplay();
}

void WkTableViewCell::setFrame(const plat::Rect& frame)
{
    TableViewCell::setFrame(frame);
    // The guard skips resizing while there is no face view.
    if (m_mainView) {
        m_mainView->setFrame({ 0, 0, frame.width(), frame.height() - 1 });
        m_mainView->setNeedsDisplay();
    }
}

void WkTableViewCell::redisplay()
{
    setNeedsDisplay();
    m_mainView->setNeedsDisplay();
}

void WkTableViewCell::drawContentView(plat::GraphicsContext&, const plat::Rect&)
{
}

namespace {

// Text sits 12 points in from each edge of the face, gives up a further 45 points on the right for
// the badge, and moves 30 points right while editing.
constexpr double kTextInset = 12;
constexpr double kBadgeRoom = 45;
constexpr double kEditingShift = 30;

const plat::Font& textFont()
{
    static const plat::Font font = plat::Font::boldSystemFont(18);
    return font;
}

// This is not const, unlike textFont, because setCount assigns a new font in place, and that
// changes the font for every indicator cell at once.
plat::Font& sharedCountFont()
{
    static plat::Font font = plat::Font::boldSystemFont(16);
    return font;
}

const plat::Color kCountColor = plat::Color::whiteColor();
const plat::Color kBadgeColor { 140 / 255.0, 153 / 255.0, 180 / 255.0, 1 };

}

WkIndicatorCell::WkIndicatorCell(Style style, std::optional<std::string> reuseIdentifier)
    : WkTableViewCell(style, std::move(reuseIdentifier))
{
}

WkIndicatorCell::WkIndicatorCell(const plat::Rect&, std::optional<std::string> reuseIdentifier)
    : WkIndicatorCell(Style::Default, std::move(reuseIdentifier))
{
}

const plat::Font& WkIndicatorCell::countFont()
{
    return sharedCountFont();
}

void WkIndicatorCell::setText(std::optional<std::string> text)
{
    m_text = std::move(text);
    redisplay();
}

void WkIndicatorCell::setCount(int count)
{
    if (count == m_count)
        return;
    // The font changes only when a count crosses 100. Going from 99 to 150 switches to 12 pt, 150
    // to 120 changes nothing, and 120 to 5 switches back to 16 pt. Because m_count starts at 0, a
    // first count of 100 or more switches too.
    if (count >= 100 && m_count <= 99)
        sharedCountFont() = plat::Font::boldSystemFont(12);
    else if (count <= 99 && m_count >= 100)
        sharedCountFont() = plat::Font::boldSystemFont(16);
    m_count = count;
    // The text is kept so that drawing does not format the number each time.
    m_countString = std::to_string(count);
    redisplay();
}

void WkIndicatorCell::setSelected(bool selected, bool animated)
{
    WkTableViewCell::setSelected(selected, animated);
    redisplay();
}

void WkIndicatorCell::setHighlighted(bool highlighted, bool animated)
{
    WkTableViewCell::setHighlighted(highlighted, animated);
    redisplay();
}

void WkIndicatorCell::willTransitionToState(bool editing)
{
    WkTableViewCell::willTransitionToState(editing);
    redisplay();
}

plat::Rect WkIndicatorCell::textRect(const plat::Rect& rect) const
{
    // For a 320 by 43 face this gives x 12, y 12, width 320 − 24 − 45 = 251 and height 19.
    plat::Rect text { rect.x() + kTextInset, rect.y() + kTextInset, rect.width() - 2 * kTextInset - kBadgeRoom,
        rect.height() - 2 * kTextInset };
    if (isEditing())
        text.origin.x += kEditingShift;
    return text;
}

void WkIndicatorCell::drawContentView(plat::GraphicsContext& context, const plat::Rect& rect)
{
    // While selected or highlighted, the background is cleared and the title turns white.
    const bool lit = isSelected() || isHighlighted();
    context.setFillColor(lit ? plat::Color::clearColor() : plat::Color::whiteColor());
    context.fillRect(rect);

    const plat::Rect text = textRect(rect);
    if (m_text) {
        context.setFillColor(lit ? plat::Color::whiteColor() : plat::Color::blackColor());
        plat::drawInRect(context, *m_text, text, textFont(), plat::LineBreakMode::TailTruncation);
    }
    // No badge is drawn for a zero or negative count, or while editing.
    if (m_count > 0 && !isEditing()) {
        // The badge starts at the right edge of the text rect. In a 320-wide face it spans x 263
        // to 293, inside the 45-point room. Its y of 12 is fixed and does not follow the face
        // rect. Counts of 100 or more are drawn 2 points lower because they use the smaller 12 pt
        // font.
        const double badgeX = text.x() + text.width();
        context.setFillColor(kBadgeColor);
        WkCategory::drawRoundRectangleInRect(context, { badgeX, 12, 30, 20 }, 10);
        context.setFillColor(kCountColor);
        plat::drawInRect(context, m_countString, { badgeX, m_count <= 99 ? 12.0 : 14.0, 30, 20 }, countFont(),
            plat::LineBreakMode::Clip, plat::TextAlignment::Center);
    }
}
