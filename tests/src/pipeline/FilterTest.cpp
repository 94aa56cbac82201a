/*
 * Tests the single-shader filter and the picture source that feeds it, along with texture upload
 * and a shader check. Each test builds a picture, attaches filters and RecordingTarget ends, and
 * pushes frames with processImage or imageByFilteringImage. It then reads pixels back and compares
 * them with values traced by hand. Covered are readback orientation and PNG saving, seven rotation
 * modes, what targets are told per frame, and power-of-two mipmapped textures for smooth scaling.
 * Also covered are BGRA uploads, forced output sizes and when a framebuffer is remade, empty
 * inputs, uniform setters, an oversize framebuffer error, and which shaders qualify for
 * nearest-texel reads.
 */
#include "PipelineTestSupport.hpp"

#include "platform/core/Exception.hpp"
#include "platform/core/Files.hpp"
#include "src/pipeline/FxFilter.hpp"
#include "src/pipeline/FxNearestTexelReads.hpp"
#include "src/pipeline/FxOpenGLESContext.hpp"
#include "src/pipeline/FxPicture.hpp"
#include "src/pipeline/FxShaders.hpp"
#include "src/pipeline/FxTextureUploader.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>

using pipelinetest::describe;
using pipelinetest::distinctColours;
using pipelinetest::Pixel;
using pipelinetest::RecordingTarget;
using pipelinetest::solidColour;
using Calls = std::vector<std::string>;

namespace {

// Sizes are asserted first, so a mismatch stops before the loop reads pixels the smaller image
// lacks.
void expectSamePixels(const plat::Image& got, const plat::Image& want)
{
    ASSERT_EQ(got.pixelWidth(), want.pixelWidth());
    ASSERT_EQ(got.pixelHeight(), want.pixelHeight());
    for (int y = 0; y < want.pixelHeight(); ++y)
        for (int x = 0; x < want.pixelWidth(); ++x)
            EXPECT_EQ(describe(got.pixelAt(x, y)), describe(want.pixelAt(x, y))) << "at " << x << ", " << y;
}

// Counts the framebuffers the filter makes.
class CountingFilter : public FxFilter {
public:
    using FxFilter::FxFilter;
    // Goes up by one on each call to setupFilterForSize.
    int framebuffersMade { 0 };

protected:
    // Each size set-up adds one to the count that the tests compare across frames and size
    // changes.
    void setupFilterForSize(plat::Size) override { ++framebuffersMade; }
};

// Inverts each colour channel and keeps alpha: (200, 100, 50) becomes (55, 155, 205).
const char* const kInvertShader = "varying highp vec2 textureCoordinate; uniform sampler2D inputImageTexture; "
                                  "void main() { lowp vec4 c = texture2D(inputImageTexture, textureCoordinate); "
                                  "gl_FragColor = vec4(1.0 - c.rgb, c.a); }";
// The .brga swizzle gives red the input's blue, green its red and blue its green, so (55, 155,
// 205) becomes (205, 55, 155).
const char* const kRotateChannelsShader = "varying highp vec2 textureCoordinate; uniform sampler2D inputImageTexture; "
                                          "void main() { gl_FragColor = texture2D(inputImageTexture, textureCoordinate).brga; }";

}

TEST(FxFilter, APassThroughFilterReadsBackThePictureRowZeroOnTopAndSavesAsPng)
{
    plat::Image picture = distinctColours(4, 3);
    auto filter = std::make_shared<FxFilter>();
    // A pass-through filter should return the picture unchanged, with row 0 still at the top.
    auto result = filter->imageByFilteringImage(picture);
    ASSERT_TRUE(result);
    expectSamePixels(*result, picture);
    EXPECT_EQ(result->layout(), plat::PixelLayout::RGBA);
    EXPECT_EQ(result->scale(), 1.0);

    // Writes the result as PNG and loads it again, which must give back the same pixels.
    auto png = result->pngRepresentation();
    ASSERT_TRUE(png);
    auto path = lctest::testHome() / "filtered.png";
    ASSERT_TRUE(plat::writeFileAtomically(path, *png));
    auto saved = plat::Image::fromFile(path);
    ASSERT_TRUE(saved);
    expectSamePixels(*saved, picture);
}

TEST(FxFilter, RotationModesTurnThePictureAsTheCoordinateTablesSay)
{
    const plat::Image picture = distinctColours(3, 2);
    // Modes 0 to 6 cover every row of the sampling table below.
    for (int mode = 0; mode <= 6; ++mode) {
        SCOPED_TRACE(mode);
        auto source = std::make_shared<FxPicture>(picture);
        auto filter = std::make_shared<FxFilter>();
        source->addTarget(filter);
        filter->setInputRotation(mode, 0);
        source->processImage();
        auto result = filter->imageFromCurrentlyProcessedOutput();
        ASSERT_TRUE(result);

        // Modes 1, 2 and 5 turn the picture a quarter, so width and height swap.
        const bool swaps = mode == 1 || mode == 2 || mode == 5;
        ASSERT_EQ(result->pixelWidth(), swaps ? 2 : 3);
        ASSERT_EQ(result->pixelHeight(), swaps ? 3 : 2);
        for (int y = 0; y < result->pixelHeight(); ++y) {
            for (int x = 0; x < result->pixelWidth(); ++x) {
                // s and t are the normalised centre of output pixel (x, y).
                const double s = (x + 0.5) / result->pixelWidth();
                const double t = (y + 0.5) / result->pixelHeight();
                // For each mode, the normalised input point that the output pixel samples. In mode
                // 1 the output is 2 × 3, and pixel (0, 0) has s = 0.25 and t = 1/6, giving u = 5/6
                // and v = 0.25: input column 2, row 0.
                const std::pair<double, double> sampled[] = {
                    { s, t }, { 1 - t, s }, { t, 1 - s }, { s, 1 - t }, { 1 - s, t }, { t, s }, { 1 - s, 1 - t }
                };
                auto [u, v] = sampled[mode];
                // Scaling u by the width 3 and v by the height 2, then flooring, gives the input
                // pixel.
                Pixel expected = picture.pixelAt(int(std::floor(u * 3)), int(std::floor(v * 2)));
                EXPECT_EQ(describe(result->pixelAt(x, y)), describe(expected)) << "at " << x << ", " << y;
            }
        }
    }
}

TEST(FxFilter, APictureRunsThroughAChainAndEveryStageTellsItsTargets)
{
    auto source = std::make_shared<FxPicture>(solidColour(3, 2, { 200, 100, 50, 255 }));
    auto invert = std::make_shared<FxFilter>(kInvertShader);
    auto rotateChannels = std::make_shared<FxFilter>(kRotateChannelsShader);
    auto passThrough = std::make_shared<FxFilter>();
    auto end = std::make_shared<RecordingTarget>();
    source->addTarget(invert);
    invert->addTarget(rotateChannels);
    rotateChannels->addTarget(passThrough);
    passThrough->addTarget(end);

    // Two frames: the texture is told once, and each frame brings a size and a frame without a
    // time.
    source->processImage();
    source->processImage();
    EXPECT_EQ(end->calls, (Calls { "texture @0", "size 3x2 @0", "frame invalid", "size 3x2 @0", "frame invalid" }));
    // The end of the chain reads the last stage's output texture.
    EXPECT_EQ(end->lastTexture, passThrough->outputTexture());

    auto inverted = invert->imageFromCurrentlyProcessedOutput();
    auto last = passThrough->imageFromCurrentlyProcessedOutput();
    ASSERT_TRUE(inverted && last);
    // Each stage can be read back on its own: the invert stage holds the inverted colour, and the
    // last stage holds it with its channels rotated.
    EXPECT_EQ(describe(inverted->pixelAt(2, 1)), describe({ 55, 155, 205, 255 }));
    EXPECT_EQ(describe(last->pixelAt(2, 1)), describe({ 205, 55, 155, 255 }));
}

TEST(FxPicture, TargetsAreToldThePixelSizeThenAFrameWithoutATime)
{
    // With scale 2, the picture is 200 × 100 in pixels.
    auto source = std::make_shared<FxPicture>(solidColour(200, 100, { 0, 128, 255, 255 }, 2));
    auto target = std::make_shared<RecordingTarget>();
    source->addTarget(target);
    source->processImage();
    // Targets are told the size in pixels, not scaled points.
    EXPECT_EQ(target->calls, (Calls { "texture @0", "size 200x100 @0", "frame invalid" }));
    // Smooth scaling stays off unless the constructor asks for it.
    EXPECT_FALSE(source->shouldSmoothlyScaleOutput());
}

namespace {

// Reads one pixel of level 0 of `texture`; a pixel outside the texture
// leaves the sentinel in place.
Pixel probeTexture(GLuint texture, int x, int y)
{
    FxOpenGLESContext::useImageProcessingContext();
    // A temporary framebuffer with the texture attached lets glReadPixels read from the texture.
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    // These starting bytes equal kSentinel.
    GLubyte rgba[4] = { 1, 2, 3, 4 };
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // The framebuffer is deleted after each probe, so repeated probes leave none behind.
    glDeleteFramebuffers(1, &framebuffer);
    return { rgba[0], rgba[1], rgba[2], rgba[3] };
}

// Matches the starting bytes in probeTexture.
const Pixel kSentinel { 1, 2, 3, 4 };

}

TEST(FxPicture, SmoothScalingMakesAPowerOfTwoMipmappedTextureWhileTargetsAreToldTheRealSize)
{
    const Pixel colour { 0, 128, 255, 255 };
    auto plain = std::make_shared<FxPicture>(solidColour(200, 100, colour, 2));
    auto smooth = std::make_shared<FxPicture>(solidColour(200, 100, colour, 2), true);
    // Without smooth scaling the texture is exactly 200 × 100: (199, 99) holds the colour, while
    // (255, 127) lies outside.
    EXPECT_EQ(describe(probeTexture(plain->outputTexture(), 199, 99)), describe(colour));
    EXPECT_EQ(describe(probeTexture(plain->outputTexture(), 255, 127)), describe(kSentinel));
    // With smooth scaling, 200 × 100 rounds up to 256 × 128, the next powers of two. The padded
    // texture holds the colour up to (255, 127), and (256, 128) lies outside.
    EXPECT_EQ(describe(probeTexture(smooth->outputTexture(), 255, 127)), describe(colour));
    EXPECT_EQ(describe(probeTexture(smooth->outputTexture(), 256, 128)), describe(kSentinel));

    glBindTexture(GL_TEXTURE_2D, smooth->outputTexture());
    GLint minifying = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minifying);
    // Mipmapped minification lets a much smaller render still show the colour.
    EXPECT_EQ(minifying, GL_LINEAR_MIPMAP_LINEAR);

    auto target = std::make_shared<RecordingTarget>();
    auto filter = std::make_shared<FxFilter>();
    smooth->addTarget(target);
    smooth->addTarget(filter);
    // Forced to 25 × 12, about an eighth of the source each way.
    filter->forceProcessingAtSize({ 25, 12 });
    smooth->processImage();
    // The target is told 200 × 100, the picture's real size, not the padded 256 × 128.
    EXPECT_EQ(target->calls, (Calls { "texture @0", "size 200x100 @0", "frame invalid" }));
    // Drawn much smaller, the mipmapped texture still shows the colour.
    auto small = filter->imageFromCurrentlyProcessedOutput();
    ASSERT_TRUE(small);
    EXPECT_EQ(describe(small->pixelAt(12, 6)), describe(colour));

    // 64 × 32 is already a power of two each way, so no padding is added.
    auto alreadyPowerOfTwo = std::make_shared<FxPicture>(solidColour(64, 32, colour), true);
    EXPECT_EQ(describe(probeTexture(alreadyPowerOfTwo->outputTexture(), 63, 31)), describe(colour));
    EXPECT_EQ(describe(probeTexture(alreadyPowerOfTwo->outputTexture(), 64, 32)), describe(kSentinel));
}

TEST(FxTextureUploader, BgraFramesFillEachTextureTheyAreUploadedInto)
{
    auto pixels = plat::PixelBuffer::create(2, 1, 8);
    // The base address is locked before any bytes are written into it, and unlocked once both
    // uploads are done.
    pixels->lockBaseAddress();
    // Two BGRA pixels: the first pure blue, the second with blue 0, green 128 and red 255, both
    // opaque.
    const std::uint8_t bgra[8] = { 255, 0, 0, 255, 0, 128, 255, 255 };
    std::copy_n(bgra, 8, pixels->baseAddress());
    FxOpenGLESContext::useImageProcessingContext();
    GLuint textures[2] = { 0, 0 };
    glGenTextures(2, textures);
    FxTextureUploader uploader;
    // The same size into a second texture must still give it storage.
    for (GLuint texture : textures) {
        uploader.upload(*pixels, texture);
        // BGRA (255, 0, 0, 255) reads back as RGBA (0, 0, 255, 255), and (0, 128, 255, 255) reads
        // back as (255, 128, 0, 255).
        EXPECT_EQ(describe(probeTexture(texture, 0, 0)), describe({ 0, 0, 255, 255 }));
        EXPECT_EQ(describe(probeTexture(texture, 1, 0)), describe({ 255, 128, 0, 255 }));
    }
    pixels->unlockBaseAddress();
    glDeleteTextures(2, textures);
}

TEST(FxFilter, FilteringAPictureAtScaleTwoGivesItsPixelSize)
{
    auto filter = std::make_shared<FxFilter>();
    auto result = filter->imageByFilteringImage(solidColour(200, 100, { 9, 99, 199, 255 }, 2));
    ASSERT_TRUE(result);
    // The result is sized in pixels: 200 × 100 for a scale-2 picture.
    EXPECT_EQ(result->pixelWidth(), 200);
    EXPECT_EQ(result->pixelHeight(), 100);
    EXPECT_EQ(describe(result->pixelAt(150, 80)), describe({ 9, 99, 199, 255 }));
    // After a frame, the filter reports that it is ready to capture.
    EXPECT_TRUE(filter->isPreparedToCaptureImage());
}

TEST(FxFilter, ForcedSizeIgnoresIncomingSizesAndAChangedForcedSizeRemakesTheFramebuffer)
{
    auto source = std::make_shared<FxPicture>(solidColour(3, 2, { 10, 20, 30, 255 }));
    auto filter = std::make_shared<CountingFilter>();
    auto target = std::make_shared<RecordingTarget>();
    // The forced size is set before any frame, so the 3 × 2 input is drawn at 640 × 480.
    filter->forceProcessingAtSize({ 640, 480 });
    source->addTarget(filter);
    filter->addTarget(target);
    source->processImage();
    auto image = filter->imageFromCurrentlyProcessedOutput();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelSize(), (plat::Size { 640, 480 }));
    // The call after the texture tells the target the forced size.
    EXPECT_EQ(target->calls.at(1), "size 640x480 @0");

    filter->forceProcessingAtSize({ 320, 240 });
    // The old framebuffer no longer holds a frame of the wanted size.
    EXPECT_FALSE(filter->imageFromCurrentlyProcessedOutput());
    // The next frame fills a framebuffer at 320 × 240, and the bottom-right pixel holds the solid
    // colour.
    source->processImage();
    image = filter->imageFromCurrentlyProcessedOutput();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelSize(), (plat::Size { 320, 240 }));
    EXPECT_EQ(describe(image->pixelAt(319, 239)), describe({ 10, 20, 30, 255 }));
    // One framebuffer for each forced size.
    EXPECT_EQ(filter->framebuffersMade, 2);
}

TEST(FxFilter, ForcedAspectSizeFitsTheInputAndTheSameSizeMakesNoSecondFramebuffer)
{
    auto source = std::make_shared<FxPicture>(solidColour(1280, 720, { 70, 80, 90, 255 }));
    auto filter = std::make_shared<CountingFilter>();
    auto target = std::make_shared<RecordingTarget>();
    // Fitting 1280 × 720 inside 480 × 480 keeps the aspect ratio: width 480, height 720 × 480 /
    // 1280 = 270.
    filter->forceProcessingAtSizeRespectingAspectRatio({ 480, 480 });
    source->addTarget(filter);
    filter->addTarget(target);
    source->processImage();
    // The same box again gives the same 480 × 270, so no new framebuffer is made.
    filter->forceProcessingAtSizeRespectingAspectRatio({ 480, 480 });
    source->processImage();

    EXPECT_EQ(target->calls, (Calls { "texture @0", "size 480x270 @0", "frame invalid", "size 480x270 @0", "frame invalid" }));
    EXPECT_EQ(filter->outputFrameSize(), (plat::Size { 480, 270 }));
    auto image = filter->imageFromCurrentlyProcessedOutput();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelSize(), (plat::Size { 480, 270 }));
    EXPECT_EQ(filter->framebuffersMade, 1);

    // A zero size ends forcing, so the next frame is 1280 × 720 and needs a second framebuffer.
    filter->forceProcessingAtSizeRespectingAspectRatio(plat::Size::zero());
    source->processImage();
    EXPECT_EQ(filter->outputFrameSize(), (plat::Size { 1280, 720 }));
    EXPECT_EQ(filter->framebuffersMade, 2);
}

TEST(FxFilter, AfterTheFirstStageChangesSizeTheNextStageStillSeesThePicture)
{
    const plat::Image wide = distinctColours(4, 2);
    auto spare = std::make_shared<FxPicture>(wide);
    auto source = std::make_shared<FxPicture>(wide);
    auto stageOne = std::make_shared<FxFilter>();
    auto stageTwo = std::make_shared<FxFilter>();
    source->addTarget(stageOne);
    stageOne->addTarget(stageTwo);
    source->processImage();
    auto before = stageTwo->imageFromCurrentlyProcessedOutput();
    ASSERT_TRUE(before);
    // Before the turn, both stages pass the 4 × 2 picture through unchanged.
    expectSamePixels(*before, wide);

    // Frees a lower texture name: a stage that made itself a new texture now
    // would get a name its targets were never given.
    spare.reset();
    // A quarter turn makes the first stage 2 × 4.
    stageOne->setInputRotation(kFxRotateLeft, 0);
    source->processImage();
    auto after = stageTwo->imageFromCurrentlyProcessedOutput();
    ASSERT_TRUE(after);
    // Turned left, output (x, y) shows input (3 − y, x) in a 2 × 4 image.
    ASSERT_EQ(after->pixelSize(), (plat::Size { 2, 4 }));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(describe(after->pixelAt(x, y)), describe(wide.pixelAt(3 - y, x))) << x << ", " << y;
}

TEST(FxFilter, ReattachingRemakesTheFramebufferOnlyWhenTheSizeDiffers)
{
    auto filter = std::make_shared<CountingFilter>();
    auto wide = std::make_shared<FxPicture>(distinctColours(4, 2));
    auto sameSize = std::make_shared<FxPicture>(solidColour(4, 2, { 1, 2, 250, 255 }));
    auto tall = std::make_shared<FxPicture>(distinctColours(2, 3));

    wide->addTarget(filter);
    wide->processImage();
    // Removing its only source resets the filter's output size to zero.
    wide->removeTarget(filter);
    EXPECT_EQ(filter->outputFrameSize(), plat::Size::zero());

    sameSize->addTarget(filter);
    sameSize->processImage();
    // A new source with the same 4 × 2 size reuses the framebuffer, and the pixels read back are
    // the new picture's.
    EXPECT_EQ(filter->framebuffersMade, 1);
    auto image = filter->imageFromCurrentlyProcessedOutput();
    ASSERT_TRUE(image);
    EXPECT_EQ(describe(image->pixelAt(3, 1)), describe({ 1, 2, 250, 255 }));
    sameSize->removeTarget(filter);

    tall->addTarget(filter);
    tall->processImage();
    // A 2 × 3 source needs a second framebuffer.
    EXPECT_EQ(filter->framebuffersMade, 2);
    image = filter->imageFromCurrentlyProcessedOutput();
    ASSERT_TRUE(image);
    expectSamePixels(*image, distinctColours(2, 3));
}

TEST(FxFilter, NoFrameOrAnEmptyPictureGivesNoImageInsteadOfStopping)
{
    auto filter = std::make_shared<FxFilter>();
    // No image comes back before any frame, or for an empty picture, and neither call stops the
    // program.
    EXPECT_FALSE(filter->imageFromCurrentlyProcessedOutput());
    EXPECT_FALSE(filter->imageByFilteringImage(plat::Image()));

    ASSERT_TRUE(filter->imageByFilteringImage(distinctColours(4, 2)));
    // Not the previous picture either.
    EXPECT_FALSE(filter->imageByFilteringImage(plat::Image()));

    // An empty picture with smooth scaling turned on.
    auto empty = std::make_shared<FxPicture>(plat::Image(), true);
    auto target = std::make_shared<RecordingTarget>();
    empty->addTarget(filter);
    filter->addTarget(target);
    empty->processImage();
    // The target is told the texture when attached, but gets no size or frame for the empty
    // picture.
    EXPECT_EQ(target->calls, (Calls { "texture @0" }));
}

TEST(FxFilter, UniformSettersReachTheShader)
{
    auto filter = std::make_shared<FxFilter>(
        "uniform int part; uniform lowp float amount; uniform highp vec2 point; uniform highp vec2 size; "
        "uniform lowp vec3 tint; uniform lowp vec4 shade; uniform lowp float weights[3]; "
        "void main() { lowp vec4 colour = vec4(amount, point.x, point.y, 1.0); "
        "if (part == 1) colour = vec4(size.x, size.y, tint.z, 1.0); "
        "if (part == 2) colour = vec4(shade.x, shade.y, shade.w, 1.0); "
        "if (part == 3) colour = vec4(weights[0], weights[1], weights[2], 1.0); "
        "gl_FragColor = colour; }");
    // Values map to bytes as value × 255, rounded: 0.2 → 51, 0.4 → 102, 0.6 → 153, 0.8 → 204.
    const float tint[3] = { 0, 0, 0.6f };
    const float shade[4] = { 0.2f, 0.4f, 0, 0.8f };
    const float weights[3] = { 1, 0.5f, 0.25f };
    filter->setFloat(0.2f, "amount");
    filter->setPoint({ 0.4, 0.6 }, "point");
    filter->setSize({ 0.8, 1.0 }, "size");
    filter->setFloatVec3(tint, "tint");
    filter->setFloatVec4(shade, "shade");
    filter->setFloatArray(weights, 3, "weights");

    // One expected colour per value of part: amount with point; size with tint.z; shade x, y and
    // w; then the three weights, where 0.5 gives 128 and 0.25 gives 64.
    const Pixel expected[] = { { 51, 102, 153, 255 }, { 204, 255, 153, 255 }, { 51, 102, 204, 255 }, { 255, 128, 64, 255 } };
    auto picture = solidColour(1, 1, { 0, 0, 0, 255 });
    for (int part = 0; part < 4; ++part) {
        // Changing part picks which uniforms the next render writes out.
        filter->setInteger(part, "part");
        auto result = filter->imageByFilteringImage(picture);
        ASSERT_TRUE(result);
        Pixel got = result->pixelAt(0, 0);
        // One step of tolerance absorbs rounding from float to byte.
        EXPECT_NEAR(got.red, expected[part].red, 1) << part;
        EXPECT_NEAR(got.green, expected[part].green, 1) << part;
        EXPECT_NEAR(got.blue, expected[part].blue, 1) << part;
    }
}

TEST(FxFilter, AFramebufferLargerThanTheDriverAllowsStopsAsIncomplete)
{
    // One past the largest texture width this device allows.
    const int tooWide = FxOpenGLESContext::maximumTextureSizeForThisDevice() + 1;
    auto source = std::make_shared<FxPicture>(solidColour(2, 2, { 1, 2, 3, 255 }));
    auto filter = std::make_shared<FxFilter>();
    // Forcing this width makes the filter's framebuffer wider than any texture can be.
    filter->forceProcessingAtSize({ double(tooWide), 1 });
    source->addTarget(filter);
    try {
        source->processImage();
        FAIL() << "a framebuffer wider than any texture";
    } catch (const plat::FatalError& error) {
        // The error message carries the framebuffer status reported for the incomplete attachment.
        EXPECT_EQ(error.message(), plat::format("Incomplete filter FBO: %d", GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT));
    }
}

// Which shaders may read their input at the nearest texel: only those that
// provably read it at the pixel they draw, and nothing they cannot be sure of.
TEST(FxFilter, OnlyAShaderReadingItsInputAtItsOwnPixelQualifiesForNearestReads)
{
    // Declarations that every case's fragment body relies on.
    const std::string head = "varying highp vec2 textureCoordinate;\nuniform sampler2D inputImageTexture;\n";
    const struct {
        const char* name;
        std::string vertex;
        std::string fragmentBody;
        bool qualifies;
    } cases[] = {
        { "pass-through", kFxVertexShaderString, "void main() { gl_FragColor = texture2D(inputImageTexture, textureCoordinate); }", true },
        { "maths on the coordinate", kFxVertexShaderString,
            "void main() { vec4 c = texture2D(inputImageTexture, textureCoordinate); gl_FragColor = c * textureCoordinate.x; }", true },
        { "offset read", kFxVertexShaderString,
            "void main() { gl_FragColor = texture2D(inputImageTexture, textureCoordinate + vec2(0.01)); }", false },
        { "shadowing local", kFxVertexShaderString,
            "void main() { highp vec2 textureCoordinate = vec2(0.5); gl_FragColor = texture2D(inputImageTexture, textureCoordinate); }", false },
        { "macro", kFxVertexShaderString,
            "#define textureCoordinate vec2(0.5)\nvoid main() { gl_FragColor = texture2D(inputImageTexture, textureCoordinate); }", false },
        { "sampler handed to a function", kFxVertexShaderString,
            "vec4 f(sampler2D s) { return texture2D(s, vec2(0.0)); }\nvoid main() { gl_FragColor = f(inputImageTexture); }", false },
        { "another vertex shader", kFxTwoInputVertexShaderString,
            "void main() { gl_FragColor = texture2D(inputImageTexture, textureCoordinate); }", false },
    };
    // Only a read at the untouched varying qualifies, whatever is done with the result afterwards.
    // An offset moves the read point, and a local variable or a macro replaces the coordinate. A
    // sampler passed to a function is read at a point the check does not follow, and the two-input
    // vertex shader is not accepted.
    for (const auto& each : cases)
        EXPECT_EQ(fxShaderReadsInputOnlyAtItsPixel(each.vertex, head + each.fragmentBody), each.qualifies) << each.name;
}
