/*
 * Produces what the main screen shows: the visible key window snapshotted at the screen's scale,
 * or else an opaque black RGBA frame of the same pixel size.
 */
#include "platform/host/HostScreen.hpp"

#include "platform/ui/Application.hpp"
#include "platform/ui/Compositor.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/Window.hpp"

#include <cmath>

namespace plat {

Image HostScreen::composite()
{
    const Screen& screen = Screen::mainScreen();
    if (auto window = Application::sharedApplication().keyWindow(); window && !window->isHidden())
        return Compositor::snapshot(*window, screen.scale());

    // Points times scale, rounded and at least 1: 320 points at scale 2 give 640 pixels.
    const int width = std::max(1, int(std::lround(screen.bounds().size.width * screen.scale())));
    const int height = std::max(1, int(std::lround(screen.bounds().size.height * screen.scale())));
    Data black(std::size_t(width) * height * 4, 0);
    for (std::size_t alpha = 3; alpha < black.size(); alpha += 4)
        black[alpha] = 255;
    return Image(width, height, PixelLayout::RGBA, std::move(black), screen.scale());
}

}
