/*
 * Renders view trees with Compositor to PNG files, to snapshots at a chosen scale and into an
 * ImageContext, then checks single pixels where each layer property shows. Small helpers build the
 * trees: a red-over-blue picture, solid-colour views, a view that draws centred text, and one that
 * supplies its own presented frame. A card turned about the y axis under perspective checks both
 * the drawing and that hit testing follows the same projection, including when one side of the
 * card passes behind the eye.
 */
#include "platform/ui/Compositor.hpp"
#include "platform/graphics/GraphicsContext.hpp"
#include "platform/graphics/StringDrawing.hpp"
#include "platform/ui/GradientLayer.hpp"
#include "platform/ui/ImageContext.hpp"
#include "platform/ui/View.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <numbers>

using plat::Color;
using plat::Compositor;
using plat::Image;
using plat::Rect;
using plat::View;

namespace {

using Pixel = Image::Pixel;
// RGBA bytes, compared exactly wherever no blending is expected.
const Pixel kWhite { 255, 255, 255, 255 };
const Pixel kRed { 255, 0, 0, 255 };
const Pixel kGreen { 0, 255, 0, 255 };
const Pixel kBlue { 0, 0, 255, 255 };
const Pixel kYellow { 255, 255, 0, 255 };

// A picture with a red top half and a blue bottom half.
Image redOverBlue()
{
    plat::Data bytes;
    // Rows 0 and 1 are red and rows 2 and 3 blue, four bytes a pixel, 64 bytes in all.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            bytes.insert(bytes.end(), { std::uint8_t(y < 2 ? 255 : 0), 0, std::uint8_t(y < 2 ? 0 : 255), 255 });
    return Image(4, 4, plat::PixelLayout::RGBA, std::move(bytes));
}

std::shared_ptr<View> colouredView(Rect frame, Color color)
{
    auto view = std::make_shared<View>(frame);
    view->setBackgroundColor(color);
    return view;
}

// Draws its text in black, as a label does.
class TextView : public View {
public:
    TextView(Rect frame, std::string text)
        : View(frame)
        , m_text(std::move(text))
    {
    }
    // Draws within the rect it is given, centred, so the text's place depends on the area the
    // compositor passes.
    void drawRect(plat::GraphicsContext& context, const Rect& rect) override
    {
        context.setFillColor(Color::blackColor());
        plat::drawInRect(context, m_text, rect, plat::Font::boldSystemFont(14), plat::LineBreakMode::TailTruncation,
            plat::TextAlignment::Center);
    }

private:
    std::string m_text;
};

// Shows a frame of its own, the way a GL drawable shows what it presented.
class PresentingView : public View {
public:
    using View::View;
    // Content comes from presentedContent rather than drawRect or layer contents; the 4 by 4 frame
    // is scaled to the view's 40 by 40.
    Image presentedContent() const override { return redOverBlue(); }
};

bool isDark(const Pixel& p)
{
    // Anything below 100 on all three channels counts as ink or shadow.
    return p.red < 100 && p.green < 100 && p.blue < 100;
}

int darkPixels(const Image& image, const Rect& area)
{
    int count = 0;
    // Covers whole pixels from the area's origin up to, but not including, maxX and maxY.
    for (int y = int(area.y()); y < int(area.maxY()); ++y)
        for (int x = int(area.x()); x < int(area.maxX()); ++x)
            count += isDark(image.pixelAt(x, y));
    return count;
}

// A small screen: a rounded rect, an upright picture, a label, a turned
// square and a clipped view.
std::shared_ptr<View> smallScreen()
{
    auto root = colouredView({ 0, 0, 240, 120 }, Color::whiteColor());
    auto rounded = colouredView({ 10, 10, 60, 40 }, Color::redColor());
    rounded->layer()->setCornerRadius(12);
    root->addSubview(rounded);

    auto picture = std::make_shared<View>(Rect { 80, 10, 40, 40 });
    picture->layer()->setContents(redOverBlue());
    root->addSubview(picture);

    root->addSubview(std::make_shared<TextView>(Rect { 10, 70, 100, 30 }, "Label"));

    auto turned = colouredView({ 140, 20, 40, 40 }, Color::greenColor());
    turned->setTransform(plat::AffineTransform::makeRotation(std::numbers::pi / 4));
    root->addSubview(turned);

    auto clip = colouredView({ 190, 60, 40, 40 }, Color::blueColor());
    clip->setClipsToBounds(true);
    clip->addSubview(colouredView({ 20, 20, 60, 60 }, Color::yellowColor()));
    root->addSubview(clip);
    return root;
}

}

TEST(Compositor, ASmallTreeComesOutAsAPngWithEachPartInPlace)
{
    auto root = smallScreen();
    const auto path = lctest::testHome() / "screen.png";
    plat::Error error;
    ASSERT_TRUE(Compositor::writePNG(*root, path, 1, &error)) << error.code;
    const auto image = Image::fromFile(path);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->pixelWidth(), 240);
    ASSERT_EQ(image->pixelHeight(), 120);

    // The rounded rect: filled inside, its corner cut away.
    EXPECT_EQ(image->pixelAt(40, 30), kRed);
    // The radius is 12 from (10,10): (11,11) lies outside the arc, while (22,11) is just past the
    // 12-point corner region and so red.
    EXPECT_EQ(image->pixelAt(11, 11), kWhite);
    EXPECT_EQ(image->pixelAt(22, 11), kRed);
    // The picture upright: red on top.
    EXPECT_EQ(image->pixelAt(100, 15), kRed);
    // The 4 by 4 picture fills 40 by 40 from y 10: y 15 falls in its red top half and y 45 in its
    // blue bottom half.
    EXPECT_EQ(image->pixelAt(100, 45), kBlue);
    // The label: dark ink inside its frame, centred, none outside it.
    const int ink = darkPixels(*image, { 10, 70, 100, 30 });
    EXPECT_GT(ink, 40);
    // Centred text leaves the frame's left 30 points without ink, and nothing dark is drawn below
    // y 100.
    EXPECT_EQ(darkPixels(*image, { 10, 70, 30, 30 }), 0);
    EXPECT_EQ(darkPixels(*image, { 0, 100, 240, 20 }), 0);
    // The square turned by 45° about its centre (160, 40): a diamond.
    EXPECT_EQ(image->pixelAt(160, 40), kGreen);
    // Half the diagonal is 20√2 ≈ 28.3: (160,15) is 25 above the centre, so inside, while (142,22)
    // is 18 + 18 = 36 off in summed offsets, so outside, though it lies inside the unturned
    // square.
    EXPECT_EQ(image->pixelAt(160, 15), kGreen);
    EXPECT_EQ(image->pixelAt(142, 22), kWhite);
    // The clipped view: its subview shows only inside it.
    EXPECT_EQ(image->pixelAt(195, 65), kBlue);
    // The yellow subview starts at (210,80) and would reach (270,140), but the clip stops it at
    // (230,100): (225,95) is yellow, while (235,105) and (215,115) lie beyond and are white.
    EXPECT_EQ(image->pixelAt(225, 95), kYellow);
    EXPECT_EQ(image->pixelAt(235, 105), kWhite);
    EXPECT_EQ(image->pixelAt(215, 115), kWhite);
}

TEST(Compositor, ScaleGivesMorePixelsForTheSamePoints)
{
    auto root = smallScreen();
    const Image image = Compositor::snapshot(*root, 2);
    ASSERT_EQ(image.pixelWidth(), 480);
    EXPECT_EQ(image.scale(), 2);
    // At scale 2 each point is 2 pixels: (80,60) is point (40,30) in the rounded rect, and
    // (200,30) and (200,90) are points (100,15) and (100,45) in the picture.
    EXPECT_EQ(image.pixelAt(80, 60), kRed);
    EXPECT_EQ(image.pixelAt(200, 30), kRed);
    EXPECT_EQ(image.pixelAt(200, 90), kBlue);
}

TEST(Compositor, OpacityBordersShadowsAndHiddenViews)
{
    auto root = colouredView({ 0, 0, 100, 100 }, Color::whiteColor());
    auto faded = colouredView({ 0, 0, 20, 20 }, Color::blackColor());
    faded->setAlpha(0.5);
    root->addSubview(faded);
    auto bordered = colouredView({ 30, 0, 30, 30 }, Color::whiteColor());
    bordered->layer()->setBorderWidth(4);
    bordered->layer()->setBorderColor(Color::blueColor());
    root->addSubview(bordered);
    auto shadowed = colouredView({ 10, 50, 30, 30 }, Color::redColor());
    shadowed->layer()->setShadowOpacity(1);
    shadowed->layer()->setShadowOffset({ 0, 8 });
    shadowed->layer()->setShadowRadius(1);
    root->addSubview(shadowed);
    auto hidden = colouredView({ 60, 60, 30, 30 }, Color::greenColor());
    hidden->setHidden(true);
    root->addSubview(hidden);

    const Image image = Compositor::snapshot(*root, 1);
    const Pixel grey = image.pixelAt(10, 10);
    // Black at alpha 0.5 over white gives about 128 per channel.
    EXPECT_NEAR(grey.red, 128, 2);
    // The 4-point border is drawn inside the frame: x 31 falls in it, and x 45 in the white
    // interior.
    EXPECT_EQ(image.pixelAt(31, 15), kBlue);
    EXPECT_EQ(image.pixelAt(45, 15), kWhite);
    EXPECT_EQ(image.pixelAt(25, 65), kRed);
    // The red view spans y 50 to 80; its shadow, moved 8 down, shows dark at y 85, and nothing
    // shows above at y 45.
    EXPECT_TRUE(isDark(image.pixelAt(25, 85)));
    EXPECT_EQ(image.pixelAt(25, 45), kWhite);
    // The hidden green view draws nothing, so white shows through.
    EXPECT_EQ(image.pixelAt(75, 75), kWhite);
}

TEST(Compositor, GradientLayersAndPresentedFrames)
{
    auto root = colouredView({ 0, 0, 100, 50 }, Color::whiteColor());
    auto gradient = std::make_shared<plat::GradientLayer>();
    gradient->setColors({ Color::redColor(), Color::blueColor() });
    // The view is made with the gradient as its layer; red at the top turns to blue at the bottom,
    // nearly pure at the ends and mixed midway.
    root->addSubview(std::make_shared<View>(Rect { 0, 0, 40, 50 }, gradient));
    root->addSubview(std::make_shared<PresentingView>(Rect { 50, 0, 40, 40 }));

    const Image image = Compositor::snapshot(*root, 1);
    EXPECT_GT(image.pixelAt(20, 1).red, 240);
    EXPECT_GT(image.pixelAt(20, 48).blue, 240);
    EXPECT_GT(image.pixelAt(20, 25).red, 90);
    EXPECT_GT(image.pixelAt(20, 25).blue, 90);
    // The presented frame's red top half and blue bottom half fill the 40-point view.
    EXPECT_EQ(image.pixelAt(70, 5), kRed);
    EXPECT_EQ(image.pixelAt(70, 35), kBlue);
}

namespace {

// A red card turned 60° about y under perspective (about half as wide, the
// near edge taller) on a white 200 × 100 root.
const plat::Transform3D kEye = [] {
    plat::Transform3D eye;
    // The m34 term adds the perspective divide that makes nearer parts larger.
    eye.m34 = -1.0 / 500;
    return eye;
}();

std::pair<std::shared_ptr<View>, std::shared_ptr<View>> turnedCard(Rect frame)
{
    auto root = colouredView({ 0, 0, 200, 100 }, Color::whiteColor());
    auto card = colouredView(frame, Color::redColor());
    // Rotates by π/3 about the y axis, after the eye transform.
    card->layer()->setTransform(kEye.rotated(std::numbers::pi / 3, 0, 1, 0));
    root->addSubview(card);
    return { root, card };
}

}

TEST(Compositor, PerspectiveIsDrawnFlattenedWhereItsCornersFall)
{
    auto [root, card] = turnedCard({ 50, 0, 100, 100 });
    const Image image = Compositor::snapshot(*root, 1);
    // cos 60° is 0.5, so the 100-wide card spans roughly 75 to 125 about its centre at x 100, and
    // x 60 and x 140 fall outside it.
    EXPECT_EQ(image.pixelAt(100, 50), kRed);
    EXPECT_EQ(image.pixelAt(60, 50), kWhite);
    EXPECT_EQ(image.pixelAt(140, 50), kWhite);
}

TEST(Compositor, PerspectiveTurnsARectangleIntoATrapezoid)
{
    auto [root, card] = turnedCard({ 50, 10, 100, 80 });
    const Image image = Compositor::snapshot(*root, 1);
    auto redRows = [&](int x) {
        int rows = 0;
        for (int y = 0; y < 100; ++y)
            rows += image.pixelAt(x, y) == kRed;
        return rows;
    };
    // One vertical edge is nearer the eye and so taller than the other.
    const int left = redRows(80), right = redRows(120);
    EXPECT_GT(left, 0);
    EXPECT_GT(right, 0);
    EXPECT_GT(std::abs(left - right), 6);
}

// Hit testing reads the same projection: touched where drawn, and a layer
// with a corner behind the eye, which is not drawn, is not touched either.
TEST(Compositor, TouchesFollowWhatPerspectiveDraws)
{
    auto [root, card] = turnedCard({ 50, 10, 100, 80 });
    Image image = Compositor::snapshot(*root, 1);
    // Samples every third pixel and skips any whose neighbours differ in colour, since edge pixels
    // depend on rounding; elsewhere a hit on the card must match red being drawn, and the +0.5
    // tests the pixel's centre.
    for (int y = 1; y < 99; y += 3)
        for (int x = 1; x < 199; x += 3) {
            const bool drawn = image.pixelAt(x, y) == kRed;
            const bool edge = drawn != (image.pixelAt(x + 1, y) == kRed) || drawn != (image.pixelAt(x - 1, y) == kRed)
                || drawn != (image.pixelAt(x, y + 1) == kRed) || drawn != (image.pixelAt(x, y - 1) == kRed);
            if (!edge) {
                EXPECT_EQ(root->hitTest({ x + 0.5, y + 0.5 }, nullptr) == card, drawn) << x << "," << y;
            }
        }

    // Brought right up to the eye: one side passes behind it.
    card->layer()->setTransform(kEye.translated(0, 0, 480).rotated(std::numbers::pi / 3, 0, 1, 0));
    image = Compositor::snapshot(*root, 1);
    // With a side behind the eye the card is not drawn at all, and points where it would have been
    // return the root.
    EXPECT_EQ(image.pixelAt(100, 50), kWhite);
    for (plat::Point point : { plat::Point { 100, 50 }, plat::Point { 10, 50 }, plat::Point { 190, 90 } })
        EXPECT_EQ(root->hitTest(point, nullptr), root) << point.x << "," << point.y;
}

TEST(Compositor, ImageContextsAndRenderingALayerIntoOne)
{
    auto root = smallScreen();
    plat::ImageContext imageContext({ 120, 60 }, false, 1);
    // Creating the image context makes its context the current one.
    EXPECT_EQ(plat::GraphicsContext::current(), &imageContext.context());
    // Halving the CTM fits the 240 by 120 screen into 120 by 60: (20,15) is point (40,30) in the
    // rounded rect, and (50,8) and (50,22) are points (100,16) and (100,44) in the picture's red
    // and blue halves.
    imageContext.context().scaleCTM(0.5, 0.5);
    Compositor::renderInContext(*root->layer(), imageContext.context());
    const Image half = imageContext.makeImage();
    ASSERT_EQ(half.pixelWidth(), 120);
    EXPECT_EQ(half.pixelAt(20, 15), kRed);
    EXPECT_EQ(half.pixelAt(50, 8), kRed);
    EXPECT_EQ(half.pixelAt(50, 22), kBlue);
}
