/*
 * Finds a named picture in the main bundle, adding ".png" when the name has no extension, and
 * loads it lazily.
 */
#include "src/camera/CameraPictures.hpp"

#include "platform/core/Bundle.hpp"

#include <string>

namespace CameraPictures {

plat::Image pictureNamed(std::string_view name)
{
    std::string fileName(name);
    if (!fileName.ends_with(".png") && !fileName.ends_with(".jpg"))
        fileName += ".png";
    auto path = plat::Bundle::main().pathForResource(fileName, "");
    if (!path)
        return {};
    std::string stem = fileName.substr(0, fileName.size() - 4);
    double scale = stem.ends_with("@2x") ? 2 : 1;
    return plat::Image::fromFileDecodedOnFirstUse(*path, scale).value_or(plat::Image {});
}

}
