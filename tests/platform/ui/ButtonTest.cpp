/*
 * Checks Button's per-state titles and colours, which fall back to the Normal state, its highlight
 * and target actions during a simulated tap, and where its background image, image and title are
 * placed and drawn. The tap test builds a GestureScene whose fingers send touches through the view
 * tree; the layout test composites the button and counts pixels by colour.
 */
#include "platform/ui/Button.hpp"
#include "platform/ui/Compositor.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "tests/platform/ui/GestureTestScene.hpp"
#include "tests/platform/ui/TestImages.hpp"

#include <gtest/gtest.h>

using plat::Button;
using plat::Color;
using plat::Control;
using plat::Rect;

namespace {

TEST(Button, PerStateValuesFallBackToNormal)
{
    auto button = Button::create(Button::Type::Custom);
    button->setTitle("Record", Control::Normal);
    button->setTitle("Stop", Control::Selected);
    button->setTitleColor(Color::redColor(), Control::Highlighted);
    // Highlighted has no title of its own, so Normal's is returned.
    EXPECT_EQ(button->titleForState(Control::Highlighted), "Record");
    // The button is not highlighted, so the red set for Highlighted does not apply; the custom
    // button's normal title colour reads white.
    EXPECT_EQ(button->currentTitleColor(), Color::whiteColor());

    button->setSelected(true);
    EXPECT_EQ(button->currentTitle(), "Stop");
    // The title label follows the current state's title.
    EXPECT_EQ(button->titleLabel()->text(), "Stop");
    button->setSelected(false);
    button->setHighlighted(true);
    EXPECT_EQ(button->titleLabel()->textColor(), Color::redColor());
    button->setTitle(std::nullopt, Control::Normal);
    // Clearing Normal's title leaves none at all, since no other state has one set.
    EXPECT_EQ(button->currentTitle(), std::nullopt);
    // The info button takes a fixed 18 by 19 size whatever frame it is created with.
    EXPECT_EQ(Button::create(Button::Type::InfoLight)->frame().size, (plat::Size { 18, 19 }));
}

TEST(Button, TouchedItLightsUpAndFiresOnTouchUpInside)
{
    uitest::GestureScene scene;
    auto button = Button::create(Button::Type::RoundedRect);
    button->setFrame({ 10, 10, 80, 40 });
    button->setTitle("Go", Control::Normal);
    scene.view->addSubview(button);
    std::vector<std::string> seen;
    // Targets are called per event: TouchUpInside journals the label's text.
    button->addTarget([&](Control& sender, const plat::Event*) {
        seen.push_back(*static_cast<Button&>(sender).titleLabel()->text());
    },
        Control::TouchUpInside);
    // During TouchDown the button is already highlighted and its title is white.
    button->addTarget([&](Control&, const plat::Event*) {
        seen.push_back(button->isHighlighted() ? "lit" : "dark");
        seen.push_back(button->titleLabel()->textColor() == Color::whiteColor() ? "white title" : "blue title");
    },
        Control::TouchDown);
    scene.fingers.tap({ 150, 130 });
    // The tap sends down and then up inside the button, so the TouchDown entries come before the
    // title; afterwards the highlight is cleared.
    EXPECT_EQ(seen, (std::vector<std::string> { "lit", "white title", "Go" }));
    EXPECT_FALSE(button->isHighlighted());
}

TEST(Button, BackgroundImageFillsTheBoundsAndTheImageSitsLeftOfTheTitle)
{
    auto button = std::make_shared<Button>(Rect { 0, 0, 100, 40 });
    button->setBackgroundImage(uitest::solidImage({ 10, 10 }, Color::greenColor()), Control::Normal);
    button->setImage(uitest::solidImage({ 20, 20 }, Color::blueColor()), Control::Normal);
    button->setTitle("Hi", Control::Normal);
    const auto picture = plat::Compositor::snapshot(*button, 1);
    // The 10 by 10 background is stretched over the 100 by 40 bounds: its top 5 rows are 500
    // pixels, more than 490 of them green.
    EXPECT_GT(uitest::pixelsLike(picture, { 0, 0, 100, 5 }, Color::greenColor()), 490);
    const Rect image = button->imageView()->frame();
    const Rect title = button->titleLabel()->frame();
    EXPECT_EQ(image.size, (plat::Size { 20, 20 }));
    // The image ends where the title starts, and the pair is centred, with left and right margins
    // equal within 1.
    EXPECT_EQ(image.maxX(), title.x());
    EXPECT_NEAR(image.x() - 0, 100 - title.maxX(), 1);
    // Centred vertically: (40 - 20) / 2 = 10.
    EXPECT_EQ(image.y(), 10);
    // More than 390 of the image's 400 pixels are blue.
    EXPECT_GT(uitest::pixelsLike(picture, image, Color::blueColor()), 390);
}

}
