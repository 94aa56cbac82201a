/*
 * Lets a touch on the clear background reach a passthrough view beneath it by hit-testing the
 * superview again with this view excluded; other touches on it, and the escape key, go to the
 * delegate.
 */
#include "src/camera/controls/PoTouchableView.hpp"

std::shared_ptr<plat::View> PoTouchableView::hitTest(plat::Point point, const plat::Event* event)
{
    if (m_testHits)
        return nullptr;
    // With forwarding disabled this view takes every touch that reaches it, even one over a
    // subview.
    if (m_touchForwardingDisabled)
        return shared_from_this();
    auto hit = plat::View::hitTest(point, event);
    auto* parent = superview();
    // A hit on a subview such as the bubble is returned as it is.
    if (hit.get() != this || !parent)
        return hit;
    m_testHits = true;
    auto below = parent->hitTest(convertPointToView(point, parent), event);
    m_testHits = false;
    if (below && isPassthroughView(below.get()))
        return below;
    return hit;
}

bool PoTouchableView::isPassthroughView(const plat::View* view) const
{
    if (!m_passthroughViews)
        return false;
    // Ancestors are walked, so any view inside a passthrough view also counts.
    for (const plat::View* ancestor = view; ancestor; ancestor = ancestor->superview()) {
        for (const auto& passthrough : *m_passthroughViews) {
            if (passthrough.get() == ancestor)
                return true;
        }
    }
    return false;
}

void PoTouchableView::touchesBegan(const std::vector<std::shared_ptr<plat::Touch>>&, const plat::Event*)
{
    if (auto delegate = m_delegate.lock())
        delegate->viewWasTouched(*this);
}

bool PoTouchableView::escapeKeyPressed()
{
    auto delegate = m_delegate.lock();
    if (!delegate)
        return false;
    delegate->viewWasTouched(*this);
    return true;
}
