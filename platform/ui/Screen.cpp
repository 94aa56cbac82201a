#include "platform/ui/Screen.hpp"

namespace plat {

Screen& Screen::mainScreen()
{
    static Screen screen;
    return screen;
}

}
