#pragma once

#include <memory>

namespace plat {

class ActivityIndicatorView;
class View;

// The large wheel on a dark square, centred over a screen while it writes a
// movie (the album picker's copies, the trimming screen's Save). It takes
// no touches, so the screen's Cancel stays within reach beneath it.
class BusyWheel {
public:
    // Added on top of `over`'s subviews, hidden.
    explicit BusyWheel(View& over);
    void setShown(bool shown);
    bool isShown() const;
    const std::shared_ptr<ActivityIndicatorView>& indicator() const { return m_indicator; }

private:
    std::shared_ptr<View> m_square;
    std::shared_ptr<ActivityIndicatorView> m_indicator;
};

}
