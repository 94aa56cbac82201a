#pragma once

// What the feedback widgets share: pictures and texts from the main bundle,
// and the screens a tap leads to.

#include "platform/graphics/Image.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace plat {
class ViewController;
}
class FdUser;
class FdForum;

// A picture of the main bundle by its file name ("uv_alert.png"); its "@2x"
// twin on a screen of scale above 1 when there is one. Empty when missing.
plat::Image fdImageNamed(std::string_view fileName);
// The text in the user's language from the "Ideawell" table; the English
// text itself where no translation exists.
std::string fdLocalized(std::string_view english);

// The screens the widgets open. The client's screens install their makers;
// a maker left empty means that screen is not there, and the tap opens nothing.
struct FdScreenMakers {
    std::function<std::shared_ptr<plat::ViewController>(std::int64_t userId, const std::string& name)> profileForUserId;
    std::function<std::shared_ptr<plat::ViewController>(const std::shared_ptr<FdUser>& user)> profileForUser;
    std::function<std::shared_ptr<plat::ViewController>()> signIn;
    std::function<std::shared_ptr<plat::ViewController>()> info;
    std::function<std::shared_ptr<plat::ViewController>()> newTicket;
    std::function<std::shared_ptr<plat::ViewController>(const std::shared_ptr<FdForum>& forum, const std::string& title)> newSuggestion;

    static FdScreenMakers& shared();
};

// Pushes the screen, animated, on the navigation controller of `controller`;
// nothing without either.
void fdPushScreen(plat::ViewController* controller, std::shared_ptr<plat::ViewController> screen);
