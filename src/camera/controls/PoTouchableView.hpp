#pragma once

#include "platform/ui/KeyCommands.hpp"
#include "platform/ui/View.hpp"
#include "src/camera/controls/PoTouchableViewDelegate.hpp"

#include <memory>
#include <optional>
#include <vector>

// The clear full-screen view under a popover: a touch on it tells the
// delegate, except on passthrough views, which get their touches as if it
// were not there. Escape counts as a touch on it.
class PoTouchableView : public plat::View, public plat::EscapeKeyResponder {
public:
    using plat::View::View;
    std::string className() const override { return "PoTouchableView"; }

    bool touchForwardingDisabled() const { return m_touchForwardingDisabled; }
    void setTouchForwardingDisabled(bool disabled) { m_touchForwardingDisabled = disabled; }
    std::shared_ptr<PoTouchableViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<PoTouchableViewDelegate> delegate) { m_delegate = std::move(delegate); }
    const std::optional<std::vector<std::shared_ptr<plat::View>>>& passthroughViews() const { return m_passthroughViews; }
    void setPassthroughViews(std::optional<std::vector<std::shared_ptr<plat::View>>> views) { m_passthroughViews = std::move(views); }

    std::shared_ptr<plat::View> hitTest(plat::Point point, const plat::Event* event) override;
    void touchesBegan(const std::vector<std::shared_ptr<plat::Touch>>& touches, const plat::Event* event) override;
    // Told the delegate, as a touch outside would; taken only when there is
    // a delegate to tell.
    bool escapeKeyPressed() override;

private:
    // The view or one of its ancestors is a passthrough view.
    bool isPassthroughView(const plat::View* view) const;

    // Set while the superview is hit-tested on this view's behalf, so the
    // view keeps out of its own second test.
    bool m_testHits { false };
    bool m_touchForwardingDisabled { false };
    std::weak_ptr<PoTouchableViewDelegate> m_delegate;
    std::optional<std::vector<std::shared_ptr<plat::View>>> m_passthroughViews;
};
