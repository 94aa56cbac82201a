/*
 * Declares scroll callbacks with empty default bodies, so a delegate overrides only those it
 * needs.
 */
#pragma once

namespace plat {

class ScrollView;

// Hears a scroll view move; every method is optional.
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) { }
    virtual void scrollViewWillBeginDragging(ScrollView&) { }
    // True when a settle or coast follows, so the deceleration callbacks come next.
    virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) { }
    virtual void scrollViewWillBeginDecelerating(ScrollView&) { }
    virtual void scrollViewDidEndDecelerating(ScrollView&) { }
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) { }
};

}
