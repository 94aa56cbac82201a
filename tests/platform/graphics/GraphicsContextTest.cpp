/*
 * Renders small scenes into bitmaps and checks single pixels to pin down how GraphicsContext
 * handles colours, fills and strokes, line caps, saved state, gradients, shadows, blend modes,
 * image orientation and stretching, and the current-context stack. render draws through a context
 * over the bitmap's cairo surface in y-down pixels and returns the bitmap as an Image. redOverBlue
 * supplies a picture whose halves show which way up it was drawn. Solid colours are compared
 * exactly, and blended ones with tolerances.
 */
#include "platform/graphics/GraphicsContext.hpp"
#include "platform/graphics/BitmapContext.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <numbers>

using plat::BitmapContext;
using plat::BlendMode;
using plat::Color;
using plat::Gradient;
using plat::GraphicsContext;
using plat::Image;
using plat::PixelLayout;
using plat::Point;
using plat::Rect;
using plat::Size;

namespace {

using Pixel = Image::Pixel;
// Fields run red, green, blue, alpha; kClear is what an untouched bitmap pixel reads as.
const Pixel kRed { 255, 0, 0, 255 };
const Pixel kGreen { 0, 255, 0, 255 };
const Pixel kBlue { 0, 0, 255, 255 };
const Pixel kWhite { 255, 255, 255, 255 };
const Pixel kClear { 0, 0, 0, 0 };

// Draws into a width × height bitmap through a context in y-down pixels.
Image render(int width, int height, const std::function<void(GraphicsContext&)>& draw)
{
    BitmapContext bitmap(width, height);
    {
        // The context lives in its own scope, so it is gone before makeImage reads the bitmap.
        GraphicsContext context(bitmap.cairo());
        draw(context);
    }
    return bitmap.makeImage();
}

// A picture with a red top half and a blue bottom half.
Image redOverBlue(int width = 4, int height = 4)
{
    plat::Data bytes;
    // Rows above height/2 are red and the rest blue; for the default 4 × 4, rows 0–1 and 2–3.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bytes.insert(bytes.end(), { std::uint8_t(y < height / 2 ? 255 : 0), 0, std::uint8_t(y < height / 2 ? 0 : 255), 255 });
    return Image(width, height, PixelLayout::RGBA, std::move(bytes));
}

}

TEST(Color, HueSaturationBrightnessAndGreys)
{
    struct Case {
        Color actual, expected;
    };
    // Hue runs 0 to 1 around the wheel, so 1/3 and 2/3 give green and blue and 1 wraps back to
    // red; with zero saturation the hue is ignored and brightness becomes a grey.
    const Case cases[] = {
        { Color::withHue(0, 1, 1), Color::redColor() },
        { Color::withHue(1.0 / 3, 1, 1), Color::greenColor() },
        { Color::withHue(2.0 / 3, 1, 1), Color::blueColor() },
        { Color::withHue(1, 1, 1), Color::redColor() },
        { Color::withHue(0.5, 0, 0.25, 0.5), Color::withWhite(0.25, 0.5) },
        { Color::withHue(1.0 / 12, 1, 1), Color::orangeColor() },
        { Color::redColor().withAlphaComponent(0.2), Color::withRed(1, 0, 0, 0.2) },
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.actual.red, c.expected.red, 1e-9);
        EXPECT_NEAR(c.actual.green, c.expected.green, 1e-9);
        EXPECT_NEAR(c.actual.blue, c.expected.blue, 1e-9);
        EXPECT_NEAR(c.actual.alpha, c.expected.alpha, 1e-9);
    }
    EXPECT_EQ(Color::clearColor().alpha, 0);
}

TEST(GraphicsContext, FillsAndStrokesPathsWithTheirOwnColours)
{
    const Image image = render(40, 40, [](GraphicsContext& c) {
        c.setFillColor(Color::redColor());
        c.setStrokeColor(Color::blueColor());
        c.setLineWidth(4);
        // The 4-wide stroke straddles the edge at x = 10, covering 8 to 12, so pixel 8 is blue and
        // pixel 6 untouched, while the fill inside stays red.
        c.addRect({ 10, 10, 20, 20 });
        c.drawPath(plat::PathDrawingMode::FillStroke);
        // drawPath consumes the path it draws.
        EXPECT_TRUE(c.isPathEmpty());
    });
    EXPECT_EQ(image.pixelAt(20, 20), kRed);
    EXPECT_EQ(image.pixelAt(10, 20), kBlue);
    EXPECT_EQ(image.pixelAt(8, 20), kBlue);
    EXPECT_EQ(image.pixelAt(6, 20), kClear);
}

TEST(GraphicsContext, LineCapsReachPastTheEndOnlyWhenSquareOrRound)
{
    // An 8-wide line from x 10 to 30: square and round caps reach half the width, 4, past each end
    // to x 34, so only they cover pixel 32.
    for (auto [cap, reaches] : { std::pair { plat::LineCap::Butt, false }, std::pair { plat::LineCap::Square, true },
             std::pair { plat::LineCap::Round, true } }) {
        const Image image = render(40, 20, [cap](GraphicsContext& c) {
            c.setLineWidth(8);
            c.setLineCap(cap);
            c.moveToPoint({ 10, 10 });
            c.addLineToPoint({ 30, 10 });
            c.strokePath();
        });
        EXPECT_EQ(image.pixelAt(20, 10).alpha, 255);
        EXPECT_EQ(image.pixelAt(32, 10).alpha != 0, reaches) << int(cap);
    }
}

TEST(GraphicsContext, RestoreBringsBackColoursAndClip)
{
    const Image image = render(40, 20, [](GraphicsContext& c) {
        c.setFillColor(Color::redColor());
        // The save holds the red fill and no clip. Restore undoes the blue and the clip to x 0–20,
        // so the top band is blue only up to x 20 and the bottom band red all the way across.
        c.saveGState();
        c.setFillColor(Color::blueColor());
        c.clipToRect({ 0, 0, 20, 20 });
        c.fillRect({ 0, 0, 40, 10 });
        c.restoreGState();
        c.fillRect({ 0, 10, 40, 10 });
        // An unbalanced restore changes nothing.
        c.restoreGState();
        EXPECT_EQ(c.fillColor(), Color::redColor());
    });
    EXPECT_EQ(image.pixelAt(5, 5), kBlue);
    EXPECT_EQ(image.pixelAt(30, 5), kClear);
    EXPECT_EQ(image.pixelAt(30, 15), kRed);
}

TEST(GraphicsContext, RectDrawingLeavesTheCurrentPathInPlace)
{
    const Image image = render(40, 20, [](GraphicsContext& c) {
        // fillRect draws its own rect without touching the path built here, which fillPath then
        // fills green.
        c.addRect({ 30, 0, 10, 10 });
        c.setFillColor(Color::blueColor());
        c.fillRect({ 0, 0, 10, 10 });
        c.setFillColor(Color::greenColor());
        c.fillPath();
    });
    EXPECT_EQ(image.pixelAt(5, 5), kBlue);
    EXPECT_EQ(image.pixelAt(35, 5), kGreen);
}

TEST(GraphicsContext, LinearGradientsExtendPastTheEndsOnlyWhenAsked)
{
    const Gradient gradient({ Color::redColor(), Color::blueColor() });
    struct Case {
        unsigned options;
        Pixel left, right;
    };
    // The gradient runs from x 40 to 60; pixels 5 and 95 lie before and after it and are painted
    // only with the matching flag.
    const Case cases[] = {
        { Gradient::DrawsBeforeStartLocation | Gradient::DrawsAfterEndLocation, kRed, kBlue },
        { Gradient::DrawsBeforeStartLocation, kRed, kClear },
        { Gradient::DrawsAfterEndLocation, kClear, kBlue },
        { 0, kClear, kClear },
    };
    for (const Case& c : cases) {
        const Image image = render(100, 10, [&](GraphicsContext& context) {
            context.drawLinearGradient(gradient, { 40, 0 }, { 60, 0 }, c.options);
        });
        EXPECT_EQ(image.pixelAt(5, 5), c.left) << c.options;
        EXPECT_EQ(image.pixelAt(95, 5), c.right) << c.options;
        // The middle is a mix whatever the options.
        const Pixel middle = image.pixelAt(50, 5);
        EXPECT_GT(middle.red, 60) << c.options;
        EXPECT_GT(middle.blue, 60) << c.options;
    }
}

TEST(GraphicsContext, RadialGradientsFillInsideAndOutsideOnlyWhenAsked)
{
    const Gradient gradient({ Color::redColor(), Color::blueColor() });
    for (unsigned options : { 0u, unsigned(Gradient::DrawsBeforeStartLocation | Gradient::DrawsAfterEndLocation) }) {
        const Image image = render(100, 100, [&](GraphicsContext& c) {
            // Concentric circles of radius 10 and 40. The centre lies inside the start circle and
            // the corner about 68 away, beyond the end circle, so only the flags paint them;
            // (50,25) is 25 out, inside the band, and always painted.
            c.drawRadialGradient(gradient, { 50, 50 }, 10, { 50, 50 }, 40, options);
        });
        const bool extends = options != 0;
        EXPECT_EQ(image.pixelAt(50, 50), extends ? kRed : kClear) << options;
        EXPECT_EQ(image.pixelAt(2, 2), extends ? kBlue : kClear) << options;
        EXPECT_GT(image.pixelAt(50, 25).alpha, 0) << options;
    }
}

TEST(GraphicsContext, ShadowsAreBlurredAndOffset)
{
    const Image image = render(80, 80, [](GraphicsContext& c) {
        // The offset (10,10) moves the shadow down and right in these y-down pixels, to cover 30
        // to 60, and the blur of 6 softens its edges.
        c.setShadowWithColor({ 10, 10 }, 6, Color::blackColor());
        c.setFillColor(Color::whiteColor());
        c.fillRect({ 20, 20, 30, 30 });
    });
    EXPECT_EQ(image.pixelAt(35, 35), kWhite);
    // Well inside the offset square the shadow is black; past its edge it
    // fades out gradually instead of stopping.
    const Pixel inside = image.pixelAt(52, 52);
    EXPECT_EQ(inside.red, 0);
    EXPECT_GE(inside.alpha, 245);
    // x 60 is the shadow square's right edge, and 63 lies just beyond it.
    const int edge = image.pixelAt(60, 45).alpha;
    const int outside = image.pixelAt(63, 45).alpha;
    EXPECT_GT(edge, 40);
    EXPECT_LT(edge, 220);
    EXPECT_LT(outside, edge);
    // Nothing on the side away from the offset.
    EXPECT_EQ(image.pixelAt(15, 15).alpha, 0);
    // Switched off by having no colour.
    const Image plain = render(80, 80, [](GraphicsContext& c) {
        c.setShadowWithColor({ 10, 10 }, 6, std::nullopt);
        c.fillRect({ 20, 20, 30, 30 });
    });
    EXPECT_EQ(plain.pixelAt(55, 55).alpha, 0);
}

TEST(GraphicsContext, AlphaAndBlendModesCombineWithWhatIsThere)
{
    struct Case {
        BlendMode mode;
        double alpha;
        Color source;
        Pixel expected;
    };
    // Each case paints over opaque white. Normal at alpha 0.5 gives 255,128,128, half of 255
    // rounded; Multiply scales white by the source; Copy replaces the pixel with half-transparent
    // blue; DestinationOver keeps the opaque white on top; Difference of white from white is
    // black.
    const Case cases[] = {
        { BlendMode::Normal, 1, Color::redColor(), kRed },
        { BlendMode::Normal, 0.5, Color::redColor(), { 255, 128, 128, 255 } },
        { BlendMode::Multiply, 1, Color::withRed(1, 0.5, 0), { 255, 128, 0, 255 } },
        { BlendMode::Copy, 1, Color::withRed(0, 0, 1, 0.5), { 0, 0, 255, 128 } },
        { BlendMode::Clear, 1, Color::redColor(), kClear },
        { BlendMode::DestinationOver, 1, Color::redColor(), kWhite },
        { BlendMode::Difference, 1, Color::whiteColor(), { 0, 0, 0, 255 } },
    };
    for (const Case& c : cases) {
        const Image image = render(10, 10, [&](GraphicsContext& context) {
            context.setFillColor(Color::whiteColor());
            context.fillRect({ 0, 0, 10, 10 });
            context.setAlpha(c.alpha);
            context.setBlendMode(c.mode);
            context.setFillColor(c.source);
            context.fillRect({ 0, 0, 10, 10 });
        });
        const Pixel p = image.pixelAt(5, 5);
        // A tolerance of 2 per channel absorbs rounding in blending.
        EXPECT_NEAR(p.red, c.expected.red, 2) << int(c.mode);
        EXPECT_NEAR(p.green, c.expected.green, 2) << int(c.mode);
        EXPECT_NEAR(p.blue, c.expected.blue, 2) << int(c.mode);
        EXPECT_NEAR(p.alpha, c.expected.alpha, 2) << int(c.mode);
    }
}

TEST(GraphicsContext, BitmapDrawingComesOutUprightInABitmapsOwnSpace)
{
    // A bitmap context is y-up: the picture's first row lands on top.
    BitmapContext bitmap(8, 8);
    {
        // Built on the BitmapContext itself rather than its cairo surface, which gives the y-up
        // space.
        GraphicsContext context(bitmap);
        context.drawImage({ 0, 0, 8, 8 }, redOverBlue());
    }
    const Image upright = bitmap.makeImage();
    EXPECT_EQ(upright.pixelAt(4, 1), kRed);
    EXPECT_EQ(upright.pixelAt(4, 6), kBlue);

    // In a y-down view space the same call is upside down, and the usual
    // flip puts it right.
    const Image flipped = render(8, 8, [](GraphicsContext& c) { c.drawImage({ 0, 0, 8, 8 }, redOverBlue()); });
    EXPECT_EQ(flipped.pixelAt(4, 1), kBlue);
    const Image corrected = render(8, 8, [](GraphicsContext& c) {
        // Translating and then flipping maps y to 8 − y, which turns the y-up drawing right way
        // round in y-down pixels.
        c.translateCTM(0, 8);
        c.scaleCTM(1, -1);
        c.drawImage({ 0, 0, 8, 8 }, redOverBlue());
    });
    EXPECT_EQ(corrected.pixelAt(4, 1), kRed);
    // Images drawn as views draw them are upright.
    const Image viewStyle = render(8, 8, [](GraphicsContext& c) { c.drawImageInRect(redOverBlue(), { 0, 0, 8, 8 }); });
    EXPECT_EQ(viewStyle.pixelAt(4, 1), kRed);
    EXPECT_EQ(viewStyle.pixelAt(4, 6), kBlue);
}

TEST(GraphicsContext, ImagesDrawWithTheirOrientation)
{
    struct Case {
        plat::ImageOrientation orientation;
        Point red, blue;
    };
    // Where the red top half and the blue bottom half of the picture end up.
    const Case cases[] = {
        { plat::ImageOrientation::Up, { 4, 1 }, { 4, 6 } },
        { plat::ImageOrientation::Down, { 4, 6 }, { 4, 1 } },
        { plat::ImageOrientation::Right, { 6, 4 }, { 1, 4 } },
        { plat::ImageOrientation::Left, { 1, 4 }, { 6, 4 } },
        { plat::ImageOrientation::DownMirrored, { 4, 6 }, { 4, 1 } },
        { plat::ImageOrientation::RightMirrored, { 1, 4 }, { 6, 4 } },
    };
    // Right puts the picture's top on the right and Left on the left. Mirroring swaps only across
    // the axis the halves don't vary on, so DownMirrored matches Down and RightMirrored puts red
    // on the left.
    for (const Case& c : cases) {
        // Four pixels at scale 0.5 are eight points.
        const Image picture = redOverBlue().withScale(0.5, c.orientation);
        const Image image = render(8, 8, [&](GraphicsContext& context) { context.drawImageAtPoint(picture, { 0, 0 }); });
        EXPECT_EQ(image.pixelAt(int(c.red.x), int(c.red.y)), kRed) << int(c.orientation);
        EXPECT_EQ(image.pixelAt(int(c.blue.x), int(c.blue.y)), kBlue) << int(c.orientation);
    }
}

TEST(GraphicsContext, StretchableImagesKeepTheirCaps)
{
    // 5 × 5: a green centre pixel inside a red ring two pixels wide.
    plat::Data bytes;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            bytes.insert(bytes.end(), { std::uint8_t(x == 2 && y == 2 ? 0 : 255), std::uint8_t(x == 2 && y == 2 ? 255 : 0), 0, 255 });
    const Image ring(5, 5, PixelLayout::RGBA, std::move(bytes));
    // With a left cap of 2 in a width of 5, the one centre column stretches and the last two
    // columns form the right cap.
    const Image stretchable = ring.stretchableImage(2, 2);
    EXPECT_EQ(stretchable.leftCapWidth(), 2);

    const Image image = render(50, 30, [&](GraphicsContext& c) { c.drawImageInRect(stretchable, { 0, 0, 50, 30 }); });
    // The caps stay two pixels; the one middle pixel fills the rest.
    EXPECT_EQ(image.pixelAt(1, 1), kRed);
    // At 50 × 30, columns 0–1 and 48–49 and rows 0–1 and 28–29 stay ring, while columns 2 and 47
    // are the first and last stretched ones.
    EXPECT_EQ(image.pixelAt(48, 28), kRed);
    EXPECT_EQ(image.pixelAt(2, 15).green, 255);
    EXPECT_EQ(image.pixelAt(25, 15), kGreen);
    EXPECT_EQ(image.pixelAt(47, 15).green, 255);
    EXPECT_EQ(image.pixelAt(5, 5), kGreen);
    // Without caps the ring itself is stretched ten times.
    const Image plain = render(50, 30, [&](GraphicsContext& c) { c.drawImageInRect(ring, { 0, 0, 50, 30 }); });
    // Scaled 10 × across and 6 × down, pixel (5,5) maps back to the ring's corner pixel, which is
    // red.
    EXPECT_EQ(plain.pixelAt(5, 5), kRed);
}

TEST(GraphicsContext, TheCurrentContextIsAStack)
{
    // The stack starts empty.
    EXPECT_EQ(GraphicsContext::current(), nullptr);
    BitmapContext bitmap(4, 4);
    {
        GraphicsContext outer(bitmap.cairo());
        // push makes this context current; inner, pushed next, is never popped explicitly.
        GraphicsContext::push(&outer);
        {
            GraphicsContext inner(bitmap.cairo());
            GraphicsContext::push(&inner);
            EXPECT_EQ(GraphicsContext::current(), &inner);
        }
        // A context that goes away leaves the stack with it.
        EXPECT_EQ(GraphicsContext::current(), &outer);
        GraphicsContext::pop();
    }
    EXPECT_EQ(GraphicsContext::current(), nullptr);
}
