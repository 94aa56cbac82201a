/*
 * Checks the colour filters by rendering flat or striped pictures and comparing against values
 * worked by hand. FxCustomColor gets most cases: its defaults, neutral settings that pass a
 * picture through, the order of exposure and contrast, how its matrix and intensity combine, how
 * it leaves its input texture for a second reader, and a reference computation of every step
 * together. FxExposureFilter and the two-input FxOverlayBlendFilter are checked on premultiplied
 * inputs. Each test builds its own filters and sources.
 */
#include "LookTestSupport.hpp"

#include "src/pipeline/FxCustomColor.hpp"
#include "src/pipeline/FxExposureFilter.hpp"
#include "src/pipeline/FxOverlayBlendFilter.hpp"
#include "src/pipeline/FxPicture.hpp"

using pipelinetest::distinctColours;
using pipelinetest::Pixel;
using pipelinetest::renderOnce;
using pipelinetest::solidColour;

namespace {

// A new FxCustomColor desaturates, darkens and flattens, so these three setters bring it to
// saturation 1, brightness 0 and contrast 1; together with a new filter's identity matrix and zero
// exposure, colours should pass unchanged.
std::shared_ptr<FxCustomColor> neutralCustomColor()
{
    auto filter = std::make_shared<FxCustomColor>();
    filter->setSaturation(1);
    filter->setBrightness(0);
    filter->setContrast(1);
    return filter;
}

}

TEST(FxCustomColor, ANewFilterIsGreyDarkerAndFlatter)
{
    auto filter = std::make_shared<FxCustomColor>();
    EXPECT_EQ(filter->intensity(), 1.0f);
    EXPECT_EQ(filter->colorMatrix(), GPUMatrix4x4::identity());
    EXPECT_EQ(filter->saturation(), 0.0f);
    EXPECT_EQ(filter->brightness(), -0.1f);
    EXPECT_EQ(filter->contrast(), 0.8f);
    EXPECT_EQ(filter->exposure(), 0.0f);
    // Luminance 0.2125, less 0.1, flattened by 0.8 about the middle: 0.19.
    auto result = renderOnce(filter, solidColour(2, 2, { 255, 0, 0, 255 }));
    EXPECT_NEAR_PIXEL(result.pixelAt(1, 1), (Pixel { 48, 48, 48, 255 }));
}

TEST(FxCustomColor, NeutralValuesPassThePictureThroughUnchanged)
{
    const plat::Image picture = distinctColours(4, 3);
    // Distinct colours per pixel reveal any channel swap or pixel shift that a flat colour would
    // hide.
    auto result = renderOnce(neutralCustomColor(), picture);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_NEAR_PIXEL(result.pixelAt(x, y), picture.pixelAt(x, y));
}

TEST(FxCustomColor, ExposureDoublesTheColourBeforeContrast)
{
    auto filter = neutralCustomColor();
    filter->setExposure(1);
    // Exposure 1 multiplies by 2^1, so (60, 100, 20) becomes (120, 200, 40).
    auto doubled = renderOnce(filter, solidColour(1, 1, { 60, 100, 20, 255 }));
    EXPECT_NEAR_PIXEL(doubled.pixelAt(0, 0), (Pixel { 120, 200, 40, 255 }));

    // 0.3 doubled is 0.6, then contrast 2 about 0.5 gives 0.7; the other
    // order would give 0.2.
    filter->setContrast(2);
    auto stretched = renderOnce(filter, solidColour(1, 1, { 77, 77, 77, 255 }));
    EXPECT_NEAR_PIXEL(stretched.pixelAt(0, 0), (Pixel { 179, 179, 179, 255 }));
}

TEST(FxCustomColor, TheMatrixVectorsAreColumnsAndIntensityMixesThemWithTheInput)
{
    // one = (0, 1, 0, 0) makes red the input's green, two blue → green,
    // three red → blue. The transpose would give (50, 200, 100).
    const GPUMatrix4x4 rotateChannels { { 0, 1, 0, 0 }, { 0, 0, 1, 0 }, { 1, 0, 0, 0 }, { 0, 0, 0, 1 } };
    const plat::Image picture = solidColour(1, 1, { 200, 100, 50, 255 });
    auto filter = neutralCustomColor();
    filter->setColorMatrix(rotateChannels);
    EXPECT_NEAR_PIXEL(renderOnce(filter, picture).pixelAt(0, 0), (Pixel { 100, 50, 200, 255 }));

    // Intensity mixes the matrix result with the input: at 0.5, (100, 50, 200) and (200, 100, 50)
    // average to (150, 75, 125); at 0 the input returns unchanged.
    filter->setIntensity(0.5f);
    EXPECT_NEAR_PIXEL(renderOnce(filter, picture).pixelAt(0, 0), (Pixel { 150, 75, 125, 255 }));
    filter->setIntensity(0);
    EXPECT_NEAR_PIXEL(renderOnce(filter, picture).pixelAt(0, 0), (Pixel { 200, 100, 50, 255 }));
}

TEST(FxCustomColor, AMatrixTakingFromAlphaAndThenOneKeepingItEachGiveTheirColour)
{
    // The first vector adds 0.4 of alpha to half of red: 0.5 × 100 + 0.4 × 255 = 152. Setting the
    // identity in between must drop that term entirely, and at intensity 0.5 red is (152 + 100) /
    // 2 = 126.
    const GPUMatrix4x4 alphaIntoRed { { 0.5f, 0, 0, 0.4f }, { 0, 1, 0, 0 }, { 0, 0, 1, 0 }, { 0, 0, 0, 1 } };
    const plat::Image picture = solidColour(1, 1, { 100, 60, 200, 255 });
    auto filter = neutralCustomColor();
    filter->setColorMatrix(alphaIntoRed);
    EXPECT_NEAR_PIXEL(renderOnce(filter, picture).pixelAt(0, 0), (Pixel { 152, 60, 200, 255 }));
    filter->setColorMatrix(GPUMatrix4x4::identity());
    EXPECT_NEAR_PIXEL(renderOnce(filter, picture).pixelAt(0, 0), (Pixel { 100, 60, 200, 255 }));
    filter->setColorMatrix(alphaIntoRed);
    filter->setIntensity(0.5f);
    EXPECT_NEAR_PIXEL(renderOnce(filter, picture).pixelAt(0, 0), (Pixel { 126, 60, 200, 255 }));
}

TEST(FxCustomColor, ReadsItsInputTexelForPixelAndLeavesItFilteredForTheNextReader)
{
    // One-pixel stripes: the colour look at their size keeps every stripe;
    // a reader at half the size, drawn after it, lands between two stripes
    // and sees their mix, as the input's filtering is left as it was.
    auto source = std::make_shared<FxPicture>(pipelinetest::verticalStripes(8, 2, 1));
    // Two frames run so the texture state FxCustomColor leaves after one frame is checked again on
    // the next; row 1 of its 8-wide output is read, and row 0 of the 4×1 reader.
    auto colour = neutralCustomColor();
    auto half = std::make_shared<FxFilter>();
    half->forceProcessingAtSize({ 4, 1 });
    source->addTarget(colour);
    source->addTarget(half);
    for (int frame = 0; frame < 2; ++frame) {
        source->processImage();
        const auto kept = colour->imageFromCurrentlyProcessedOutput();
        const auto mixed = half->imageFromCurrentlyProcessedOutput();
        ASSERT_TRUE(kept && mixed);
        for (int x = 0; x < 8; ++x) {
            const std::uint8_t stripe = x % 2 ? 255 : 0;
            EXPECT_NEAR_PIXEL(kept->pixelAt(x, 1), (Pixel { stripe, stripe, stripe, 255 })) << "x " << x;
        }
        for (int x = 0; x < 4; ++x)
            EXPECT_NEAR_PIXEL(mixed->pixelAt(x, 0), (Pixel { 128, 128, 128, 255 })) << "x " << x;
    }
}

TEST(FxExposureFilter, ExposureZeroKeepsTheColourAndOneDoublesItKeepingAlpha)
{
    auto filter = std::make_shared<FxExposureFilter>();
    EXPECT_EQ(filter->exposure(), 0.0f);
    EXPECT_NEAR_PIXEL(renderOnce(filter, solidColour(1, 1, { 60, 100, 20, 255 })).pixelAt(0, 0),
        (Pixel { 60, 100, 20, 255 }));
    filter->setExposure(1);
    // (60, 100, 200) doubled is (120, 200, 400); blue clamps to 255.
    EXPECT_NEAR_PIXEL(renderOnce(filter, solidColour(1, 1, { 60, 100, 200, 255 })).pixelAt(0, 0),
        (Pixel { 120, 200, 255, 255 }));
    // The picture is uploaded premultiplied; alpha itself is not scaled.
    EXPECT_EQ(renderOnce(filter, solidColour(1, 1, { 60, 100, 20, 128 })).pixelAt(0, 0).alpha, 128);
}

TEST(FxOverlayBlendFilter, MultipliesTheExposedFirstInputWithTheSecondAlphaIncluded)
{
    // Both sources feed the filter, picture first and camera second; the product is read after the
    // camera's frame.
    auto picture = std::make_shared<FxPicture>(solidColour(2, 2, { 200, 100, 50, 255 }));
    auto camera = std::make_shared<FxPicture>(solidColour(2, 2, { 128, 255, 64, 128 }));
    auto filter = std::make_shared<FxOverlayBlendFilter>();
    picture->addTarget(filter);
    camera->addTarget(filter);
    picture->processImage();
    camera->processImage();
    auto product = filter->imageFromCurrentlyProcessedOutput();
    ASSERT_TRUE(product);
    // The second picture is stored premultiplied: (64, 128, 32, 128).
    EXPECT_NEAR_PIXEL(product->pixelAt(1, 1), (Pixel { 50, 50, 6, 128 }));

    // Before exposure, (200, 100, 50) × (64, 128, 32) / 255 gives about (50, 50, 6), and alpha 255
    // × 128 / 255 gives 128. With exposure 1 the first input doubles in those products without
    // clamping, giving (100, 100, 12); processing only the second source again draws the new
    // frame.
    filter->setExposure(1);
    EXPECT_EQ(filter->exposure(), 1.0f);
    camera->processImage();
    auto exposed = filter->imageFromCurrentlyProcessedOutput();
    ASSERT_TRUE(exposed);
    EXPECT_NEAR_PIXEL(exposed->pixelAt(1, 1), (Pixel { 100, 100, 12, 128 }));
}

TEST(FxCustomColor, EveryValueTogetherGivesTheStepByStepColourWithinOneLevel)
{
    // The steps in their order: matrix mixed by the intensity, saturation
    // against the input's luminance, brightness, exposure, contrast.
    struct Case {
        // One set of filter values; the matrix vectors are what the reference below reads per
        // output channel.
        float intensity, saturation, brightness, exposure, contrast;
        GPUMatrix4x4 matrix;
    };
    const GPUMatrix4x4 uneven { { 0.6f, 0.3f, 0.1f, 0 }, { 0.2f, 0.7f, 0.1f, 0 }, { 0.1f, 0.2f, 0.5f, 0 }, { 0, 0, 0, 1 } };
    const Case cases[] {
        { 1, 1.2f, 0.05f, 0, 1.1f, uneven },
        { 0.5f, 0.7f, -0.08f, 0.4f, 0.9f, uneven },
        { 0.25f, 0, 0.1f, -0.6f, 1.3f, uneven },
        { 1, 1, 0, 0, 1, GPUMatrix4x4::identity() },
        // Red and blue take some of alpha.
        { 0.8f, 0.9f, 0.02f, 0.2f, 1.1f,
            { { 0.6f, 0.3f, 0.1f, 0.2f }, { 0.2f, 0.7f, 0.1f, 0 }, { 0.1f, 0.2f, 0.5f, -0.1f }, { 0, 0, 0, 1 } } },
    };
    const Pixel inputs[] { { 200, 100, 50, 255 }, { 40, 160, 90, 255 }, { 120, 60, 200, 255 } };
    for (const auto& settings : cases)
        for (const auto& input : inputs) {
            auto filter = std::make_shared<FxCustomColor>();
            filter->setIntensity(settings.intensity);
            filter->setColorMatrix(settings.matrix);
            filter->setSaturation(settings.saturation);
            filter->setBrightness(settings.brightness);
            filter->setExposure(settings.exposure);
            filter->setContrast(settings.contrast);
            // The reference works on the plain input colour, which equals what the filter receives
            // because every input here is opaque, so premultiplying changes nothing.
            const float in[4] = { input.red / 255.0f, input.green / 255.0f, input.blue / 255.0f, input.alpha / 255.0f };
            const GPUVector4* columns[4] = { &settings.matrix.one, &settings.matrix.two, &settings.matrix.three, &settings.matrix.four };
            float out[4];
            const float luminance = 0.2125f * in[0] + 0.7154f * in[1] + 0.0721f * in[2];
            // For each output channel the product with that channel's vector is mixed with the
            // input by intensity. Alpha stops there and takes no saturation, brightness, exposure
            // or contrast; colour channels continue with saturation about the input's luminance,
            // brightness added before the factor 2^exposure, then contrast about 0.5.
            for (int channel = 0; channel < 4; ++channel) {
                const auto& column = *columns[channel];
                const float product = in[0] * column.one + in[1] * column.two + in[2] * column.three + in[3] * column.four;
                const float colored = settings.intensity * product + (1 - settings.intensity) * in[channel];
                if (channel == 3) {
                    out[channel] = colored;
                    break;
                }
                const float saturated = luminance + (colored - luminance) * settings.saturation;
                const float exposed = (saturated + settings.brightness) * std::exp2(settings.exposure);
                out[channel] = (exposed - 0.5f) * settings.contrast + 0.5f;
            }
            // Each channel is clamped to 0–1 and rounded to a level, and the rendered pixel may
            // differ by at most one level from that.
            auto level = [](float value) { return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255)); };
            const Pixel expected { level(out[0]), level(out[1]), level(out[2]), level(out[3]) };
            const auto result = renderOnce(filter, solidColour(2, 2, input));
            EXPECT_PRED2(([](const Pixel& g, const Pixel& w) { return pipelinetest::nearPixel(g, w, 1); }),
                result.pixelAt(1, 1), expected)
                << pipelinetest::describe(result.pixelAt(1, 1)) << " want " << pipelinetest::describe(expected);
        }
}
