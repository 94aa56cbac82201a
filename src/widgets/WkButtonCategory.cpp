/*
 * Factories for custom-type buttons and an image bar item. Each empty image is skipped, so that
 * state keeps whatever the button already shows. barButtonItemWithImage builds on
 * buttonWithFrameImage and sizes the button to the image.
 */
#include "src/widgets/WkButtonCategory.hpp"

#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/Button.hpp"

namespace WkCategory {

std::shared_ptr<plat::Button> buttonWithFrame(const plat::Rect& frame, std::optional<std::string> title,
    const plat::Image& backgroundImage, const plat::Image& highlightedBackgroundImage)
{
    auto button = plat::Button::create(plat::Button::Type::Custom);
    button->setFrame(frame);
    button->setTitle(std::move(title), plat::Control::Normal);
    if (!backgroundImage.isEmpty())
        button->setBackgroundImage(backgroundImage, plat::Control::Normal);
    if (!highlightedBackgroundImage.isEmpty())
        button->setBackgroundImage(highlightedBackgroundImage, plat::Control::Highlighted);
    return button;
}

std::shared_ptr<plat::Button> buttonWithFrameImage(const plat::Rect& frame, const plat::Image& image,
    const plat::Image& highlightedImage)
{
    auto button = plat::Button::create(plat::Button::Type::Custom);
    button->setFrame(frame);
    if (!image.isEmpty())
        button->setImage(image, plat::Control::Normal);
    if (!highlightedImage.isEmpty())
        button->setImage(highlightedImage, plat::Control::Highlighted);
    return button;
}

std::shared_ptr<plat::BarButtonItem> barButtonItemWithImage(const plat::Image& image, const plat::Image& highlightedImage,
    std::function<void()> action)
{
    // The frame is at the origin with the image's size. For example, a 30 × 30 image gives
    // {0,0,30,30}.
    auto button = buttonWithFrameImage({ { 0, 0 }, image.size() }, image, highlightedImage);
    // The action is copied into both the button's touch-up target and the item's action, so either
    // path runs the same function. An empty function does nothing on either path.
    button->addTarget([action](plat::Control&, const plat::Event*) {
        if (action)
            action();
    },
        plat::Control::TouchUpInside);
    auto item = std::make_shared<plat::BarButtonItem>(button);
    item->setAction([action](plat::BarButtonItem&) {
        if (action)
            action();
    });
    return item;
}

}
