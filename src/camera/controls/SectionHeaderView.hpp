#pragma once

#include "platform/ui/View.hpp"
#include "src/camera/controls/SectionHeaderViewDelegate.hpp"

#include <memory>
#include <optional>
#include <string>

namespace plat {
class Button;
class GradientLayer;
class Label;
}

// A tappable header that opens and closes one section of a list. Its
// layer is a gradient layer with no colours of its own, so it draws
// nothing until its user gives it some.
class SectionHeaderView final : public plat::View {
public:
    static constexpr double kDisclosureSize = 35;

    static std::shared_ptr<SectionHeaderView> create(const plat::Rect& frame, std::optional<std::string> title, int section,
        std::weak_ptr<SectionHeaderViewDelegate> delegate);
    explicit SectionHeaderView(const plat::Rect& frame);

    std::shared_ptr<plat::GradientLayer> gradientLayer() const;
    std::shared_ptr<plat::Label> titleLabel() const { return m_titleLabel.lock(); }
    void setTitleLabel(std::weak_ptr<plat::Label> label) { m_titleLabel = std::move(label); }
    // Selected while the section is open.
    std::shared_ptr<plat::Button> disclosureButton() const { return m_disclosureButton.lock(); }
    void setDisclosureButton(std::weak_ptr<plat::Button> button) { m_disclosureButton = std::move(button); }
    std::shared_ptr<SectionHeaderViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<SectionHeaderViewDelegate> delegate) { m_delegate = std::move(delegate); }
    int section() const { return m_section; }
    void setSection(int section) { m_section = section; }

    // What a tap on the header or its button does.
    void toggleOpen();
    // Flips the open state; only a user action tells the delegate, so an
    // owner can close a header quietly.
    void toggleOpenWithUserAction(bool userAction);

private:
    std::weak_ptr<plat::Label> m_titleLabel;
    std::weak_ptr<plat::Button> m_disclosureButton;
    std::weak_ptr<SectionHeaderViewDelegate> m_delegate;
    int m_section { 0 };
};
