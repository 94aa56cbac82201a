/*
 * Checks the empty-state view: the built-in icon table and its scale variants, where the icon,
 * title and subtitle are placed, the shaded silhouette with a shadow that an icon is turned into,
 * behaviour with empty or missing inputs, the drawn background gradient, and the gradient view
 * that passes its settings to its layer. Screen scale is process-wide, so the test that raises it
 * restores it through a scoped guard.
 */
#include "src/widgets/WkEmptyView.hpp"

#include "platform/ui/Compositor.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/Screen.hpp"

#include <gtest/gtest.h>

namespace {

// A transparent picture with an opaque black square inside.
plat::Image squareMask(int width, int height, int inset)
{
    // Every byte starts at zero, so only the alpha of pixels inside the inset is set and the
    // colour stays black.
    plat::Data pixels(std::size_t(width) * height * 4, 0);
    for (int y = inset; y < height - inset; ++y) {
        for (int x = inset; x < width - inset; ++x)
            pixels[(std::size_t(y) * width + x) * 4 + 3] = 255;
    }
    return plat::Image(width, height, plat::PixelLayout::RGBA, std::move(pixels));
}

// Sets the main screen's scale for its lifetime and puts it back to 1 when destroyed, even when an
// assertion leaves the test early.
class ScreenScale {
public:
    explicit ScreenScale(double scale) { plat::Screen::mainScreen().setScale(scale); }
    ~ScreenScale() { plat::Screen::mainScreen().setScale(1); }
};

TEST(WkEmptyViewTest, BuiltInIconsByCodeAndScale)
{
    // 99 and -1 are outside the table and fall back to the star; 13, 0 and 15 pick other icons.
    const std::pair<int, const char*> cases[] = {
        { WkEmptyViewImageStar, "star" },
        { 99, "star" },
        { -1, "star" },
        { 13, "key" },
        { 0, "chatbubble" },
        { 15, "television" },
    };
    for (const auto& [code, name] : cases) {
        EXPECT_EQ(WkEmptyView::predefinedImagePath(code), std::string("Widgetry.bundle/Images/empty/") + name + ".png");
        const plat::Image plain = WkEmptyView::predefinedImage(code);
        ASSERT_FALSE(plain.isEmpty()) << name;
        EXPECT_EQ(plain.scale(), 1);
    }
    ScreenScale doubleDensity(2);
    // At scale 2 the path gains the @2x suffix and the image loads at scale 2.
    EXPECT_EQ(WkEmptyView::predefinedImagePath(9), "Widgetry.bundle/Images/empty/search@2x.png");
    const plat::Image sharp = WkEmptyView::predefinedImage(9);
    EXPECT_EQ(sharp.scale(), 2);
    // Code 99, also loaded at scale 2, has the same point size, and the pixel width is twice the
    // point width.
    EXPECT_EQ(sharp.size(), WkEmptyView::predefinedImage(99).size());
    EXPECT_EQ(sharp.pixelWidth(), 2 * int(sharp.size().width));
}

TEST(WkEmptyViewTest, LaysOutIconAboveTheMiddleAndTextsBelow)
{
    // The silhouette is two points taller than its source.
    const plat::Image icon = squareMask(100, 98, 10);
    struct Case {
        plat::Size size;
        plat::Point iconOrigin;
        double titleY;
    };
    // Icons are centred across: (320 − 100) / 2 = 110 and (200 − 100) / 2 = 50, each frame 100 ×
    // 100.
    const Case cases[] = {
        { { 320, 460 }, { 110, 167.5 }, 345 },
        // Short views push the title below the icon instead.
        { { 200, 160 }, { 50, 17.5 }, 121 },
    };
    for (const auto& [size, iconOrigin, titleY] : cases) {
        auto view = std::make_shared<WkEmptyView>(plat::Rect { { 0, 0 }, size }, icon, "Nothing", "Yet");
        // Layout is forced both ways before frames are compared.
        view->layoutIfNeeded();
        view->layoutSubviews();
        EXPECT_EQ(view->imageView()->frame(), (plat::Rect { iconOrigin, { 100, 100 } }));
        // The title spans the full width and is 20 high; the subtitle follows directly below, 16
        // high.
        EXPECT_EQ(view->titleLabel()->frame(), (plat::Rect { 0, titleY, size.width, 20 }));
        EXPECT_EQ(view->subtitleLabel()->frame(), (plat::Rect { 0, titleY + 20, size.width, 16 }));
    }
    auto view = std::make_shared<WkEmptyView>(plat::Rect { 0, 0, 320, 460 }, icon, "Nothing", "Yet");
    // Before any layout pass the icon sits at 180 rather than the 167.5 that layout gives.
    EXPECT_EQ(view->imageView()->frame(), (plat::Rect { 110, 180, 100, 100 }));
    EXPECT_EQ(view->titleLabel()->text(), "Nothing");
    EXPECT_EQ(view->titleLabel()->textColor(), (plat::Color { 128 / 255.0, 136 / 255.0, 149 / 255.0, 1 }));
    EXPECT_EQ(view->titleLabel()->textAlignment(), plat::TextAlignment::Center);
    // Subviews in order: icon, then the subtitle at index 1, then the title last.
    ASSERT_EQ(view->subviews().size(), 3u);
    EXPECT_EQ(view->subviews()[0], view->imageView());
    EXPECT_EQ(view->subviews()[2], view->titleLabel());
    // The view's own background gradient holds two colours.
    EXPECT_EQ(view->colors()->size(), 2u);
}

TEST(WkEmptyViewTest, SilhouetteIsShadedWithAShadowBelow)
{
    const plat::Image masked = WkEmptyView::maskedImageWithImage(squareMask(20, 20, 5));
    ASSERT_EQ(masked.pixelWidth(), 20);
    // A 20 × 20 source gives 20 by 22 pixels; the two extra rows hold the edge and shadow below.
    ASSERT_EQ(masked.pixelHeight(), 22);
    const auto inside = masked.convertedTo(plat::PixelLayout::RGBA);
    // The square covers rows 5 to 14; its top and bottom rows are sampled.
    const auto top = inside.pixelAt(10, 5), bottom = inside.pixelAt(10, 14);
    // The icon gradient: grey, a shade of blue, darker at the top.
    EXPECT_EQ(top.alpha, 255);
    EXPECT_NEAR(top.red, 174, 6);
    EXPECT_NEAR(top.blue, 195, 6);
    EXPECT_NEAR(bottom.red, 197, 6);
    EXPECT_LT(top.red, bottom.red);
    // The shape itself peeks out one point below, dark.
    const auto edge = inside.pixelAt(10, 15);
    EXPECT_EQ(edge.alpha, 255);
    EXPECT_LT(edge.red, 60);
    // Faint shadow under it; nothing far from the shape.
    const auto shadow = inside.pixelAt(11, 18);
    EXPECT_GT(shadow.alpha, 0);
    EXPECT_LT(shadow.alpha, 60);
    // A corner pixel well outside the square stays transparent.
    EXPECT_EQ(inside.pixelAt(1, 1).alpha, 0);

    // Twice the pixels at scale 2, still the source's size in points.
    const plat::Image sharp = WkEmptyView::maskedImageWithImage(squareMask(40, 40, 10).withScale(2, plat::ImageOrientation::Up));
    EXPECT_EQ(sharp.scale(), 2);
    EXPECT_EQ(sharp.size(), (plat::Size { 20, 22 }));
}

TEST(WkEmptyViewTest, EmptyImagesLeaveAnEmptyIcon)
{
    // An empty source gives an empty silhouette.
    EXPECT_TRUE(WkEmptyView::maskedImageWithImage({}).isEmpty());
    auto view = std::make_shared<WkEmptyView>(plat::Rect { 0, 0, 320, 460 });
    // A view made with only a frame still gets a default icon and an empty title.
    EXPECT_FALSE(view->imageView()->image().isEmpty());
    EXPECT_EQ(view->titleLabel()->text(), "");
    view->setImage({});
    EXPECT_TRUE(view->imageView()->image().isEmpty());
    // Choosing a built-in code puts an icon back after an empty image.
    view->setEmptyImage(WkEmptyViewImageKey);
    EXPECT_FALSE(view->imageView()->image().isEmpty());
    // A zero-size view still lays out and draws.
    auto none = std::make_shared<WkEmptyView>(plat::Rect {}, plat::Image {}, std::nullopt, std::nullopt);
    none->layoutSubviews();
    plat::Compositor::snapshot(*none, 1);
}

TEST(WkEmptyViewTest, DrawsTheBackgroundGradientAndTheIcon)
{
    auto view = std::make_shared<WkEmptyView>(plat::Rect { 0, 0, 320, 460 }, WkEmptyViewImageHeart, "No favourites",
        "Tap the heart to keep one");
    view->layoutSubviews();
    const plat::Image image = plat::Compositor::snapshot(*view, 1).convertedTo(plat::PixelLayout::RGBA);
    // Top and bottom rows at x 5 sample the background: about 242 at the top and 225 at the
    // bottom.
    EXPECT_NEAR(image.pixelAt(5, 0).red, 242, 2);
    EXPECT_NEAR(image.pixelAt(5, 459).red, 225, 2);
    // The heart's middle, in icon grey.
    const plat::Rect icon = view->imageView()->frame();
    // Sampled at the icon frame's centre.
    const auto heart = image.pixelAt(int(icon.center().x), int(icon.y() + icon.height() * 0.5));
    EXPECT_NEAR(heart.red, 186, 14);
    // The range 172 to 200 and the cap at 215 keep it apart from the lighter background.
    EXPECT_LT(heart.red, 215);
}

TEST(WkGradientViewTest, PassesSettingsToItsLayer)
{
    WkGradientView view({ 0, 0, 10, 10 });
    // No colours until some are set; setting nullopt clears them again.
    EXPECT_EQ(view.colors(), std::nullopt);
    view.setColors(std::vector { plat::Color::whiteColor(), plat::Color::blackColor() });
    EXPECT_EQ(view.gradientLayer().colors().size(), 2u);
    view.setColors(std::nullopt);
    EXPECT_EQ(view.colors(), std::nullopt);
    view.setStartPoint({ 0, 0 });
    view.setEndPoint({ 1, 0 });
    view.setLocations({ 0, 1 });
    EXPECT_EQ(view.gradientLayer().endPoint(), (plat::Point { 1, 0 }));
    // The type reads as axial without being set.
    EXPECT_EQ(view.type(), "axial");
}

}
