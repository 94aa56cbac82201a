/*
 * Draws one notice and sizes it to its contents. Each setter calls adjust, which measures the bold
 * text within kTextLimit and sets the view's bounds and m_messageRect. drawRect then paints an
 * 80%-opaque black rounded rectangle, the white text in m_messageRect and the image centred at the
 * top.
 */
#include "src/widgets/WkAlertView.hpp"

#include "platform/graphics/GraphicsContext.hpp"
#include "platform/graphics/StringDrawing.hpp"
#include "src/widgets/WkViewCategory.hpp"

namespace {

constexpr double kFontSize = 14;
// Text wraps within this box.
constexpr plat::Size kTextLimit { 160, 200 };
constexpr double kSideMargin = 20;
constexpr double kTopMargin = 15;
constexpr double kImageGap = 7;

}

WkAlertView::WkAlertView()
    : View({ 0, 0, 100, 100 })
{
    m_messageRect = { 10, 10, 80, 80 };
    setBackgroundColor(plat::Color::clearColor());
}

void WkAlertView::setMessageText(std::optional<std::string> text)
{
    m_text = std::move(text);
    adjust();
}

void WkAlertView::setImage(plat::Image image)
{
    m_image = std::move(image);
    adjust();
}

void WkAlertView::adjust()
{
    plat::Size textSize;
    if (m_text)
        textSize = plat::sizeWithFontConstrainedToSize(*m_text, plat::Font::boldSystemFont(kFontSize), kTextLimit,
            plat::LineBreakMode::WordWrap);
    // The image reserves its height plus a 7-point gap above the text.
    const double imageBand = m_image.isEmpty() ? 0 : m_image.size().height + kImageGap;
    // For example, text measuring 100 × 34 with no image gives bounds 140 × 64 and a message rect
    // of {20,15,100,39}. A 32-point-high image moves the text down to y = 54 and makes the bounds
    // 103 high.
    setBounds({ 0, 0, textSize.width + 2 * kSideMargin, textSize.height + 2 * kTopMargin + imageBand });
    m_messageRect = { kSideMargin, imageBand + kTopMargin, textSize.width, textSize.height + 5 };
    setNeedsLayout();
    setNeedsDisplay();
}

void WkAlertView::drawRect(plat::GraphicsContext& context, const plat::Rect& rect)
{
    context.setFillColor(plat::Color::withWhite(0, 0.8));
    WkCategory::drawRoundRectangleInRect(context, rect, 10);
    context.setFillColor(plat::Color::whiteColor());
    if (m_text)
        plat::drawInRect(context, *m_text, m_messageRect, plat::Font::boldSystemFont(kFontSize),
            plat::LineBreakMode::WordWrap, plat::TextAlignment::Center);
    if (!m_image.isEmpty())
        context.drawImageAtPoint(m_image, { (rect.width() - m_image.size().width) * 0.5, kTopMargin });
}
