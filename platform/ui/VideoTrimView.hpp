#pragma once

#include "platform/graphics/Image.hpp"
#include "platform/ui/Control.hpp"

#include <vector>

namespace plat {

// The strip of a trimming screen: the movie's frames side by side, the kept
// range between two handles that a finger drags, the rest dimmed. Dragging
// sends ValueChanged. The range never grows past the maximum length, and
// never shrinks below the minimum (or the whole movie, when shorter).
class VideoTrimView : public Control {
public:
    static constexpr double kHandleWidth = 18;
    static constexpr double kMinimumLength = 0.5;

    explicit VideoTrimView(const Rect& frame = {});
    std::string className() const override { return "UIVideoTrimView"; }

    double duration() const { return m_duration; }
    // Keeps the range inside the movie and within the maximum length.
    void setDuration(double seconds);
    double maximumLength() const { return m_maximumLength; }
    void setMaximumLength(double seconds);
    double startTime() const { return m_start; }
    double endTime() const { return m_end; }
    void setRange(double start, double end);

    // The frames the strip shows, evenly spread over the movie.
    std::size_t numberOfFrames() const;
    double timeOfFrame(std::size_t index) const;
    // Roughly the size of one frame's slot, for decoding no more than shown.
    Size frameSlotSize() const;
    void setFrameImage(std::size_t index, Image image);
    const Image& frameImage(std::size_t index) const;
    // The frame nearest `seconds`, once decoded.
    const Image& frameImageNear(double seconds) const;

    // Where the movie's frames run, and where the handles are drawn, in
    // the view's own coordinates.
    Rect trackRect() const;
    Rect startHandleFrame() const;
    Rect endHandleFrame() const;
    // The x of a time on the track, and back.
    double xForTime(double seconds) const;
    double timeForX(double x) const;

    bool beginTracking(const Touch& touch, const Event* event) override;
    bool continueTracking(const Touch& touch, const Event* event) override;
    void endTracking(const Touch* touch, const Event* event) override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;

private:
    enum class Handle {
        None,
        Start,
        End
    };
    double minimumLength() const;

    double m_duration { 0 };
    double m_maximumLength { 600 };
    double m_start { 0 };
    double m_end { 0 };
    std::vector<Image> m_frames;
    Handle m_dragged { Handle::None };
    double m_grabOffset { 0 };
};

}
