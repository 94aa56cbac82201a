#pragma once

#include "platform/ui/View.hpp"

#include <cstdint>

namespace plat {

// A view that turns touches into actions: targets register per control
// event (touch down, touch up inside or outside, value changed...), and a
// subclass follows a touch through the tracking hooks (begin, continue,
// end, cancel). A touch counts as inside while it is within the bounds
// widened by touchMargin. A disabled control takes no touches.
class Control : public View {
public:
    enum Events : unsigned {
        TouchDown = 1 << 0,
        TouchDownRepeat = 1 << 1,
        TouchDragInside = 1 << 2,
        TouchDragOutside = 1 << 3,
        TouchDragEnter = 1 << 4,
        TouchDragExit = 1 << 5,
        TouchUpInside = 1 << 6,
        TouchUpOutside = 1 << 7,
        TouchCancel = 1 << 8,
        ValueChanged = 1 << 12,
        EditingDidBegin = 1 << 16,
        EditingChanged = 1 << 17,
        EditingDidEnd = 1 << 18,
        EditingDidEndOnExit = 1 << 19,
        AllTouchEvents = 0x00000FFF,
        AllEditingEvents = 0x000F0000,
        AllEvents = 0xFFFFFFFF,
    };
    // Bits of state(); Normal is none of them.
    enum State : unsigned {
        Normal = 0,
        Highlighted = 1 << 0,
        Disabled = 1 << 1,
        Selected = 1 << 2,
    };
    enum class ContentHorizontalAlignment {
        Center,
        Left,
        Right,
        Fill
    };
    enum class ContentVerticalAlignment {
        Center,
        Top,
        Bottom,
        Fill
    };
    using Action = std::function<void(Control& sender, const Event* event)>;
    using ActionToken = std::uint64_t;

    static constexpr double touchMargin = 70;

    explicit Control(const Rect& frame = {});
    std::string className() const override { return "UIControl"; }

    // Returns a token that removes it again.
    ActionToken addTarget(Action action, unsigned events);
    // Takes the action off those events; off all of them, it is gone.
    void removeTarget(ActionToken token, unsigned events = AllEvents);
    unsigned allControlEvents() const;
    // Runs the actions registered for any of `events`, in the order added.
    void sendActionsForControlEvents(unsigned events, const Event* event = nullptr);

    bool isEnabled() const { return m_enabled; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted);
    unsigned state() const;
    ContentHorizontalAlignment contentHorizontalAlignment() const { return m_horizontalAlignment; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment alignment);
    ContentVerticalAlignment contentVerticalAlignment() const { return m_verticalAlignment; }
    void setContentVerticalAlignment(ContentVerticalAlignment alignment);

    bool isTracking() const { return m_tracking; }
    bool isTouchInside() const { return m_touchInside; }

    // Tracking hooks. Begin and continue answer whether to keep tracking.
    virtual bool beginTracking(const Touch& touch, const Event* event);
    virtual bool continueTracking(const Touch& touch, const Event* event);
    virtual void endTracking(const Touch* touch, const Event* event);
    virtual void cancelTracking(const Event* event);

    void touchesBegan(const std::vector<std::shared_ptr<Touch>>& touches, const Event* event) override;
    void touchesMoved(const std::vector<std::shared_ptr<Touch>>& touches, const Event* event) override;
    void touchesEnded(const std::vector<std::shared_ptr<Touch>>& touches, const Event* event) override;
    void touchesCancelled(const std::vector<std::shared_ptr<Touch>>& touches, const Event* event) override;
    std::shared_ptr<View> hitTest(Point point, const Event* event) override;
    // A single tap on a control belongs to the control, not to a tap
    // recogniser of a view behind it.
    bool gestureRecognizerShouldBegin(const GestureRecognizer& recognizer) override;

protected:
    // Called after enabled, selected or highlighted changed.
    virtual void stateDidChange() { setNeedsDisplay(); }
    bool isInside(const Touch& touch) const;

private:
    struct Target {
        ActionToken token;
        Action action;
        unsigned events;
    };

    std::vector<Target> m_targets;
    ActionToken m_nextToken { 1 };
    std::weak_ptr<Touch> m_trackedTouch;
    bool m_enabled { true };
    bool m_selected { false };
    bool m_highlighted { false };
    bool m_tracking { false };
    bool m_touchInside { false };
    ContentHorizontalAlignment m_horizontalAlignment { ContentHorizontalAlignment::Center };
    ContentVerticalAlignment m_verticalAlignment { ContentVerticalAlignment::Center };
};

}
