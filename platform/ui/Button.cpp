/*
 * Implements the push button. Each per-state property lives in a PerState map that falls back to
 * the Normal entry, and every setter and state change calls refreshContent to push the current
 * values into the title label and image view, which layoutSubviews then places. Drawing uses the
 * background image if there is one; otherwise it draws a rounded rectangle or, for the fixed-look
 * types, a circle with a glyph.
 */
#include "platform/ui/Button.hpp"

#include "platform/graphics/GraphicsContext.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace plat {

namespace {

// Sizes for the types with a drawn glyph; Custom and RoundedRect get zero, so create returns them
// with an empty frame.
Size fixedSize(Button::Type type)
{
    switch (type) {
    case Button::Type::DetailDisclosure: return { 29, 31 };
    case Button::Type::InfoLight:
    case Button::Type::InfoDark: return { 18, 19 };
    case Button::Type::ContactAdd: return { 29, 29 };
    default: return { 0, 0 };
    }
}

}

template<typename T>
std::optional<T> Button::PerState<T>::lookup(unsigned state) const
{
    // The exact state is tried first, then Normal; any stored value stops the fallback, even an
    // empty Image.
    if (auto it = values.find(state); it != values.end())
        return it->second;
    if (auto it = values.find(Normal); it != values.end())
        return it->second;
    return std::nullopt;
}

std::shared_ptr<Button> Button::create(Type type)
{
    return std::make_shared<Button>(Rect { { 0, 0 }, fixedSize(type) }, type);
}

Button::Button(const Rect& frame, Type type)
    : Control(frame)
    , m_type(type)
    , m_titleLabel(std::make_shared<Label>())
    , m_imageView(std::make_shared<ImageView>())
{
    setOpaque(false);
    m_titleLabel->setBackgroundColor(Color::clearColor());
    m_titleLabel->setOpaque(false);
    m_titleLabel->setFont(Font::boldSystemFont(15));
    m_titleLabel->setTextAlignment(TextAlignment::Center);
    m_titleLabel->setShadowOffset({ 0, 0 });
    // Rounded rectangles start with a dark blue title that turns white when highlighted; every
    // other type starts white, set for Normal only.
    if (type == Type::RoundedRect) {
        m_titleColors.values[Normal] = Color::withRed(0.196, 0.31, 0.522);
        m_titleColors.values[Highlighted] = Color::whiteColor();
    } else {
        m_titleColors.values[Normal] = Color::whiteColor();
    }
    addSubview(m_imageView);
    addSubview(m_titleLabel);
    refreshContent();
}

void Button::setTitle(std::optional<std::string> title, unsigned state)
{
    // Passing no title removes the state's entry, so that state falls back to Normal's again;
    // images have no such removal.
    if (title)
        m_titles.values[state] = *title;
    else
        m_titles.values.erase(state);
    refreshContent();
}

std::optional<std::string> Button::titleForState(unsigned state) const
{
    return m_titles.lookup(state);
}

void Button::setTitleColor(std::optional<Color> color, unsigned state)
{
    if (color)
        m_titleColors.values[state] = *color;
    else
        m_titleColors.values.erase(state);
    refreshContent();
}

std::optional<Color> Button::titleColorForState(unsigned state) const
{
    return m_titleColors.lookup(state);
}

void Button::setTitleShadowColor(std::optional<Color> color, unsigned state)
{
    if (color)
        m_titleShadowColors.values[state] = *color;
    else
        m_titleShadowColors.values.erase(state);
    refreshContent();
}

std::optional<Color> Button::titleShadowColorForState(unsigned state) const
{
    return m_titleShadowColors.lookup(state);
}

void Button::setImage(Image image, unsigned state)
{
    m_images.values[state] = std::move(image);
    refreshContent();
}

Image Button::imageForState(unsigned state) const
{
    return m_images.lookup(state).value_or(Image {});
}

void Button::setBackgroundImage(Image image, unsigned state)
{
    m_backgroundImages.values[state] = std::move(image);
    refreshContent();
}

Image Button::backgroundImageForState(unsigned state) const
{
    return m_backgroundImages.lookup(state).value_or(Image {});
}

void Button::stateDidChange()
{
    refreshContent();
}

void Button::refreshContent()
{
    m_titleLabel->setText(currentTitle());
    // When neither the state nor Normal has a colour, the title is drawn in white.
    m_titleLabel->setTextColor(currentTitleColor().value_or(Color::whiteColor()));
    m_titleLabel->setShadowColor(currentTitleShadowColor());
    m_imageView->setImage(currentImage());
    setNeedsLayout();
    setNeedsDisplay();
}

void Button::layoutSubviews()
{
    const Rect b = bounds();
    const Image image = currentImage();
    const Size imageSize = image.isEmpty() ? Size {} : image.size();
    Size titleSize = m_titleLabel->sizeThatFits({ 0, 0 });
    // The title is cut to the width left beside the image: a 100-wide button with a 30-wide image
    // and a 90-wide title gives a 70-wide title.
    titleSize.width = std::min(titleSize.width, std::max(b.width() - imageSize.width, 0.0));
    const double contentWidth = imageSize.width + titleSize.width;
    double x = b.x();
    switch (contentHorizontalAlignment()) {
    case ContentHorizontalAlignment::Center:
    // Fill centres horizontally just as Center does; floor keeps the content on whole points.
    case ContentHorizontalAlignment::Fill: x += std::floor((b.width() - contentWidth) / 2); break;
    case ContentHorizontalAlignment::Left: break;
    case ContentHorizontalAlignment::Right: x += b.width() - contentWidth; break;
    }
    // x is captured by reference, so the title is placed at x after the image width has been added
    // below.
    auto place = [&](Size size) {
        double y = b.y();
        switch (contentVerticalAlignment()) {
        case ContentVerticalAlignment::Center: y += std::floor((b.height() - size.height) / 2); break;
        // Vertical Fill stretches the piece to the full height instead of its own.
        case ContentVerticalAlignment::Fill: return Rect { x, b.y(), size.width, b.height() };
        case ContentVerticalAlignment::Top: break;
        case ContentVerticalAlignment::Bottom: y += b.height() - size.height; break;
        }
        return Rect { x, y, size.width, size.height };
    };
    m_imageView->setFrame(place(imageSize));
    x += imageSize.width;
    m_titleLabel->setFrame(place(titleSize));
}

Size Button::sizeThatFits(Size) const
{
    // The fixed-look types take their glyph size whatever their content.
    if (m_type != Type::Custom && m_type != Type::RoundedRect)
        return fixedSize(m_type);
    const Image image = currentImage();
    const Size imageSize = image.isEmpty() ? Size {} : image.size();
    const Size titleSize = m_titleLabel->sizeThatFits({ 0, 0 });
    // Image and title sit side by side, as tall as the taller of the two; a background image can
    // only make the result larger.
    Size size { imageSize.width + titleSize.width, std::max(imageSize.height, titleSize.height) };
    const Image background = currentBackgroundImage();
    if (!background.isEmpty()) {
        size.width = std::max(size.width, background.size().width);
        size.height = std::max(size.height, background.size().height);
    }
    return size;
}

void Button::drawRect(GraphicsContext& context, const Rect&)
{
    const Rect b = bounds();
    const Image background = currentBackgroundImage();
    // A background image replaces the button's own drawing entirely.
    if (!background.isEmpty()) {
        context.drawImageInRect(background, b);
        return;
    }
    if (m_type == Type::RoundedRect) {
        // Insetting by half a point makes a 1-point stroke fall on whole pixels. The radius is at
        // most 9, so a 10-high button gets 4.5.
        const Rect inner { b.x() + 0.5, b.y() + 0.5, b.width() - 1, b.height() - 1 };
        const double radius = std::min(9.0, std::min(inner.width(), inner.height()) / 2);
        context.beginPath();
        context.addPath(Path::withRoundedRect(inner, radius));
        context.setFillColor(isHighlighted() ? Color::withRed(0.02, 0.45, 0.96) : Color::whiteColor());
        context.setStrokeColor(Color::withWhite(0.55));
        context.setLineWidth(1);
        context.drawPath(PathDrawingMode::FillStroke);
        return;
    }
    drawFixedLook(context);
}

void Button::drawFixedLook(GraphicsContext& context) const
{
    // Custom has no drawn look of its own; RoundedRect returns in drawRect before reaching this.
    if (m_type == Type::Custom)
        return;
    const Rect b = bounds();
    // For the 29x31 detail disclosure this gives a diameter of 27, a line width of 3 and a glyph
    // arm r of 6.75.
    const double diameter = std::min(b.width(), b.height()) - 2;
    const Rect circle { b.x() + (b.width() - diameter) / 2, b.y() + (b.height() - diameter) / 2, diameter, diameter };
    const Point c { circle.x() + diameter / 2, circle.y() + diameter / 2 };
    const Color ink = m_type == Type::InfoDark ? Color::withWhite(0.2) : Color::whiteColor();
    // InfoDark draws only a dark ring; the other types draw a white ring on a blue disc.
    const Color disc = m_type == Type::InfoDark ? Color::clearColor() : Color::withRed(0.14, 0.44, 0.86);
    context.setFillColor(disc);
    context.fillEllipseInRect(circle);
    context.setStrokeColor(ink);
    context.setLineWidth(std::max(diameter / 9, 1.5));
    context.strokeEllipseInRect(circle);
    const double r = diameter / 4;
    context.beginPath();
    switch (m_type) {
    case Type::DetailDisclosure:
        context.moveToPoint({ c.x - r / 2, c.y - r });
        context.addLineToPoint({ c.x + r / 2, c.y });
        context.addLineToPoint({ c.x - r / 2, c.y + r });
        break;
    case Type::ContactAdd:
        context.moveToPoint({ c.x - r, c.y });
        context.addLineToPoint({ c.x + r, c.y });
        context.moveToPoint({ c.x, c.y - r });
        context.addLineToPoint({ c.x, c.y + r });
        break;
    // Only InfoLight and InfoDark reach this case. The stem is stroked and then the dot is filled
    // in the ink colour, so it returns before the shared stroke below.
    default: // the "i"
        context.moveToPoint({ c.x, c.y - r / 4 });
        context.addLineToPoint({ c.x, c.y + r });
        context.strokePath();
        context.setFillColor(ink);
        context.fillEllipseInRect({ c.x - r / 4, c.y - r - r / 4, r / 2, r / 2 });
        return;
    }
    context.strokePath();
}

}
