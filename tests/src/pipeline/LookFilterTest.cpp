/*
 * Renders small synthetic pictures once through single look filters and checks the pixels read
 * back: edge detection and its sketch counterpart, pixellation, cropping, and which looks respond
 * to an exposure setting. Each test builds its picture locally, such as a black-to-white edge,
 * distinct colours, a red ramp down the rows or a grey fill. It sends the picture through
 * renderOnce from the shared support header and compares colours through describe, so that
 * failures print readable values. The crop-size cases skip drawing altogether. They attach a
 * RecordingTarget straight to the crop and read the size the crop announces downstream when a
 * frame is pushed.
 */
#include "LookTestSupport.hpp"

#include "src/pipeline/FxCropFilter.hpp"
#include "src/pipeline/FxCustomColor.hpp"
#include "src/pipeline/FxExposureFilter.hpp"
#include "src/pipeline/FxGaussianBlurFilter.hpp"
#include "src/pipeline/FxPixellateFilter.hpp"
#include "src/pipeline/FxSketchFilter.hpp"
#include "src/pipeline/FxSobelEdgeDetectionFilter.hpp"
#include "src/pipeline/FxTiltShiftFilter.hpp"
#include "src/pipeline/FxUnsharpMaskFilter.hpp"

#include <functional>

using pipelinetest::describe;
using pipelinetest::distinctColours;
using pipelinetest::Pixel;
using pipelinetest::RecordingTarget;
using pipelinetest::renderOnce;
using pipelinetest::solidColour;

namespace {

// Black on the left half, white on the right.
plat::Image verticalEdge(int width, int height)
{
    plat::Data bytes;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The split is at width / 2 with integer division. With width 16, columns 0–7 are
            // black and 8–15 are white. With an odd width such as 15, columns 0–6 are black and
            // 7–14 are white, so the extra column lands on the white side.
            const std::uint8_t value = x < width / 2 ? 0 : 255;
            // Each pixel is four bytes in RGBA order with alpha always opaque, written row by row.
            // This matches the layout passed to plat::Image below.
            bytes.insert(bytes.end(), { value, value, value, 255 });
        }
    return plat::Image(width, height, plat::PixelLayout::RGBA, std::move(bytes));
}

// What the camera's exposure control does with the current look.
bool setExposureOfLook(FxOutput& look, float exposure)
{
    // A look that does not implement FxExposureAdjustable fails the cast and yields null, so
    // nothing is set and the function answers false. The last test uses this to sort looks into
    // those that answer and those that do not.
    auto* adjustable = dynamic_cast<FxExposureAdjustable*>(&look);
    if (adjustable)
        adjustable->setExposure(exposure);
    // The pointer converts to bool, so the result is true exactly when the look accepted the
    // exposure.
    return adjustable;
}

}

TEST(FxSobelEdgeDetectionFilter, EdgesAreLightInSobelAndDarkInSketch)
{
    const plat::Image edge = verticalEdge(16, 8);
    auto sobel = renderOnce(std::make_shared<FxSobelEdgeDetectionFilter>(), edge);
    auto sketch = renderOnce(std::make_shared<FxSketchFilter>(), edge);
    // Row 4 is the middle of the 8-row picture. Columns 7 and 8 sit on either side of the
    // black-to-white split, so each sees both values in its neighbourhood.
    for (int x : { 7, 8 }) {
        EXPECT_EQ(describe(sobel.pixelAt(x, 4)), describe({ 255, 255, 255, 255 })) << x;
        EXPECT_EQ(describe(sketch.pixelAt(x, 4)), describe({ 0, 0, 0, 255 })) << x;
    }
    // These columns are at least three pixels from the split, so their neighbourhoods are flat.
    for (int x : { 0, 3, 12, 15 }) {
        EXPECT_EQ(describe(sobel.pixelAt(x, 4)), describe({ 0, 0, 0, 255 })) << x;
        EXPECT_EQ(describe(sketch.pixelAt(x, 4)), describe({ 255, 255, 255, 255 })) << x;
    }
}

// Until the factors are set by hand, they follow the size of the last framebuffer rendered: first
// 16 × 8, then 32 × 4.
TEST(FxSobelEdgeDetectionFilter, SizeFactorsFollowTheFramebufferUntilSetByHand)
{
    auto sobel = std::make_shared<FxSobelEdgeDetectionFilter>();
    renderOnce(sobel, verticalEdge(16, 8));
    EXPECT_EQ(sobel->imageWidthFactor(), 16.0f);
    EXPECT_EQ(sobel->imageHeightFactor(), 8.0f);
    renderOnce(sobel, verticalEdge(32, 4));
    EXPECT_EQ(sobel->imageWidthFactor(), 32.0f);
    EXPECT_EQ(sobel->imageHeightFactor(), 4.0f);

    // A step of four pixels: the edge shows four columns either side.
    sobel->setImageWidthFactor(8);
    // A width factor of 8 on a 32-wide picture makes each sample step 32 / 8 = 4 pixels. Column 12
    // samples 8, 12 and 16, and 16 is white, so column 12 is an edge. Column 19 samples 15, 19 and
    // 23, and 15 is black, so it is an edge too. Column 11 samples 7, 11 and 15, all black, so it
    // stays 0.
    auto wide = renderOnce(sobel, verticalEdge(32, 4));
    EXPECT_EQ(sobel->imageWidthFactor(), 8.0f);
    EXPECT_EQ(sobel->imageHeightFactor(), 4.0f);
    EXPECT_EQ(wide.pixelAt(12, 2).red, 255);
    EXPECT_EQ(wide.pixelAt(19, 2).red, 255);
    EXPECT_EQ(wide.pixelAt(11, 2).red, 0);
    // Once set by hand, the width factor stays at 8 even when the framebuffer doubles to 64. The
    // height factor went on following the framebuffer.
    renderOnce(sobel, verticalEdge(64, 4));
    EXPECT_EQ(sobel->imageWidthFactor(), 8.0f);
}

TEST(FxPixellateFilter, BlocksShowOneColourAndAreNeverNarrowerThanAPixel)
{
    auto filter = std::make_shared<FxPixellateFilter>();
    // The default block width is 0.05 of the picture width.
    EXPECT_EQ(filter->fractionalWidthOfAPixel(), 0.05f);
    // Zero is raised to a floor. Before any input size is known the floor is 1/2048. After a
    // 640-wide input is set, the floor becomes 1/640, one pixel of that input.
    filter->setFractionalWidthOfAPixel(0);
    EXPECT_EQ(filter->fractionalWidthOfAPixel(), 1.0f / 2048);
    filter->setInputSize({ 640, 480 }, 0);
    filter->setFractionalWidthOfAPixel(0);
    EXPECT_EQ(filter->fractionalWidthOfAPixel(), 1.0f / 640);

    const plat::Image picture = distinctColours(8, 8);
    // At half the width, each block on the 8 × 8 picture is 4 × 4 pixels, so four blocks tile it.
    filter->setFractionalWidthOfAPixel(0.5f);
    auto result = renderOnce(filter, picture);
    EXPECT_EQ(describe(result.pixelAt(0, 0)), describe(picture.pixelAt(0, 0)));
    for (int block = 0; block < 4; ++block) {
        // Blocks 0, 1, 2 and 3 start at (0,0), (4,0), (0,4) and (4,4). For example, block 3 gives
        // left 3 % 2 × 4 = 4 and top 3 / 2 × 4 = 4.
        const int left = block % 2 * 4, top = block / 2 * 4;
        for (int y = top; y < top + 4; ++y)
            for (int x = left; x < left + 4; ++x)
                EXPECT_EQ(describe(result.pixelAt(x, y)), describe(result.pixelAt(left, top))) << x << ", " << y;
    }
    // The source colours are all distinct, so diagonal blocks must differ. If every pixel came out
    // the same colour, this check would catch it.
    EXPECT_NE(describe(result.pixelAt(0, 0)), describe(result.pixelAt(4, 4)));
}

TEST(FxCropFilter, TargetsAreToldTheRegionsShareOfTheRotatedInput)
{
    struct Case {
        plat::Rect region;
        int rotation;
        plat::Size told;
    };
    // The input is 480 × 640. With no rotation, a region of height 0.75 gives 480 × 0.75 × 640 =
    // 480 × 480. A left turn makes the input 640 × 480, so half its width gives 320 × 480. The
    // last case also turns the input, giving 0.5 × 640 = 320 wide and 0.25 × 480 = 120 high.
    const Case cases[] = {
        { { 0, 0.125, 1, 0.75 }, kFxNoRotation, { 480, 480 } },
        { { 0, 0, 1, 1 }, kFxNoRotation, { 480, 640 } },
        { { 0, 0, 0.5, 1 }, kFxRotateLeft, { 320, 480 } },
        { { 0.25, 0.25, 0.5, 0.25 }, kFxRotateRightFlipVertical, { 320, 120 } },
    };
    for (const auto& c : cases) {
        auto crop = std::make_shared<FxCropFilter>(c.region);
        auto end = std::make_shared<RecordingTarget>();
        crop->addTarget(end);
        crop->setInputRotation(c.rotation, 0);
        crop->setInputSize({ 480, 640 }, 0);
        // An invalid time is enough to make the crop tell its target the size. The size is
        // expected as the target's second recorded call.
        crop->newFrameReadyAtTime(plat::MediaTime::invalid());
        EXPECT_EQ(end->calls.at(1), plat::format("size %gx%g @0", c.told.width, c.told.height));
        // The crop region is read back exactly as it was given.
        EXPECT_EQ(crop->cropRegion(), c.region);
    }
}

TEST(FxCropFilter, TheRegionFillsTheFramebuffer)
{
    // Red counts the rows down the picture.
    plat::Data bytes;
    for (int y = 0; y < 640; ++y)
        for (int x = 0; x < 4; ++x)
            bytes.insert(bytes.end(), { static_cast<std::uint8_t>(y * 255 / 639), 0, 0, 255 });
    const plat::Image rows(4, 640, plat::PixelLayout::RGBA, std::move(bytes));
    // Output row y shows the input row at t = 1 − maxY + height × (y + 0.5) / 640.
    for (const plat::Rect& region : { plat::Rect(0, 0.125, 1, 0.75), plat::Rect(0, 0, 1, 0.25) }) {
        auto result = renderOnce(std::make_shared<FxCropFilter>(region), rows);
        // The cropped region is stretched to fill a framebuffer of the input's own 4 × 640 size.
        ASSERT_EQ(result.pixelSize(), (plat::Size { 4, 640 }));
        for (int y : { 0, 100, 320, 639 }) {
            // Worked example for region (0, 0.125, 1, 0.75), which has maxY 0.875, at output row
            // 0: (1 − 0.875) × 640 + 0.75 × 0.5 − 0.5 = 79.875. That gives red 79.875 × 255 / 639
            // ≈ 31.9. The final − 0.5 turns a pixel-centre position into a row index.
            const double inputRow = (1 - region.maxY()) * 640 + region.height() * (y + 0.5) - 0.5;
            EXPECT_NEAR(result.pixelAt(2, y).red, inputRow * 255 / 639, 2) << region.height() << " " << y;
        }
    }
    // A crop made with no region passes pixels through unchanged.
    EXPECT_EQ(describe(renderOnce(std::make_shared<FxCropFilter>(), rows).pixelAt(1, 7)), describe(rows.pixelAt(1, 7)));
}

TEST(FxExposureAdjustable, OnlyLooksWithAnExposureChangeAndTheOthersAnswerZero)
{
    const plat::Image picture = solidColour(16, 16, { 60, 60, 60, 255 });
    struct Look {
        const char* name;
        std::function<std::shared_ptr<FxOutput>()> make;
        bool answers;
        bool changes;
    };
    // The answers column says whether the look implements FxExposureAdjustable. The changes column
    // says whether exposure 1 visibly changes the centre of the grey picture.
    const Look looks[] = {
        { "exposure", [] { return std::make_shared<FxExposureFilter>(); }, true, true },
        { "custom colour", [] { return std::make_shared<FxCustomColor>(); }, true, true },
        { "tilt-shift", [] { return std::make_shared<FxTiltShiftFilter>(); }, true, false },
        { "sobel", [] { return std::make_shared<FxSobelEdgeDetectionFilter>(); }, true, false },
        { "sketch", [] { return std::make_shared<FxSketchFilter>(); }, true, false },
        { "pixellate", [] { return std::make_shared<FxPixellateFilter>(); }, true, false },
        { "unsharp mask", [] { return std::make_shared<FxUnsharpMaskFilter>(); }, false, false },
        { "crop", [] { return std::make_shared<FxCropFilter>(); }, false, false },
        { "gaussian blur", [] { return std::make_shared<FxGaussianBlurFilter>(); }, false, false },
    };
    for (const auto& look : looks) {
        SCOPED_TRACE(look.name);
        auto filter = look.make();
        auto before = renderOnce(filter, picture);
        // The exposure is set on the same filter object between two renders, so before and after
        // differ only by that setting.
        EXPECT_EQ(setExposureOfLook(*filter, 1), look.answers);
        auto after = renderOnce(filter, picture);
        EXPECT_EQ(describe(before.pixelAt(8, 8)) != describe(after.pixelAt(8, 8)), look.changes);
        if (auto* adjustable = dynamic_cast<FxExposureAdjustable*>(filter.get())) {
            // Looks that implement the interface but do not act on it still report exposure 0
            // after being set to 1.
            EXPECT_EQ(adjustable->exposure(), look.changes ? 1.0f : 0.0f);
        }
    }
}
