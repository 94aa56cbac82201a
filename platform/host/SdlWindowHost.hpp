#pragma once

#include "platform/graphics/Image.hpp"
#include "platform/graphics/Point.hpp"

#include <memory>
#include <string>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace plat {

// A real window on the X display showing the main screen at its scale, with
// the mouse and touch screen delivered to the key window as touches: the
// left button is finger 0, each touch-screen finger one more finger. Built
// only with SDL2 (LENSCREST_HAVE_SDL2).
class SdlWindowHost {
public:
    // Nothing, and the reason, when there is no display or SDL cannot start.
    static std::unique_ptr<SdlWindowHost> open(std::string* error = nullptr);
    ~SdlWindowHost();
    SdlWindowHost(const SdlWindowHost&) = delete;
    SdlWindowHost& operator=(const SdlWindowHost&) = delete;

    // Waits up to `maxWait` seconds for input, delivers what came, runs the
    // main loop's due work and shows a new frame when one is due. False once
    // the window was closed.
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

    SDL_Window* m_window { nullptr };
    SDL_Renderer* m_renderer { nullptr };
    SDL_Texture* m_texture { nullptr };
    int m_textureWidth { 0 };
    int m_textureHeight { 0 };
    Image m_shownFrame;
    double m_nextFrameTime { 0 };
    bool m_closed { false };
    bool m_mouseDown { false };
};

}
