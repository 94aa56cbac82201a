/*
 * Builds and drives the slider's draggable button. The factory attaches a tap recogniser that
 * reports to the owning slider. The touch handlers turn a drag into button positions, which the
 * slider clamps and converts to a slide ratio; lifting or cancelling the touch hands the decision
 * back to the slider. Drawing reads the slider's current ratio to fade the title as the button
 * moves away from the middle, and a spinner added by setLoading takes the title's place.
 */
#include "src/camera/slider/SlCenterView.hpp"

#include "platform/graphics/GraphicsContext.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/StringDrawing.hpp"
#include "platform/ui/ActivityIndicatorView.hpp"
#include "platform/ui/TapGestureRecognizer.hpp"
#include "platform/ui/Touch.hpp"
#include "src/camera/controls/ViewPositioning.hpp"
#include "src/camera/slider/SlSlider.hpp"
#include "src/camera/slider/SlSliderGeometry.hpp"

#include <cmath>

plat::Font SlCenterView::titleFont()
{
    return SlSliderGeometry::fontNamed("HelveticaNeue", 14, false);
}

std::shared_ptr<SlCenterView> SlCenterView::sliderButtonForSlider(SlSlider* slider, std::optional<std::string> title)
{
    auto button = std::make_shared<SlCenterView>(slider, std::move(title));
    // Recognisers hold their view weakly, so this waits until the button is owned.
    button->addGestureRecognizer(std::make_shared<plat::TapGestureRecognizer>([weakButton = std::weak_ptr<SlCenterView>(button)](plat::GestureRecognizer&) {
        // Either pointer can be empty: the button may be gone, or its slider pointer was set to
        // null when the slider was destroyed, so a late tap does nothing.
        auto pressed = weakButton.lock();
        if (auto* owner = pressed ? pressed->slider() : nullptr)
            owner->tappedCenterView();
    }));
    return button;
}

SlCenterView::SlCenterView(SlSlider* slider, std::optional<std::string> title)
    : SlSliderComponent({}, slider)
{
    setExclusiveTouch(true);
    setTitle(title);
    // Without a title the drawn button is 68×16. A title adds its measured size, so a 40×17 title
    // gives 108×33 and, with the touch margin, a 188×93 frame.
    plat::Size size { 68, 16 };
    if (title) {
        plat::Size titleSize = plat::sizeWithFont(*title, titleFont());
        size.width += titleSize.width;
        size.height += titleSize.height;
    }
    // The margin makes the touch area larger than the drawn button.
    setFrame({ 0, 0, size.width + 80, size.height + 60 });
}

void SlCenterView::setLoading(bool loading)
{
    // Any existing spinner is removed first, so repeated calls never stack spinners and false
    // simply takes it away.
    if (m_activityView) {
        m_activityView->removeFromSuperview();
        m_activityView.reset();
    }
    if (loading) {
        m_activityView = std::make_shared<plat::ActivityIndicatorView>(plat::ActivityIndicatorView::Style::White);
        m_activityView->startAnimating();
        addSubview(m_activityView);
        ViewPositioning::centerInSuperView(*m_activityView);
    }
    // Redraws so the title is hidden or shown again, since drawRect skips the title while a
    // spinner exists.
    setNeedsDisplay();
}

void SlCenterView::touchesBegan(const std::vector<std::shared_ptr<plat::Touch>>& touches, const plat::Event*)
{
    if (auto* owner = slider()) {
        // Highlighting first and then forcing the ratio to 0 leaves the side captions at their
        // highlighted resting alpha.
        owner->setHighlightSlider(true);
        owner->updateWithSlideRatio(0);
    }
    if (!touches.empty())
        m_touchStartPoint = touches.front()->locationInView(this);
}

void SlCenterView::touchesMoved(const std::vector<std::shared_ptr<plat::Touch>>& touches, const plat::Event*)
{
    auto* owner = slider();
    if (!owner || touches.empty())
        return;
    plat::Point point = touches.front()->locationInView(owner);
    // The new centre keeps that offset: with a 148-wide button, a touch begun at x 50 and now at x
    // 200 in the slider gives centre x 200 - 50 + 74 = 224, and y stays where it is.
    owner->setButtonCenterPosition({ point.x - m_touchStartPoint.x + bounds().width() * 0.5, center().y }, false);
}

void SlCenterView::touchesEnded(const std::vector<std::shared_ptr<plat::Touch>>&, const plat::Event*)
{
    if (auto* owner = slider())
        owner->releaseDragShouldCancel(false);
}

void SlCenterView::touchesCancelled(const std::vector<std::shared_ptr<plat::Touch>>&, const plat::Event*)
{
    if (auto* owner = slider())
        owner->releaseDragShouldCancel(true);
}

void SlCenterView::drawRect(plat::GraphicsContext& context, const plat::Rect&)
{
    // The 40/30 inset undoes the constructor's touch margin, so the fill covers only the drawn
    // button.
    plat::Rect button = SlSliderGeometry::insetRect(bounds(), 40, 30);
    context.setFillColor(plat::Color::withWhite(0.7, 1));
    context.addPath(plat::Path::withRoundedRect(button, 20));
    context.fillPath();
    if (isHighlighted()) {
        context.setStrokeColor(plat::Color::withWhite(0, 0.1));
        // The highlight ring is a stroke 3 points outside the button on every side.
        context.addPath(plat::Path::withRoundedRect(SlSliderGeometry::insetRect(button, -3, -3), 20));
        context.strokePath();
    }
    if (m_activityView || !title())
        return;
    // Title alpha is 1 - |ratio|: full in the middle, 0.25 at ratio ±0.75 and gone at either end.
    double ratio = slider() ? std::fabs(slider()->currentSlideRatio()) : 0;
    context.setFillColor(plat::Color::withWhite(1, 1 - ratio));
    // The text box is the button rectangle moved 7 points down.
    plat::Rect textRect { button.x(), button.y() + 7, button.width(), button.height() };
    plat::drawInRect(context, *title(), textRect, titleFont(), plat::LineBreakMode::TailTruncation, plat::TextAlignment::Center);
}
