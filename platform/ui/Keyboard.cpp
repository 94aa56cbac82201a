/*
 * Tracks which input holds the keyboard and slides the keyboard in and out with it.
 * makeFirstResponder records a weak view plus a raw KeyInput pointer; each typing call goes
 * through inputInSight, which re-checks that pair. resign and show start slides: each posts its
 * will notification at once and parks the did notification on a one-shot timer, which finishSlide
 * flushes early when another slide begins. m_switching suppresses the hide while focus passes
 * between inputs.
 */
#include "platform/ui/Keyboard.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/NotificationCenter.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/core/Utf16.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/KeyInput.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/View.hpp"
#include "platform/ui/Window.hpp"

#include <cstdio>

namespace plat {

namespace {

std::string frameText(const Rect& rect)
{
    return format("{{%g, %g}, {%g, %g}}", rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
}

}

Keyboard& Keyboard::sharedInstance()
{
    static Keyboard keyboard;
    return keyboard;
}

View* Keyboard::firstResponder() const
{
    // Only a responder that was in a window when it took the keyboard is dropped for lacking one;
    // one made responder outside any window stays.
    View* view = m_input ? m_responder.lock().get() : nullptr;
    // One that has left its window takes no keys: nothing is edited.
    return view && m_responderInWindow && !view->window() ? nullptr : view;
}

View* Keyboard::responderTakingKeys() const
{
    if (Application::sharedApplication().isIgnoringInteractionEvents())
        return nullptr;
    View* view = firstResponder();
    Window* window = view ? view->window() : nullptr;
    auto modal = window ? window->modalView() : nullptr;
    return modal && !view->isDescendantOfView(modal.get()) ? nullptr : view;
}

Rect Keyboard::frame() const
{
    Rect screen = Screen::mainScreen().bounds();
    // Landscape when wider than tall: a 320×480 screen at the origin gives {0, 264, 320, 216}, a
    // 480×320 one {0, 158, 480, 162}.
    double height = screen.size.width > screen.size.height ? 162 : 216;
    return { screen.origin.x, screen.maxY() - height, screen.size.width, height };
}

Rect Keyboard::offScreenFrame() const
{
    Rect up = frame();
    // Same size, its top on the screen's bottom edge, so slides start or end just out of sight.
    return { up.origin.x, Screen::mainScreen().bounds().maxY(), up.size.width, up.size.height };
}

Rect Keyboard::frameFromUserInfo(const Value& userInfo, std::string_view key)
{
    auto text = userInfo[key].stringValue();
    Rect rect;
    // A missing key, or text that does not parse, leaves zero in every field sscanf did not fill.
    if (text)
        std::sscanf(text->c_str(), "{{%lf, %lf}, {%lf, %lf}}", &rect.origin.x, &rect.origin.y, &rect.size.width, &rect.size.height);
    return rect;
}

bool Keyboard::makeFirstResponder(View& view, KeyInput& input)
{
    auto current = m_responder.lock();
    // Only a different view makes the old input resign. A refusal leaves the old responder and
    // input in place.
    if (m_input && current && current.get() != &view) {
        // The keyboard stays up while it passes from one input to the next.
        m_switching = true;
        bool letGo = m_input->resignFirstResponder();
        m_switching = false;
        if (!letGo)
            return false;
    }
    m_responder = view.weak_from_this();
    m_input = &input;
    m_responderInWindow = view.window() != nullptr;
    return true;
}

KeyInput* Keyboard::inputInSight()
{
    if (Application::sharedApplication().isIgnoringInteractionEvents())
        return nullptr;
    // An input that began outside any window keeps the keys without the window and modal checks.
    if (!m_input || !m_responderInWindow)
        return m_input;
    auto view = m_responder.lock();
    if (view && view->window())
        return responderTakingKeys() ? m_input : nullptr;
    // The responder has left its window or is gone: it is asked to resign, and this key reaches
    // nothing.
    m_input->resignFirstResponder();
    return nullptr;
}

void Keyboard::resign(KeyInput& input)
{
    if (m_input != &input)
        return;
    m_responder.reset();
    m_input = nullptr;
    // Handing over to another input, or already down: state is cleared but nothing is posted.
    if (m_switching || !m_visible)
        return;
    finishSlide();
    m_visible = false;
    startSlide(kWillHideNotification, kDidHideNotification, frame(), offScreenFrame());
}

void Keyboard::show()
{
    if (m_visible || !m_input)
        return;
    finishSlide();
    m_visible = true;
    startSlide(kWillShowNotification, kDidShowNotification, offScreenFrame(), frame());
}

void Keyboard::startSlide(const char* will, const char* did, const Rect& begin, const Rect& end)
{
    post(will, begin, end);
    m_pendingDidNotification = did;
    m_pendingBegin = begin;
    m_pendingEnd = end;
    // One-shot timer of kAnimationDuration (0.25 s); finishSlide cancels it if another slide
    // starts first.
    m_slideTimer = Timer::scheduled(kAnimationDuration, false, [this](Timer&) { finishSlide(); });
}

// A slide still under way ends at once when the next one starts, so the
// did notification always comes before the next will notification.
void Keyboard::finishSlide()
{
    if (m_slideTimer)
        m_slideTimer->invalidate();
    m_slideTimer.reset();
    if (!m_pendingDidNotification)
        return;
    const char* name = m_pendingDidNotification;
    m_pendingDidNotification = nullptr;
    post(name, m_pendingBegin, m_pendingEnd);
}

void Keyboard::post(const char* name, const Rect& begin, const Rect& end)
{
    Dictionary userInfo;
    userInfo.set(kFrameBeginUserInfoKey, frameText(begin));
    userInfo.set(kFrameEndUserInfoKey, frameText(end));
    userInfo.set(kAnimationDurationUserInfoKey, kAnimationDuration);
    userInfo.set(kAnimationCurveUserInfoKey, 0);
    NotificationCenter::defaultCenter().post(name, nullptr, Value(std::move(userInfo)));
}

void Keyboard::typeText(const std::string& text)
{
    std::size_t offset = 0;
    while (offset < text.size()) {
        // Looked up again for each character, since a return key may move focus to another field
        // or end editing partway through the text.
        KeyInput* input = inputInSight();
        if (!input)
            return;
        std::size_t start = offset;
        nextCodePoint(text, offset);
        // A line break is the return key, whichever way it is written (CR,
        // LF or CR LF), so a one-line field never takes one as text.
        if (text[start] == '\r' || text[start] == '\n') {
            // For "a\r\nb" this gives insert "a", one return, insert "b"; a lone CR or LF is also
            // one return.
            if (text[start] == '\r' && offset < text.size() && text[offset] == '\n')
                ++offset;
            input->returnKeyPressed();
        } else {
            input->insertText(text.substr(start, offset - start));
        }
    }
}

void Keyboard::pressDelete()
{
    if (KeyInput* input = inputInSight())
        input->deleteBackward();
}

void Keyboard::pressReturn()
{
    if (KeyInput* input = inputInSight())
        input->returnKeyPressed();
}

}
