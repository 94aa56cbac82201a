#pragma once

#include "platform/core/Value.hpp"
#include "platform/graphics/Rect.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace plat {

class KeyInput;
class Timer;
class View;

// The on-screen keyboard: it follows the first responder, rising when one
// starts editing and falling when the last one ends. Each move posts its
// will notification at once and its did notification when the slide is
// over on the run loop's clock, with the keyboard's frames before and after
// in screen coordinates. Tests type through it.
class Keyboard {
public:
    static constexpr const char* kWillShowNotification = "UIKeyboardWillShowNotification";
    static constexpr const char* kDidShowNotification = "UIKeyboardDidShowNotification";
    static constexpr const char* kWillHideNotification = "UIKeyboardWillHideNotification";
    static constexpr const char* kDidHideNotification = "UIKeyboardDidHideNotification";
    static constexpr const char* kFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
    static constexpr const char* kFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
    static constexpr const char* kAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";
    static constexpr const char* kAnimationCurveUserInfoKey = "UIKeyboardAnimationCurveUserInfoKey";
    static constexpr double kAnimationDuration = 0.25;

    static Keyboard& sharedInstance();

    View* firstResponder() const;
    // The first responder, unless a modal view (an alert, an action sheet)
    // is in front of it: keys then reach nothing behind it, as touches don't.
    // None while the application ignores interaction events (screens moving).
    View* responderTakingKeys() const;
    bool isVisible() const { return m_visible; }
    // Where the keyboard sits on screen when up.
    Rect frame() const;

    // For inputs: `view` takes the keyboard once the current first
    // responder lets go (false when it refuses).
    bool makeFirstResponder(View& view, KeyInput& input);
    // The input has ended editing (or is going away).
    void resign(KeyInput& input);
    // Raises the keyboard when it is down (after the new responder's
    // did-begin-editing).
    void show();

    // Typing: each character in turn (a line break, CR, LF or CR LF, is
    // the return key), the delete key, the return key.
    void typeText(const std::string& text);
    void pressDelete();
    void pressReturn();

    // A frame as the notifications carry it ("{{x, y}, {w, h}}").
    static Rect frameFromUserInfo(const Value& userInfo, std::string_view key);

private:
    Keyboard() = default;
    void post(const char* name, const Rect& begin, const Rect& end);
    // Posts the will notification now and the did one when the slide ends.
    void startSlide(const char* will, const char* did, const Rect& begin, const Rect& end);
    void finishSlide();
    Rect offScreenFrame() const;
    // The input keys go to: none once the responder has left the window it
    // began editing in (its screen covered), which is then asked to resign,
    // and none while a modal view is in front of it or screens move.
    KeyInput* inputInSight();

    std::weak_ptr<View> m_responder;
    KeyInput* m_input { nullptr };
    bool m_responderInWindow { false };
    bool m_visible { false };
    bool m_switching { false };
    std::shared_ptr<Timer> m_slideTimer;
    const char* m_pendingDidNotification { nullptr };
    Rect m_pendingBegin;
    Rect m_pendingEnd;
};

}
