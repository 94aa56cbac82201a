#include "platform/host/SdlWindowHost.hpp"

#include <algorithm>
#include <cmath>

namespace plat {

double SdlWindowHost::windowScaleForDisplay(Size screenPoints, Size displayPixels)
{
    if (screenPoints.width <= 0 || screenPoints.height <= 0)
        return 1;
    const double fits = std::min(displayPixels.width * 0.75 / screenPoints.width,
        displayPixels.height * 0.75 / screenPoints.height);
    return std::max(1.0, std::floor(fits));
}

}

#if LENSCREST_HAVE_SDL2

#include "platform/core/RunLoop.hpp"
#include "platform/host/HostScreen.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/KeyCommands.hpp"
#include "platform/ui/Keyboard.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/TextView.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/Window.hpp"

#include "platform/host/SdlLibrary.hpp"

#include <chrono>
#include <cstdlib>

namespace plat {

namespace {

// The shortest time between two frames shown: twice the fastest camera
// rate, so every camera frame reaches the screen.
constexpr double kFrameInterval = 1.0 / 60;
// How long the host waits for input at most before it turns the main loop
// again: work other threads post to the main loop waits no longer.
constexpr double kInputWait = 0.004;
// Touch-screen fingers come after the mouse's finger 0 (ten of them); the
// wheel's pinch has two fingers of its own after those.
constexpr int kFirstScreenFinger = 1;
constexpr int kPinchFingers[2] = { 11, 12 };
// Points one wheel notch scrolls.
constexpr double kWheelScrollStep = 40;
// The pinch's fingers start this far apart (in points), close enough to land
// on the view under the pointer, and each notch spreads them by this factor.
constexpr double kPinchStartSpread = 40;
constexpr double kPinchStepFactor = 1.1;
// A pinch ends when the wheel rests this long (real seconds), or Ctrl is let go.
constexpr double kPinchRestTime = 0.3;

double realNow()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}

std::unique_ptr<SdlWindowHost> SdlWindowHost::open(std::string* error, bool keepScreenScale)
{
    auto fail = [&](std::string message) -> std::unique_ptr<SdlWindowHost> {
        if (error)
            *error = std::move(message);
        return nullptr;
    };
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return fail("no display: DISPLAY is not set");
    std::string reason;
    const SdlLibrary* sdl = SdlLibrary::load(&reason);
    if (!sdl)
        return fail(reason);

    // Mouse and touch events each stand for themselves; SDL must not make
    // one from the other, or every press would arrive twice.
    sdl->SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    sdl->SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // A finger on a screen has no focus to give first: the press that
    // focuses the window is a touch like any other.
    sdl->SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The window's pixels go to X as plain images. Left to itself SDL backs
    // even a software renderer's window with a GLX context made current on
    // this thread, and with libglvnd that thread can then no longer make the
    // application's EGL context current (EGL_BAD_ACCESS).
    sdl->SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!sdl->SDL_WasInit(SDL_INIT_VIDEO) && sdl->SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return fail(std::string("the window system did not start: ") + sdl->SDL_GetError());

    std::unique_ptr<SdlWindowHost> host(new SdlWindowHost);
    host->m_sdl = sdl;
    Screen& screen = Screen::mainScreen();
    SDL_Rect usable;
    if (!keepScreenScale && sdl->SDL_GetDisplayUsableBounds(0, &usable) == 0)
        screen.setScale(windowScaleForDisplay(screen.bounds().size, Size(usable.w, usable.h)));
    const int width = std::max(1, int(std::lround(screen.bounds().size.width * screen.scale())));
    const int height = std::max(1, int(std::lround(screen.bounds().size.height * screen.scale())));
    host->m_window = sdl->SDL_CreateWindow("Lenscrest", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, SDL_WINDOW_SHOWN);
    if (!host->m_window)
        return fail(std::string("the window did not open: ") + sdl->SDL_GetError());
    // The software renderer draws with plain X requests, so it works on any
    // display, Xvfb included.
    host->m_renderer = sdl->SDL_CreateRenderer(host->m_window, -1, SDL_RENDERER_SOFTWARE);
    if (!host->m_renderer)
        return fail(std::string("the window cannot be drawn in: ") + sdl->SDL_GetError());
    // Typing arrives as text, composed by the X input method.
    sdl->SDL_StartTextInput();
    host->present();
    return host;
}

SdlWindowHost::~SdlWindowHost()
{
    if (m_texture)
        m_sdl->SDL_DestroyTexture(m_texture);
    if (m_renderer)
        m_sdl->SDL_DestroyRenderer(m_renderer);
    if (m_window)
        m_sdl->SDL_DestroyWindow(m_window);
    // The window system stays up for the next window and ends with the
    // process: shutting SDL down drops its D-Bus connection without freeing
    // it, and quitting only the video part leaves SDL unable to start again.
}

void SdlWindowHost::present()
{
    // The compositor's premultiplied pixels go up as they are (converting
    // them costs as much as compositing): drawn over the black clear without
    // blending, they show exactly what blending them over black would.
    Image frame = HostScreen::composite();
    const bool premultiplied = frame.layout() == PixelLayout::BGRAPremultiplied;
    if (!m_texture || frame.pixelWidth() != m_textureWidth || frame.pixelHeight() != m_textureHeight
        || premultiplied != m_texturePremultiplied) {
        if (m_texture)
            m_sdl->SDL_DestroyTexture(m_texture);
        m_texture = m_sdl->SDL_CreateTexture(m_renderer, premultiplied ? SDL_PIXELFORMAT_BGRA32 : SDL_PIXELFORMAT_RGBA32,
            SDL_TEXTUREACCESS_STREAMING, frame.pixelWidth(), frame.pixelHeight());
        m_textureWidth = frame.pixelWidth();
        m_textureHeight = frame.pixelHeight();
        m_texturePremultiplied = premultiplied;
        if (m_texture)
            m_sdl->SDL_SetTextureBlendMode(m_texture, premultiplied ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        int width = 0, height = 0;
        m_sdl->SDL_GetWindowSize(m_window, &width, &height);
        if (width != m_textureWidth || height != m_textureHeight)
            m_sdl->SDL_SetWindowSize(m_window, m_textureWidth, m_textureHeight);
    }
    if (!m_texture)
        return;
    m_sdl->SDL_UpdateTexture(m_texture, nullptr, frame.pixels().data(), int(frame.bytesPerRow()));
    m_sdl->SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
    m_sdl->SDL_RenderClear(m_renderer);
    m_sdl->SDL_RenderCopy(m_renderer, m_texture, nullptr, nullptr);
    m_sdl->SDL_RenderPresent(m_renderer);
    m_shownFrame = std::move(frame);
    m_nextFrameTime = realNow() + kFrameInterval;
    m_screenMayHaveChanged = false;
}

Point SdlWindowHost::pointForPixel(double x, double y) const
{
    const double scale = Screen::mainScreen().scale();
    return { x / scale, y / scale };
}

void SdlWindowHost::handle(const void* rawEvent)
{
    const SDL_Event& event = *static_cast<const SDL_Event*>(rawEvent);
    if (event.type == SDL_QUIT) {
        m_closed = true;
        return;
    }
    auto window = Application::sharedApplication().keyWindow();
    if (!window)
        return;
    TouchInjector fingers(*window);
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.which != SDL_TOUCH_MOUSEID && event.button.button == SDL_BUTTON_LEFT && !m_mouseDown) {
            m_mouseDown = true;
            fingers.touchDown(0, pointForPixel(event.button.x, event.button.y));
        }
        break;
    case SDL_MOUSEMOTION:
        if (event.motion.which != SDL_TOUCH_MOUSEID && m_mouseDown)
            fingers.touchMove(0, pointForPixel(event.motion.x, event.motion.y));
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.which != SDL_TOUCH_MOUSEID && event.button.button == SDL_BUTTON_LEFT && m_mouseDown) {
            m_mouseDown = false;
            fingers.touchUp(0, pointForPixel(event.button.x, event.button.y));
        }
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        // Finger positions come normalised to the window.
        const int finger = kFirstScreenFinger + int(event.tfinger.fingerId % 10);
        const Point point = pointForPixel(event.tfinger.x * m_textureWidth, event.tfinger.y * m_textureHeight);
        if (event.type == SDL_FINGERDOWN)
            fingers.touchDown(finger, point);
        else if (event.type == SDL_FINGERMOTION)
            fingers.touchMove(finger, point);
        else
            fingers.touchUp(finger, point);
        break;
    }
    case SDL_TEXTINPUT:
        Keyboard::sharedInstance().typeText(event.text.text);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        handleKey(&event.key);
        break;
    case SDL_MOUSEWHEEL: {
        if (event.wheel.which == SDL_TOUCH_MOUSEID)
            break;
        int x = 0, y = 0;
        m_sdl->SDL_GetMouseState(&x, &y);
        const double flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
        const Point point = pointForPixel(x, y);
        if (m_sdl->SDL_GetModState() & KMOD_CTRL)
            pinchWithWheel(point, flip * event.wheel.preciseY);
        else
            scrollWithWheel(point, flip * event.wheel.preciseX, flip * event.wheel.preciseY);
        break;
    }
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED)
            m_nextFrameTime = 0;
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            endPinch();
        break;
    default:
        break;
    }
}

namespace {

// The innermost text inputs of `view`'s tree that can take the keyboard, in
// the order a person reads them (subview order).
void collectTextInputs(View& view, std::vector<View*>& inputs)
{
    if (view.isHidden())
        return;
    if (auto* field = dynamic_cast<TextField*>(&view)) {
        if (field->isEnabled())
            inputs.push_back(field);
        return;
    }
    if (dynamic_cast<TextView*>(&view)) {
        inputs.push_back(&view);
        return;
    }
    for (const auto& subview : view.subviews())
        collectTextInputs(*subview, inputs);
}

bool makeFirstResponder(View& input)
{
    if (auto* field = dynamic_cast<TextField*>(&input))
        return field->becomeFirstResponder();
    if (auto* textView = dynamic_cast<TextView*>(&input))
        return textView->becomeFirstResponder();
    return false;
}

}

void SdlWindowHost::handleKey(const void* rawKeyEvent)
{
    const SDL_KeyboardEvent& key = *static_cast<const SDL_KeyboardEvent*>(rawKeyEvent);
    if (key.type == SDL_KEYUP) {
        if (key.keysym.sym == SDLK_LCTRL || key.keysym.sym == SDLK_RCTRL)
            endPinch();
        return;
    }
    Keyboard& keyboard = Keyboard::sharedInstance();
    switch (key.keysym.sym) {
    case SDLK_BACKSPACE:
        keyboard.pressDelete();
        break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: {
        // An alert in front takes Return for its default button.
        auto window = Application::sharedApplication().keyWindow();
        if (!window || !pressReturnKey(*window))
            keyboard.pressReturn();
        break;
    }
    case SDLK_ESCAPE:
        if (auto window = Application::sharedApplication().keyWindow())
            pressEscapeKey(*window);
        break;
    case SDLK_TAB: {
        // A text view takes a tab as text; from a field, Tab moves on to the
        // next input of the window (Shift + Tab back), as on a desktop.
        View* responder = keyboard.responderTakingKeys();
        if (!responder)
            break;
        if (dynamic_cast<TextView*>(responder)) {
            keyboard.typeText("\t");
            break;
        }
        auto window = Application::sharedApplication().keyWindow();
        if (!window)
            break;
        std::vector<View*> inputs;
        collectTextInputs(*window, inputs);
        auto at = std::find(inputs.begin(), inputs.end(), responder);
        if (at == inputs.end() || inputs.size() < 2)
            break;
        const std::ptrdiff_t count = std::ptrdiff_t(inputs.size());
        const std::ptrdiff_t index = at - inputs.begin();
        const std::ptrdiff_t next = (key.keysym.mod & KMOD_SHIFT) ? (index + count - 1) % count : (index + 1) % count;
        makeFirstResponder(*inputs[std::size_t(next)]);
        break;
    }
    default:
        break;
    }
}

void SdlWindowHost::scrollWithWheel(Point point, double notchesX, double notchesY)
{
    auto window = Application::sharedApplication().keyWindow();
    if (!window)
        return;
    // Turning the wheel away from you shows what is above: the offset falls.
    const Point wanted { -notchesX * kWheelScrollStep, -notchesY * kWheelScrollStep };
    window->layoutIfNeeded();
    for (View* view = window->hitTest(point, nullptr).get(); view; view = view->superview()) {
        auto* scrollView = dynamic_cast<ScrollView*>(view);
        if (!scrollView || !scrollView->isScrollEnabled())
            continue;
        const Point offset = scrollView->contentOffset();
        const Point minimum = scrollView->minimumContentOffset();
        const Point maximum = scrollView->maximumContentOffset();
        const Point moved { std::clamp(offset.x + wanted.x, minimum.x, std::max(minimum.x, maximum.x)),
            std::clamp(offset.y + wanted.y, minimum.y, std::max(minimum.y, maximum.y)) };
        // One at its end hands the wheel on to the scroll view around it.
        if (moved.x == offset.x && moved.y == offset.y)
            continue;
        scrollView->setContentOffset(moved);
        return;
    }
}

void SdlWindowHost::pinchWithWheel(Point point, double notches)
{
    auto window = Application::sharedApplication().keyWindow();
    if (!window)
        return;
    TouchInjector fingers(*window);
    auto place = [&](int finger) {
        const double side = finger == 0 ? -0.5 : 0.5;
        return Point { m_pinchCenter.x + side * m_pinchSpread, m_pinchCenter.y };
    };
    if (!m_pinching) {
        m_pinching = true;
        m_pinchCenter = point;
        m_pinchSpread = kPinchStartSpread;
        fingers.touchDown(kPinchFingers[0], place(0));
        fingers.touchDown(kPinchFingers[1], place(1));
    }
    m_pinchSpread = std::max(2.0, m_pinchSpread * std::pow(kPinchStepFactor, notches));
    fingers.touchMove(kPinchFingers[0], place(0));
    fingers.touchMove(kPinchFingers[1], place(1));
    m_lastPinchTime = realNow();
}

void SdlWindowHost::endPinch()
{
    if (!m_pinching)
        return;
    m_pinching = false;
    auto window = Application::sharedApplication().keyWindow();
    if (!window)
        return;
    TouchInjector fingers(*window);
    fingers.touchUp(kPinchFingers[0]);
    fingers.touchUp(kPinchFingers[1]);
}

bool SdlWindowHost::step(double maxWait)
{
    if (m_closed)
        return false;
    // Input first, without waiting; then the main loop's work, waiting for
    // more of it for what is left of the time.
    const double start = realNow();
    SDL_Event event;
    while (!m_closed && m_sdl->SDL_PollEvent(&event)) {
        handle(&event);
        m_screenMayHaveChanged = true;
    }
    if (m_pinching && realNow() - m_lastPinchTime >= kPinchRestTime)
        endPinch();
    if (RunLoop::main().runOnce(std::max(0.0, maxWait - (realNow() - start))))
        m_screenMayHaveChanged = true;
    // Only work on the main loop changes what the screen shows, so a new
    // camera frame is shown as soon as it is drawn and an idle screen costs
    // nothing.
    if (m_screenMayHaveChanged && realNow() >= m_nextFrameTime)
        present();
    return !m_closed;
}

void SdlWindowHost::run()
{
    auto& application = Application::sharedApplication();
    while (!application.isTerminated()) {
        if (!step(kInputWait))
            break;
    }
    endPinch();
}

}

#endif
