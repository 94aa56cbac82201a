/*
 * Builds a tappable section header: a view with a gradient layer that carries a title label and a
 * disclosure button. A tap anywhere on the header and a touch-up inside the button both run the
 * same toggle. The toggle flips the button's selected state, which is the header's own record of
 * whether its section is open, and tells the delegate which section opened or closed, but only for
 * user actions. The header keeps only weak references to its label, button and delegate; the label
 * and button stay alive as its subviews.
 */
#include "src/camera/controls/SectionHeaderView.hpp"

#include "platform/ui/Button.hpp"
#include "platform/ui/GradientLayer.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/TapGestureRecognizer.hpp"

// Giving the view a gradient layer here is what lets gradientLayer() cast layer() without a check.
SectionHeaderView::SectionHeaderView(const plat::Rect& frame)
    : View(frame, std::make_shared<plat::GradientLayer>())
{
}

std::shared_ptr<SectionHeaderView> SectionHeaderView::create(const plat::Rect& frame, std::optional<std::string> title, int section,
    std::weak_ptr<SectionHeaderViewDelegate> delegate)
{
    auto header = std::make_shared<SectionHeaderView>(frame);
    // The toggle holds the header weakly, so the recognizer and button target that live inside the
    // header do not keep it alive; once the header is gone, a tap does nothing.
    std::weak_ptr<SectionHeaderView> weakHeader = header;
    auto toggle = [weakHeader] {
        if (auto header = weakHeader.lock())
            header->toggleOpen();
    };
    header->addGestureRecognizer(std::make_shared<plat::TapGestureRecognizer>([toggle](plat::GestureRecognizer&) { toggle(); }));
    header->m_delegate = std::move(delegate);
    header->setUserInteractionEnabled(true);
    header->m_section = section;

    plat::Rect bounds = header->bounds();
    // The title starts to the right of the disclosure area and is inset 5 points at the top and
    // bottom; a 320×44 header with kDisclosureSize 35 gives (35, 5, 285, 34).
    plat::Rect titleFrame { bounds.x() + kDisclosureSize, bounds.y() + 5, bounds.width() - kDisclosureSize, bounds.height() - 10 };
    auto label = std::make_shared<plat::Label>(titleFrame);
    label->setText(std::move(title));
    label->setBackgroundColor(plat::Color::clearColor());
    header->addSubview(label);
    header->m_titleLabel = label;

    auto button = std::make_shared<plat::Button>(plat::Rect { 0, 5, kDisclosureSize, kDisclosureSize }, plat::Button::Type::Custom);
    button->addTarget([toggle](plat::Control&, const plat::Event*) { toggle(); }, plat::Control::TouchUpInside);
    header->addSubview(button);
    header->m_disclosureButton = button;
    // Starting unselected means every header begins closed.
    button->setSelected(false);
    return header;
}

std::shared_ptr<plat::GradientLayer> SectionHeaderView::gradientLayer() const
{
    return std::static_pointer_cast<plat::GradientLayer>(layer());
}

void SectionHeaderView::toggleOpen()
{
    toggleOpenWithUserAction(true);
}

void SectionHeaderView::toggleOpenWithUserAction(bool userAction)
{
    auto button = m_disclosureButton.lock();
    // Without the button there is no open state to flip, so nothing changes and the delegate hears
    // nothing.
    if (!button)
        return;
    // The state flips even when userAction is false, so a quiet close still changes what the next
    // tap reports.
    button->setSelected(!button->isSelected());
    if (!userAction)
        return;
    auto delegate = m_delegate.lock();
    if (!delegate)
        return;
    if (button->isSelected())
        delegate->sectionOpened(*this, m_section);
    else
        delegate->sectionClosed(*this, m_section);
}
