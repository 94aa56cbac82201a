/*
 * Factories for shared image views. The named one resolves a bundle file, preferring the @2x file
 * and defaulting to .png, before giving the image to the view.
 */
#include "src/widgets/WkImageViewCategory.hpp"

#include "platform/ui/ImageView.hpp"
#include "platform/ui/Screen.hpp"
#include "src/widgets/WkGlobal.hpp"

#include <filesystem>

namespace WkCategory {

namespace {

// The platform's lookup of a picture by name in the main bundle.
plat::Image imageNamed(std::string_view name)
{
    std::filesystem::path file(name);
    // "icons/star" splits into stem "icons/star" and ".png", and "a.jpg" into "a" and ".jpg", so
    // "@2x" goes before the extension.
    std::string extension = file.has_extension() ? file.extension().string() : ".png";
    std::string stem = (file.parent_path() / file.stem()).string();
    const double scale = plat::Screen::mainScreen().scale();
    // On a sharp screen, if the @2x file cannot be loaded, the plain file is tried next.
    if (scale > 1) {
        if (auto sharp = plat::Image::fromFile(WkGlobal::fullBundlePath(stem + "@2x" + extension), 2))
            return *sharp;
    }
    if (auto plain = plat::Image::fromFile(WkGlobal::fullBundlePath(stem + extension), 1))
        return *plain;
    return {};
}

}

std::shared_ptr<plat::ImageView> imageViewWithImageNamed(std::string_view name)
{
    return std::make_shared<plat::ImageView>(imageNamed(name));
}

std::shared_ptr<plat::ImageView> imageViewWithFrame(const plat::Rect& frame)
{
    return std::make_shared<plat::ImageView>(frame);
}

}
