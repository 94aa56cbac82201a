/*
 * Checks the look catalogue against a hand-written table with one row per index. For each index,
 * it checks that buildLook returns the expected filter class, title, flag, kind and colour values,
 * and for overlays how the picture is wired in. Indices outside the table must give a plain
 * FxFilter titled "Filters Off". exposureForISO is checked against a table of ISO strings.
 * customColourResult redoes the colour shader on the CPU so that a rendered SO-CAL frame can be
 * compared with it, and a white FIJI picture placed in a temporary resources folder must leave a
 * frame unchanged.
 */
#include "src/camera/LookCatalogue.hpp"

#include "platform/core/Files.hpp"
#include "platform/graphics/JpegCodec.hpp"
#include "src/camera/CameraPictures.hpp"
#include "src/pipeline/FxCustomColor.hpp"
#include "src/pipeline/FxExposureFilter.hpp"
#include "src/pipeline/FxOverlayBlendFilter.hpp"
#include "src/pipeline/FxPicture.hpp"
#include "src/pipeline/FxPixellateFilter.hpp"
#include "src/pipeline/FxSketchFilter.hpp"
#include "src/pipeline/FxSobelEdgeDetectionFilter.hpp"
#include "src/pipeline/FxTiltShiftFilter.hpp"
#include "src/pipeline/FxUnsharpMaskFilter.hpp"
#include "tests/src/pipeline/LookTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <typeindex>

using LookCatalogue::LookFlag;
using LookCatalogue::LookKind;
using pipelinetest::Pixel;

namespace {

// One expected catalogue row; `values` is only read when `filterClass` is the colour class, and
// the other rows leave it zero-filled with `{}`.
struct ExpectedLook {
    const char* title;
    // Compared with the dynamic type of the built filter, so a subclass of the expected class
    // would not match.
    std::type_index filterClass;
    LookFlag flag;
    // Colour looks: saturation, brightness, contrast and the matrix's
    // corners one.one and three.three.
    float values[5];
};

// Kept as type_index values so rows can name them and the test can branch on the class with a
// plain ==.
const std::type_index kColour = typeid(FxCustomColor);
const std::type_index kOverlay = typeid(FxOverlayBlendFilter);

// A row short of the catalogue does not build: a type_index has no default.
const ExpectedLook kExpected[LookCatalogue::kLookCount] {
    { "FILTER: OFF", typeid(FxExposureFilter), LookFlag::None, {} },
    { "FILTER: PORTLAND", kColour, LookFlag::CustomColor, { 0.7174f, 0.1271f, 1.32f, 1.175f, 0.6967f } },
    { "FILTER: PARIS", kColour, LookFlag::CustomColor, { 0, -0.1f, 0.8f, 1, 1 } },
    { "FILTER: MANHATTAN", kColour, LookFlag::CustomColor, { 0.7f, -0.1596f, 0.7878f, 2, 1.5f } },
    { "FILTER: SO-CAL", kColour, LookFlag::CustomColor, { 0.668f, 0.21f, 1, 1.958f, 1.7596f } },
    { "FILTER: DETROIT", kColour, LookFlag::CustomColor, { 0, 0.04016f, 2.339f, 1, 1 } },
    { "FILTER: FIJI", kOverlay, LookFlag::Grad, {} },
    { "FILTER: Kauai", kOverlay, LookFlag::Grad, {} },
    { "FILTER: KEY WEST", kOverlay, LookFlag::Grad, {} },
    { "FILTER: Maui", kOverlay, LookFlag::Grad, {} },
    { "FILTER: Oahu", kOverlay, LookFlag::Grad, {} },
    { "FILTER: TRINIDAD", kOverlay, LookFlag::Grad, {} },
    { "FILTER: TILT SHIFT", typeid(FxTiltShiftFilter), LookFlag::TiltShift, {} },
    { "FILTER: ND Grad", kOverlay, LookFlag::Grad, {} },
    { "FILTER: DOUBLE ND GRAD", kOverlay, LookFlag::Grad, {} },
    { "FILTER: EDGE-DETECTION", typeid(FxSobelEdgeDetectionFilter), LookFlag::EdgeDetection, {} },
    { "FILTER: PIXELLATE", typeid(FxPixellateFilter), LookFlag::Pixellate, {} },
    { "FILTER: PRO MYST", typeid(FxUnsharpMaskFilter), LookFlag::ProMyst, {} },
    { "FILTER: WAR TIME", kColour, LookFlag::CustomColor, { 0.3457f, 0.02993f, 1.304f, 0.8699f, 1 } },
    { "FILTER: ROM-COM", kColour, LookFlag::CustomColor, { 1, 0, 1, 1.228f, 0.8154f } },
    { "FILTER: SCI-FI", kColour, LookFlag::CustomColor, { 0.5441f, -0.0147f, 1.105f, 1.313f, 1.039f } },
    { "FILTER: WESTERN", kColour, LookFlag::CustomColor, { 0.5147f, 0.01471f, 1.27f, 2.269f, 0.9088f } },
    { "FILTER: WAKING LIFE", typeid(FxSketchFilter), LookFlag::EdgeDetection, {} },
};

// The picture stems in the order the Grad rows appear in kExpected; the test steps through them
// with a counter, so this order must follow the table's, and all eight must be used.
const char* const kOverlayPictures[] { "fiji", "kauai", "keyWest", "maui", "oahu", "trinidad", "ndGrad", "doubleND" };

// The custom colour shader worked out on the CPU for one opaque colour: the
// colour times the matrix as the shader reads it (red is the colour against
// `one`), mixed with grey by the saturation, brightened, stretched about the
// middle.
Pixel customColourResult(const LookCatalogue::ColourValues& values, Pixel input, bool transposed = false)
{
    const double c[3] { input.red / 255.0, input.green / 255.0, input.blue / 255.0 };
    // The matrix's first three vectors; the fourth is never read here because the input is opaque.
    const GPUVector4* columns[3] { &values.colorMatrix.one, &values.colorMatrix.two, &values.colorMatrix.three };
    // Untransposed, entry(k, i) is component i of vector k, so output red is the dot product of
    // the colour with `one`; transposed, it is component k of vector i, the other reading.
    auto entry = [&](int column, int row) {
        const GPUVector4& vector = transposed ? *columns[row] : *columns[column];
        const int index = transposed ? column : row;
        return index == 0 ? vector.one : index == 1 ? vector.two
                                                    : vector.three;
    };
    // The grey that saturation mixes toward, as a weighted sum of the three channels.
    const double luminance = 0.2125 * c[0] + 0.7154 * c[1] + 0.0721 * c[2];
    std::uint8_t out[3];
    for (int channel = 0; channel < 3; ++channel) {
        double coloured = 0;
        for (int i = 0; i < 3; ++i)
            coloured += c[i] * entry(channel, i);
        // Saturation 0 gives pure grey and 1 keeps the matrix colour; for example, grey 0.4,
        // colour 0.8 and saturation 0.5 give 0.6.
        double value = luminance + (coloured - luminance) * values.saturation;
        value += values.brightness;
        // Contrast stretches about the middle: 0.6 with contrast 2 becomes 0.7, while 0.5 never
        // moves.
        value = (value - 0.5) * values.contrast + 0.5;
        // Clamped before scaling so that an overshoot cannot wrap the byte; 0.7 × 255 = 178.5
        // rounds to 179.
        out[channel] = static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
    }
    return { out[0], out[1], out[2], 255 };
}

}

TEST(LookCatalogue, EveryLookBuildsItsClassWithItsValuesFlagAndTitle)
{
    // Counts overlay rows met so far, to pick the next stem from kOverlayPictures.
    int overlays = 0;
    for (int index = 0; index < LookCatalogue::kLookCount; ++index) {
        SCOPED_TRACE(index);
        const auto& expected = kExpected[index];
        const auto built = LookCatalogue::buildLook(index);
        ASSERT_TRUE(built.filter);
        // The input handed out is the filter itself, viewed as an FxInput.
        EXPECT_EQ(built.input, std::dynamic_pointer_cast<FxInput>(built.filter));
        const auto& filter = *built.filter;
        EXPECT_EQ(std::type_index(typeid(filter)), expected.filterClass);
        EXPECT_EQ(built.title, expected.title);
        EXPECT_EQ(LookCatalogue::titleOf(index), expected.title);
        EXPECT_EQ(built.flag, expected.flag);
        // Only look 0 carries an ISO filter.
        EXPECT_EQ(built.isoFilter != nullptr, index == 0);
        // Every look takes the ISO exposure except 12 (TILT SHIFT) and 17 (PRO MYST).
        EXPECT_EQ(LookCatalogue::takesISOExposure(index), index != 12 && index != 17);

        if (expected.filterClass == kColour) {
            auto colour = std::dynamic_pointer_cast<FxCustomColor>(built.filter);
            EXPECT_EQ(built.kind, LookKind::Colour);
            EXPECT_EQ(colour->saturation(), expected.values[0]);
            EXPECT_EQ(colour->brightness(), expected.values[1]);
            EXPECT_EQ(colour->contrast(), expected.values[2]);
            EXPECT_EQ(colour->colorMatrix().one.one, expected.values[3]);
            EXPECT_EQ(colour->colorMatrix().three.three, expected.values[4]);
            // The fourth vector stays the identity column, so alpha passes through.
            EXPECT_EQ(colour->colorMatrix().four, (GPUVector4 { 0, 0, 0, 1 }));
            EXPECT_EQ(colour->intensity(), 1.0f);
            EXPECT_EQ(colour->exposure(), 0.0f);
        }
        if (expected.filterClass == kOverlay) {
            EXPECT_EQ(built.kind, LookKind::Overlay);
            const std::string stem = kOverlayPictures[overlays++];
            // Picture number 3 must give the stem plus "3"; only ndGrad uses .png, and the others
            // use .jpg.
            const auto name = LookCatalogue::overlayPictureName(*LookCatalogue::lookAt(index), 3);
            EXPECT_EQ(name, stem + (stem == "ndGrad" ? "3.png" : "3.jpg"));
            ASSERT_TRUE(built.picture);
            EXPECT_FALSE(built.picture->imageSource().isEmpty());
            EXPECT_TRUE(built.picture->shouldSmoothlyScaleOutput());
            // The picture is the blend's first input.
            ASSERT_EQ(built.picture->targets().size(), 1u);
            EXPECT_EQ(built.picture->targets()[0], built.input);
            // The picture feeds texture slot 0, leaving the other slot for the camera.
            EXPECT_EQ(built.picture->targetTextureIndices()[0], 0);
        } else {
            EXPECT_FALSE(built.picture);
        }
    }
    // Every stem was used, so the table has exactly as many Grad overlay rows as pictures.
    EXPECT_EQ(overlays, int(std::size(kOverlayPictures)));

    // Outside the table: the plain filter, titled as no look.
    for (int index : { -1, LookCatalogue::kLookCount, 1000 }) {
        // Below zero, one past the end and far beyond all fall back the same way.
        const auto built = LookCatalogue::buildLook(index);
        const auto& filter = *built.filter;
        EXPECT_EQ(std::type_index(typeid(filter)), std::type_index(typeid(FxFilter)));
        EXPECT_EQ(built.title, "Filters Off");
        EXPECT_EQ(built.flag, LookFlag::None);
        // lookAt gives nothing outside the table.
        EXPECT_FALSE(LookCatalogue::lookAt(index));
    }
}

TEST(LookCatalogue, ISOValuesBecomeExposures)
{
    // 100 maps to -1 and each doubling adds 0.5 up to 1600; 3200, the empty string and "ISO 800"
    // all fall to 0, the same as 400.
    const std::pair<const char*, float> cases[] { { "100", -1 }, { "200", -0.5f }, { "400", 0 }, { "800", 0.5f },
        { "1600", 1 }, { "3200", 0 }, { "", 0 }, { "ISO 800", 0 } };
    for (const auto& [iso, exposure] : cases)
        EXPECT_EQ(LookCatalogue::exposureForISO(iso), exposure) << iso;
}

TEST(LookCatalogue, SoCalRendersTheTableThroughTheColourShader)
{
    // Index 4 is SO-CAL in kExpected.
    const int soCal = 4;
    const auto& values = LookCatalogue::lookAt(soCal)->colour;
    const Pixel inputs[] { { 200, 100, 50, 255 }, { 40, 160, 90, 255 }, { 120, 60, 200, 255 } };
    for (const auto& input : inputs) {
        const Pixel expected = customColourResult(values, input);
        // The matrix is far from symmetric: read the other way round it
        // would give another colour, so the check tells the two apart.
        const Pixel transposed = customColourResult(values, input, true);
        // The two readings must differ by more than 30 in total across the channels, so a shader
        // that read the matrix the other way round would fail the pixel check below.
        EXPECT_GT(std::abs(expected.red - transposed.red) + std::abs(expected.green - transposed.green)
                + std::abs(expected.blue - transposed.blue),
            30);
        // A 4 × 4 solid frame, sampled at (2, 2) so the point is inside the image.
        const auto result = pipelinetest::renderOnce(LookCatalogue::buildLook(soCal).filter, pipelinetest::solidColour(4, 4, input));
        EXPECT_NEAR_PIXEL(result.pixelAt(2, 2), expected);
    }
}

TEST(LookCatalogue, AnOverlayOfWhiteLeavesTheFrameUnchanged)
{
    // A bundle whose FIJI picture is all white.
    const auto resources = plat::temporaryDirectory() / "white-overlays";
    // The folder may already exist from an earlier run; create_directories accepts that.
    std::filesystem::create_directories(resources);
    // Quality 1.0 keeps the JPEG's white close to 255.
    const auto white = plat::JpegCodec::encode(pipelinetest::solidColour(8, 6, { 255, 255, 255, 255 }), 1.0);
    ASSERT_TRUE(white);
    std::ofstream(resources / "fiji0.jpg", std::ios::binary).write(reinterpret_cast<const char*>(white->data()), std::streamsize(white->size()));
    // The last argument 1 overwrites any value already set, so the catalogue reads pictures from
    // this folder.
    setenv("LENSCREST_RESOURCES", resources.c_str(), 1);
    // Confirms the picture loader really sees the white file before the look is built.
    ASSERT_EQ(CameraPictures::pictureNamed("fiji0.jpg").pixelAt(3, 3), (Pixel { 255, 255, 255, 255 }));

    // Index 6 is FIJI, whose first picture is fiji0.jpg.
    const auto built = LookCatalogue::buildLook(6);
    const auto frame = pipelinetest::distinctColours(8, 6);
    // An FxPicture stands in for the camera and feeds the blend's second input; processImage
    // pushes one frame through.
    auto camera = std::make_shared<FxPicture>(frame);
    camera->addTarget(built.input);
    camera->processImage();
    const auto result = built.filter->imageFromCurrentlyProcessedOutput();
    ASSERT_TRUE(result);
    ASSERT_EQ(result->pixelWidth(), 8);
    // Blending with white must give back each of the frame's pixels within the pixel tolerance.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_NEAR_PIXEL(result->pixelAt(x, y), frame.pixelAt(x, y));
}
