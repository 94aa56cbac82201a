/*
 * Lays out a scrolling row of item views in 3D. A data source supplies item and placeholder views,
 * each wrapped in a container inside m_contentView, and each container gets a transform chosen by
 * m_type from its offset to the scroll position. All scroll state is one m_scrollOffset in points.
 * didScroll clamps or bounces it, loads and unloads views around the current index, re-transforms
 * them and tells the delegate. Pans move the offset directly and then hand off to deceleration or
 * an eased scroll, both advanced by step from a display link or a 60-per-second timer. m_toggle
 * animates the CoverFlow2 flip between neighbours.
 */
#include "src/library/carousel/Carousel.hpp"

#include "platform/core/IndexSet.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/ui/DisplayLink.hpp"
#include "platform/ui/PanGestureRecognizer.hpp"
#include "platform/ui/Slider.hpp"
#include "platform/ui/Switch.hpp"
#include "platform/ui/TableViewCell.hpp"
#include "platform/ui/TapGestureRecognizer.hpp"
#include "platform/ui/ViewAnimation.hpp"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kTwoPi = 6.2831855f;
// Length of an animated scrollToItemAtIndex, in seconds.
constexpr double kScrollDuration = 0.4f;
// Delay before the depth sort after a removal, and before the load pass after an insertion.
constexpr double kInsertDuration = 0.4;
// Delay before a faded container is removed and its item view pooled.
constexpr double kFadeDuration = 0.1;

// When low exceeds high, high wins.
float clampFloat(float value, float low, float high) { return std::min(high, std::max(low, value)); }

// lround rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
int roundToInt(float value) { return int(std::lround(value)); }

}

std::shared_ptr<Carousel> Carousel::create(const plat::Rect& frame)
{
    // setUp calls shared_from_this, which needs an owning shared_ptr to exist already, so it
    // cannot run in the constructor.
    std::shared_ptr<Carousel> carousel(new Carousel(frame));
    carousel->setUp();
    return carousel;
}

Carousel::Carousel(const plat::Rect& frame)
    : plat::View(frame)
{
}

Carousel::~Carousel()
{
    // Invalidates the display link or timer so the run loop stops calling step.
    stopAnimation();
}

std::shared_ptr<Carousel> Carousel::self()
{
    return std::static_pointer_cast<Carousel>(shared_from_this());
}

void Carousel::setUp()
{
    // The content view fills the bounds. The pan recognizer sits on it, so drags anywhere in the
    // row scroll.
    m_contentView = std::make_shared<plat::View>(bounds());
    std::weak_ptr<Carousel> weakSelf = self();
    m_panGesture = std::make_shared<plat::PanGestureRecognizer>([weakSelf](plat::GestureRecognizer& recognizer) {
        if (auto carousel = weakSelf.lock())
            carousel->didPan(recognizer);
    });
    // The carousel answers for its recognizers through gestureRecognizerShouldReceiveTouch and
    // gestureRecognizerShouldBegin.
    m_panGesture->setDelegate(std::weak_ptr<plat::GestureRecognizerDelegate>(self()));
    m_contentView->addGestureRecognizer(m_panGesture);
    addSubview(m_contentView);
    // Does nothing beyond an empty sweep until a data source is set.
    reloadData();
}

void Carousel::setDataSource(const std::shared_ptr<CarouselDataSource>& dataSource)
{
    // Setting the same source again does not reload. Setting null keeps the loaded views.
    if (m_dataSource.lock() == dataSource)
        return;
    m_dataSource = dataSource;
    if (dataSource)
        reloadData();
}

void Carousel::setDelegate(const std::shared_ptr<CarouselDelegate>& delegate)
{
    if (m_delegate.lock() == delegate)
        return;
    m_delegate = delegate;
    // Layout needs the data source, so a delegate alone triggers nothing.
    if (delegate && m_dataSource.lock())
        layOutItemViews();
}

void Carousel::setType(int type)
{
    // This setter and the four after it lay out again only when the value changes.
    if (m_type == type)
        return;
    m_type = type;
    layOutItemViews();
}

void Carousel::setVertical(bool vertical)
{
    if (m_vertical == vertical)
        return;
    m_vertical = vertical;
    layOutItemViews();
}

void Carousel::setNumberOfVisibleItems(int count)
{
    if (m_numberOfVisibleItems == count)
        return;
    m_numberOfVisibleItems = count;
    layOutItemViews();
}

void Carousel::setContentOffset(plat::Size offset)
{
    if (m_contentOffset == offset)
        return;
    m_contentOffset = offset;
    layOutItemViews();
}

void Carousel::setViewpointOffset(plat::Size offset)
{
    if (m_viewpointOffset == offset)
        return;
    m_viewpointOffset = offset;
    layOutItemViews();
}

void Carousel::setScrollOffset(float offset)
{
    // Goes through didScroll, so the value is clamped or bounced and the views are reloaded around
    // it.
    m_scrollOffset = offset;
    didScroll();
}

void Carousel::disableAnimation()
{
    // A counter lets disable and enable calls nest. enableAnimation stops at zero.
    ++m_animationDisableCount;
}

void Carousel::enableAnimation()
{
    if (m_animationDisableCount > 0)
        --m_animationDisableCount;
}

// Loaded views.

std::vector<int> Carousel::indexesForVisibleItems() const
{
    // The keys come out in ascending order, since m_itemViews is a std::map. Negative keys are
    // placeholders before the first item.
    std::vector<int> indexes;
    for (const auto& [index, view] : m_itemViews)
        indexes.push_back(index);
    return indexes;
}

std::vector<std::shared_ptr<plat::View>> Carousel::visibleItemViews() const
{
    std::vector<std::shared_ptr<plat::View>> views;
    for (const auto& [index, view] : m_itemViews)
        views.push_back(view);
    return views;
}

std::shared_ptr<plat::View> Carousel::itemViewAtIndex(int index) const
{
    auto found = m_itemViews.find(index);
    // Unloaded indexes give nullptr.
    return found == m_itemViews.end() ? nullptr : found->second;
}

std::shared_ptr<plat::View> Carousel::currentItemView() const
{
    return itemViewAtIndex(currentItemIndex());
}

int Carousel::indexOfItemView(const plat::View* view) const
{
    for (const auto& [index, itemView] : m_itemViews) {
        if (itemView.get() == view)
            return index;
    }
    return int(plat::kNotFound);
}

int Carousel::indexOfItemViewOrSubview(const plat::View* view) const
{
    // Walks up from a touched view until the content view, so a touch on a label inside an item
    // finds that item's index.
    for (; view && view != m_contentView.get(); view = view->superview()) {
        const int index = indexOfItemView(view);
        if (index != int(plat::kNotFound))
            return index;
    }
    return int(plat::kNotFound);
}

std::shared_ptr<plat::View> Carousel::containerOfItemView(const plat::View* view) const
{
    if (!view || !view->superview())
        return nullptr;
    // The container is the item view's superview. It is looked up among the content view's
    // children first.
    for (const auto& container : m_contentView->subviews()) {
        if (container.get() == view->superview())
            return container;
    }
    // A container taken out of the content view keeps its item view.
    return view->superview()->shared_from_this();
}

void Carousel::setItemView(std::shared_ptr<plat::View> view, int index)
{
    // Replaces any view already at that index.
    m_itemViews[index] = std::move(view);
}

void Carousel::removeViewAtIndex(int index)
{
    // Drops the index and shifts the keys above it down by one. {0:A,1:B,2:C} minus 1 gives
    // {0:A,1:C}.
    std::map<int, std::shared_ptr<plat::View>> moved;
    for (auto& [key, view] : m_itemViews) {
        if (key < index)
            moved[key] = view;
        else if (key > index)
            moved[key - 1] = view;
    }
    m_itemViews = std::move(moved);
}

void Carousel::insertView(std::shared_ptr<plat::View> view, int index)
{
    // Shifts keys at or above the index up by one. {0:A,1:B} with an insert at 1 gives {0:A,2:B}.
    // A null view leaves the gap empty.
    std::map<int, std::shared_ptr<plat::View>> moved;
    for (auto& [key, itemView] : m_itemViews)
        moved[key < index ? key : key + 1] = itemView;
    m_itemViews = std::move(moved);
    if (view)
        m_itemViews[index] = std::move(view);
}

// Layout.

float Carousel::alphaForItemWithOffset(float offset)
{
    // TimeMachine fades items ahead of the current one: offset 0 gives 1, 0.5 gives 0.5, and 1 or
    // more gives 0. Items behind stay opaque. The inverted type mirrors this.
    switch (m_type) {
    case TimeMachine:
        return 1.0f - clampFloat(offset, 0, 1);
    case InvertedTimeMachine:
        return 1.0f - clampFloat(-offset, 0, 1);
    case Custom:
        if (auto delegate = m_delegate.lock()) {
            if (auto alpha = delegate->carouselItemAlphaForOffset(*this, offset))
                return *alpha;
        }
        return 1.0f;
    default:
        return 1.0f;
    }
}

float Carousel::valueForTransformOption(int option, float defaultValue)
{
    // The delegate may override any option. Otherwise the caller's default stands.
    if (auto delegate = m_delegate.lock()) {
        if (auto value = delegate->carouselValueForTransformOption(*this, option, defaultValue))
            return *value;
    }
    return defaultValue;
}

plat::Transform3D Carousel::transformForItemView(plat::View& view, float offset)
{
    // m34 gives perspective and the viewpoint shift moves the camera. The offset is in items and w
    // in points.
    plat::Transform3D transform;
    transform.m34 = m_perspective;
    transform = transform.translated(-m_viewpointOffset.width, -m_viewpointOffset.height, 0);
    const float w = m_itemWidth;
    // Along the row: x, or y when vertical.
    auto alongRow = [this](const plat::Transform3D& t, double distance, double z) {
        return m_vertical ? t.translated(0, distance, z) : t.translated(distance, 0, z);
    };
    auto countOption = [this] {
        // The default count is the visible items, but no more than the items plus shown
        // placeholders. 5 visible with 3 items and none shown gives 3.
        return valueForTransformOption(OptionCount, float(std::min(m_numberOfVisibleItems, m_numberOfItems + m_numberOfPlaceholdersToShow)));
    };

    switch (m_type) {
    case Linear:
        return alongRow(transform, offset * w, 0);
    case Rotary:
    case InvertedRotary: {
        const float count = countOption();
        const int k = int(count);
        const float arc = valueForTransformOption(OptionArc, kTwoPi);
        // The radius fits k items of width w around the arc, and is at least half a width. With a
        // full-turn arc, k 4 gives w/2 and k 8 gives about 1.21w.
        float radius = valueForTransformOption(OptionRadius, std::max(w / 2.0f, float((w / 2.0f) / std::tan(arc / 2.0f / k))));
        float angle = valueForTransformOption(OptionAngle, (offset / k) * arc);
        if (m_type == InvertedRotary) {
            radius = -radius;
            angle = -angle;
        }
        // The item moves r sin θ along the row and r cos θ − r in depth, so offset 0 sits at z 0
        // and the rest recede. Negating both bends the arc the other way.
        return alongRow(transform, radius * std::sin(double(angle)), radius * std::cos(double(angle)) - radius);
    }
    case Cylinder:
    case InvertedCylinder: {
        const float count = countOption();
        const int k = int(count);
        const float arc = valueForTransformOption(OptionArc, kTwoPi);
        // Same fit as Rotary, with a small positive floor in place of half a width.
        float radius = valueForTransformOption(OptionRadius, std::max(0.01f, float((w / 2.0f) / std::tan(arc / 2.0f / k))));
        float angle = valueForTransformOption(OptionAngle, (offset / k) * arc);
        if (m_type == InvertedCylinder) {
            radius = -radius;
            angle = -angle;
        }
        // Rotates about an axis one radius behind the item, so items stand on a cylinder facing
        // outward.
        transform = transform.translated(0, 0, -radius);
        transform = m_vertical ? transform.rotated(angle, -1, 0, 0) : transform.rotated(angle, 0, 1, 0);
        return transform.translated(0, 0, radius + 0.01f);
    }
    case Wheel:
    case InvertedWheel: {
        const float count = countOption();
        const int k = int(count);
        const float arc = valueForTransformOption(OptionArc, kTwoPi);
        // Radius w·k/arc with angle arc/k makes each item's share of the rim exactly w long.
        float radius = valueForTransformOption(OptionRadius, w * k / arc);
        float angle = valueForTransformOption(OptionAngle, arc / k);
        if (m_type == InvertedWheel) {
            radius = -radius;
            angle = -angle;
        }
        if (m_vertical) {
            transform = transform.translated(-radius, 0, 0);
            transform = transform.rotated(angle * offset, 0, 0, 1);
            return transform.translated(radius, 0, offset * 0.01f);
        }
        transform = transform.translated(0, radius, 0);
        transform = transform.rotated(angle * offset, 0, 0, 1);
        return transform.translated(0, -radius, offset * 0.01f);
    }
    case CoverFlow:
    case CoverFlow2: {
        const float tilt = valueForTransformOption(OptionTilt, 0.9f);
        const float spacing = valueForTransformOption(OptionSpacing, 0.25f);
        // Beyond one step every item shares the same tilt and only the spacing moves it further.
        float clamped = clampFloat(offset, -1, 1);
        if (m_type == CoverFlow2) {
            // CoverFlow2 snaps tilt per item instead of following the offset. With m_toggle 0,
            // offsets in (−0.5, 0.5] lie flat, the next ones are fully tilted, and a toggle of 0.4
            // turns them to −0.4 and 0.6, easing the flip.
            if (m_toggle >= 0) {
                if (offset <= -0.5f)
                    clamped = -1;
                else if (offset <= 0.5f)
                    clamped = -m_toggle;
                else if (offset <= 1.5f)
                    clamped = 1 - m_toggle;
            } else {
                if (offset > 0.5f)
                    clamped = 1;
                else if (offset > -0.5f)
                    clamped = -m_toggle;
                else if (offset > -1.5f)
                    clamped = -1 - m_toggle;
            }
        }
        // With w 100, offset 1 and the default options, x is 100·(0.25 + 0.45) = 70 and z is −50.
        const float x = w * (offset * spacing + clamped * tilt / 2.0f);
        const float z = -w * std::fabs(clamped) / 2.0f;
        transform = alongRow(transform, x, z);
        const float angle = float(-M_PI_2) * tilt * clamped;
        return m_vertical ? transform.rotated(angle, -1, 0, 0) : transform.rotated(angle, 0, 1, 0);
    }
    case TimeMachine:
    case InvertedTimeMachine: {
        // Each step pushes the item along the row by tilt widths and in depth by spacing widths.
        float tilt = valueForTransformOption(OptionTilt, 0.3f);
        const float spacing = valueForTransformOption(OptionSpacing, 1.0f);
        float o = offset;
        if (m_type == InvertedTimeMachine) {
            tilt = -tilt;
            o = -o;
        }
        return alongRow(transform, o * w * tilt, o * w * spacing);
    }
    case Custom:
        if (auto delegate = m_delegate.lock()) {
            // The newer delegate method wins. The older one still works but logs a warning on
            // every call.
            if (auto custom = delegate->carouselItemTransformForOffset(*this, offset, transform))
                return *custom;
            if (auto older = delegate->carouselTransformForItemView(*this, view, offset)) {
                plat::logWarning("Delegate method carousel:transformForItemView:withOffset: is deprecated, use "
                                 "carousel:transformForItemAtIndex:withOffset:baseTransform: instead.");
                return *older;
            }
        }
        // Custom with no delegate answer falls back to Linear.
        return alongRow(transform, offset * w, 0);
    default:
        // An unknown type ignores the perspective and viewpoint too.
        return plat::Transform3D::identity();
    }
}

// Stacks containers so nearer ones draw on top. Each container is re-added in sorted order, and
// the last one added ends on top.
void Carousel::depthSortViews()
{
    auto current = currentItemView();
    auto currentContainer = current ? containerOfItemView(current.get()) : nullptr;
    const auto& currentTransform = currentContainer ? currentContainer->layer()->transform() : plat::Transform3D {};
    std::vector<std::shared_ptr<plat::View>> containers;
    for (const auto& [index, view] : m_itemViews) {
        if (auto container = containerOfItemView(view.get()))
            containers.push_back(container);
    }
    // Each sum is the x of the point (1,1,1) under the transform. Its z sums below compare depth
    // the same way.
    const double currentX = currentTransform.m11 + currentTransform.m21 + currentTransform.m31 + currentTransform.m41;
    // Deeper containers come first. Equal depth puts those farther sideways from the current item
    // first. The stable sort keeps index order for full ties.
    std::stable_sort(containers.begin(), containers.end(), [currentX](const auto& a, const auto& b) {
        const auto& ta = a->layer()->transform();
        const auto& tb = b->layer()->transform();
        const double za = ta.m13 + ta.m23 + ta.m33 + ta.m43;
        const double zb = tb.m13 + tb.m23 + tb.m33 + tb.m43;
        if (za != zb)
            return za < zb;
        const double xa = std::fabs(ta.m11 + ta.m21 + ta.m31 + ta.m41 - currentX);
        const double xb = std::fabs(tb.m11 + tb.m21 + tb.m31 + tb.m41 - currentX);
        return xa > xb;
    });
    for (const auto& container : containers)
        m_contentView->addSubview(container);
}

float Carousel::offsetForItemAtIndex(int index) const
{
    // Offset in items from the scroll position. Width 100, scroll 250 and index 4 give 1.5.
    float offset = float(index) - (m_itemWidth == 0 ? 0.0f : m_scrollOffset / m_itemWidth);
    // Wrapping takes the short way round. With 10 items, 7 becomes −3 and −6 becomes 4.
    if (m_shouldWrap) {
        const int half = m_numberOfItems / 2;
        if (offset > float(half))
            offset -= float(m_numberOfItems);
        else if (offset < -float(half))
            offset += float(m_numberOfItems);
    }
    // A lone item always sits centred.
    if (m_numberOfItems + m_numberOfPlaceholdersToShow == 1)
        offset = 0;
    return offset;
}

std::shared_ptr<plat::View> Carousel::containView(const std::shared_ptr<plat::View>& view)
{
    // The container carries the transform, the alpha and the tap recognizer. The item view sits
    // inside it untouched.
    auto container = std::make_shared<plat::View>(view->frame());
    std::weak_ptr<Carousel> weakSelf = self();
    auto tap = std::make_shared<plat::TapGestureRecognizer>([weakSelf](plat::GestureRecognizer& recognizer) {
        if (auto carousel = weakSelf.lock())
            carousel->didTap(recognizer);
    });
    tap->setDelegate(std::weak_ptr<plat::GestureRecognizerDelegate>(self()));
    container->addGestureRecognizer(tap);
    container->addSubview(view);
    return container;
}

void Carousel::transformItemView(const std::shared_ptr<plat::View>& view, int index)
{
    auto container = containerOfItemView(view.get());
    if (!container)
        return;
    const float offset = offsetForItemAtIndex(index);
    const auto itemBounds = view->bounds();
    // Every container shares one centre, the carousel's centre plus m_contentOffset, so only the
    // transform spreads the items apart.
    container->setBounds({ 0, 0, itemBounds.size.width, itemBounds.size.height });
    view->setCenter({ itemBounds.size.width / 2, itemBounds.size.height / 2 });
    const auto own = bounds();
    container->setCenter({ own.size.width / 2 + m_contentOffset.width, own.size.height / 2 + m_contentOffset.height });
    container->setAlpha(alphaForItemWithOffset(offset));
    container->layer()->setDoubleSided(view->layer()->isDoubleSided());

    // The toggle follows the item placed last while the row moves by itself.
    if (m_decelerating || (m_scrolling && !m_didDrag) || m_scrollOffset != clampedOffset(m_scrollOffset)) {
        // base is the nearest of −1, 0 and 1. Offset 0.3 gives a toggle of −0.3, and 0.7 gives
        // 0.3.
        const float base = offset > 0.5f ? 1.0f : (offset > -0.5f ? 0.0f : -1.0f);
        m_toggle = base - clampFloat(offset, -1, 1);
    }
    container->layer()->setTransform(transformForItemView(*view, offset));
}

void Carousel::layoutSubviews()
{
    m_contentView->setFrame(bounds());
    layOutItemViews();
}

void Carousel::resizeSubviewsWithOldSize(plat::Size)
{
    // A resize re-lays out with the animation count raised.
    disableAnimation();
    layoutSubviews();
    enableAnimation();
}

void Carousel::transformItemViews()
{
    const int current = currentItemIndex();
    for (const auto& [index, view] : m_itemViews) {
        transformItemView(view, index);
        // With centre-on-select, only the current item takes touches. The others fall to their
        // container's tap recognizer, which scrolls them to the centre.
        view->setUserInteractionEnabled(!m_centerItemWhenSelected || index == current);
    }
}

void Carousel::updateItemWidth()
{
    // A delegate width wins. Otherwise the width is measured from a loaded view, loading item 0 or
    // placeholder −1 when none is loaded.
    if (auto delegate = m_delegate.lock()) {
        if (auto width = delegate->carouselItemWidth(*this)) {
            m_itemWidth = *width;
            return;
        }
    }
    if (m_numberOfItems > 0) {
        if (m_itemViews.empty())
            loadViewAtIndex(0);
    } else if (m_numberOfPlaceholders > 0) {
        if (m_itemViews.empty())
            loadViewAtIndex(-1);
    } else {
        return;
    }
    if (m_itemViews.empty())
        return;
    // Measures the highest loaded index, using height when vertical. With no items and no
    // placeholders, the width stays unchanged.
    const auto itemBounds = m_itemViews.rbegin()->second->bounds();
    m_itemWidth = float(m_vertical ? itemBounds.size.height : itemBounds.size.width);
}

void Carousel::layOutItemViews()
{
    // Recomputes the derived settings and re-places every view. Each setter funnels here.
    if (!m_dataSource.lock() || !m_contentView)
        return;
    const float oldItemWidth = m_itemWidth;
    auto delegate = m_delegate.lock();
    std::optional<bool> wraps = delegate ? delegate->carouselShouldWrap(*this) : std::nullopt;
    // Without a delegate answer, only types whose enum values lie from Rotary to InvertedWheel
    // wrap.
    m_shouldWrap = wraps ? *wraps : (m_type >= Rotary && m_type <= InvertedWheel);
    // Placeholders are never shown while wrapping.
    m_numberOfPlaceholdersToShow = m_shouldWrap ? 0 : m_numberOfPlaceholders;
    updateItemWidth();
    // Locked again after updateItemWidth, which can call out through the data source.
    delegate = m_delegate.lock();
    std::optional<float> multiplier = delegate ? delegate->carouselOffsetMultiplier(*this) : std::nullopt;
    // The CoverFlow types default to 2, so a one-point drag moves the row two points.
    m_offsetMultiplier = multiplier ? *multiplier : ((m_type == CoverFlow || m_type == CoverFlow2) ? 2.0f : 1.0f);
    // On the first width, only the current index is recorded. Later changes rescale the offset to
    // keep the position: old 100, new 200 and offset 250 give 500, still item 2.5.
    if (oldItemWidth == 0)
        m_previousItemIndex = currentItemIndex();
    else
        m_scrollOffset = m_itemWidth == 0 ? 0.0f : m_scrollOffset * m_itemWidth / oldItemWidth;
    // At rest, the row either snaps to the current item or is clamped into range.
    if (!m_scrolling && !m_decelerating) {
        if (m_scrollToItemBoundary)
            scrollToItemAtIndex(currentItemIndex(), true);
        else
            m_scrollOffset = clampedOffset(m_scrollOffset);
    }
    didScroll();
}

// Pools.

void Carousel::queueItemView(const std::shared_ptr<plat::View>& view)
{
    // Null views are ignored. Both pools hand views back last-in, first-out.
    if (view)
        m_itemViewPool.push_back(view);
}

void Carousel::queuePlaceholderView(const std::shared_ptr<plat::View>& view)
{
    if (view)
        m_placeholderViewPool.push_back(view);
}

std::shared_ptr<plat::View> Carousel::dequeueItemView()
{
    if (m_itemViewPool.empty())
        return nullptr;
    auto view = m_itemViewPool.back();
    m_itemViewPool.pop_back();
    return view;
}

std::shared_ptr<plat::View> Carousel::dequeuePlaceholderView()
{
    if (m_placeholderViewPool.empty())
        return nullptr;
    auto view = m_placeholderViewPool.back();
    m_placeholderViewPool.pop_back();
    return view;
}

// Loading.

std::shared_ptr<plat::View> Carousel::loadViewAtIndex(int index, const std::shared_ptr<plat::View>& containerView)
{
    // Raises the animation count so the view is placed without animating.
    disableAnimation();
    auto dataSource = m_dataSource.lock();
    std::shared_ptr<plat::View> view;
    auto placeholder = [&](int number) {
        if (!dataSource)
            return;
        if (auto answer = dataSource->carouselPlaceholderViewAtIndex(*this, number, dequeuePlaceholderView())) {
            view = *answer;
        } else if (auto older = dataSource->carouselLegacyPlaceholderViewAtIndex(*this, number)) {
            plat::logWarning("DataSource method carousel:placeholderViewAtIndex: is deprecated, use "
                             "carousel:placeholderViewAtIndex:reusingView: instead.");
            view = *older;
        }
    };
    // Indexes below 0 or at or above the item count load placeholders.
    const bool isPlaceholder = index < 0 || index >= m_numberOfItems;
    if (index < 0) {
        // Placeholders straddle the items. With 4 shown and n items, index −2 asks for placeholder
        // 0, −1 for 1, n for 2 and n+1 for 3.
        placeholder(int(std::ceil(float(m_numberOfPlaceholdersToShow) / 2.0f)) + index);
    } else if (index >= m_numberOfItems) {
        placeholder(int(float(index) + float(m_numberOfPlaceholdersToShow) / 2.0f - float(m_numberOfItems)));
    } else if (dataSource) {
        if (auto answer = dataSource->carouselViewForItemAtIndex(*this, index, dequeueItemView())) {
            view = *answer;
        } else if (auto older = dataSource->carouselLegacyViewForItemAtIndex(*this, index)) {
            plat::logWarning("DataSource method carousel:viewForItemAtIndex: is deprecated, use "
                             "carousel:viewForItemAtIndex:reusingView: instead.");
            view = *older;
        }
    }
    // An empty view stands in when the source supplies none, so every loaded index holds a view.
    if (!view)
        view = std::make_shared<plat::View>();

    setItemView(view, index);
    // Reload path. The old view goes to the pool matching its index, and the new view takes its
    // frame inside the same container.
    if (containerView) {
        if (!containerView->subviews().empty()) {
            auto old = containerView->subviews().back();
            if (isPlaceholder)
                queuePlaceholderView(old);
            else
                queueItemView(old);
            view->setFrame(old->frame());
            old->removeFromSuperview();
        }
        containerView->addSubview(view);
    } else {
        m_contentView->addSubview(containView(view));
    }
    // Positioned at once rather than waiting for the next scroll.
    transformItemView(view, index);
    enableAnimation();
    return view;
}

void Carousel::loadUnloadViews()
{
    // The window is count indexes starting half the visible count before the current item.
    const int count = std::min(m_numberOfVisibleItems, m_numberOfItems + m_numberOfPlaceholdersToShow);
    int first = currentItemIndex() - m_numberOfVisibleItems / 2;
    // Without wrapping, the window stays in range. With 10 items, 5 visible and no placeholders,
    // current 0 loads 0–4 and current 9 loads 5–9.
    if (!m_shouldWrap) {
        first = std::max(first, -int(std::ceil(float(m_numberOfPlaceholdersToShow) / 2.0f)));
        first = std::min(first, m_numberOfItems - count + m_numberOfPlaceholdersToShow / 2);
    }
    std::vector<int> wanted;
    for (int i = 0; i < count; ++i)
        wanted.push_back(m_shouldWrap ? clampedIndex(first + i) : first + i);

    // Views outside the window go to their pool and their containers leave the screen. Missing
    // indexes are loaded after.
    for (auto it = m_itemViews.begin(); it != m_itemViews.end();) {
        if (std::find(wanted.begin(), wanted.end(), it->first) != wanted.end()) {
            ++it;
            continue;
        }
        auto container = containerOfItemView(it->second.get());
        if (it->first < 0 || it->first >= m_numberOfItems)
            queuePlaceholderView(it->second);
        else
            queueItemView(it->second);
        if (container)
            container->removeFromSuperview();
        it = m_itemViews.erase(it);
    }
    for (int index : wanted) {
        if (!m_itemViews.count(index))
            loadViewAtIndex(index);
    }
}

void Carousel::reloadData()
{
    // Containers come off screen even when no data source is set.
    for (const auto& [index, view] : m_itemViews) {
        if (auto container = containerOfItemView(view.get()))
            container->removeFromSuperview();
    }
    auto dataSource = m_dataSource.lock();
    if (!dataSource || !m_contentView)
        return;
    m_numberOfItems = dataSource->numberOfItemsInCarousel(*this);
    // The previous placeholder count stays when the source does not answer.
    if (auto placeholders = dataSource->numberOfPlaceholdersInCarousel(*this))
        m_numberOfPlaceholders = *placeholders;
    auto visible = dataSource->numberOfVisibleItemsInCarousel(*this);
    // Without an answer, every item and placeholder counts as visible.
    m_numberOfVisibleItems = visible ? *visible : m_numberOfItems + m_numberOfPlaceholders;
    m_itemViews.clear();
    m_itemViewPool.clear();
    m_placeholderViewPool.clear();

    disableAnimation();
    layOutItemViews();
    depthSortViews();
    enableAnimation();

    std::weak_ptr<Carousel> weakSelf = self();
    // Repeats the depth sort once the current run-loop pass has finished.
    plat::RunLoop::main().post([weakSelf] {
        if (auto carousel = weakSelf.lock())
            carousel->depthSortViews();
    });
    // A negative offset, as left by a bounce past the start, returns to item 0. It animates only
    // when placeholders exist.
    if (m_numberOfItems > 0 && m_scrollOffset < 0)
        scrollToItemAtIndex(0, m_numberOfPlaceholders > 0);
}

// Index arithmetic.

int Carousel::clampedIndex(int index) const
{
    // Wrapping takes a true modulo: −1 with 10 items gives 9, and 23 gives 3. Otherwise the index
    // is clamped to [0, n−1], giving 0 when empty.
    if (m_shouldWrap) {
        if (m_numberOfItems == 0)
            return 0;
        return int(float(index) - std::floor(float(index) / float(m_numberOfItems)) * float(m_numberOfItems));
    }
    return std::min(std::max(index, 0), std::max(m_numberOfItems - 1, 0));
}

float Carousel::clampedOffset(float offset) const
{
    // Wrapping maps the offset into [0, n·w). Otherwise it is clamped to [0, (n−1)·w].
    if (m_shouldWrap) {
        const float length = float(m_numberOfItems) * m_itemWidth;
        if (m_numberOfItems == 0 || length == 0)
            return 0;
        return offset - length * std::floor(offset / length);
    }
    return std::min(std::max(0.0f, offset), std::max(0.0f, m_itemWidth * float(m_numberOfItems) - m_itemWidth));
}

int Carousel::currentItemIndex() const
{
    // Rounds to the nearest item. Offset 250 at width 100 gives item 3.
    if (m_itemWidth == 0)
        return 0;
    return clampedIndex(roundToInt(m_scrollOffset / m_itemWidth));
}

int Carousel::minScrollDistanceFromIndex(int fromIndex, int toIndex) const
{
    // Wrapping takes the shorter way round. With 10 items, going from 1 to 9 is direct 8 against
    // wrapped 2, so −2 is returned. Ties go direct.
    const int directDistance = toIndex - fromIndex;
    if (!m_shouldWrap)
        return directDistance;
    int wrappedDistance = std::min(toIndex, fromIndex) + m_numberOfItems - std::max(toIndex, fromIndex);
    if (fromIndex < toIndex)
        wrappedDistance = -wrappedDistance;
    return std::abs(directDistance) <= std::abs(wrappedDistance) ? directDistance : wrappedDistance;
}

float Carousel::minScrollDistanceFromOffset(float fromOffset, float toOffset) const
{
    // Same choice as the index version, measured in points.
    const float directDistance = toOffset - fromOffset;
    if (!m_shouldWrap)
        return directDistance;
    float wrappedDistance = std::min(toOffset, fromOffset) + float(m_numberOfItems) * m_itemWidth - std::max(toOffset, fromOffset);
    if (fromOffset < toOffset)
        wrappedDistance = -wrappedDistance;
    return std::fabs(directDistance) <= std::fabs(wrappedDistance) ? directDistance : wrappedDistance;
}

// Item editing.

void Carousel::removeItemAtIndex(int index, bool animated)
{
    // Visible count follows the item count only when the data source does not fix it.
    index = clampedIndex(index);
    auto itemView = itemViewAtIndex(index);
    auto container = itemView ? containerOfItemView(itemView.get()) : nullptr;
    auto dataSource = m_dataSource.lock();
    const bool visibleCountAnswered = dataSource && dataSource->numberOfVisibleItemsInCarousel(*this);
    auto updateCounts = [this, index, visibleCountAnswered] {
        removeViewAtIndex(index);
        --m_numberOfItems;
        if (!visibleCountAnswered)
            --m_numberOfVisibleItems;
        // After the shrink, the offset snaps to the now-current item.
        m_scrollOffset = m_itemWidth * float(currentItemIndex());
        didScroll();
    };
    if (animated) {
        std::weak_ptr<Carousel> weakSelf = self();
        // The container fades, then leaves the screen after kFadeDuration. The timer's strong
        // capture keeps it until then.
        if (container) {
            container->layer()->setOpacity(0);
            plat::Timer::scheduled(kFadeDuration, false, [container](plat::Timer&) { container->removeFromSuperview(); });
        }
        if (itemView) {
            plat::Timer::scheduled(kFadeDuration, false, [weakSelf, itemView](plat::Timer&) {
                if (auto carousel = weakSelf.lock())
                    carousel->queueItemView(itemView);
            });
        }
        // Counts and layout update at once. Only the fade and the pooling wait.
        updateCounts();
        plat::Timer::scheduled(kInsertDuration, false, [weakSelf](plat::Timer&) {
            if (auto carousel = weakSelf.lock())
                carousel->depthSortViews();
        });
    } else {
        disableAnimation();
        // A null itemView is ignored by the pool.
        queueItemView(itemView);
        if (container)
            container->removeFromSuperview();
        updateCounts();
        depthSortViews();
        enableAnimation();
    }
}

void Carousel::fadeInItemView(const std::shared_ptr<plat::View>& itemView)
{
    // Restores the alpha the type gives for the item's offset.
    const int index = indexOfItemView(itemView.get());
    auto container = containerOfItemView(itemView.get());
    if (container)
        container->setAlpha(alphaForItemWithOffset(offsetForItemAtIndex(index)));
}

void Carousel::insertItemAtIndex(int index, bool animated)
{
    // Counts rise first, so clampedIndex accepts the new last slot. With 3 items, an insert at 3
    // clamps to 3, not 2.
    ++m_numberOfItems;
    auto dataSource = m_dataSource.lock();
    if (!dataSource || !dataSource->numberOfVisibleItemsInCarousel(*this))
        ++m_numberOfVisibleItems;
    index = clampedIndex(index);
    // Opens a gap, then loads the new item into it.
    insertView(nullptr, index);
    auto itemView = loadViewAtIndex(index);
    if (auto container = containerOfItemView(itemView.get()))
        container->layer()->setOpacity(0);
    // The first item ever inserted sets the width.
    if (m_itemWidth == 0)
        updateItemWidth();
    if (animated) {
        // The neighbours move now. The load pass waits kInsertDuration and the fade-in 0.3
        // seconds.
        transformItemViews();
        std::weak_ptr<Carousel> weakSelf = self();
        plat::Timer::scheduled(kInsertDuration, false, [weakSelf](plat::Timer&) {
            if (auto carousel = weakSelf.lock())
                carousel->loadUnloadViews();
        });
        plat::Timer::scheduled(0.3, false, [weakSelf, itemView](plat::Timer&) {
            if (auto carousel = weakSelf.lock())
                carousel->fadeInItemView(itemView);
        });
    } else {
        disableAnimation();
        transformItemViews();
        enableAnimation();
        // Without animation, the item appears fully opaque at once.
        if (auto container = containerOfItemView(itemView.get()))
            container->layer()->setOpacity(1);
    }
    if (m_scrollOffset < 0)
        scrollToItemAtIndex(0, animated && m_numberOfPlaceholders > 0);
}

void Carousel::reloadItemAtIndex(int index, bool)
{
    // Only a loaded item whose container exists is reloaded, in place.
    auto itemView = itemViewAtIndex(index);
    if (!itemView)
        return;
    if (auto container = containerOfItemView(itemView.get()))
        loadViewAtIndex(index, container);
}

// Scrolling.

void Carousel::scrollByNumberOfItems(int itemCount, double duration)
{
    // A positive duration starts an eased scroll. Start 250 at width 100 ends at 300 for +1, 200
    // for −1, and 300 for 0.
    if (duration > 0) {
        m_scrolling = true;
        m_startTime = plat::Clock::now();
        m_startOffset = m_scrollOffset;
        m_scrollDuration = duration;
        m_previousItemIndex = m_itemWidth == 0 ? 0 : roundToInt(m_scrollOffset / m_itemWidth);
        if (m_itemWidth == 0)
            m_endOffset = 0;
        else if (itemCount > 0)
            m_endOffset = (std::floor(m_startOffset / m_itemWidth) + float(itemCount)) * m_itemWidth;
        else if (itemCount < 0)
            m_endOffset = (std::ceil(m_startOffset / m_itemWidth) + float(itemCount)) * m_itemWidth;
        else
            m_endOffset = std::round(m_startOffset / m_itemWidth) * m_itemWidth;
        // Without wrapping, the end is clamped into range.
        if (!m_shouldWrap)
            m_endOffset = clampedOffset(m_endOffset);
        if (auto delegate = m_delegate.lock())
            delegate->carouselWillBeginScrollingAnimation(*this);
        startAnimation();
        return;
    }
    m_scrolling = false;
    m_decelerating = false;
    disableAnimation();
    // Immediate path: jumps to the clamped target index.
    m_scrollOffset = m_itemWidth * float(clampedIndex(m_previousItemIndex + itemCount));
    const int previous = m_previousItemIndex;
    didScroll();
    // didScroll stores the rounded index. It is then replaced by the unclamped previous index plus
    // the count.
    m_previousItemIndex = previous + itemCount;
    depthSortViews();
    enableAnimation();
}

void Carousel::scrollToItemAtIndex(int index, double duration)
{
    // Measures from the unclamped nearest index to the target, taking the shortest way.
    const int from = m_itemWidth == 0 ? 0 : roundToInt(m_scrollOffset / m_itemWidth);
    scrollByNumberOfItems(minScrollDistanceFromIndex(from, index), duration);
}

void Carousel::scrollToItemAtIndex(int index, bool animated)
{
    scrollToItemAtIndex(index, animated ? kScrollDuration : 0.0);
}

int Carousel::stopAtNearestItem()
{
    if (m_dragging && m_panGesture) {
        // Cancelling the pan runs its end, whose snap or momentum the
        // immediate scroll below stops in turn.
        m_panGesture->setEnabled(false);
        m_panGesture->setEnabled(true);
    }
    m_dragging = false;
    const int index = currentItemIndex();
    scrollToItemAtIndex(index, false);
    // Returns the index the row settles on.
    return index;
}

void Carousel::setUseDisplayLink(bool use)
{
    if (m_useDisplayLink == use)
        return;
    m_useDisplayLink = use;
    // Switching drivers mid-animation restarts with the other one.
    if (isAnimating()) {
        stopAnimation();
        startAnimation();
    }
}

void Carousel::startAnimation()
{
    if (isAnimating())
        return;
    std::weak_ptr<Carousel> weakSelf = self();
    // The display link is preferred. If it is not wanted or cannot be created, a repeating
    // 60-per-second timer runs step instead.
    if (m_useDisplayLink) {
        m_displayLink = plat::DisplayLink::create([weakSelf](plat::DisplayLink&) {
            if (auto carousel = weakSelf.lock())
                carousel->step();
        });
        if (m_displayLink) {
            m_displayLink->addToRunLoop(plat::RunLoop::main());
            return;
        }
    }
    m_timer = plat::Timer::create(1.0 / 60.0, true, [weakSelf](plat::Timer&) {
        if (auto carousel = weakSelf.lock())
            carousel->step();
    });
    plat::RunLoop::main().addTimer(m_timer);
}

void Carousel::stopAnimation()
{
    if (m_displayLink) {
        m_displayLink->invalidate();
        m_displayLink.reset();
    }
    if (m_timer) {
        m_timer->invalidate();
        m_timer.reset();
    }
}

float Carousel::decelerationDistance() const
{
    const float v = m_startVelocity;
    // Simplifies to v / (60·(1 − rate)) and keeps the sign of v. v 600 with rate 0.95 gives 200.
    return (v * v) / (2.0f * 30.0f * v * (1.0f - m_decelerationRate));
}

bool Carousel::shouldDecelerate() const
{
    // Decelerates only above two item widths per second and a travel of a tenth of an item.
    return std::fabs(m_startVelocity) > 2.0f * m_itemWidth && std::fabs(decelerationDistance()) > 0.1f * m_itemWidth;
}

bool Carousel::shouldScroll() const
{
    const float position = m_itemWidth == 0 ? 0.0f : m_scrollOffset / m_itemWidth;
    // Needs the same speed, and the row more than a tenth of an item away from the nearest item.
    return std::fabs(m_startVelocity) > 2.0f * m_itemWidth && std::fabs(position - float(currentItemIndex())) > 0.1f;
}

void Carousel::startDecelerating()
{
    const float distance = decelerationDistance();
    m_startOffset = m_scrollOffset;
    m_endOffset = m_startOffset + distance;
    // The end is rounded away from the start, in the direction of travel.
    if (m_stopAtItemBoundary) {
        if (m_itemWidth == 0)
            m_endOffset = 0;
        else if (distance > 0)
            m_endOffset = std::ceil(m_endOffset / m_itemWidth) * m_itemWidth;
        else
            m_endOffset = std::floor(m_endOffset / m_itemWidth) * m_itemWidth;
    }
    if (!m_shouldWrap) {
        // Bouncing lets the end reach bounceDistance items past either end.
        if (m_bounces) {
            m_endOffset = std::max(-m_bounceDistance * m_itemWidth,
                std::min(m_itemWidth * (m_bounceDistance + float(m_numberOfItems) - 1.0f), m_endOffset));
        } else {
            m_endOffset = clampedOffset(m_endOffset);
        }
    }
    m_startTime = plat::Clock::now();
    // Constant deceleration from v to 0 over d takes 2d/v. A distance of 200 at 600 gives about
    // 0.667 seconds.
    m_scrollDuration = std::fabs(m_endOffset - m_startOffset) / std::fabs(0.5f * m_startVelocity);
    if (m_endOffset != m_startOffset) {
        m_decelerating = true;
        startAnimation();
    }
}

float Carousel::easeInOut(float time)
{
    // Cubic ease: 0 gives 0, 0.25 gives 0.0625, 0.5 gives 0.5 and 1 gives 1.
    return time < 0.5f ? 0.5f * std::pow(time * 2.0f, 3.0f) : 0.5f * std::pow(time * 2.0f - 2.0f, 3.0f) + 1.0f;
}

void Carousel::step()
{
    // Advances the toggle flip, then either the eased scroll or the deceleration, for one frame.
    disableAnimation();
    const double now = plat::Clock::now();
    if (m_toggle != 0) {
        // a is width over speed, limited to [0, 1], or 1 at rest. Fast flings shorten the flip
        // from 0.4 toward 0.2 seconds.
        const float a = m_startVelocity == 0 ? 1.0f : clampFloat(m_itemWidth / std::fabs(m_startVelocity), 0, 1);
        const double t = std::min(1.0, (now - m_toggleTime) / (0.2 + 0.2 * a));
        const float eased = easeInOut(float(t));
        // The toggle runs from ±1 at m_toggleTime down to 0.
        m_toggle = m_toggle < 0 ? eased - 1.0f : 1.0f - eased;
        didScroll();
    }
    if (m_scrolling) {
        const double t = std::min(1.0, (now - m_startTime) / m_scrollDuration);
        const float delta = easeInOut(float(t));
        m_scrollOffset = m_startOffset + delta * (m_endOffset - m_startOffset);
        didScroll();
        // When finished, the scroll is depth-sorted and the delegate is told.
        if (t >= 1.0) {
            m_scrolling = false;
            depthSortViews();
            if (auto delegate = m_delegate.lock())
                delegate->carouselDidEndScrollingAnimation(*this);
        }
    } else if (m_decelerating) {
        // Uses acceleration −v/T. At t = T the distance is vT/2, which startDecelerating set equal
        // to the end offset minus the start.
        const float time = float(std::min(m_scrollDuration, now - m_startTime));
        const float acceleration = -m_startVelocity / float(m_scrollDuration);
        const float distance = m_startVelocity * time + 0.5f * acceleration * time * time;
        m_scrollOffset = m_startOffset + distance;
        didScroll();
        if (double(time) >= float(m_scrollDuration)) {
            m_decelerating = false;
            if (auto delegate = m_delegate.lock())
                delegate->carouselDidEndDecelerating(*this);
            // Snaps when boundaries are wanted or the row overshot. Within a hundredth of an item,
            // the snap takes only 0.01 seconds.
            if (m_scrollToItemBoundary || m_scrollOffset != clampedOffset(m_scrollOffset)) {
                const float position = m_itemWidth == 0 ? 0.0f : m_scrollOffset / m_itemWidth;
                if (std::fabs(position - float(currentItemIndex())) < 0.01f)
                    scrollToItemAtIndex(currentItemIndex(), 0.01);
                else
                    scrollToItemAtIndex(currentItemIndex(), true);
            } else {
                // Otherwise the gap to the nearest item is folded into [−0.5, 0.5] and replayed as
                // a flip.
                float difference = float(currentItemIndex()) - (m_itemWidth == 0 ? 0.0f : m_scrollOffset / m_itemWidth);
                if (difference > 0.5f)
                    difference -= 1.0f;
                else if (difference < -0.5f)
                    difference += 1.0f;
                // Backdating the start by 0.4·|difference| makes the ease begin partway through.
                m_toggleTime = now - 0.4 * std::fabs(difference);
                m_toggle = clampFloat(-difference, -1, 1);
            }
        }
    } else if (m_toggle == 0) {
        // Once nothing is moving and the flip has settled, the driver stops.
        stopAnimation();
    }
    enableAnimation();
}

void Carousel::didMoveToSuperview()
{
    // Joining a superview reloads and starts the driver. Leaving one stops it.
    if (superview()) {
        reloadData();
        startAnimation();
    } else {
        stopAnimation();
    }
}

void Carousel::didScroll()
{
    // Without bouncing or while wrapping, the offset is clamped. Otherwise it may reach
    // bounceDistance items past either end, and hitting that limit zeroes the velocity.
    if (m_shouldWrap || !m_bounces) {
        m_scrollOffset = clampedOffset(m_scrollOffset);
    } else {
        const float minimum = -m_bounceDistance * m_itemWidth;
        const float maximum = m_itemWidth * (float(std::max(m_numberOfItems - 1, 0)) + m_bounceDistance);
        if (m_scrollOffset < minimum) {
            m_scrollOffset = minimum;
            m_startVelocity = 0;
        } else if (m_scrollOffset > maximum) {
            m_scrollOffset = maximum;
            m_startVelocity = 0;
        }
    }
    const int index = m_itemWidth == 0 ? 0 : roundToInt(m_scrollOffset / m_itemWidth);
    // The shortest path makes a wrap from 9 to 0 count as one step.
    const int difference = minScrollDistanceFromIndex(m_previousItemIndex, index);
    if (difference != 0) {
        m_toggleTime = plat::Clock::now();
        // A step forward sets −1 and a step back sets 1. Larger jumps clamp to these.
        m_toggle = clampFloat(float(-difference), -1, 1);
        startAnimation();
    }
    loadUnloadViews();
    transformItemViews();
    if (auto delegate = m_delegate.lock())
        delegate->carouselDidScroll(*this);
    // The delegate hears of an index change only when the clamped index actually differs.
    if (clampedIndex(m_previousItemIndex) != currentItemIndex()) {
        if (auto delegate = m_delegate.lock())
            delegate->carouselCurrentItemIndexUpdated(*this);
    }
    m_previousItemIndex = index;
}

int Carousel::viewOrSuperviewIndex(const plat::View* view) const
{
    return indexOfItemViewOrSubview(view);
}

// Gestures.

bool Carousel::gestureRecognizerShouldReceiveTouch(plat::GestureRecognizer& recognizer, const plat::Touch& touch)
{
    // Touches outside any item let taps through. On an item, a tap needs the delegate's consent
    // and must not land in a control or table cell.
    auto touched = touch.view();
    if (dynamic_cast<plat::TapGestureRecognizer*>(&recognizer)) {
        int index = viewOrSuperviewIndex(touched.get());
        // With centre-on-select the item view is disabled, so the touch lands on its container,
        // which is resolved through its last subview.
        if (index == int(plat::kNotFound) && m_centerItemWhenSelected && touched && !touched->subviews().empty())
            index = viewOrSuperviewIndex(touched->subviews().back().get());
        if (index == int(plat::kNotFound))
            return true;
        if (auto delegate = m_delegate.lock()) {
            if (auto should = delegate->carouselShouldSelectItemAtIndex(*this, index); should && !*should)
                return false;
        }
        return !viewOrSuperviewIsKindOf<plat::Control>(touched.get())
            && !viewOrSuperviewIsKindOf<plat::TableViewCell>(touched.get());
    }
    if (dynamic_cast<plat::PanGestureRecognizer*>(&recognizer)) {
        // Pans never start on sliders or switches, so those keep their own drags.
        if (viewOrSuperviewIsKindOf<plat::Slider>(touched.get()) || viewOrSuperviewIsKindOf<plat::Switch>(touched.get()))
            return false;
        return m_scrollEnabled;
    }
    return true;
}

bool Carousel::gestureRecognizerShouldBegin(plat::GestureRecognizer& recognizer)
{
    auto* pan = dynamic_cast<plat::PanGestureRecognizer*>(&recognizer);
    // A horizontal row begins only when |x| ≥ |y|, and a vertical one the reverse. Equal movement
    // passes either way.
    if (!pan || !m_ignorePerpendicularSwipes)
        return true;
    const auto translation = pan->translationInView(this);
    if (m_vertical)
        return std::fabs(translation.x) <= std::fabs(translation.y);
    return std::fabs(translation.x) >= std::fabs(translation.y);
}

void Carousel::didTap(plat::GestureRecognizer& recognizer)
{
    auto container = recognizer.view();
    if (!container || container->subviews().empty())
        return;
    // The recognizer's view is the container, and its last subview is the item.
    tappedItemAtIndex(indexOfItemView(container->subviews().back().get()));
}

void Carousel::tappedItemAtIndex(int index)
{
    // Starts centring before the delegate hears of the selection.
    if (m_centerItemWhenSelected && index != currentItemIndex())
        scrollToItemAtIndex(index, true);
    if (auto delegate = m_delegate.lock())
        delegate->carouselDidSelectItemAtIndex(*this, index);
}

void Carousel::didPan(plat::GestureRecognizer& recognizer)
{
    auto* pan = dynamic_cast<plat::PanGestureRecognizer*>(&recognizer);
    if (!pan)
        return;
    const auto translation = pan->translationInView(this);
    const auto velocity = pan->velocityInView(this);
    const float t = float(m_vertical ? translation.y : translation.x);
    const float u = float(m_vertical ? velocity.y : velocity.x);
    // Any state other than Began, Ended or Cancelled is handled as Changed.
    switch (recognizer.state()) {
    case plat::GestureRecognizer::State::Began:
        panned(PanPhase::Began, t, u);
        break;
    case plat::GestureRecognizer::State::Ended:
    case plat::GestureRecognizer::State::Cancelled:
        panned(PanPhase::Ended, t, u);
        break;
    default:
        panned(PanPhase::Changed, t, u);
        break;
    }
}

void Carousel::panned(PanPhase phase, float translation, float velocity)
{
    if (!m_scrollEnabled)
        return;
    switch (phase) {
    case PanPhase::Began:
        // Clearing the flags stops any eased scroll or deceleration in the next step.
        m_dragging = true;
        m_scrolling = false;
        m_decelerating = false;
        m_previousTranslation = translation;
        if (auto delegate = m_delegate.lock())
            delegate->carouselWillBeginDragging(*this);
        break;
    case PanPhase::Ended: {
        m_dragging = false;
        // m_didDrag stops transformItemView from steering the toggle during the snap after a drag.
        m_didDrag = true;
        if (shouldDecelerate()) {
            m_didDrag = false;
            startDecelerating();
        }
        if (auto delegate = m_delegate.lock())
            delegate->carouselDidEndDragging(*this, m_decelerating);
        // The snap picks a quick finish when nearly aligned, the next item in the fling direction
        // when fast enough, and otherwise the nearest item.
        if (!m_decelerating && (m_scrollToItemBoundary || m_scrollOffset != clampedOffset(m_scrollOffset))) {
            const float position = m_itemWidth == 0 ? 0.0f : m_scrollOffset / m_itemWidth;
            if (std::fabs(position - float(currentItemIndex())) < 0.01f) {
                scrollToItemAtIndex(currentItemIndex(), 0.01);
            } else if (shouldScroll()) {
                const int direction = m_startVelocity > 0 ? 1 : (m_startVelocity < 0 ? -1 : 0);
                scrollToItemAtIndex(currentItemIndex() + direction, true);
            } else {
                scrollToItemAtIndex(currentItemIndex(), true);
            }
        } else if (auto delegate = m_delegate.lock()) {
            delegate->carouselWillBeginDecelerating(*this);
        }
        break;
    }
    case PanPhase::Changed: {
        float factor = 1.0f;
        // Rubber band: the factor falls from 1 at the edge to 0 at bounceDistance items past it.
        // With distance 1 and width 100, a point 50 past the edge gives 0.5.
        if (!m_shouldWrap && m_bounces && m_itemWidth != 0 && m_bounceDistance != 0) {
            factor = 1.0f
                - std::min(std::fabs(m_scrollOffset - clampedOffset(m_scrollOffset)) / m_itemWidth, m_bounceDistance)
                    / m_bounceDistance;
        }
        // Stored negated, because a finger moving forward lowers the offset.
        m_startVelocity = -velocity * factor * m_scrollSpeed;
        // Only the change since the last event is applied, so the drag follows the finger without
        // accumulating drift.
        m_scrollOffset -= (translation - m_previousTranslation) * factor * m_offsetMultiplier;
        m_previousTranslation = translation;
        didScroll();
        break;
    }
    }
}
