#pragma once

#include "platform/ui/EdgeInsets.hpp"
#include "platform/ui/ScrollViewDelegate.hpp"
#include "platform/ui/View.hpp"

#include <memory>

namespace plat {

class Timer;

// A view that shows a part of a larger content: the content offset is the
// bounds' origin. A finger drags the content; on release it decelerates on
// the run loop's clock (or settles on a page when paging) and springs back
// inside the content when it went past an edge.
class ScrollView : public View {
public:
    // Speed kept per millisecond while decelerating.
    static constexpr double kNormalDecelerationRate = 0.998;
    static constexpr double kFastDecelerationRate = 0.99;
    static constexpr double kScrollAnimationDuration = 0.3;

    explicit ScrollView(const Rect& frame = {});
    ~ScrollView() override;
    std::string className() const override { return "UIScrollView"; }

    Size contentSize() const { return m_contentSize; }
    void setContentSize(Size size);
    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point offset);
    // An animated change reaches the offset at once (the model value) and
    // reports the end of the scrolling animation after its duration.
    void setContentOffset(Point offset, bool animated);
    const EdgeInsets& contentInset() const { return m_contentInset; }
    void setContentInset(const EdgeInsets& inset);
    const EdgeInsets& scrollIndicatorInsets() const { return m_scrollIndicatorInsets; }
    void setScrollIndicatorInsets(const EdgeInsets& inset)
    {
        m_scrollIndicatorInsets = inset;
        setNeedsDisplay();
    }

    bool bounces() const { return m_bounces; }
    void setBounces(bool bounces) { m_bounces = bounces; }
    bool alwaysBounceVertical() const { return m_alwaysBounceVertical; }
    void setAlwaysBounceVertical(bool bounce) { m_alwaysBounceVertical = bounce; }
    bool alwaysBounceHorizontal() const { return m_alwaysBounceHorizontal; }
    void setAlwaysBounceHorizontal(bool bounce) { m_alwaysBounceHorizontal = bounce; }
    bool isPagingEnabled() const { return m_pagingEnabled; }
    void setPagingEnabled(bool enabled) { m_pagingEnabled = enabled; }
    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled) { m_scrollEnabled = enabled; }
    bool showsVerticalScrollIndicator() const { return m_showsVerticalScrollIndicator; }
    void setShowsVerticalScrollIndicator(bool shows) { m_showsVerticalScrollIndicator = shows; }
    bool showsHorizontalScrollIndicator() const { return m_showsHorizontalScrollIndicator; }
    void setShowsHorizontalScrollIndicator(bool shows) { m_showsHorizontalScrollIndicator = shows; }
    double decelerationRate() const { return m_decelerationRate; }
    void setDecelerationRate(double rate) { m_decelerationRate = rate; }
    bool scrollsToTop() const { return m_scrollsToTop; }
    void setScrollsToTop(bool scrolls) { m_scrollsToTop = scrolls; }

    // The least scroll that brings `rect` (in content coordinates) into
    // view, kept within the content.
    void scrollRectToVisible(const Rect& rect, bool animated);
    // The offsets the content may rest at.
    Point minimumContentOffset() const;
    Point maximumContentOffset() const;

    bool isTracking() const { return m_tracking; }
    bool isDragging() const { return m_dragging; }
    bool isDecelerating() const { return m_decelerating; }

    std::shared_ptr<ScrollViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { m_delegate = std::move(delegate); }

    void touchesBegan(const std::vector<std::shared_ptr<Touch>>& touches, const Event* event) override;
    void touchesMoved(const std::vector<std::shared_ptr<Touch>>& touches, const Event* event) override;
    void touchesEnded(const std::vector<std::shared_ptr<Touch>>& touches, const Event* event) override;
    void touchesCancelled(const std::vector<std::shared_ptr<Touch>>& touches, const Event* event) override;

protected:
    // Every change of the offset comes through here; subclasses lay out
    // what became visible.
    virtual void contentOffsetChanged() { }
    // A touch that ended without a drag (a tap), for subclasses.
    virtual void tapped(Point) { }

public:
    // A finger that came down on a control inside a scroll view (a header's
    // button in a strip, a field in a table) and has since moved this far
    // along a way the content can go drags the content instead: answers the
    // nearest such scroll view, or null while the control keeps the touch.
    static std::shared_ptr<ScrollView> takingDragFrom(const View& control, const Touch& touch);
    static constexpr double kDragStartDistance = 10;

private:
    void endDragging();
    void startMotion();
    void stepMotion();
    void stopMotion();
    Point fingerInOwnAxes(const Touch& touch) const;
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;
    Point clamped(Point offset) const;

    Size m_contentSize;
    EdgeInsets m_contentInset;
    EdgeInsets m_scrollIndicatorInsets;
    bool m_bounces { true };
    bool m_alwaysBounceVertical { false };
    bool m_alwaysBounceHorizontal { false };
    bool m_pagingEnabled { false };
    bool m_scrollEnabled { true };
    bool m_showsVerticalScrollIndicator { true };
    bool m_showsHorizontalScrollIndicator { true };
    bool m_scrollsToTop { true };
    double m_decelerationRate { kNormalDecelerationRate };
    std::weak_ptr<ScrollViewDelegate> m_delegate;

    bool m_tracking { false };
    bool m_dragging { false };
    bool m_decelerating { false };
    // In the view's own axes, without the offset (fingerInOwnAxes).
    Point m_touchStart;
    Point m_offsetAtTouch;
    Point m_velocity;
    double m_lastMoveTime { 0 };
    Point m_lastTouchPoint;
    // A paging or spring-back move heads for this offset.
    Point m_target;
    bool m_headingForTarget { false };
    double m_lastStepTime { 0 };
    std::shared_ptr<Timer> m_motionTimer;
    std::shared_ptr<Timer> m_animationTimer;
};

}
