#pragma once

// src/library/carousel: the carousel of item views behind the clip filter
// editor's wheel.

#include "src/library/carousel/CarouselDataSource.hpp"

#include "platform/graphics/Transform3D.hpp"
#include "platform/ui/GestureRecognizerDelegate.hpp"
#include "platform/ui/View.hpp"

#include <map>
#include <memory>
#include <vector>

namespace plat {
class DisplayLink;
class GestureRecognizer;
class PanGestureRecognizer;
class Timer;
}

// A row of item views laid out in 3-D along one of twelve layouts, scrolled
// by panning, with momentum, bounce, snapping and wrapping. Only the views
// near the current item are loaded; the rest go back to two reuse pools.
// Each item view sits in a container of its own that carries its position,
// opacity and transform, and a tap recognizer.
class Carousel : public plat::View, public plat::GestureRecognizerDelegate {
public:
    enum Type {
        Linear = 0,
        Rotary,
        InvertedRotary,
        Cylinder,
        InvertedCylinder,
        Wheel,
        InvertedWheel,
        CoverFlow,
        CoverFlow2,
        TimeMachine,
        InvertedTimeMachine,
        Custom,
    };
    enum TransformOption {
        OptionCount = 0,
        OptionArc,
        OptionAngle,
        OptionRadius,
        OptionTilt,
        OptionSpacing
    };

    // The views' layout follows the frame; call `setUp` through `create`.
    static std::shared_ptr<Carousel> create(const plat::Rect& frame);
    ~Carousel() override;
    std::string className() const override { return "Carousel"; }

    std::shared_ptr<CarouselDataSource> dataSource() const { return m_dataSource.lock(); }
    void setDataSource(const std::shared_ptr<CarouselDataSource>& dataSource);
    std::shared_ptr<CarouselDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<CarouselDelegate>& delegate);

    int type() const { return m_type; }
    void setType(int type);
    bool isVertical() const { return m_vertical; }
    void setVertical(bool vertical);
    int numberOfVisibleItems() const { return m_numberOfVisibleItems; }
    void setNumberOfVisibleItems(int count);
    plat::Size contentOffset() const { return m_contentOffset; }
    void setContentOffset(plat::Size offset);
    plat::Size viewpointOffset() const { return m_viewpointOffset; }
    void setViewpointOffset(plat::Size offset);
    bool useDisplayLink() const { return m_useDisplayLink; }
    void setUseDisplayLink(bool use);

    float perspective() const { return m_perspective; }
    void setPerspective(float perspective) { m_perspective = perspective; }
    float decelerationRate() const { return m_decelerationRate; }
    void setDecelerationRate(float rate) { m_decelerationRate = rate; }
    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled) { m_scrollEnabled = enabled; }
    bool bounces() const { return m_bounces; }
    void setBounces(bool bounces) { m_bounces = bounces; }
    float scrollOffset() const { return m_scrollOffset; }
    // Moves the row there; places the views.
    void setScrollOffset(float offset);
    float offsetMultiplier() const { return m_offsetMultiplier; }
    bool shouldWrap() const { return m_shouldWrap; }
    float scrollSpeed() const { return m_scrollSpeed; }
    void setScrollSpeed(float speed) { m_scrollSpeed = speed; }
    float bounceDistance() const { return m_bounceDistance; }
    void setBounceDistance(float distance) { m_bounceDistance = distance; }
    float toggle() const { return m_toggle; }
    bool stopAtItemBoundary() const { return m_stopAtItemBoundary; }
    void setStopAtItemBoundary(bool stop) { m_stopAtItemBoundary = stop; }
    bool scrollToItemBoundary() const { return m_scrollToItemBoundary; }
    void setScrollToItemBoundary(bool scroll) { m_scrollToItemBoundary = scroll; }
    bool ignorePerpendicularSwipes() const { return m_ignorePerpendicularSwipes; }
    void setIgnorePerpendicularSwipes(bool ignore) { m_ignorePerpendicularSwipes = ignore; }
    bool centerItemWhenSelected() const { return m_centerItemWhenSelected; }
    void setCenterItemWhenSelected(bool center) { m_centerItemWhenSelected = center; }
    int numberOfItems() const { return m_numberOfItems; }
    int numberOfPlaceholders() const { return m_numberOfPlaceholders; }
    int numberOfPlaceholdersToShow() const { return m_numberOfPlaceholdersToShow; }
    float itemWidth() const { return m_itemWidth; }
    const std::shared_ptr<plat::View>& contentView() const { return m_contentView; }
    const std::shared_ptr<plat::PanGestureRecognizer>& panGestureRecognizer() const { return m_panGesture; }
    bool isScrolling() const { return m_scrolling; }
    bool isDecelerating() const { return m_decelerating; }
    bool isDragging() const { return m_dragging; }
    float startVelocity() const { return m_startVelocity; }
    // Whether a frame driver runs.
    bool isAnimating() const { return m_displayLink || m_timer; }
    bool isDrivenByDisplayLink() const { return m_displayLink != nullptr; }
    int animationDisableCount() const { return m_animationDisableCount; }

    // Implicit layer animations are off while the count is above 0; our
    // layers have none, so only the count is kept.
    void disableAnimation();
    void enableAnimation();

    std::vector<int> indexesForVisibleItems() const;
    std::vector<std::shared_ptr<plat::View>> visibleItemViews() const;
    std::shared_ptr<plat::View> itemViewAtIndex(int index) const;
    std::shared_ptr<plat::View> currentItemView() const;
    // kNotFound when the view is not loaded.
    int indexOfItemView(const plat::View* view) const;
    int indexOfItemViewOrSubview(const plat::View* view) const;
    // The container a loaded item view sits in.
    std::shared_ptr<plat::View> containerOfItemView(const plat::View* view) const;

    void setItemView(std::shared_ptr<plat::View> view, int index);
    void removeViewAtIndex(int index);
    void insertView(std::shared_ptr<plat::View> view, int index);

    float alphaForItemWithOffset(float offset);
    float valueForTransformOption(int option, float defaultValue);
    plat::Transform3D transformForItemView(plat::View& view, float offset);
    void depthSortViews();
    float offsetForItemAtIndex(int index) const;
    std::shared_ptr<plat::View> containView(const std::shared_ptr<plat::View>& view);
    void transformItemView(const std::shared_ptr<plat::View>& view, int index);

    void layoutSubviews() override;
    void resizeSubviewsWithOldSize(plat::Size oldSize);
    void transformItemViews();
    void updateItemWidth();
    void layOutItemViews();

    void queueItemView(const std::shared_ptr<plat::View>& view);
    void queuePlaceholderView(const std::shared_ptr<plat::View>& view);
    std::shared_ptr<plat::View> dequeueItemView();
    std::shared_ptr<plat::View> dequeuePlaceholderView();
    std::size_t itemViewPoolSize() const { return m_itemViewPool.size(); }
    std::size_t placeholderViewPoolSize() const { return m_placeholderViewPool.size(); }

    std::shared_ptr<plat::View> loadViewAtIndex(int index, const std::shared_ptr<plat::View>& containerView);
    std::shared_ptr<plat::View> loadViewAtIndex(int index) { return loadViewAtIndex(index, nullptr); }
    void loadUnloadViews();
    void reloadData();

    int clampedIndex(int index) const;
    float clampedOffset(float offset) const;
    int currentItemIndex() const;
    int minScrollDistanceFromIndex(int fromIndex, int toIndex) const;
    float minScrollDistanceFromOffset(float fromOffset, float toOffset) const;

    // Item editing.
    void removeItemAtIndex(int index, bool animated);
    void fadeInItemView(const std::shared_ptr<plat::View>& itemView);
    void insertItemAtIndex(int index, bool animated);
    void reloadItemAtIndex(int index, bool animated);

    // Scrolling and its frame driver.
    void scrollByNumberOfItems(int itemCount, double duration);
    void scrollToItemAtIndex(int index, double duration);
    void scrollToItemAtIndex(int index, bool animated);
    // Stops a drag, a scroll or momentum at once with the item nearest the
    // present offset at rest in the middle, and answers it. What was
    // stopped ends with no notification; a finger still on the row lets go
    // of it.
    int stopAtNearestItem();
    void startAnimation();
    void stopAnimation();
    float decelerationDistance() const;
    bool shouldDecelerate() const;
    bool shouldScroll() const;
    void startDecelerating();
    static float easeInOut(float time);
    void step();
    void didMoveToSuperview() override;
    void viewDidMoveToSuperview() { didMoveToSuperview(); }
    void didScroll();
    int viewOrSuperviewIndex(const plat::View* view) const;
    // Whether the view or an ancestor below the content view is a `Kind`.
    template<typename Kind>
    bool viewOrSuperviewIsKindOf(const plat::View* view) const
    {
        for (; view && view != m_contentView.get(); view = view->superview()) {
            if (dynamic_cast<const Kind*>(view))
                return true;
        }
        return false;
    }

    bool gestureRecognizerShouldReceiveTouch(plat::GestureRecognizer& recognizer, const plat::Touch& touch) override;
    bool gestureRecognizerShouldBegin(plat::GestureRecognizer& recognizer) override;
    using plat::View::gestureRecognizerShouldBegin;
    void didTap(plat::GestureRecognizer& recognizer);
    void didPan(plat::GestureRecognizer& recognizer);
    // The pan's work in one state, with its translation and velocity along
    // the row; didPan reads them off the recognizer.
    enum class PanPhase {
        Began,
        Changed,
        Ended
    };
    void panned(PanPhase phase, float translation, float velocity);
    // The tap's work on the item view at `index`.
    void tappedItemAtIndex(int index);

protected:
    explicit Carousel(const plat::Rect& frame);
    void setUp();

private:
    std::shared_ptr<Carousel> self();

    std::weak_ptr<CarouselDataSource> m_dataSource;
    std::weak_ptr<CarouselDelegate> m_delegate;
    int m_type { Linear };
    float m_perspective { -0.002f };
    float m_decelerationRate { 0.95f };
    bool m_scrollEnabled { true };
    bool m_bounces { true };
    float m_scrollOffset { 0 };
    float m_offsetMultiplier { 1 };
    plat::Size m_contentOffset;
    plat::Size m_viewpointOffset;
    bool m_shouldWrap { false };
    float m_scrollSpeed { 1 };
    float m_bounceDistance { 1 };
    float m_toggle { 0 };
    bool m_stopAtItemBoundary { true };
    bool m_scrollToItemBoundary { true };
    bool m_useDisplayLink { true };
    bool m_ignorePerpendicularSwipes { true };
    bool m_centerItemWhenSelected { true };
    bool m_vertical { false };
    int m_numberOfItems { 0 };
    int m_numberOfPlaceholders { 0 };
    int m_numberOfPlaceholdersToShow { 0 };
    int m_numberOfVisibleItems { 0 };
    float m_itemWidth { 0 };
    std::shared_ptr<plat::View> m_contentView;
    std::shared_ptr<plat::PanGestureRecognizer> m_panGesture;
    std::map<int, std::shared_ptr<plat::View>> m_itemViews;
    std::vector<std::shared_ptr<plat::View>> m_itemViewPool;
    std::vector<std::shared_ptr<plat::View>> m_placeholderViewPool;
    int m_previousItemIndex { 0 };
    int m_animationDisableCount { 0 };

    std::shared_ptr<plat::DisplayLink> m_displayLink;
    std::shared_ptr<plat::Timer> m_timer;
    double m_startTime { 0 };
    float m_startOffset { 0 };
    float m_endOffset { 0 };
    double m_scrollDuration { 0 };
    bool m_scrolling { false };
    bool m_decelerating { false };
    float m_startVelocity { 0 };
    float m_previousTranslation { 0 };
    bool m_dragging { false };
    bool m_didDrag { false };
    double m_toggleTime { 0 };
};
