// Selection, highlight and the touch road of the grid view.

#include "src/library/grid/GvGridView.hpp"

#include "platform/core/NotificationCenter.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/ui/Control.hpp"
#include "platform/ui/Event.hpp"
#include "platform/ui/GestureRecognizer.hpp"
#include "platform/ui/Touch.hpp"
#include "src/library/grid/GvGridViewCell.hpp"

using plat::kNotFound;
using plat::Point;
using plat::Rect;
using plat::TouchSet;
using plat::View;

namespace {

// Key for the deferred highlight request; touchesEnded cancels the request by this key together
// with the same index value.
constexpr const char* kDeferredTouchesBegan = "_gridViewDeferredTouchesBegan:";
// Key for the deferred tap selection that touchesEnded queues.
constexpr const char* kUserSelectItem = "_userSelectItemAtIndex:";

}

// Selects through code: no delegate calls, no change notification, and a count of one finger.
void GvGridView::selectItemAtIndex(std::uint32_t index, bool animated, int scrollPosition)
{
    selectItem(index, animated, scrollPosition, false, 1);
}

// Deselects through code, with no delegate calls and no notification.
void GvGridView::deselectItemAtIndex(std::uint32_t index, bool animated)
{
    deselectItem(index, animated, false);
}

void GvGridView::postSelectionDidChange()
{
    plat::NotificationCenter::defaultCenter().post(kSelectionDidChangeNotification, this);
}

// Several steps end early. An index already selected returns at once, with no scroll and no
// highlight change. In single-selection mode the current item is deselected before allowsSelection
// is checked, so with selection off that item is still deselected and nothing new is chosen.
void GvGridView::selectItem(std::uint32_t index, bool animated, int scrollPosition, bool notifyDelegate, std::uint32_t fingers)
{
    if (m_selectedIndices.contains(index))
        return;
    if (!m_multipleSelection && !m_selectedIndices.isEmpty())
        deselectItem(m_selectedIndices.firstIndex(), animated, notifyDelegate);
    if (!m_allowsSelection)
        return;
    auto gridDelegate = notifyDelegate ? delegate() : nullptr;
    if (gridDelegate) {
        // The delegate may swap the index twice, and the second hook sees the first swap. The
        // contains check above ran on the index that was passed in.
        if (auto replaced = gridDelegate->willSelectItemAtIndex(*this, index))
            index = *replaced;
        if (auto replaced = gridDelegate->willSelectItemAtIndexNumFingersTouch(*this, index, fingers))
            index = *replaced;
    }
    m_selectedIndices.add(index);
    if (auto cell = cellForItemAtIndex(index))
        cell->setSelected(true, animated);
    if (scrollPosition != ScrollPositionNone)
        scrollToItemAtIndex(index, scrollPosition, animated);
    // On the user path the notification goes out before the delegate's did-select calls.
    // Deselection uses the reverse order.
    if (notifyDelegate) {
        postSelectionDidChange();
        if (gridDelegate) {
            gridDelegate->didSelectItemAtIndex(*this, index);
            gridDelegate->didSelectItemAtIndexNumFingersTouch(*this, index, fingers);
        }
    }
    // The index leaves the highlight set but the cell's highlight look is not cleared here.
    m_highlightedIndices.remove(index);
}

void GvGridView::deselectItem(std::uint32_t index, bool animated, bool notifyDelegate)
{
    if (!m_selectedIndices.contains(index))
        return;
    auto gridDelegate = notifyDelegate ? delegate() : nullptr;
    // The will-deselect hook runs while the index is still in the set.
    if (gridDelegate)
        gridDelegate->willDeselectItemAtIndex(*this, index);
    m_selectedIndices.remove(index);
    if (auto cell = cellForItemAtIndex(index))
        cell->setSelected(false, animated);
    if (notifyDelegate) {
        if (gridDelegate)
            gridDelegate->didDeselectItemAtIndex(*this, index);
        postSelectionDidChange();
    }
}

// An index already highlighted only scrolls. Passing kNotFound clears every highlight, including
// the look of each visible cell.
void GvGridView::highlightItemAtIndex(std::uint32_t index, bool animated, int scrollPosition)
{
    if (m_highlightedIndices.contains(index)) {
        if (scrollPosition != ScrollPositionNone)
            scrollToItemAtIndex(index, scrollPosition, animated);
        return;
    }
    if (index == kNotFound) {
        m_highlightedIndices.forEach([&](std::uint32_t highlighted) {
            if (auto cell = cellForItemAtIndex(highlighted))
                cell->setHighlighted(false, animated);
        });
        m_highlightedIndices.removeAll();
        return;
    }
    if (auto cell = cellForItemAtIndex(index))
        cell->setHighlighted(true, animated);
    m_highlightedIndices.add(index);
    if (scrollPosition != ScrollPositionNone)
        scrollToItemAtIndex(index, scrollPosition, animated);
}

// The index leaves the set in every case. A selected cell keeps its look, because clearing the
// highlight there would hide its selection.
void GvGridView::unhighlightItemAtIndex(std::uint32_t index, bool animated)
{
    if (!m_highlightedIndices.contains(index))
        return;
    m_highlightedIndices.remove(index);
    if (m_selectedIndices.contains(index))
        return;
    if (auto cell = cellForItemAtIndex(index))
        cell->setHighlighted(false, animated);
}

std::shared_ptr<View> GvGridView::basicHitTest(Point point, const plat::Event* event)
{
    // The plain view hit test, whatever a scroll view would add to it.
    return View::hitTest(point, event);
}

// Decides whether a tap that lands on this view may select the item under it. Controls never
// select, so a button inside a cell keeps its own tap. A cell or a direct child of a cell always
// selects.
bool GvGridView::canSelectItemContainingHitView(const View* view) const
{
    if (!view)
        return false;
    if (dynamic_cast<const plat::Control*>(view))
        return false;
    if (dynamic_cast<const GvGridViewCell*>(view) || dynamic_cast<const GvGridViewCell*>(view->superview()))
        return true;
    // Other views count when their centre, in grid coordinates, lies in a visible cell. The rect
    // test is half-open: with a cell frame at x 0 and width 100, a centre at x 100 belongs to the
    // next cell.
    const Rect own = view->bounds();
    const Point center = view->convertPointToView(own.center(), this);
    for (const auto& cell : m_visibleCells) {
        const Rect frame = cell->frame();
        if (center.x >= frame.x() && center.x < frame.maxX() && center.y >= frame.y() && center.y < frame.maxY())
            return true;
    }
    return false;
}

void GvGridView::touchesBegan(const TouchSet& touches, const plat::Event* event)
{
    // A touch that lands while the view is scrolling only stops the scroll and never selects.
    m_ignoreTouchSelect = isDragging();
    // Only the first touch is used, and only when no tap is already pending.
    if (!touches.empty() && m_pendingSelectionIndex == kNotFound) {
        const Point location = touches.front()->locationInView(this);
        auto hit = basicHitTest(location, event);
        // Kept weakly; touchesEnded locks it to check that the view still exists.
        m_touchedContentView = hit;
        if (hit.get() != this)
            highlightItemAtIndex(kNotFound, false, ScrollPositionNone);
        if (canSelectItemContainingHitView(hit.get())) {
            const std::uint32_t index = indexForItemAtPoint(location);
            if (index != kNotFound && m_allowsSelection) {
                m_pendingSelectionIndex = index;
                std::weak_ptr<View> weakSelf = weak_from_this();
                // The highlight waits one run-loop turn so a drag that starts at once can cancel
                // it. The request is keyed by index for cancellation, and the weak pointer skips
                // the call if the grid is gone.
                plat::RunLoop::current().performAfterDelay(0, this, kDeferredTouchesBegan, plat::Value(std::uint64_t(index)), [weakSelf] {
                    if (auto self = weakSelf.lock())
                        static_cast<GvGridView&>(*self).gridViewDeferredTouchesBegan();
                });
            }
        }
    }
    ScrollView::touchesBegan(touches, event);
}

void GvGridView::gridViewDeferredTouchesBegan()
{
    // Does nothing if a drag began in the meantime. It also does nothing if touchesCancelled
    // already reset the pending index.
    if (isDragging() || m_ignoreTouchSelect)
        return;
    if (m_pendingSelectionIndex != kNotFound)
        highlightItemAtIndex(m_pendingSelectionIndex, false, ScrollPositionNone);
}

void GvGridView::touchesMoved(const TouchSet& touches, const plat::Event* event)
{
    // Any move that is not part of a recognizer's touches ends the tap: highlights are cleared and
    // later moves skip this block.
    if (!m_ignoreTouchSelect && !gestureRecognizerIsHandlingTouches(touches)) {
        highlightItemAtIndex(kNotFound, false, ScrollPositionNone);
        m_ignoreTouchSelect = true;
        m_touchedContentView.reset();
    }
    ScrollView::touchesMoved(touches, event);
}

void GvGridView::touchesEnded(const TouchSet& touches, const plat::Event* event)
{
    if (m_pendingSelectionIndex != kNotFound)
        plat::RunLoop::current().cancelPreviousPerformRequests(this, kDeferredTouchesBegan, plat::Value(std::uint64_t(m_pendingSelectionIndex)));
    auto hit = m_touchedContentView.lock();
    m_touchedContentView.reset();
    // A finger that dragged selects nothing, even though the drag ends in
    // the inherited handling below.
    const bool dragged = isDragging() || m_ignoreTouchSelect;
    ScrollView::touchesEnded(touches, event);
    // A hit view that left the grid during the inherited handling is dropped. It then counts as no
    // hit, which still allows selection.
    if (hit && !hit->isDescendantOfView(this))
        hit.reset();
    if (m_pendingSelectionIndex != kNotFound && !dragged && !touches.empty()) {
        const Point location = touches.front()->locationInView(this);
        // The finger must lift over the same item it touched down on.
        if ((!hit || canSelectItemContainingHitView(hit.get()))
            && indexForItemAtPoint(location) == m_pendingSelectionIndex && m_allowsSelection) {
            // The finger count is taken from all of the event's touches when there is an event.
            UserSelectItemIndexParams params { m_pendingSelectionIndex, std::uint32_t(event ? event->allTouches().size() : touches.size()) };
            std::weak_ptr<View> weakSelf = weak_from_this();
            // The selection runs on the next run-loop turn. The weak pointer skips it if the grid
            // has been destroyed.
            plat::RunLoop::current().performAfterDelay(0, this, kUserSelectItem, plat::Value(std::uint64_t(params.indexNum)), [weakSelf, params] {
                if (auto self = weakSelf.lock())
                    static_cast<GvGridView&>(*self).userSelectItemAtIndex(params);
            });
        }
    }
    // The pending item is unhighlighted and cleared on every path, whether or not a selection was
    // queued.
    if (m_pendingSelectionIndex != kNotFound)
        unhighlightItemAtIndex(m_pendingSelectionIndex, false);
    m_pendingSelectionIndex = kNotFound;
}

void GvGridView::userSelectItemAtIndex(const UserSelectItemIndexParams& params)
{
    // Acts as a toggle. The cell's own selected state decides, and an item with no visible cell is
    // always selected. When the grid requires a selection, a selected item is selected again
    // rather than deselected.
    unhighlightItemAtIndex(params.indexNum, false);
    auto cell = cellForItemAtIndex(params.indexNum);
    if (cell && cell->isSelected() && !m_requiresSelection)
        deselectItem(params.indexNum, false, true);
    else
        selectItem(params.indexNum, false, ScrollPositionNone, true, params.numFingers);
    m_pendingSelectionIndex = kNotFound;
}

void GvGridView::touchesCancelled(const TouchSet& touches, const plat::Event* event)
{
    // Any deferred highlight still queued is not withdrawn. Resetting the pending index makes it
    // do nothing when it runs.
    m_pendingSelectionIndex = kNotFound;
    highlightItemAtIndex(kNotFound, false, ScrollPositionNone);
    ScrollView::touchesCancelled(touches, event);
    m_touchedContentView.reset();
}

// A recognizer counts as handling the touches when it is in progress, holds the same number of
// touches, and one of its touch locations exactly equals one of the given touch locations.
bool GvGridView::gestureRecognizerIsHandlingTouches(const TouchSet& touches) const
{
    for (const auto& recognizer : gestureRecognizers()) {
        const auto state = recognizer->state();
        if (state != plat::GestureRecognizer::State::Possible && state != plat::GestureRecognizer::State::Began
            && state != plat::GestureRecognizer::State::Changed)
            continue;
        if (recognizer->numberOfTouches() != touches.size())
            continue;
        for (std::size_t i = 0; i < recognizer->numberOfTouches(); ++i) {
            const Point held = recognizer->locationOfTouch(i, this);
            for (const auto& touch : touches)
                if (touch->locationInView(this) == held)
                    return true;
        }
    }
    return false;
}
