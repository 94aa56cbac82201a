#pragma once

#include "platform/graphics/Image.hpp"
#include "platform/graphics/Point.hpp"
#include "platform/graphics/Size.hpp"

#include <memory>
#include <string>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace plat {

struct SdlLibrary;

// A real window on the X display showing the main screen at its scale, with
// the mouse and touch screen delivered to the key window as touches: the
// left button is finger 0, each touch-screen finger one more finger. The
// wheel scrolls the scroll view under the pointer; Ctrl + wheel pinches two
// fingers at the pointer. Typing goes to the first responder through the
// platform keyboard; Return and Escape work an alert or action sheet in
// front first (KeyCommands). Built only with SDL2 (LENSCREST_HAVE_SDL2), which is
// loaded when the first window opens (SdlLibrary).
class SdlWindowHost {
public:
    // Nothing, and the reason, when there is no display or SDL cannot start.
    // Unless `keepScreenScale`, the main screen's scale is chosen from the
    // display's size first (windowScaleForDisplay).
    static std::unique_ptr<SdlWindowHost> open(std::string* error = nullptr, bool keepScreenScale = true);
    // The largest whole scale at which a screen of `screenPoints` fills no
    // more than three quarters of a display area of `displayPixels`; at
    // least 1.
    static double windowScaleForDisplay(Size screenPoints, Size displayPixels);
    ~SdlWindowHost();
    SdlWindowHost(const SdlWindowHost&) = delete;
    SdlWindowHost& operator=(const SdlWindowHost&) = delete;

    // Delivers the input that came, runs the main loop's work (waiting for
    // some up to `maxWait` seconds) and shows a new frame when input or work
    // may have changed the screen. False once the window was closed.
    bool step(double maxWait = 1.0 / 60);
    // Steps until the window is closed (Ctrl-C closes it too) or the
    // application terminates.
    void run();
    // Composites the screen and shows it now.
    void present();
    // The last frame shown, as composited.
    const Image& shownFrame() const { return m_shownFrame; }
    SDL_Window* sdlWindow() const { return m_window; }

private:
    SdlWindowHost() = default;
    void handle(const void* sdlEvent);
    Point pointForPixel(double x, double y) const;
    void handleKey(const void* sdlKeyEvent);
    void scrollWithWheel(Point point, double notchesX, double notchesY);
    void pinchWithWheel(Point point, double notches);
    void endPinch();

    const SdlLibrary* m_sdl { nullptr };
    SDL_Window* m_window { nullptr };
    SDL_Renderer* m_renderer { nullptr };
    SDL_Texture* m_texture { nullptr };
    int m_textureWidth { 0 };
    int m_textureHeight { 0 };
    bool m_texturePremultiplied { false };
    Image m_shownFrame;
    double m_nextFrameTime { 0 };
    bool m_screenMayHaveChanged { true };
    bool m_closed { false };
    bool m_mouseDown { false };
    // The Ctrl + wheel pinch under way: its two fingers' centre and spread
    // in points, and the real time of its last wheel turn.
    bool m_pinching { false };
    Point m_pinchCenter;
    double m_pinchSpread { 0 };
    double m_lastPinchTime { 0 };
};

}
