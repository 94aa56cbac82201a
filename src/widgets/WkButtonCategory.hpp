#pragma once

// The kit's button and bar-button factories (UIButton(WkCategory),
// UIBarButtonItem(WkCategory)).

#include "platform/graphics/Image.hpp"
#include "platform/graphics/Rect.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace plat {
class BarButtonItem;
class Button;
}

namespace WkCategory {

// Custom buttons: a title for the normal state, with background images for
// the normal and highlighted states (empty images set none).
std::shared_ptr<plat::Button> buttonWithFrame(const plat::Rect& frame, std::optional<std::string> title = std::nullopt,
    const plat::Image& backgroundImage = {}, const plat::Image& highlightedBackgroundImage = {});
// Custom buttons showing an image, another one while highlighted.
std::shared_ptr<plat::Button> buttonWithFrameImage(const plat::Rect& frame, const plat::Image& image,
    const plat::Image& highlightedImage = {});
// A bar item whose custom view is a button the size of the image; a tap on
// the button, or pressing the item, runs `action`.
std::shared_ptr<plat::BarButtonItem> barButtonItemWithImage(const plat::Image& image, const plat::Image& highlightedImage,
    std::function<void()> action);

}
