/*
 * Sets a button's title font and title shadow offset by passing them to its title label. A button
 * without a title label is left unchanged.
 */
#include "src/google/signin/FtOAuthButtonCategory.hpp"

#include "platform/ui/Button.hpp"
#include "platform/ui/Label.hpp"

void oauthCompatibilitySetFont(plat::Button& button, const plat::Font& font)
{
    // The button draws its title only through its label.
    if (const auto& label = button.titleLabel())
        label->setFont(font);
}

// This has the same guard as the font setter, so a button without a title label is not changed.
void oauthCompatibilitySetTitleShadowOffset(plat::Button& button, plat::Size offset)
{
    if (const auto& label = button.titleLabel())
        label->setShadowOffset(offset);
}
