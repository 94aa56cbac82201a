#pragma once

#include "platform/graphics/Image.hpp"

#include <string_view>

// Pictures from the application's resources by the names the camera screen
// uses: "rec@2x" is rec@2x.png at scale 2, "178" is 178.png, and a name with
// its extension ("Launch-L00000@2x.png", "tutorial01.jpg") is that file.
namespace CameraPictures {

// The empty image when the bundle has no such picture or it is not a picture;
// a picture decodes when first drawn (its pixels transparent if it turns out
// damaged then).
plat::Image pictureNamed(std::string_view name);

}
