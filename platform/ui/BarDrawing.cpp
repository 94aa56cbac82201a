/*
 * Draws the bar look: barColor picks the fill, drawBarBackground paints a two-tone band with a
 * darker bottom line, and barButtonText, barButtonSize and drawBarButton turn an item into text, a
 * size and a bordered or plain button. A disabled button and its text are faded 60% of the way
 * toward the bar colour.
 */
#include "platform/ui/BarDrawing.hpp"

#include "platform/graphics/Font.hpp"
#include "platform/graphics/GraphicsContext.hpp"
#include "platform/graphics/StringDrawing.hpp"

#include <algorithm>

namespace plat {

namespace {

// Multiplies each colour channel by factor and clamps it to 0..1, keeping alpha; 1.15 lightens and
// 0.6 darkens.
Color scaled(const Color& color, double factor)
{
    return Color::withRed(std::clamp(color.red * factor, 0.0, 1.0), std::clamp(color.green * factor, 0.0, 1.0),
        std::clamp(color.blue * factor, 0.0, 1.0), color.alpha);
}

// How far a disabled button fades into its bar.
constexpr double kDisabledFade = 0.6;

Color mixed(const Color& color, const Color& into, double amount)
{
    // Linear blend: amount 0 keeps color and 1 gives into; with 0.6, a channel of 1.0 over a bar
    // channel of 0.5 becomes 0.7.
    auto mix = [amount](double a, double b) { return a + (b - a) * amount; };
    return Color::withRed(mix(color.red, into.red), mix(color.green, into.green), mix(color.blue, into.blue), color.alpha);
}

}

Color barColor(BarStyle style, const std::optional<Color>& tint)
{
    // A tint overrides the style entirely; Black and BlackTranslucent differ only in alpha.
    if (tint)
        return *tint;
    if (style == BarStyle::Default)
        return Color::withRed(0.43, 0.52, 0.64);
    return Color::withWhite(0.1, style == BarStyle::BlackTranslucent ? 0.7 : 1);
}

void drawBarBackground(GraphicsContext& context, const Rect& rect, BarStyle style, const std::optional<Color>& tint)
{
    Color base = barColor(style, tint);
    // A 44-high bar gets a 22-high lightened top half, the lower half in the base colour, and then
    // a darker 1-point line over its last row.
    double half = rect.size.height / 2;
    context.setFillColor(scaled(base, 1.15));
    context.fillRect({ rect.origin.x, rect.origin.y, rect.size.width, half });
    context.setFillColor(base);
    context.fillRect({ rect.origin.x, rect.origin.y + half, rect.size.width, rect.size.height - half });
    context.setFillColor(scaled(base, 0.6));
    context.fillRect({ rect.origin.x, rect.origin.y + rect.size.height - 1, rect.size.width, 1 });
}

std::optional<std::string> barButtonText(const BarButtonItem& item)
{
    // A title always wins, even on a system item; a system item with no glyph below (the spaces,
    // for instance) shows no text.
    if (item.title())
        return item.title();
    if (!item.systemItem())
        return std::nullopt;
    switch (*item.systemItem()) {
    case BarButtonItem::SystemItem::Add: return "+";
    case BarButtonItem::SystemItem::Action: return "\u2197";
    case BarButtonItem::SystemItem::Compose: return "\u270E";
    case BarButtonItem::SystemItem::Reply: return "\u21A9";
    case BarButtonItem::SystemItem::Search: return "\u2315";
    case BarButtonItem::SystemItem::Refresh: return "\u21BB";
    case BarButtonItem::SystemItem::Stop: return "\u2715";
    case BarButtonItem::SystemItem::Camera: return "\u25C9";
    case BarButtonItem::SystemItem::Trash: return "\u2421";
    case BarButtonItem::SystemItem::Play: return "\u25B6";
    case BarButtonItem::SystemItem::Pause: return "\u2016";
    case BarButtonItem::SystemItem::Rewind: return "\u25C0\u25C0";
    case BarButtonItem::SystemItem::FastForward: return "\u25B6\u25B6";
    case BarButtonItem::SystemItem::Organize: return "\u25A4";
    case BarButtonItem::SystemItem::Bookmarks: return "\u2630";
    default: return std::nullopt;
    }
}

Size barButtonSize(const std::optional<std::string>& text, double height)
{
    double textWidth = text ? sizeWithFont(*text, Font::boldSystemFont(12)).width : 0;
    // The text gets 20 of padding with a floor of 32 wide; the height is the bar's minus 14,
    // capped at 30. So a 44-high bar gives 30, and a 40-wide text gives 60.
    return { std::max(textWidth + 20, 32.0), std::min(height - 14, 30.0) };
}

void drawBarButton(GraphicsContext& context, const Rect& rect, const std::optional<std::string>& text,
    BarButtonItem::Style style, const Color& barColor, bool bordered, bool pointsLeft, bool enabled)
{
    if (bordered) {
        Color face = style == BarButtonItem::Style::Done ? Color::withRed(0.2, 0.4, 0.8) : scaled(barColor, 0.85);
        if (!enabled)
            face = mixed(face, barColor, kDisabledFade);
        double radius = 5;
        // The back-button arrow takes height/2 - 2 of the width: on a 30-high button the body
        // starts 13 to the right, with the tip at the left middle and straight edges running to
        // the body's top and bottom.
        double arrow = pointsLeft ? rect.size.height / 2 - 2 : 0;
        double left = rect.origin.x + arrow;
        double top = rect.origin.y;
        double right = rect.origin.x + rect.size.width;
        double bottom = top + rect.size.height;
        context.beginPath();
        if (pointsLeft) {
            context.moveToPoint({ rect.origin.x, top + rect.size.height / 2 });
            context.addLineToPoint({ left, top });
        } else {
            context.moveToPoint({ left, top + radius });
            context.addArcToPoint({ left, top }, { left + radius, top }, radius);
        }
        // The right corners are always rounded; on the left the path either runs back toward the
        // tip or rounds both corners.
        context.addArcToPoint({ right, top }, { right, top + radius }, radius);
        context.addArcToPoint({ right, bottom }, { right - radius, bottom }, radius);
        if (pointsLeft) {
            context.addLineToPoint({ left, bottom });
        } else {
            context.addArcToPoint({ left, bottom }, { left, bottom - radius }, radius);
        }
        context.closePath();
        context.setFillColor(face);
        context.setStrokeColor(scaled(barColor, 0.5));
        context.setLineWidth(1);
        context.drawPath(PathDrawingMode::FillStroke);
    }
    if (!text)
        return;
    Font font = Font::boldSystemFont(12);
    Size size = sizeWithFont(*text, font);
    // With the arrow drawn, the text is shifted right by a quarter of the height and centred in
    // the width that remains.
    double arrow = pointsLeft ? rect.size.height / 4 : 0;
    Point origin { rect.origin.x + arrow + (rect.size.width - arrow - size.width) / 2,
        rect.origin.y + (rect.size.height - size.height) / 2 };
    context.setFillColor(enabled ? Color::whiteColor() : mixed(Color::whiteColor(), barColor, kDisabledFade));
    drawAtPoint(context, *text, origin, font);
}

}
