/*
 * Maps a single touch onto button rectangles that the rects callback supplies fresh on every hit
 * test. touchesBegan claims the first touch that lands on a button and records that index. Moves
 * and the lift only count while the touch is over that same button. reset clears the claim and the
 * highlight so the next touchesBegan can claim again.
 */
#include "platform/ui/DrawnButtonTracker.hpp"

#include "platform/ui/View.hpp"

namespace plat {

DrawnButtonTracker::DrawnButtonTracker(View& view, std::function<std::vector<Rect>()> rects, std::function<void()> changed)
    : m_view(view)
    , m_rects(std::move(rects))
    , m_changed(std::move(changed))
{
}

int DrawnButtonTracker::buttonAt(Point point) const
{
    // The rectangles are fetched anew on each call, so buttons that moved since the touch began
    // are tested where they are now.
    const auto rects = m_rects();
    for (std::size_t index = 0; index < rects.size(); ++index) {
        const Rect& rect = rects[index];
        // The test is half-open, so a point on a shared right or bottom edge matches only the
        // button beyond it. When rectangles overlap, the lowest index wins.
        if (point.x >= rect.x() && point.x < rect.maxX() && point.y >= rect.y() && point.y < rect.maxY())
            return int(index);
    }
    return -1;
}

std::shared_ptr<Touch> DrawnButtonTracker::trackedAmong(const TouchSet& touches) const
{
    // The touch is held weakly; once it has been destroyed, lock gives null and the loop finds no
    // match.
    auto tracked = m_touch.lock();
    for (const auto& touch : touches) {
        if (touch == tracked)
            return touch;
    }
    return nullptr;
}

void DrawnButtonTracker::setHighlighted(int index)
{
    if (index == m_highlighted)
        return;
    m_highlighted = index;
    if (m_changed)
        m_changed();
}

void DrawnButtonTracker::touchesBegan(const TouchSet& touches)
{
    // One finger at a time works the buttons; the others are ignored.
    if (isTracking())
        return;
    for (const auto& touch : touches) {
        const int index = buttonAt(touch->locationInView(&m_view));
        if (index < 0)
            continue;
        m_touch = touch;
        m_tracked = index;
        setHighlighted(index);
        return;
    }
}

void DrawnButtonTracker::touchesMoved(const TouchSet& touches)
{
    auto touch = trackedAmong(touches);
    if (!touch)
        return;
    // Sliding off the pressed button drops the highlight to -1 without letting go, and sliding
    // back restores it. Another button is never highlighted.
    setHighlighted(buttonAt(touch->locationInView(&m_view)) == m_tracked ? m_tracked : -1);
}

int DrawnButtonTracker::touchesEnded(const TouchSet& touches)
{
    auto touch = trackedAmong(touches);
    if (!touch)
        return -1;
    // Pressed on button 0 and lifted over button 1 gives -1, not 1.
    const int chosen = buttonAt(touch->locationInView(&m_view)) == m_tracked ? m_tracked : -1;
    // This runs after chosen is computed because reset clears m_tracked.
    reset();
    return chosen;
}

void DrawnButtonTracker::touchesCancelled(const TouchSet& touches)
{
    if (trackedAmong(touches))
        reset();
}

void DrawnButtonTracker::reset()
{
    m_touch.reset();
    m_tracked = -1;
    // m_changed fires only if something was highlighted, since setHighlighted ignores a repeat of
    // -1.
    setHighlighted(-1);
}

}
