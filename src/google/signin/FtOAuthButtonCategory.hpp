#pragma once

#include "platform/graphics/Font.hpp"
#include "platform/graphics/Size.hpp"

namespace plat {
class Button;
}

// Title font and title shadow offset of a sign-in screen's buttons, set on
// the button's title label.
void oauthCompatibilitySetFont(plat::Button& button, const plat::Font& font);
void oauthCompatibilitySetTitleShadowOffset(plat::Button& button, plat::Size offset);
