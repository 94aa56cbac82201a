/*
 * Tests the two ends of a graph. FxRawData reads a frame back into bytes and tells its delegate of
 * each new frame. FxTextureInput feeds a texture the caller already owns into targets, and
 * FxTextureOutput hands each frame's texture to a delegate. Two small delegates record these
 * callbacks so the tests can compare counts and texture ids.
 */
#include "LookTestSupport.hpp"

#include "src/pipeline/FxColorAdjustmentFilters.hpp"
#include "src/pipeline/FxOpenGLESContext.hpp"
#include "src/pipeline/FxRawData.hpp"
#include "src/pipeline/FxTextureInput.hpp"
#include "src/pipeline/FxTextureOutput.hpp"

using pipelinetest::describe;
using pipelinetest::distinctColours;
using pipelinetest::Pixel;
using pipelinetest::RecordingTarget;
using pipelinetest::solidColour;

namespace {

// Prints a colour as a tuple of its four bytes, so failed comparisons show every channel.
std::string describe(const GPUByteColorVector& c)
{
    return plat::format("(%d, %d, %d, %d)", c.red, c.green, c.blue, c.alpha);
}

// A delegate that counts the frames reported and keeps the raw data object they came from.
struct CountingProcessor : FxRawDataProcessor {
    void newImageFrameAvailableFromDataSource(FxRawData& source) override
    {
        ++frames;
        lastSource = &source;
    }
    int frames { 0 };
    FxRawData* lastSource { nullptr };
};

// A delegate that records the texture id of each frame, in order.
struct RecordingTextureDelegate : FxTextureOutputDelegate {
    void newFrameReadyFromTextureOutput(FxTextureOutput& output) override { textures.push_back(output.texture()); }
    std::vector<GLuint> textures;
};

}

TEST(FxRawData, BeforeAnyFrameTheBytesAreZeroAndNothingIsRendered)
{
    // 4 × 3 pixels at four bytes each gives 48 bytes, all expected to be zero until a frame
    // arrives.
    FxRawData rawData({ 4, 3 });
    EXPECT_EQ(rawData.maximumOutputSize(), (plat::Size { 4, 3 }));
    const std::uint8_t* bytes = rawData.rawBytesForImage();
    ASSERT_TRUE(bytes);
    for (int i = 0; i < 4 * 3 * 4; ++i)
        ASSERT_EQ(bytes[i], 0) << i;
    // With nothing rendered, a colour read returns the default colour vector.
    EXPECT_EQ(describe(rawData.colorAtLocation({ 1, 1 })), describe(GPUByteColorVector {}));
}

TEST(FxRawData, AFrameRendersOnceOnTheFirstReadAndAgainAfterTheNextFrame)
{
    const Pixel red { 255, 0, 0, 255 }, blue { 0, 0, 255, 255 };
    auto first = std::make_shared<FxPicture>(solidColour(4, 4, red));
    auto second = std::make_shared<FxPicture>(solidColour(4, 4, blue));
    auto rawData = std::make_shared<FxRawData>(plat::Size { 4, 4 });
    auto processor = std::make_shared<CountingProcessor>();
    rawData->setDelegate(processor);
    first->addTarget(rawData);
    first->processImage();
    // Processing the picture tells the delegate once and passes the raw data object itself.
    EXPECT_EQ(processor->frames, 1);
    EXPECT_EQ(processor->lastSource, rawData.get());
    EXPECT_EQ(describe(rawData->colorAtLocation({ 2, 2 })), describe(GPUByteColorVector { 255, 0, 0, 255 }));

    // A new texture without a new frame: the second read in the frame does
    // not render again.
    rawData->setInputTexture(second->outputTexture(), 0);
    EXPECT_EQ(describe(rawData->colorAtLocation({ 2, 2 })), describe(GPUByteColorVector { 255, 0, 0, 255 }));
    // Announcing a frame marks the bytes as stale, so the next read renders the blue texture.
    rawData->newFrameReadyAtTime(plat::MediaTime::invalid());
    EXPECT_EQ(processor->frames, 2);
    EXPECT_EQ(describe(rawData->colorAtLocation({ 2, 2 })), describe(GPUByteColorVector { 0, 0, 255, 255 }));
}

TEST(FxRawData, ColorAtLocationCountsFromTheTopAndClampsPointsOutside)
{
    // Each pixel differs; y' = height − y picks the row, so y = k reads the
    // picture's row k − 1 and y = 0 its top row.
    const plat::Image picture = distinctColours(6, 4);
    auto source = std::make_shared<FxPicture>(picture);
    auto rawData = std::make_shared<FxRawData>(plat::Size { 6, 4 });
    source->addTarget(rawData);
    source->processImage();
    auto asPixel = [](GPUByteColorVector c) { return Pixel { c.red, c.green, c.blue, c.alpha }; };
    struct Case {
        plat::Point location;
        int x, y;
    };
    // (-5, -5) clamps to the first pixel, (700, 600) to the last column and row, and (9, 1) clamps
    // only x, to 5.
    const Case cases[] = {
        { { -5, -5 }, 0, 0 },
        { { 2, 2 }, 2, 1 },
        { { 3, 4 }, 3, 3 },
        { { 700, 600 }, 5, 3 },
        { { 9, 1 }, 5, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(asPixel(rawData->colorAtLocation(c.location))), describe(picture.pixelAt(c.x, c.y)))
            << c.location.x << ", " << c.location.y;
}

TEST(FxTextureInput, FeedsTheCallersTextureToItsTargetsAndLeavesItAlive)
{
    auto picture = std::make_shared<FxPicture>(solidColour(4, 2, { 51, 102, 153, 255 }));
    const GLuint texture = picture->outputTexture();
    {
        auto lonely = std::make_shared<FxTextureInput>(texture, plat::Size { 4, 2 });
        // An input with no targets can process and be destroyed, and the texture is still usable
        // by the next input.
        lonely->processTexture();
    }
    auto input = std::make_shared<FxTextureInput>(texture, plat::Size { 4, 2 });
    EXPECT_EQ(input->outputTexture(), texture);
    auto recorder = std::make_shared<RecordingTarget>(1);
    auto invert = std::make_shared<FxColorInvertFilter>();
    input->addTarget(recorder);
    input->addTarget(invert);
    input->processTexture();
    EXPECT_EQ(recorder->lastTexture, texture);
    EXPECT_EQ(recorder->calls, (std::vector<std::string> { "texture @1", "size 4x2 @1", "frame invalid" }));
    auto inverted = invert->imageFromCurrentlyProcessedOutput();
    ASSERT_TRUE(inverted);
    // Inverting 51, 102 and 153 gives 204, 153 and 102, and the near comparison allows small
    // rounding differences.
    EXPECT_NEAR_PIXEL(inverted->pixelAt(3, 1), (Pixel { 204, 153, 102, 255 }));

    input.reset();
    // GL queries need a current context, so the shared one is made current before checking that
    // the texture outlived the input.
    FxOpenGLESContext::useImageProcessingContext();
    EXPECT_TRUE(glIsTexture(texture));
}

TEST(FxTextureOutput, HandsItsDelegateTheTextureOfEachFrame)
{
    auto picture = std::make_shared<FxPicture>(solidColour(2, 2, { 1, 2, 3, 255 }));
    auto filter = std::make_shared<FxGammaFilter>();
    auto output = std::make_shared<FxTextureOutput>();
    auto delegate = std::make_shared<RecordingTextureDelegate>();
    output->setDelegate(delegate);
    picture->addTarget(filter);
    filter->addTarget(output);
    picture->processImage();
    // Two frames give two delegate calls, both with the filter's single output texture.
    picture->processImage();
    EXPECT_EQ(delegate->textures, (std::vector<GLuint> { filter->outputTexture(), filter->outputTexture() }));
    EXPECT_NE(filter->outputTexture(), 0u);
}
