#pragma once

#include "platform/graphics/Rect.hpp"
#include "platform/ui/Touch.hpp"

#include <functional>
#include <memory>
#include <vector>

namespace plat {

class View;

// Follows a finger over buttons that a view draws itself (an alert's, an
// action sheet's), as a button control would: the button it went down on
// is highlighted while the finger is on it, and it is chosen when the
// finger lifts inside it; lifted elsewhere, nothing is chosen.
class DrawnButtonTracker {
public:
    // `rects` gives the buttons' places in the view's coordinates, in index
    // order; `changed` is called whenever the highlight changes.
    DrawnButtonTracker(View& view, std::function<std::vector<Rect>()> rects, std::function<void()> changed);

    // -1 while none is.
    int highlightedIndex() const { return m_highlighted; }
    bool isTracking() const { return m_touch.lock() != nullptr; }

    void touchesBegan(const TouchSet& touches);
    void touchesMoved(const TouchSet& touches);
    // The index of the button the tracked finger lifted inside, or -1.
    int touchesEnded(const TouchSet& touches);
    void touchesCancelled(const TouchSet& touches);
    // Lets go of the finger without choosing.
    void reset();

private:
    int buttonAt(Point point) const;
    std::shared_ptr<Touch> trackedAmong(const TouchSet& touches) const;
    void setHighlighted(int index);

    View& m_view;
    std::function<std::vector<Rect>()> m_rects;
    std::function<void()> m_changed;
    std::weak_ptr<Touch> m_touch;
    int m_tracked { -1 };
    int m_highlighted { -1 };
};

}
