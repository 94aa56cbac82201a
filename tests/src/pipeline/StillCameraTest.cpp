/*
 * Checks the still-photo path: a capture runs through the filter graph attached to the camera and
 * comes back processed up to a chosen filter, either as an image, as JPEG or PNG bytes, or as an
 * error. Each capture is asynchronous. Its completion fills an Outcome under that Outcome's mutex.
 * The test turns the main loop with pumpUntil until done is set, and only then reads any field.
 */
#include "LookTestSupport.hpp"

#include "platform/media/MediaError.hpp"
#include "src/pipeline/FxColorAdjustmentFilters.hpp"
#include "src/pipeline/FxStillCamera.hpp"
#include "tests/support/TestSupport.hpp"

#include <atomic>
#include <mutex>

using pipelinetest::describe;
using pipelinetest::Pixel;
using pipelinetest::RecordingTarget;

namespace {

// Filled by a capture completion and polled by the test. The mutex guards every field because the
// completion and the polling need not run on the same thread, so reads go through isDone or take
// the lock.
struct Outcome {
    std::mutex mutex;
    bool done { false };
    std::optional<plat::Image> image;
    std::optional<plat::Data> data;
    std::optional<plat::Error> error;

    bool isDone()
    {
        std::lock_guard lock(mutex);
        return done;
    }
};

}

TEST(FxStillCamera, APhotoRunsThroughTheGraphAndComesAsImageJpegAndPng)
{
    auto camera = FxStillCamera::create();
    ASSERT_TRUE(camera->photoOutput());
    EXPECT_EQ(camera->captureSession()->sessionPreset(), plat::kCaptureSessionPresetPhoto);
    EXPECT_EQ(camera->photoOutput()->pixelFormat(), plat::PixelFormat::BGRA32);
    auto plain = std::make_shared<FxFilter>();
    auto invert = std::make_shared<FxColorInvertFilter>();
    camera->addTarget(plain);
    camera->addTarget(invert);

    Outcome photo;
    camera->capturePhotoAsImageProcessedUpToFilter(
        invert, [&](std::optional<plat::Image> image, std::optional<plat::Error> error) {
            std::lock_guard lock(photo.mutex);
            photo.image = std::move(image);
            photo.error = std::move(error);
            photo.done = true;
        });
    ASSERT_TRUE(lctest::pumpUntil([&] { return photo.isDone(); }));
    ASSERT_TRUE(photo.image);
    EXPECT_FALSE(photo.error);
    // The product is compared, so the check holds whichever way round the photo's width and height
    // come out.
    EXPECT_EQ(photo.image->pixelWidth() * photo.image->pixelHeight(), 2592 * 1936);
    // The plain filter is a sibling of invert on the same camera, so it holds the same photo
    // unchanged and serves as the reference.
    auto unfiltered = plain->imageFromCurrentlyProcessedOutput();
    ASSERT_TRUE(unfiltered);
    for (auto [x, y] : { std::pair { 10, 10 }, { 700, 300 }, { 1500, 1200 } }) {
        const Pixel original = unfiltered->pixelAt(x, y);
        // Each colour channel is expected inverted and alpha kept: a reference red of 200 should
        // read 55 in the inverted photo.
        const Pixel want { static_cast<std::uint8_t>(255 - original.red),
            static_cast<std::uint8_t>(255 - original.green), static_cast<std::uint8_t>(255 - original.blue),
            original.alpha };
        EXPECT_NEAR_PIXEL(photo.image->pixelAt(x, y), want) << x << ", " << y;
    }

    Outcome jpeg, png;
    // The JPEG and PNG captures are started together and awaited together, with a longer pumpUntil
    // limit of 60.
    camera->capturePhotoAsJPEGProcessedUpToFilter(
        invert, [&](std::optional<plat::Data> data, std::optional<plat::Error> error) {
            std::lock_guard lock(jpeg.mutex);
            jpeg.data = std::move(data);
            jpeg.error = std::move(error);
            jpeg.done = true;
        });
    camera->capturePhotoAsPNGProcessedUpToFilter(
        invert, [&](std::optional<plat::Data> data, std::optional<plat::Error> error) {
            std::lock_guard lock(png.mutex);
            png.data = std::move(data);
            png.error = std::move(error);
            png.done = true;
        });
    ASSERT_TRUE(lctest::pumpUntil([&] { return jpeg.isDone() && png.isDone(); }, 60));
    ASSERT_TRUE(jpeg.data);
    ASSERT_GT(jpeg.data->size(), 2u);
    // Only the leading bytes of each encoding are checked here, not the rest of the data.
    EXPECT_EQ((*jpeg.data)[0], 0xFF);
    EXPECT_EQ((*jpeg.data)[1], 0xD8);
    ASSERT_TRUE(png.data);
    const plat::Data pngSignature { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    ASSERT_GT(png.data->size(), pngSignature.size());
    EXPECT_TRUE(std::equal(pngSignature.begin(), pngSignature.end(), png.data->begin()));
    // Decoding the PNG and comparing one pixel exactly with the earlier image capture relies on
    // two things: successive captures give the same picture at that point, and PNG keeps pixels
    // without loss.
    auto decoded = plat::Image::fromData(*png.data);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(describe(decoded->pixelAt(700, 300)), describe(photo.image->pixelAt(700, 300)));
}

TEST(FxStillCamera, AFailedCaptureGivesTheErrorAndNoImageAndPushesNothing)
{
    auto camera = FxStillCamera::create();
    auto target = std::make_shared<RecordingTarget>();
    auto invert = std::make_shared<FxColorInvertFilter>();
    camera->addTarget(invert);
    invert->addTarget(target);
    // Clears the calls made when the targets were attached, so the check below sees only what the
    // failed capture sends.
    target->calls.clear();
    camera->photoOutput()->setCaptureErrorForTesting(
        plat::mediaError(plat::kMediaErrorUnknown, "The lens is covered."));

    Outcome photo;
    camera->capturePhotoAsImageProcessedUpToFilter(
        invert, [&](std::optional<plat::Image> image, std::optional<plat::Error> error) {
            std::lock_guard lock(photo.mutex);
            photo.image = std::move(image);
            photo.error = std::move(error);
            photo.done = true;
        });
    ASSERT_TRUE(lctest::pumpUntil([&] { return photo.isDone(); }));
    EXPECT_FALSE(photo.image);
    ASSERT_TRUE(photo.error);
    EXPECT_EQ(photo.error->code, plat::kMediaErrorUnknown);
    EXPECT_TRUE(target->calls.empty());
    // Invert must hold no processed output, so the failed capture left no frame in the filter.
    EXPECT_FALSE(invert->imageFromCurrentlyProcessedOutput());
}
