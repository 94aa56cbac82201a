/*
 * Builds the empty-state view: a gradient background, a grey icon made from an image's alpha
 * shape, and two centred labels. Every constructor ends in the first one, which shades the icon
 * through maskedImageWithImage and adds the subviews. layoutSubviews then lifts the icon slightly
 * above centre and puts the labels under it. Built-in icons are picked by code from a name table
 * and loaded from the kit's bundle.
 */
#include "src/widgets/WkEmptyView.hpp"

#include "platform/graphics/GraphicsContext.hpp"
#include "platform/ui/ImageContext.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/Screen.hpp"
#include "src/widgets/WkGlobal.hpp"
#include "src/widgets/WkImageCategory.hpp"

#include <algorithm>
#include <cmath>

namespace {

plat::Color rgb(int red, int green, int blue)
{
    // Channels given as 0–255 are scaled to 0–1 at full opacity; for example 128 becomes about
    // 0.502.
    return { red / 255.0, green / 255.0, blue / 255.0, 1 };
}

const plat::Color kBackgroundTop = rgb(242, 244, 246);
const plat::Color kBackgroundBottom = rgb(225, 229, 235);
const plat::Color kIconTop = rgb(174, 182, 195);
const plat::Color kIconBottom = rgb(197, 202, 211);
const plat::Color kTextColor = rgb(128, 136, 149);

// Indexed by the WkEmptyViewImage codes, so the order must match the enum: code 11 is "star".
constexpr const char* kIconNames[] = { "chatbubble", "clock", "compass", "eye", "heart", "movieclip", "note", "photos",
    "pictureframe", "search", "sign", "star", "stopwatch", "key", "malePerson", "television" };

std::shared_ptr<plat::Label> makeLabel(const plat::Font& font, std::optional<std::string> text)
{
    auto label = std::make_shared<plat::Label>();
    label->setBackgroundColor(plat::Color::clearColor());
    label->setFont(font);
    label->setTextColor(kTextColor);
    label->setTextAlignment(plat::TextAlignment::Center);
    label->setShadowColor(plat::Color::whiteColor());
    label->setShadowOffset({ 0, 1 });
    label->setText(std::move(text));
    return label;
}

}

WkEmptyView::WkEmptyView(const plat::Rect& frame, const plat::Image& mask, std::optional<std::string> title,
    std::optional<std::string> subtitle)
    : WkGradientView(frame)
    , m_titleLabel(makeLabel(plat::Font::boldSystemFont(18), std::move(title)))
    , m_subtitleLabel(makeLabel(plat::Font::systemFont(14), std::move(subtitle)))
    , m_imageView(std::make_shared<plat::ImageView>(maskedImageWithImage(mask)))
{
    setBackgroundColor(plat::Color::whiteColor());
    setColors(std::vector { kBackgroundTop, kBackgroundBottom });
    setStartPoint({ 0, 0 });
    setEndPoint({ 0, 1 });

    // The size comes from the image view built with the masked image. This first placement only
    // centres it; layoutSubviews later lifts it.
    const plat::Size icon = m_imageView->bounds().size;
    m_imageView->setFrame({ std::trunc(frame.width() * 0.5) - icon.width * 0.5,
        std::trunc(frame.height() * 0.5) - icon.height * 0.5, icon.width, icon.height });
    addSubview(m_imageView);
    addSubview(m_subtitleLabel);
    addSubview(m_titleLabel);
}

WkEmptyView::WkEmptyView(const plat::Rect& frame, int emptyViewImage, std::optional<std::string> title,
    std::optional<std::string> subtitle)
    : WkEmptyView(frame, predefinedImage(emptyViewImage), std::move(title), std::move(subtitle))
{
}

WkEmptyView::WkEmptyView(const plat::Rect& frame)
    : WkEmptyView(frame, WkEmptyViewImageStar, std::string(), std::string())
{
}

void WkEmptyView::layoutSubviews()
{
    const plat::Size size = bounds().size;
    const plat::Size icon = m_imageView->bounds().size;
    // Centred across, then raised by an eighth of its height. For example, a 100-point-high icon
    // in a 400-point-high view gets y = 200 − (50 + 12.5) = 137.5.
    m_imageView->setFrame({ std::trunc(size.width * 0.5) - icon.width * 0.5,
        std::trunc(size.height * 0.5) - (icon.height * 0.5 + icon.height * 0.125), icon.width, icon.height });
    // The title sits at three quarters of the height unless the icon reaches lower, in which case
    // it starts 4 points below the icon. With the numbers above, max(300, 137 + 100 + 4 = 241)
    // gives 300.
    const double titleY = std::trunc(std::max(size.height * 0.5 + size.height * 0.25,
        std::trunc(m_imageView->frame().y()) + icon.height + 4));
    m_titleLabel->setFrame({ 0, titleY, size.width, 20 });
    m_subtitleLabel->setFrame({ 0, titleY + 20, size.width, 16 });
}

void WkEmptyView::setImage(const plat::Image& image)
{
    m_imageView->setImage(maskedImageWithImage(image));
    // The icon's frame is recomputed from the image view's size in layoutSubviews.
    setNeedsLayout();
}

void WkEmptyView::setEmptyImage(int emptyViewImage)
{
    setImage(predefinedImage(emptyViewImage));
}

std::string WkEmptyView::predefinedImagePath(int emptyViewImage)
{
    const bool known = emptyViewImage >= 0 && emptyViewImage < int(std::size(kIconNames));
    // Codes outside the table fall back to the star instead of indexing past its end.
    const std::string name = kIconNames[known ? emptyViewImage : WkEmptyViewImageStar];
    const bool doubleDensity = int(plat::Screen::mainScreen().scale()) >= 2;
    return "Widgetry.bundle/Images/empty/" + name + (doubleDensity ? "@2x" : "") + ".png";
}

plat::Image WkEmptyView::predefinedImage(int emptyViewImage)
{
    const std::string path = predefinedImagePath(emptyViewImage);
    // The scale is read back from the file name so that a double-density file keeps its point
    // size. A file that fails to load yields an empty image.
    const double scale = path.ends_with("@2x.png") ? 2 : 1;
    return plat::Image::fromFile(WkGlobal::fullBundlePath(path), scale).value_or(plat::Image {});
}

plat::Image WkEmptyView::maskedImageWithImage(const plat::Image& image)
{
    if (image.isEmpty())
        return {};
    const double w = image.size().width, h = image.size().height, s = image.scale();
    // The canvas works in pixels at scale 1 and is two points taller than the image. The result
    // gets the source scale back at the end.
    plat::ImageContext canvas({ w * s, (h + 2) * s }, false, 1);
    plat::GraphicsContext& context = canvas.context();
    context.saveGState();
    context.setShadowWithColor({ 1, 4 }, 4, plat::Color { 0, 0, 0, 0.1 });
    // The shadowed copy is drawn one point (s pixels) lower. The gradient shape is then painted at
    // the top, so the shadow shows below it.
    context.drawImageInRect(image, { 0, s, w * s, h * s });
    context.restoreGState();
    WkEmptyViewCategory::drawMaskedGradientInRect(context, image, { 0, 0, w * s, h * s }, { kIconTop, kIconBottom });
    return canvas.makeImage().withScale(s, plat::ImageOrientation::Up);
}

namespace WkEmptyViewCategory {

void drawGradientInRect(plat::GraphicsContext& context, const plat::Rect& rect, const std::vector<plat::Color>& colors)
{
    // An empty colour list draws nothing, so the masked variant then leaves the shape unpainted.
    if (colors.empty())
        return;
    context.saveGState();
    context.clipToRect(rect);
    context.drawLinearGradient(plat::Gradient(colors), { 0, 0 }, { 0, rect.height() },
        plat::Gradient::DrawsBeforeStartLocation | plat::Gradient::DrawsAfterEndLocation);
    context.restoreGState();
}

void drawMaskedGradientInRect(plat::GraphicsContext& context, const plat::Image& image, const plat::Rect& rect,
    const std::vector<plat::Color>& colors)
{
    WkCategory::drawThroughImageShape(context, image, rect, [&] { drawGradientInRect(context, rect, colors); });
}

}
