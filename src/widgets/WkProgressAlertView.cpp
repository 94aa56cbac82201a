/*
 * Turns a stock alert into a progress panel. The alert is built with no title, message or buttons,
 * and the title goes to a lazily made label. show() hides the alert's image views, clears its
 * background, and adds the label and a thin bar before the platform shows it. drawRect then paints
 * the dark rounded panel.
 */
#include "src/widgets/WkProgressAlertView.hpp"

#include "platform/graphics/GraphicsContext.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "src/widgets/WkProgressBarView.hpp"
#include "src/widgets/WkViewCategory.hpp"

WkProgressAlertView::WkProgressAlertView(std::optional<std::string> title)
    : AlertView(std::nullopt, std::nullopt, {}, std::nullopt)
{
    // label() makes the label on first call, so the title lands in it even before show().
    label()->setText(std::move(title));
}

void WkProgressAlertView::show()
{
    for (const auto& subview : subviews()) {
        // Every ImageView subview is hidden.
        if (std::dynamic_pointer_cast<plat::ImageView>(subview))
            subview->setHidden(true);
    }
    setBackgroundColor(plat::Color::clearColor());
    addSubview(progressBar());
    addSubview(label());
    setNeedsDisplay();
    AlertView::show();
}

void WkProgressAlertView::hide()
{
    // Dismisses without animation as if button 0 were pressed, even though the alert has no
    // buttons.
    dismissWithClickedButtonIndex(0, false);
}

void WkProgressAlertView::drawRect(plat::GraphicsContext& context, const plat::Rect& rect)
{
    context.setFillColor({ 0, 0, 0, 0.8 });
    // The panel is inset 6 on each side horizontally, keeps its full height and has corner radius
    // 10.
    WkCategory::drawRoundRectangleInRect(context, { rect.x() + 6, rect.y(), rect.width() - 12, rect.height() }, 10);
}

const std::shared_ptr<WkProgressBarView>& WkProgressAlertView::progressBar()
{
    if (!m_progressBar) {
        m_progressBar = std::make_shared<WkProgressBarView>(WkProgressBarView::Thin);
        plat::Rect frame = m_progressBar->frame();
        frame.origin = { 37, 42 };
        m_progressBar->setFrame(frame);
    }
    return m_progressBar;
}

const std::shared_ptr<plat::Label>& WkProgressAlertView::label()
{
    if (!m_label) {
        m_label = std::make_shared<plat::Label>(plat::Rect { 20, 10, 245, 25 });
        m_label->setTextAlignment(plat::TextAlignment::Center);
        m_label->setBackgroundColor(plat::Color::clearColor());
        m_label->setTextColor(plat::Color::whiteColor());
        m_label->setFont(plat::Font::boldSystemFont(16));
    }
    return m_label;
}
