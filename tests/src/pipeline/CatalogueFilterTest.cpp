/*
 * Checks each catalogue filter against colours worked by hand. Most tests push a flat or patterned
 * picture through one filter with renderOnce, or through a two-input filter with blendOnce, then
 * compare sampled pixels within the nearPixel tolerance. A flat picture gives every pixel the same
 * expected value, so one sample stands for the frame. Edges, a column, rows, stripes and distinct
 * colours test how filters treat neighbours and geometry. The helpers build fresh pictures and
 * filters per call and keep no state between tests.
 */
#include "LookTestSupport.hpp"

#include "src/pipeline/FxBlendFilters.hpp"
#include "src/pipeline/FxBlurFilters.hpp"
#include "src/pipeline/FxColorAdjustmentFilters.hpp"
#include "src/pipeline/FxDistortionFilters.hpp"
#include "src/pipeline/FxStylizeFilters.hpp"
#include "src/pipeline/FxTransformFilter.hpp"

#include <functional>

using pipelinetest::describe;
using pipelinetest::distinctColours;
using pipelinetest::nearPixel;
using pipelinetest::Pixel;
using pipelinetest::renderOnce;
using pipelinetest::solidColour;

namespace {

// c = (0.2, 0.4, 0.6, 1) and c2 = (0.5, 0.5, 0.5, 1) in bytes.
const Pixel kC { 51, 102, 153, 255 };
// kC2 is the second input of every blend case, so each blend expectation below is worked from c
// against a flat 0.5 grey.
const Pixel kC2 { 128, 128, 128, 255 };
// Pictures arrive premultiplied: a colour at alpha a reaches the shaders as
// the colour times a.

struct FilterCase {
    // One table row: make builds a fresh filter each time, so settings never leak between rows;
    // input fills the whole picture and want is the colour expected at the sampled pixel.
    const char* name;
    std::function<std::shared_ptr<FxOutput>()> make;
    Pixel input;
    Pixel want;
};

// (1, 2) is an inner pixel of the 4×4 result, so the check does not depend on how the filter
// treats borders.
void expectFlatResult(const FilterCase& c)
{
    auto result = renderOnce(c.make(), solidColour(4, 4, c.input));
    EXPECT_NEAR_PIXEL(result.pixelAt(1, 2), c.want) << c.name;
}

// Builds a default-constructed filter, applies setUp only when one is given, and returns it as an
// FxOutput so rows of different filter types share one make signature.
template<typename Filter>
std::shared_ptr<FxOutput> made(std::function<void(Filter&)> setUp = nullptr)
{
    auto filter = std::make_shared<Filter>();
    if (setUp)
        setUp(*filter);
    return filter;
}

// The first picture at slot 0, the second at slot 1, rendered by a frame of the first.
plat::Image blendOnce(const std::shared_ptr<FxOutput>& blend, const plat::Image& first, const plat::Image& second)
{
    auto firstSource = std::make_shared<FxPicture>(first);
    auto secondSource = std::make_shared<FxPicture>(second);
    // The blend filter is also an FxInput; the order of the two addTarget calls decides which
    // picture is slot 0 and which is slot 1, and so which operand each formula sees.
    auto target = std::dynamic_pointer_cast<FxInput>(blend);
    firstSource->addTarget(target);
    secondSource->addTarget(target);
    firstSource->processImage();
    auto result = blend->imageFromCurrentlyProcessedOutput();
    EXPECT_TRUE(result);
    return result ? *result : plat::Image();
}

// Black on the left half, white on the right.
plat::Image verticalEdge(int width, int height)
{
    plat::Data bytes;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Integer division puts the split at width / 2: for width 32, columns 0–15 are black
            // and 16–31 white, so the edge lies between 15 and 16.
            const std::uint8_t value = x < width / 2 ? 0 : 255;
            bytes.insert(bytes.end(), { value, value, value, 255 });
        }
    return plat::Image(width, height, plat::PixelLayout::RGBA, std::move(bytes));
}

void expectSamePicture(const plat::Image& got, const plat::Image& want, const char* name)
{
    // Sizes are asserted first so the pixel loop never reads outside either picture; ASSERT_TRUE
    // then stops at the first differing pixel rather than reporting every one.
    ASSERT_EQ(got.pixelWidth(), want.pixelWidth()) << name;
    ASSERT_EQ(got.pixelHeight(), want.pixelHeight()) << name;
    for (int y = 0; y < want.pixelHeight(); ++y)
        for (int x = 0; x < want.pixelWidth(); ++x)
            ASSERT_TRUE(nearPixel(got.pixelAt(x, y), want.pixelAt(x, y)))
                << name << " at " << x << ", " << y << ": " << describe(got.pixelAt(x, y)) << " for "
                << describe(want.pixelAt(x, y));
}

}

TEST(FxColorAdjustmentFilters, EachAdjustsAFlatColourByItsFormula)
{
    // Worked on c = (0.2, 0.4, 0.6): contrast 2 about 0.5 gives (−0.1, 0.3, 0.7), clamped to (0,
    // 77, 178); brightness 0.1 gives (0.3, 0.5, 0.7); gamma 2 squares to (0.04, 0.16, 0.36), or
    // (10, 41, 92); saturation 0 gives 0.2125·0.2 + 0.7154·0.4 + 0.0721·0.6 ≈ 0.372, or 95. For
    // the threshold rows, 128 is 0.502 and 127 is 0.498, on either side of 0.5.
    const FilterCase cases[] = {
        { "saturation 0 gives the grey", [] { return made<FxSaturationFilter>([](auto& f) { f.setSaturation(0); }); },
            kC, { 95, 95, 95, 255 } },
        { "saturation 1 gives the colour", [] { return made<FxSaturationFilter>(); }, kC, kC },
        { "contrast 2", [] { return made<FxContrastFilter>([](auto& f) { f.setContrast(2); }); }, kC,
            { 0, 77, 178, 255 } },
        { "brightness 0.1", [] { return made<FxBrightnessFilter>([](auto& f) { f.setBrightness(0.1f); }); }, kC,
            { 77, 128, 178, 255 } },
        { "gamma 2", [] { return made<FxGammaFilter>([](auto& f) { f.setGamma(2); }); }, kC, { 10, 41, 92, 255 } },
        { "invert keeps alpha", [] { return made<FxColorInvertFilter>(); }, { 51, 102, 153, 100 },
            { 235, 215, 195, 100 } },
        { "grayscale is opaque", [] { return made<FxGrayscaleFilter>(); }, { 51, 102, 153, 100 }, { 37, 37, 37, 255 } },
        { "threshold at exactly 0.5 is white", [] { return made<FxLuminanceThresholdFilter>(); },
            { 128, 128, 128, 255 }, { 255, 255, 255, 255 } },
        { "threshold below is black", [] { return made<FxLuminanceThresholdFilter>(); }, { 127, 127, 127, 255 },
            { 0, 0, 0, 255 } },
        { "posterize maps 0.54 to 0.5 and 0.56 to 0.6", [] { return made<FxPosterizeFilter>(); },
            { 138, 143, 138, 255 }, { 128, 153, 128, 255 } },
        { "posterize rounds alpha too", [] { return made<FxPosterizeFilter>(); }, { 138, 143, 138, 143 },
            { 76, 76, 76, 153 } },
        { "haze with slope 0", [] { return made<FxHazeFilter>(); }, kC, { 0, 64, 128, 255 } },
        { "colour matrix at intensity 0", [] { return made<FxSepiaFilter>([](auto& f) { f.setIntensity(0); }); }, kC,
            kC },
        { "sepia of white", [] { return made<FxSepiaFilter>(); }, { 255, 255, 255, 255 }, { 255, 255, 204, 255 } },
        { "CGA near cyan", [] { return made<FxCGAColorspaceFilter>(); }, { 100, 240, 255, 255 },
            { 85, 255, 255, 255 } },
        { "CGA near magenta", [] { return made<FxCGAColorspaceFilter>(); }, { 255, 60, 230, 255 },
            { 255, 85, 255, 255 } },
        { "CGA near black", [] { return made<FxCGAColorspaceFilter>(); }, { 30, 40, 30, 255 }, { 0, 0, 0, 255 } },
        { "CGA near white", [] { return made<FxCGAColorspaceFilter>(); }, { 220, 200, 200, 255 },
            { 255, 255, 255, 255 } },
    };
    // The alpha-100 rows start from the premultiplied colour (20, 40, 60): invert gives 255 minus
    // each, (235, 215, 195), and grayscale's luminance of it is about 37. In the posterize alpha
    // row, 138 and 143 premultiplied by 143/255 become about 0.30 and 0.31, both 0.3 or 76, while
    // alpha 0.56 rounds to 0.6, or 153.
    for (const auto& c : cases)
        expectFlatResult(c);
}

TEST(FxColorAdjustmentFilters, TheColourMatrixTakesEachOutputChannelFromItsVector)
{
    // Each vector lists the red, green, blue and alpha weights for one output channel, so c comes
    // out as (153, 51, 102).
    auto filter = std::make_shared<FxColorMatrixFilter>();
    // Red from blue, green from red, blue from green.
    filter->setColorMatrix({ { 0, 0, 1, 0 }, { 1, 0, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 0, 1 } });
    auto result = renderOnce(filter, solidColour(2, 2, kC));
    EXPECT_NEAR_PIXEL(result.pixelAt(0, 0), (Pixel { 153, 51, 102, 255 }));
}

TEST(FxVignetteFilter, TheCentreIsUnchangedAndTheCornersBlackAndOpaque)
{
    // The defaults are read before the setters change them. Input alpha 128 premultiplies (200,
    // 150, 100) to about (100, 75, 50), which the centre shows at alpha 255, while each of the
    // four corners goes to opaque black.
    auto vignette = std::make_shared<FxVignetteFilter>();
    EXPECT_EQ(vignette->x(), 0.75f);
    EXPECT_EQ(vignette->y(), 0.5f);
    vignette->setX(0.6f);
    vignette->setY(0.3f);
    auto result = renderOnce(vignette, solidColour(16, 16, { 200, 150, 100, 128 }));
    EXPECT_NEAR_PIXEL(result.pixelAt(8, 8), (Pixel { 100, 75, 50, 255 }));
    for (auto [x, y] : { std::pair { 0, 0 }, { 15, 0 }, { 0, 15 }, { 15, 15 } })
        EXPECT_NEAR_PIXEL(result.pixelAt(x, y), (Pixel { 0, 0, 0, 255 }));
}

TEST(FxBlendFilters, EachBlendsTheTwoInputsByItsFormula)
{
    // Against the 0.5 grey: multiply gives (0.1, 0.2, 0.3); screen 1 − (1 − c)·0.5 gives (0.6,
    // 0.7, 0.8); difference |c − 0.5| gives (0.3, 0.1, 0.1); exclusion c + 0.5 − c is 0.5 in each
    // channel; subtract gives c − 0.5 clamped, (0, 0, 0.1); darken and lighten take channel-wise
    // minimum and maximum; alpha blend at half averages to (89.5, 115, 140.5).
    const FilterCase cases[] = {
        { "multiply", [] { return made<FxMultiplyBlendFilter>(); }, kC, { 26, 51, 77, 255 } },
        { "screen", [] { return made<FxScreenBlendFilter>(); }, kC, { 153, 179, 204, 255 } },
        { "difference", [] { return made<FxDifferenceBlendFilter>(); }, kC, { 77, 26, 25, 255 } },
        { "exclusion", [] { return made<FxExclusionBlendFilter>(); }, kC, { 128, 128, 127, 255 } },
        { "subtract", [] { return made<FxSubtractBlendFilter>(); }, kC, { 0, 0, 25, 255 } },
        { "dissolve at 0", [] { return made<FxDissolveBlendFilter>([](auto& f) { f.setMix(0); }); }, kC, kC },
        { "dissolve at 1", [] { return made<FxDissolveBlendFilter>([](auto& f) { f.setMix(1); }); }, kC, kC2 },
        { "hard light below its band", [] { return made<FxHardLightBlendFilter>(); }, kC, { 51, 102, 154, 255 } },
        { "hard light above its band", [] { return made<FxHardLightBlendFilter>(); }, { 204, 204, 204, 255 },
            { 204, 204, 204, 255 } },
        { "darken", [] { return made<FxDarkenBlendFilter>(); }, kC, { 51, 102, 128, 255 } },
        { "lighten", [] { return made<FxLightenBlendFilter>(); }, kC, { 128, 128, 153, 255 } },
        { "colour burn", [] { return made<FxColorBurnBlendFilter>(); }, kC, { 0, 0, 52, 255 } },
        { "alpha blend at half", [] { return made<FxAlphaBlendFilter>(); }, kC, { 90, 115, 141, 255 } },
    };
    for (const auto& c : cases) {
        auto result = blendOnce(c.make(), solidColour(4, 4, c.input), solidColour(4, 4, kC2));
        EXPECT_NEAR_PIXEL(result.pixelAt(2, 1), c.want) << c.name;
    }
}

TEST(FxChromaKeyBlendFilter, ReplacesPureGreenAndKeepsPureRed)
{
    // Pure green is keyed out and the background shows. Pure red at alpha 128 reaches the shader
    // premultiplied as (128, 0, 0), is kept, and comes out opaque.
    const Pixel background { 10, 20, 200, 255 };
    auto green = blendOnce(std::make_shared<FxChromaKeyBlendFilter>(), solidColour(4, 4, { 0, 255, 0, 255 }),
        solidColour(4, 4, background));
    EXPECT_NEAR_PIXEL(green.pixelAt(1, 1), background);
    auto red = blendOnce(std::make_shared<FxChromaKeyBlendFilter>(), solidColour(4, 4, { 255, 0, 0, 128 }),
        solidColour(4, 4, background));
    EXPECT_NEAR_PIXEL(red.pixelAt(1, 1), (Pixel { 128, 0, 0, 255 }));

    // With blue as the key colour, pure green no longer matches and passes through unchanged.
    auto blueKey = std::make_shared<FxChromaKeyBlendFilter>();
    blueKey->setColorToReplaceRed(0, 0, 1);
    auto keptGreen = blendOnce(blueKey, solidColour(4, 4, { 0, 255, 0, 255 }), solidColour(4, 4, background));
    EXPECT_NEAR_PIXEL(keptGreen.pixelAt(1, 1), (Pixel { 0, 255, 0, 255 }));
}

TEST(FxMaskFilter, TakesItsAlphaFromTheSecondInputsGrey)
{
    // The mean of the mask's colour times its alpha.
    auto grey
        = blendOnce(std::make_shared<FxMaskFilter>(), solidColour(4, 4, kC), solidColour(4, 4, { 64, 64, 64, 255 }));
    EXPECT_NEAR_PIXEL(grey.pixelAt(1, 1), (Pixel { 51, 102, 153, 64 }));
    // For (255, 0, 129) the mean is 384 / 3 = 128 at full alpha, giving alpha 128; the first
    // input's colour (51, 102, 153) is kept in both cases.
    auto colours
        = blendOnce(std::make_shared<FxMaskFilter>(), solidColour(4, 4, kC), solidColour(4, 4, { 255, 0, 129, 255 }));
    EXPECT_NEAR_PIXEL(colours.pixelAt(1, 1), (Pixel { 51, 102, 153, 128 }));
}

TEST(FxNeighbourhoodFilters, AFlatColourComesThroughUnchanged)
{
    // A flat picture has no gradients, so the blurs, sharpen, emboss at zero and the warps return
    // the colour, while adaptive threshold and Canny report flat areas as white. Samples at two
    // corners and the middle cover border handling too.
    const Pixel flat { 90, 160, 40, 255 };
    const FilterCase cases[] = {
        { "box blur", [] { return made<FxBoxBlurFilter>(); }, flat, flat },
        { "fast blur", [] { return made<FxFastBlurFilter>(); }, flat, flat },
        { "Kuwahara", [] { return made<FxKuwaharaFilter>(); }, flat, flat },
        { "sharpen", [] { return made<FxSharpenFilter>([](auto& f) { f.setSharpness(2); }); }, flat, flat },
        { "emboss at 0", [] { return made<FxEmbossFilter>([](auto& f) { f.setIntensity(0); }); }, flat, flat },
        { "adaptive threshold", [] { return made<FxAdaptiveThresholdFilter>(); }, flat, { 255, 255, 255, 255 } },
        { "Canny", [] { return made<FxCannyEdgeDetectionFilter>(); }, flat, { 255, 255, 255, 255 } },
        { "selective blur", [] { return made<FxGaussianSelectiveBlurFilter>(); }, flat, flat },
        { "stretch", [] { return made<FxStretchDistortionFilter>(); }, flat, flat },
        { "polar pixellate", [] { return made<FxPolarPixellateFilter>(); }, flat, flat },
    };
    for (const auto& c : cases) {
        auto result = renderOnce(c.make(), solidColour(12, 10, c.input));
        for (auto [x, y] : { std::pair { 0, 0 }, { 6, 5 }, { 11, 9 } })
            EXPECT_NEAR_PIXEL(result.pixelAt(x, y), c.want) << c.name << " at " << x << ", " << y;
    }
}

TEST(FxDistortionFilters, SwirlLeavesPixelsBeyondItsRadiusAndScaleZeroIsTheIdentity)
{
    const plat::Image picture = distinctColours(16, 16);
    auto swirl = std::make_shared<FxSwirlFilter>();
    swirl->setRadius(0.25f);
    auto swirled = renderOnce(swirl, picture);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Pixel centres in normalised coordinates measured from the middle; every pixel at or
            // beyond radius 0.25 must come through exactly. (6, 7) sits about 0.1 from the centre,
            // inside the radius, so it must change.
            const double dx = (x + 0.5) / 16 - 0.5, dy = (y + 0.5) / 16 - 0.5;
            if (dx * dx + dy * dy >= 0.25 * 0.25) {
                EXPECT_EQ(describe(swirled.pixelAt(x, y)), describe(picture.pixelAt(x, y))) << x << ", " << y;
            }
        }
    EXPECT_NE(describe(swirled.pixelAt(6, 7)), describe(picture.pixelAt(6, 7)));

    auto bulge = std::make_shared<FxBulgeDistortionFilter>();
    // With scale 0, bulge and pinch must leave every pixel in place within nearPixel.
    bulge->setScale(0);
    expectSamePicture(renderOnce(bulge, picture), picture, "bulge");
    auto pinch = std::make_shared<FxPinchDistortionFilter>();
    pinch->setScale(0);
    expectSamePicture(renderOnce(pinch, picture), picture, "pinch");
    // The defaults do warp.
    auto bulged = renderOnce(std::make_shared<FxBulgeDistortionFilter>(), picture);
    EXPECT_NE(describe(bulged.pixelAt(6, 6)), describe(picture.pixelAt(6, 6)));
}

TEST(FxFastBlurFilter, ThreePassesRunBothStagesThreeTimesEachOnTheLastResult)
{
    // A bright column on black; three single-pass blurs in a chain are the
    // reference.
    plat::Data bytes;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x) {
            const std::uint8_t value = x == 16 ? 255 : 0;
            bytes.insert(bytes.end(), { value, value, value, 255 });
        }
    const plat::Image column(32, 8, plat::PixelLayout::RGBA, std::move(bytes));

    auto threePasses = std::make_shared<FxFastBlurFilter>();
    threePasses->setBlurPasses(3);
    EXPECT_EQ(threePasses->blurPasses(), 3u);
    auto spread = renderOnce(threePasses, column);

    auto source = std::make_shared<FxPicture>(column);
    auto first = std::make_shared<FxFastBlurFilter>();
    auto second = std::make_shared<FxFastBlurFilter>();
    auto third = std::make_shared<FxFastBlurFilter>();
    source->addTarget(first);
    first->addTarget(second);
    second->addTarget(third);
    // Processing the source runs the chain first → second → third, so the third's output is three
    // single-pass blurs in series.
    source->processImage();
    auto chained = third->imageFromCurrentlyProcessedOutput();
    ASSERT_TRUE(chained);
    expectSamePicture(spread, *chained, "three passes against three filters");

    // x = 24 is 8 pixels from the column at x = 16: one default pass leaves it black while three
    // passes spread light there, so the passes really compound.
    auto once = renderOnce(std::make_shared<FxFastBlurFilter>(), column);
    EXPECT_EQ(once.pixelAt(24, 4).red, 0);
    EXPECT_GT(spread.pixelAt(24, 4).red, 0);
}

TEST(FxEdgeFilters, ToonAndCannyDrawStrongEdgesBlackAndFlatAreasLight)
{
    // The edge lies between columns 15 and 16, and both read as edge pixels. Toon keeps each
    // side's colour, black at x = 3 and white at x = 28, while Canny draws flat areas white at x =
    // 1 and 30.
    const plat::Image edge = verticalEdge(32, 8);
    auto toon = renderOnce(std::make_shared<FxToonFilter>(), edge);
    auto smoothToon = renderOnce(std::make_shared<FxSmoothToonFilter>(), edge);
    auto canny = renderOnce(std::make_shared<FxCannyEdgeDetectionFilter>(), edge);
    for (int x : { 15, 16 }) {
        EXPECT_NEAR_PIXEL(toon.pixelAt(x, 4), (Pixel { 0, 0, 0, 255 })) << x;
        EXPECT_NEAR_PIXEL(smoothToon.pixelAt(x, 4), (Pixel { 0, 0, 0, 255 })) << x;
        EXPECT_NEAR_PIXEL(canny.pixelAt(x, 4), (Pixel { 0, 0, 0, 255 })) << x;
    }
    EXPECT_NEAR_PIXEL(toon.pixelAt(28, 4), (Pixel { 255, 255, 255, 255 }));
    EXPECT_NEAR_PIXEL(toon.pixelAt(3, 4), (Pixel { 0, 0, 0, 255 }));
    for (int x : { 1, 30 })
        EXPECT_NEAR_PIXEL(canny.pixelAt(x, 4), (Pixel { 255, 255, 255, 255 })) << x;
}

TEST(FxAdaptiveThresholdFilter, MarksPixelsAgainstTheirBlurredNeighbourhood)
{
    // A dark dot on mid grey: the dot falls below its surroundings' mean.
    plat::Data bytes;
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            // Only the dot at (4, 4) differs, 20 against 128; the corner (0, 0) sits in flat grey
            // and must come out white.
            const std::uint8_t value = x == 4 && y == 4 ? 20 : 128;
            bytes.insert(bytes.end(), { value, value, value, 255 });
        }
    auto result = renderOnce(
        std::make_shared<FxAdaptiveThresholdFilter>(), plat::Image(9, 9, plat::PixelLayout::RGBA, std::move(bytes)));
    EXPECT_NEAR_PIXEL(result.pixelAt(4, 4), (Pixel { 0, 0, 0, 255 }));
    EXPECT_NEAR_PIXEL(result.pixelAt(0, 0), (Pixel { 255, 255, 255, 255 }));
}

TEST(Fx3x3ConvolutionFilter, TheKernelsFirstRowWeighsTheRowAbove)
{
    // Rows of distinct greys; a kernel of one in the middle of its top row
    // shows each pixel's upper neighbour.
    plat::Data bytes;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 4; ++x) {
            // Row y holds 30 + 40y, so row 2 is 110 and row 3 is 150; with the kernel's only
            // weight in its top row, (1, 3) must read 110.
            const auto value = static_cast<std::uint8_t>(30 + 40 * y);
            bytes.insert(bytes.end(), { value, value, value, 255 });
        }
    const plat::Image rows(4, 6, plat::PixelLayout::RGBA, std::move(bytes));
    auto convolution = std::make_shared<Fx3x3ConvolutionFilter>();
    convolution->setConvolutionKernel({ { 0, 1, 0 }, { 0, 0, 0 }, { 0, 0, 0 } });
    auto result = renderOnce(convolution, rows);
    EXPECT_NEAR_PIXEL(result.pixelAt(1, 3), rows.pixelAt(1, 2));
}

TEST(FxTransformFilter, TheIdentityFillsANonSquareFrameAndTheAspectRatioComesBack)
{
    const plat::Image picture = distinctColours(8, 4);
    auto source = std::make_shared<FxPicture>(picture);
    auto transform = std::make_shared<FxTransformFilter>();
    source->addTarget(transform);
    // Each call processes the source again and reads the transform's latest output, so it reflects
    // whatever settings were changed before it.
    auto render = [&] {
        source->processImage();
        auto result = transform->imageFromCurrentlyProcessedOutput();
        EXPECT_TRUE(result);
        return result ? *result : plat::Image();
    };
    expectSamePicture(render(), picture, "identity");
    const auto aspectMatrix = transform->orthographicMatrix();
    // The picture is 8×4, so element 5 of the matrix comes out as 8 / 4 = 2.
    EXPECT_FLOAT_EQ(aspectMatrix[5], 2.0f);

    // Ignoring the aspect ratio sets that element to 1, and turning it back restores the whole
    // matrix; the renders match the picture in both modes.
    transform->setIgnoreAspectRatio(true);
    EXPECT_FLOAT_EQ(transform->orthographicMatrix()[5], 1.0f);
    expectSamePicture(render(), picture, "ignoring the aspect ratio");
    transform->setIgnoreAspectRatio(false);
    EXPECT_EQ(transform->orthographicMatrix(), aspectMatrix);
    expectSamePicture(render(), picture, "aspect ratio restored");

    // Half the size about the centre leaves a clear border.
    transform->setAffineTransform(plat::AffineTransform::makeScale(0.5, 0.5));
    // Scaled by 0.5 about the centre, the 8×4 picture covers roughly the middle 4×2 pixels: the
    // corners stay fully transparent and (4, 2) is drawn opaque.
    auto scaled = render();
    EXPECT_EQ(describe(scaled.pixelAt(0, 0)), describe({ 0, 0, 0, 0 }));
    EXPECT_EQ(describe(scaled.pixelAt(7, 3)), describe({ 0, 0, 0, 0 }));
    EXPECT_EQ(scaled.pixelAt(4, 2).alpha, 255);
}

TEST(FxCrosshatchFilter, DrawsLinesInThePicturesColourOnWhite)
{
    // Luminance as length(rgb): white (1.73) has no lines; a dark grey (0.17)
    // has all four sets. Pixel (0, 0) lies on the x − y line, (1, 0) on none.
    auto white = renderOnce(std::make_shared<FxCrosshatchFilter>(), solidColour(10, 10, { 255, 255, 255, 255 }));
    auto dark = renderOnce(std::make_shared<FxCrosshatchFilter>(), solidColour(10, 10, { 25, 25, 25, 255 }));
    for (auto [x, y] : { std::pair { 0, 0 }, { 1, 0 }, { 4, 0 } })
        EXPECT_NEAR_PIXEL(white.pixelAt(x, y), (Pixel { 255, 255, 255, 255 }));
    EXPECT_NEAR_PIXEL(dark.pixelAt(0, 0), (Pixel { 25, 25, 25, 255 }));
    EXPECT_NEAR_PIXEL(dark.pixelAt(1, 0), (Pixel { 255, 255, 255, 255 }));
    // Pixel (4, 0), centred at (4.5, 0.5), lies only on the x + y − 5 line.
    EXPECT_NEAR_PIXEL(dark.pixelAt(4, 0), (Pixel { 25, 25, 25, 255 }));
    // Mid grey, about 0.68 by length(rgb), lies on fewer line sets than dark grey, so (4, 0),
    // which is only on the x + y − 5 line, stays white.
    auto midGrey = renderOnce(std::make_shared<FxCrosshatchFilter>(), solidColour(10, 10, { 100, 100, 100, 255 }));
    EXPECT_NEAR_PIXEL(midGrey.pixelAt(4, 0), (Pixel { 255, 255, 255, 255 }));
}
