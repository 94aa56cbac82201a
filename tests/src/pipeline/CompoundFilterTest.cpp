/*
 * Exercises filters that combine more than one shader pass or input, checking pixels read back
 * after frames are pushed through. Pictures reach the filters either as attached sources driven by
 * processImage or through renderOnce. The two-input filter is checked for how it gives texture
 * slots to sources, how it turns its second input and how it reads nearest texels. The two-pass
 * filter is checked for what its targets see and for keeping its second texture across a size
 * change. The blur, group, tilt-shift and unsharp-mask tests compare against hand-computed weights
 * or against a separately blurred copy.
 */
#include "LookTestSupport.hpp"

#include "src/pipeline/FxFilterGroup.hpp"
#include "src/pipeline/FxGaussianBlurFilter.hpp"
#include "src/pipeline/FxTiltShiftFilter.hpp"
#include "src/pipeline/FxTwoInputFilter.hpp"
#include "src/pipeline/FxTwoPassFilter.hpp"
#include "src/pipeline/FxUnsharpMaskFilter.hpp"

using pipelinetest::describe;
using pipelinetest::distinctColours;
using pipelinetest::Pixel;
using pipelinetest::RecordingTarget;
using pipelinetest::renderOnce;
using pipelinetest::solidColour;
using pipelinetest::verticalStripes;
using Calls = std::vector<std::string>;

namespace {

// Red from the first input, green from the second.
const char* const kFirstRedSecondGreenShader
    = "varying highp vec2 textureCoordinate; varying highp vec2 textureCoordinate2; "
      "uniform sampler2D inputImageTexture; uniform sampler2D inputImageTexture2; "
      "void main() { gl_FragColor = vec4(texture2D(inputImageTexture, textureCoordinate).r, "
      "texture2D(inputImageTexture2, textureCoordinate2).g, 0.0, 1.0); }";

// Inverts each colour channel and keeps alpha, so a pixel of (200, 100, 50) becomes (55, 155,
// 205), the value several tests below expect.
const char* const kInvertShader = "varying highp vec2 textureCoordinate; uniform sampler2D inputImageTexture; "
                                  "void main() { lowp vec4 c = texture2D(inputImageTexture, textureCoordinate); "
                                  "gl_FragColor = vec4(1.0 - c.rgb, c.a); }";

// Leaves the left half of the framebuffer as it was cleared.
const char* const kRightHalfShader = "varying highp vec2 textureCoordinate; uniform sampler2D inputImageTexture; "
                                     "void main() { if (textureCoordinate.x < 0.5) discard; "
                                     "gl_FragColor = texture2D(inputImageTexture, textureCoordinate); }";

// Passes every render through to the base class and counts it, so a test can tie each incoming
// frame, from either source, to a render.
class CountingTwoInputFilter : public FxTwoInputFilter {
public:
    using FxTwoInputFilter::FxTwoInputFilter;
    int renders { 0 };

protected:
    void renderToTextureWithVertices(const float* vertices, const float* coordinates, GLuint texture) override
    {
        ++renders;
        FxTwoInputFilter::renderToTextureWithVertices(vertices, coordinates, texture);
    }
};

// Counts recorded calls whose text begins with "frame"; rfind starting at position 0 can only
// match at the start, so it works as a prefix test.
int frames(const RecordingTarget& target)
{
    return static_cast<int>(std::count_if(
        target.calls.begin(), target.calls.end(), [](const std::string& call) { return call.rfind("frame", 0) == 0; }));
}

// targets() and targetTextureIndices() run in parallel, so a target's slot is the index at the
// same position; -1 means the target is not attached to this source.
int slotOf(const FxOutput& source, const std::shared_ptr<FxInput>& target)
{
    const auto& targets = source.targets();
    auto found = std::find(targets.begin(), targets.end(), target);
    return found == targets.end() ? -1 : source.targetTextureIndices()[found - targets.begin()];
}

}

TEST(FxTwoInputFilter, TheFirstSourceTakesSlotZeroForGoodAndEveryLaterOneSlotOne)
{
    auto red = std::make_shared<FxPicture>(solidColour(2, 2, { 255, 0, 0, 255 }));
    auto green = std::make_shared<FxPicture>(solidColour(2, 2, { 0, 255, 0, 255 }));
    auto later = std::make_shared<FxPicture>(solidColour(2, 2, { 0, 128, 0, 255 }));
    auto filter = std::make_shared<CountingTwoInputFilter>(kFirstRedSecondGreenShader);
    auto end = std::make_shared<RecordingTarget>();
    filter->addTarget(end);

    // With no source attached yet, the next free slot is 0.
    EXPECT_EQ(filter->nextAvailableTextureIndex(), 0);
    red->addTarget(filter);
    green->addTarget(filter);
    // Attachment order decides the slot: the first source gets 0 and the second gets 1.
    EXPECT_EQ(slotOf(*red, filter), 0);
    EXPECT_EQ(slotOf(*green, filter), 1);

    // Before the second source has sent a frame its texture reads as black.
    red->processImage();
    // One render per source frame: the first renders with only slot 0 filled, the second with
    // both.
    EXPECT_EQ(filter->renders, 1);
    EXPECT_EQ(frames(*end), 1);
    green->processImage();
    EXPECT_EQ(filter->renders, 2);
    EXPECT_EQ(frames(*end), 2);
    auto both = filter->imageFromCurrentlyProcessedOutput();
    ASSERT_TRUE(both);
    // Red 255 from the red picture in slot 0 and green 255 from the green picture in slot 1 give
    // (255, 255, 0, 255).
    EXPECT_EQ(describe(both->pixelAt(1, 1)), describe({ 255, 255, 0, 255 }));

    // Detaching the first source does not free slot 0: the source attached next is given slot 1,
    // not the vacated 0.
    red->removeTarget(filter);
    later->addTarget(filter);
    EXPECT_EQ(slotOf(*later, filter), 1);
    later->processImage();
    EXPECT_EQ(filter->renders, 3);
    auto replaced = filter->imageFromCurrentlyProcessedOutput();
    ASSERT_TRUE(replaced);
    // With the red source gone, red reads 0, and green 128 comes from the new source in slot 1.
    EXPECT_EQ(describe(replaced->pixelAt(0, 0)), describe({ 0, 128, 0, 255 }));
}

TEST(FxTwoInputFilter, TheSecondInputsRotationTurnsItsSizeAndItsPicture)
{
    const plat::Image wide = distinctColours(3, 2);
    auto first = std::make_shared<FxPicture>(solidColour(2, 3, { 255, 0, 0, 255 }));
    auto second = std::make_shared<FxPicture>(wide);
    auto filter = std::make_shared<FxTwoInputFilter>(kFirstRedSecondGreenShader);
    first->addTarget(filter);
    second->addTarget(filter);
    // Rotation index 1 applies to the second input only; turning its 3 × 2 picture left makes it 2
    // × 3, the same as the first input.
    filter->setInputRotation(kFxRotateLeft, 1);
    first->processImage();
    second->processImage();
    // The output takes the shared 2 × 3 size.
    EXPECT_EQ(filter->outputFrameSize(), (plat::Size { 2, 3 }));
    auto result = filter->imageFromCurrentlyProcessedOutput();
    ASSERT_TRUE(result);
    // Turned left: output (x, y) shows the input at (2 − y, x).
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(result->pixelAt(x, y).green, wide.pixelAt(2 - y, x).green) << x << ", " << y;
}

TEST(FxTwoInputFilter, ReadingTexelForPixelHoldsOnlyForInputsOfItsOwnSize)
{
    // Red from 8 × 2 stripes, green from 4 × 1 stripes stretched to 8 × 2:
    // the stretched input is still read filtered, between its texels.
    auto first = std::make_shared<FxPicture>(verticalStripes(8, 2, 1));
    auto second = std::make_shared<FxPicture>(verticalStripes(4, 1, 1));
    auto filter = std::make_shared<FxTwoInputFilter>(kFirstRedSecondGreenShader);
    // Asks for nearest-texel reads; the expected values show that only the input whose size
    // matches the output is read this way.
    filter->setReadsOneTexelPerPixel(true);
    first->addTarget(filter);
    second->addTarget(filter);
    // The second picture goes first, so the render set off by the first picture's frame sees both
    // inputs.
    second->processImage();
    first->processImage();
    auto result = filter->imageFromCurrentlyProcessedOutput();
    ASSERT_TRUE(result);
    const std::uint8_t greens[8] = { 0, 64, 191, 191, 64, 64, 191, 255 };
    for (int x = 0; x < 8; ++x) {
        // Red alternates exactly between 0 and 255 by column because the 8 × 2 input is read one
        // texel per pixel; green falls between stripe levels, so 2 of rounding is allowed.
        EXPECT_EQ(result->pixelAt(x, 0).red, x % 2 ? 255 : 0) << x;
        EXPECT_NEAR(result->pixelAt(x, 0).green, greens[x], 2) << x;
    }
}

TEST(FxTwoPassFilter, TargetsReadTheSecondStageWhichClearsToOpaqueBlack)
{
    auto filter = std::make_shared<FxTwoPassFilter>(kInvertShader, kRightHalfShader);
    auto end = std::make_shared<RecordingTarget>();
    filter->addTarget(end);
    // Adding a target hands it the second stage's texture, not the first stage's.
    EXPECT_EQ(end->lastTexture, filter->secondFilterOutputTexture());
    EXPECT_NE(filter->secondFilterOutputTexture(), filter->outputTexture());

    // Even with a background colour set, the left half that the second shader discards reads as
    // opaque black.
    filter->setBackgroundColorRed(0.2f, 0.4f, 0.6f, 0);
    auto result = renderOnce(filter, solidColour(4, 2, { 200, 100, 50, 255 }));
    ASSERT_EQ(result.pixelSize(), (plat::Size { 4, 2 }));
    EXPECT_EQ(describe(result.pixelAt(0, 0)), describe({ 0, 0, 0, 255 }));
    // The right half shows the first stage's inversion of (200, 100, 50), passed on unchanged by
    // the second stage.
    EXPECT_EQ(describe(result.pixelAt(3, 1)), describe({ 55, 155, 205, 255 }));
}

TEST(FxTwoPassFilter, TheSecondTextureKeepsItsNameWhenTheSizeChanges)
{
    const plat::Image wide = distinctColours(4, 2);
    auto spare = std::make_shared<FxPicture>(wide);
    auto source = std::make_shared<FxPicture>(wide);
    // Two inversions cancel, so the output should be the input, only turned.
    auto twoPass = std::make_shared<FxTwoPassFilter>(kInvertShader, kInvertShader);
    auto next = std::make_shared<FxFilter>();
    source->addTarget(twoPass);
    twoPass->addTarget(next);
    source->processImage();
    const GLuint texture = twoPass->secondFilterOutputTexture();

    // Frees a lower texture name, which a remade texture would take.
    spare.reset();
    // A quarter turn makes the 4 × 2 input 2 × 4, so the second stage's storage must change size.
    twoPass->setInputRotation(kFxRotateLeft, 0);
    source->processImage();
    // Targets keep the same texture name after the resize, so the downstream filter still reads
    // the current frame.
    EXPECT_EQ(twoPass->secondFilterOutputTexture(), texture);
    auto after = next->imageFromCurrentlyProcessedOutput();
    ASSERT_TRUE(after);
    ASSERT_EQ(after->pixelSize(), (plat::Size { 2, 4 }));
    // Turned left, output (x, y) shows input (3 − y, x).
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(describe(after->pixelAt(x, y)), describe(wide.pixelAt(3 - y, x))) << x << ", " << y;
}

TEST(FxGaussianBlurFilter, SpreadsAPointOverNineTapsEachWay)
{
    // A 32 × 32 RGBA buffer whose bytes all start at zero.
    plat::Data bytes(32 * 32 * 4, 0);
    // Every fourth byte from index 3 is alpha; setting it to 255 makes the picture opaque black.
    for (std::size_t i = 3; i < bytes.size(); i += 4)
        bytes[i] = 255;
    // Makes pixel (16, 16) white: its first byte sits at (16 × 32 + 16) × 4, and the three bytes
    // from there are red, green and blue.
    std::fill_n(bytes.begin() + (16 * 32 + 16) * 4, 3, 255);
    auto blur = std::make_shared<FxGaussianBlurFilter>();
    EXPECT_EQ(blur->blurSize(), 1.0f);
    auto result = renderOnce(blur, plat::Image(32, 32, plat::PixelLayout::RGBA, std::move(bytes)));

    // Nine tap weights that sum to 1.00. The blur runs in both directions, so a point spreads as
    // the product of the horizontal and vertical weights.
    const double weights[] = { 0.05, 0.09, 0.12, 0.15, 0.18, 0.15, 0.12, 0.09, 0.05 };
    for (int dy = -5; dy <= 5; ++dy)
        for (int dx = -5; dx <= 5; ++dx) {
            const double wy = std::abs(dy) <= 4 ? weights[dy + 4] : 0;
            const double wx = std::abs(dx) <= 4 ? weights[dx + 4] : 0;
            // The expected green is 255 × wx × wy. At the centre that is 255 × 0.18 × 0.18 ≈ 8.3.
            // At offset 5 either way it is 0, which checks that the spread stops after four taps.
            EXPECT_NEAR(result.pixelAt(16 + dx, 16 + dy).green, 255 * wx * wy, 2) << dx << ", " << dy;
        }
}

TEST(FxFilterGroup, AnEmptyGroupOffersSlotZeroAndNoSizeLimit)
{
    auto group = std::make_shared<FxFilterGroup>();
    EXPECT_EQ(group->nextAvailableTextureIndex(), 0);
    // A zero maximum output size stands for no limit.
    EXPECT_EQ(group->maximumOutputSize(), plat::Size::zero());
    EXPECT_EQ(group->outputTexture(), 0u);
    // An index with no filter gives null rather than failing.
    EXPECT_EQ(group->filterAtIndex(0), nullptr);
}

TEST(FxFilterGroup, ForcedSizeReachesEveryMemberAndTargetsAreTheTerminalFilters)
{
    auto first = std::make_shared<FxFilter>(kInvertShader);
    auto last = std::make_shared<FxFilter>();
    auto unused = std::make_shared<FxFilter>();
    auto group = std::make_shared<FxFilterGroup>();
    group->addFilter(first);
    group->addFilter(last);
    group->addFilter(unused);
    // The members are linked to each other directly, and unused is added to the group with no
    // link.
    first->addTarget(last);
    group->setInitialFilters({ first });
    group->setTerminalFilter(last);
    EXPECT_EQ(group->filterAtIndex(2), unused);

    auto end = std::make_shared<RecordingTarget>();
    // A target added to the group is attached to the terminal filter, as the count on last shows.
    group->addTarget(end);
    EXPECT_EQ(last->targets().size(), 1u);
    // The forced size reaches every member, including the one outside the chain.
    group->forceProcessingAtSize({ 6, 4 });
    EXPECT_EQ(unused->outputFrameSize(), (plat::Size { 6, 4 }));

    auto result = renderOnce(group, solidColour(3, 2, { 200, 100, 50, 255 }));
    // The 3 × 2 input comes out at the forced 6 × 4, with the first member's inversion applied.
    EXPECT_EQ(result.pixelSize(), (plat::Size { 6, 4 }));
    EXPECT_EQ(describe(result.pixelAt(5, 3)), describe({ 55, 155, 205, 255 }));
    // The end target is told the texture, then the forced size, then a frame without a time.
    EXPECT_EQ(end->calls, (Calls { "texture @0", "size 6x4 @0", "frame invalid" }));
    group->removeTarget(end);
    // Removing the target from the group detaches it from the terminal filter too.
    EXPECT_TRUE(last->targets().empty());
}

TEST(FxTiltShiftFilter, TheBandIsSharpTheEdgesBlurredAndTheMixerRendersOncePerFrame)
{
    // Stripes 2 pixels wide on a 64 × 100 picture give the blur edges to smooth.
    const plat::Image stripes = verticalStripes(64, 100, 2);
    auto tiltShift = std::make_shared<FxTiltShiftFilter>();
    EXPECT_EQ(tiltShift->blurSize(), 2.0f);
    EXPECT_EQ(tiltShift->topFocusLevel(), 0.4f);
    EXPECT_EQ(tiltShift->bottomFocusLevel(), 0.6f);
    EXPECT_EQ(tiltShift->focusFallOffRate(), 0.2f);

    auto source = std::make_shared<FxPicture>(stripes);
    auto end = std::make_shared<RecordingTarget>();
    source->addTarget(tiltShift);
    tiltShift->addTarget(end);
    source->processImage();
    source->processImage();
    // Across two frames the texture is told once, and each frame brings one size call and one
    // frame call, so the mixer renders once per frame.
    EXPECT_EQ(end->calls, (Calls { "texture @0", "size 64x100 @0", "frame invalid", "size 64x100 @0", "frame invalid" }));
    auto result = tiltShift->imageFromCurrentlyProcessedOutput();
    ASSERT_TRUE(result);

    // A separate blur of the same size makes the reference for the out-of-focus rows.
    auto blur = std::make_shared<FxGaussianBlurFilter>();
    blur->setBlurSize(2);
    const plat::Image blurred = renderOnce(blur, stripes);
    // The blur must visibly change the stripes, or the comparisons below would prove nothing.
    ASSERT_NE(describe(blurred.pixelAt(1, 50)), describe(stripes.pixelAt(1, 50)));
    for (int x = 0; x < 64; ++x) {
        // Row 50 lies halfway, inside the focus band from 0.4 to 0.6 of the height, so it must
        // match the sharp stripes.
        EXPECT_NEAR_PIXEL(result->pixelAt(x, 50), stripes.pixelAt(x, 50));
        // These rows lie below 0.2 or at or above 0.8 of the height, past each focus level by the
        // 0.2 fall-off, and are expected to match the fully blurred copy.
        for (int y : { 0, 10, 19, 80, 90, 99 })
            EXPECT_NEAR_PIXEL(result->pixelAt(x, y), blurred.pixelAt(x, y));
    }
}

TEST(FxUnsharpMaskFilter, IntensityMixesThePictureWithItsBlurredCopy)
{
    const plat::Image stripes = verticalStripes(32, 32, 2);
    auto blur = std::make_shared<FxGaussianBlurFilter>();
    // The reference blur uses the default size, which matches the unsharp mask's default blur size
    // of 1.
    const plat::Image blurred = renderOnce(blur, stripes);

    auto unsharp = std::make_shared<FxUnsharpMaskFilter>();
    EXPECT_EQ(unsharp->intensity(), 1.0f);
    EXPECT_EQ(unsharp->blurSize(), 1.0f);
    // At intensity 1 the output should match the stripes.
    const plat::Image same = renderOnce(unsharp, stripes);
    unsharp->setIntensity(0);
    // At intensity 0 only the blurred copy remains.
    const plat::Image onlyBlurred = renderOnce(unsharp, stripes);
    unsharp->setIntensity(2);
    // Calls imageByFilteringImage directly; on failure the empty fallback trips the next
    // assertion.
    const plat::Image sharpened = unsharp->imageByFilteringImage(stripes).value_or(plat::Image());
    ASSERT_FALSE(sharpened.isEmpty());
    for (int x = 0; x < 32; ++x) {
        EXPECT_NEAR_PIXEL(same.pixelAt(x, 16), stripes.pixelAt(x, 16));
        EXPECT_NEAR_PIXEL(onlyBlurred.pixelAt(x, 16), blurred.pixelAt(x, 16));
        // At intensity 2 the expected value is 2 × original − blurred, clamped to 0–255. For
        // example, a red of 255 over a blurred 200 gives 310, which clamps to 255.
        const int pushed = std::clamp(2 * stripes.pixelAt(x, 16).red - blurred.pixelAt(x, 16).red, 0, 255);
        EXPECT_NEAR(sharpened.pixelAt(x, 16).red, pushed, 2) << x;
    }
}
