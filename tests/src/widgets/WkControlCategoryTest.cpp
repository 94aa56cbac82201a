/*
 * Checks the small factory helpers: image views sized to a bundled picture at the main screen's
 * scale, custom buttons with titles and per-state images, a bar item whose button and item both
 * run one action, and scrolling a scroll view back to its top. The screen scale is process-wide,
 * so the image view test sets it to 2 and then leaves it at 1.
 */
#include "src/widgets/WkButtonCategory.hpp"
#include "src/widgets/WkImageViewCategory.hpp"
#include "src/widgets/WkViewCategory.hpp"

#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/ScrollView.hpp"

#include <gtest/gtest.h>

namespace {

// Path with no extension; the second lookup below adds .png to the same name.
constexpr const char* kArrow = "Widgetry.bundle/Images/calendar/Month Calendar Left Arrow";

// Builds a width-by-height RGBA picture whose every pixel has the given red, no green or blue, and
// full alpha, so a state's image can be told apart by one pixel.
plat::Image solidImage(int width, int height, std::uint8_t red)
{
    plat::Data bytes;
    for (int i = 0; i < width * height; ++i)
        bytes.insert(bytes.end(), { red, 0, 0, 255 });
    return plat::Image(width, height, plat::PixelLayout::RGBA, std::move(bytes));
}

TEST(WkImageViewCategory, SizesToTheNamedPicture)
{
    plat::Screen::mainScreen().setScale(2);
    auto sharp = WkCategory::imageViewWithImageNamed(kArrow);
    // At scale 2 the picture loads at scale 2 yet keeps a 48 × 38 point frame.
    EXPECT_EQ(sharp->image().scale(), 2);
    EXPECT_EQ(sharp->frame(), (plat::Rect { 0, 0, 48, 38 }));
    auto withExtension = WkCategory::imageViewWithImageNamed(std::string(kArrow) + ".png");
    // With the extension named, the scale-2 picture still loads: 48 points are 96 pixels.
    EXPECT_EQ(withExtension->image().pixelWidth(), 96);

    plat::Screen::mainScreen().setScale(1);
    auto plain = WkCategory::imageViewWithImageNamed(kArrow);
    EXPECT_EQ(plain->image().scale(), 1);
    EXPECT_EQ(plain->frame(), (plat::Rect { 0, 0, 48, 38 }));

    // An unknown name yields an empty picture and a zero-sized view rather than a failure.
    auto missing = WkCategory::imageViewWithImageNamed("no such picture");
    EXPECT_TRUE(missing->image().isEmpty());
    EXPECT_EQ(missing->frame().size, (plat::Size { 0, 0 }));

    EXPECT_EQ(WkCategory::imageViewWithFrame({ 1, 2, 3, 4 })->frame(), (plat::Rect { 1, 2, 3, 4 }));
}

TEST(WkButtonCategory, MakesCustomButtons)
{
    plat::Image normal = solidImage(4, 4, 10), highlighted = solidImage(4, 4, 200);
    auto titled = WkCategory::buttonWithFrame({ 5, 6, 70, 30 }, "Done", normal, highlighted);
    EXPECT_EQ(titled->buttonType(), plat::Button::Type::Custom);
    EXPECT_EQ(titled->frame(), (plat::Rect { 5, 6, 70, 30 }));
    EXPECT_EQ(titled->titleForState(plat::Control::Normal), "Done");
    EXPECT_EQ(titled->backgroundImageForState(plat::Control::Normal).pixelAt(0, 0).red, 10);
    EXPECT_EQ(titled->backgroundImageForState(plat::Control::Highlighted).pixelAt(0, 0).red, 200);

    // With only a frame, the button has no title and no background image.
    auto bare = WkCategory::buttonWithFrame({ 0, 0, 10, 10 });
    EXPECT_FALSE(bare->titleForState(plat::Control::Normal));
    EXPECT_TRUE(bare->backgroundImageForState(plat::Control::Normal).isEmpty());

    // This variant sets the foreground image for each state instead of the background.
    auto pictured = WkCategory::buttonWithFrameImage({ 0, 0, 20, 20 }, normal, highlighted);
    EXPECT_EQ(pictured->imageForState(plat::Control::Normal).pixelAt(0, 0).red, 10);
    EXPECT_EQ(pictured->imageForState(plat::Control::Highlighted).pixelAt(0, 0).red, 200);
}

TEST(WkButtonCategory, BarItemRunsItsActionFromButtonOrItem)
{
    int presses = 0;
    auto item = WkCategory::barButtonItemWithImage(solidImage(30, 20, 90), solidImage(30, 20, 180), [&] { ++presses; });
    // The item's custom view is the button that carries the images, sized to the normal image.
    auto button = std::dynamic_pointer_cast<plat::Button>(item->customView());
    ASSERT_TRUE(button);
    EXPECT_EQ(button->frame(), (plat::Rect { 0, 0, 30, 20 }));
    EXPECT_EQ(button->imageForState(plat::Control::Highlighted).pixelAt(0, 0).red, 180);

    // Touch up inside fires the action; touch down leaves the count at 1.
    button->sendActionsForControlEvents(plat::Control::TouchUpInside);
    EXPECT_EQ(presses, 1);
    button->sendActionsForControlEvents(plat::Control::TouchDown);
    EXPECT_EQ(presses, 1);
    // Pressing the item itself reports success and runs the same action.
    EXPECT_TRUE(item->press());
    EXPECT_EQ(presses, 2);
}

TEST(WkViewCategory, ScrollsToTop)
{
    auto scroll = std::make_shared<plat::ScrollView>(plat::Rect { 0, 0, 100, 100 });
    // Content ten times the view's height, offset 400 down, so the reset is visible.
    scroll->setContentSize({ 100, 1000 });
    scroll->setContentOffset({ 0, 400 });
    WkCategory::scrollToTop(*scroll);
    EXPECT_EQ(scroll->contentOffset(), (plat::Point { 0, 0 }));
}

}
