#pragma once

// The kit's image-view factories (UIImageView(WkCategory)).

#include "platform/graphics/Rect.hpp"

#include <memory>
#include <string_view>

namespace plat {
class ImageView;
}

namespace WkCategory {

// An image view sized to the named picture of the application's resources:
// "<name>" with ".png" when it has no extension, the "@2x" file preferred
// on a screen of scale above 1. Empty and of no size when there is none.
std::shared_ptr<plat::ImageView> imageViewWithImageNamed(std::string_view name);
std::shared_ptr<plat::ImageView> imageViewWithFrame(const plat::Rect& frame);

}
