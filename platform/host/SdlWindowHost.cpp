#include "platform/host/SdlWindowHost.hpp"

#if LENSCREST_HAVE_SDL2

#include "platform/core/RunLoop.hpp"
#include "platform/host/HostScreen.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/Window.hpp"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace plat {

namespace {

constexpr double kFrameInterval = 1.0 / 30;
// Touch-screen fingers come after the mouse's finger 0.
constexpr int kFirstScreenFinger = 1;

double realNow()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}

std::unique_ptr<SdlWindowHost> SdlWindowHost::open(std::string* error)
{
    auto fail = [&](std::string message) -> std::unique_ptr<SdlWindowHost> {
        if (error)
            *error = std::move(message);
        return nullptr;
    };
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return fail("no display: DISPLAY is not set");

    // Mouse and touch events each stand for themselves; SDL must not make
    // one from the other, or every press would arrive twice.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // A finger on a screen has no focus to give first: the press that
    // focuses the window is a touch like any other.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The window's pixels go to X as plain images. Left to itself SDL backs
    // even a software renderer's window with a GLX context made current on
    // this thread, and with libglvnd that thread can then no longer make the
    // application's EGL context current (EGL_BAD_ACCESS).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return fail(std::string("the window system did not start: ") + SDL_GetError());

    std::unique_ptr<SdlWindowHost> host(new SdlWindowHost);
    const Screen& screen = Screen::mainScreen();
    const int width = std::max(1, int(std::lround(screen.bounds().size.width * screen.scale())));
    const int height = std::max(1, int(std::lround(screen.bounds().size.height * screen.scale())));
    host->m_window = SDL_CreateWindow("Lenscrest", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, SDL_WINDOW_SHOWN);
    if (!host->m_window)
        return fail(std::string("the window did not open: ") + SDL_GetError());
    // The software renderer draws with plain X requests, so it works on any
    // display, Xvfb included.
    host->m_renderer = SDL_CreateRenderer(host->m_window, -1, SDL_RENDERER_SOFTWARE);
    if (!host->m_renderer)
        return fail(std::string("the window cannot be drawn in: ") + SDL_GetError());
    host->present();
    return host;
}

SdlWindowHost::~SdlWindowHost()
{
    if (m_texture)
        SDL_DestroyTexture(m_texture);
    if (m_renderer)
        SDL_DestroyRenderer(m_renderer);
    if (m_window)
        SDL_DestroyWindow(m_window);
    // The window system stays up for the next window and ends with the
    // process: shutting SDL down drops its D-Bus connection without freeing
    // it, and quitting only the video part leaves SDL unable to start again.
}

void SdlWindowHost::present()
{
    Image frame = HostScreen::composite().convertedTo(PixelLayout::RGBA);
    if (!m_texture || frame.pixelWidth() != m_textureWidth || frame.pixelHeight() != m_textureHeight) {
        if (m_texture)
            SDL_DestroyTexture(m_texture);
        m_texture = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
            frame.pixelWidth(), frame.pixelHeight());
        m_textureWidth = frame.pixelWidth();
        m_textureHeight = frame.pixelHeight();
        if (m_texture)
            SDL_SetTextureBlendMode(m_texture, SDL_BLENDMODE_BLEND);
        int width = 0, height = 0;
        SDL_GetWindowSize(m_window, &width, &height);
        if (width != m_textureWidth || height != m_textureHeight)
            SDL_SetWindowSize(m_window, m_textureWidth, m_textureHeight);
    }
    if (!m_texture)
        return;
    SDL_UpdateTexture(m_texture, nullptr, frame.pixels().data(), int(frame.bytesPerRow()));
    SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
    SDL_RenderClear(m_renderer);
    SDL_RenderCopy(m_renderer, m_texture, nullptr, nullptr);
    SDL_RenderPresent(m_renderer);
    m_shownFrame = std::move(frame);
    m_nextFrameTime = realNow() + kFrameInterval;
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
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED)
            m_nextFrameTime = 0;
        break;
    default:
        break;
    }
}

bool SdlWindowHost::step(double maxWait)
{
    if (m_closed)
        return false;
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, std::max(0, int(maxWait * 1000)))) {
        handle(&event);
        while (SDL_PollEvent(&event))
            handle(&event);
    }
    RunLoop::main().runOnce(0);
    if (realNow() >= m_nextFrameTime)
        present();
    return !m_closed;
}

void SdlWindowHost::run()
{
    auto& application = Application::sharedApplication();
    while (!application.isTerminated()) {
        double untilTimer = RunLoop::main().nextFireTime() - Clock::now();
        double wait = std::clamp(untilTimer, 0.0, kFrameInterval);
        if (!step(wait))
            break;
    }
}

}

#endif
