#pragma once

#include "platform/graphics/Image.hpp"

namespace plat {

// What the main screen shows: the key window composited at the screen's
// scale, or a black screen while there is none.
class HostScreen {
public:
    static Image composite();
};

}
