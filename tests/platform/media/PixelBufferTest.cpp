/*
 * Tests for PixelBuffer's locking and row stride, the checks SampleBuffer makes when built,
 * CameraTestPattern's number strip and moving colour bars, and CaptureDevice's pool of frame
 * buffers. Most pattern tests render into a locked buffer, unlock it, and then read the result
 * back through pictureOf, which takes its own lock. shrunk then subsamples that picture, so the
 * number can be read from a smaller copy.
 */
#include "platform/media/PixelBuffer.hpp"
#include "platform/core/Exception.hpp"
#include "platform/media/CameraTestPattern.hpp"
#include "platform/media/CaptureDevice.hpp"
#include "platform/media/SampleBuffer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using plat::PixelBuffer;

namespace {

// The buffer's pixels as an RGBA picture, rows packed.
plat::Image pictureOf(PixelBuffer& buffer)
{
    // Locks are counted, so this works whether or not the caller still holds a lock of its own.
    buffer.lockBaseAddress();
    plat::Data rgba;
    for (int y = 0; y < buffer.height(); ++y) {
        // Each row starts at bytesPerRow, not at width × 4, so any padding at the end of a row is
        // skipped.
        const std::uint8_t* row = buffer.baseAddress() + buffer.bytesPerRow() * y;
        for (int x = 0; x < buffer.width(); ++x)
            rgba.insert(rgba.end(), { row[x * 4 + 2], row[x * 4 + 1], row[x * 4], row[x * 4 + 3] });
    }
    buffer.unlockBaseAddress();
    return plat::Image(buffer.width(), buffer.height(), plat::PixelLayout::RGBA, std::move(rgba));
}

// Every `step`-th pixel in both directions: a picture shown smaller.
plat::Image shrunk(const plat::Image& picture, int step)
{
    plat::Data rgba;
    for (int y = 0; y < picture.pixelHeight(); y += step)
        for (int x = 0; x < picture.pixelWidth(); x += step) {
            auto p = picture.pixelAt(x, y);
            rgba.insert(rgba.end(), { p.red, p.green, p.blue, p.alpha });
        }
    // Sizes round up to match the loops: a width of 97 with step 4 visits x = 0, 4, …, 96, which
    // is 25 pixels, and (97 + 3) / 4 = 25.
    return plat::Image((picture.pixelWidth() + step - 1) / step, (picture.pixelHeight() + step - 1) / step,
        plat::PixelLayout::RGBA, std::move(rgba));
}

}

TEST(PixelBuffer, BytesAreReachableOnlyWhileLockedAndRowsKeepTheirStride)
{
    // Three pixels need 12 bytes, so a stride of 16 leaves 4 bytes of padding per row, and
    // dataSize is 16 × 2 = 32.
    auto buffer = PixelBuffer::create(3, 2, 16);
    EXPECT_EQ(buffer->bytesPerRow(), 16u);
    EXPECT_EQ(buffer->dataSize(), 32u);
    EXPECT_EQ(buffer->baseAddress(), nullptr);
    // Two locks and one unlock still leave the address reachable. Only the unlock that matches the
    // first lock hides it, and unlocking once more than was locked throws.
    buffer->lockBaseAddress();
    buffer->lockBaseAddress();
    buffer->unlockBaseAddress();
    ASSERT_NE(buffer->baseAddress(), nullptr);
    buffer->unlockBaseAddress();
    EXPECT_EQ(buffer->baseAddress(), nullptr);
    EXPECT_THROW(buffer->unlockBaseAddress(), plat::Exception);

    // Without a stride, rows are packed at 4 bytes per pixel (5 × 4 = 20). A stride of 19 is short
    // of those 20 bytes.
    EXPECT_EQ(PixelBuffer::create(5, 1)->bytesPerRow(), 20u);
    EXPECT_THROW(PixelBuffer::create(5, 1, 19), plat::Exception);
}

TEST(PixelBuffer, AudioSamplesMustFillTheirBytesExactly)
{
    auto format = plat::AudioFormat::linearPCM16(44100, 1);
    // 1024 mono frames of 16 bits fill exactly 2048 bytes, so the 2047 bytes below must be
    // refused. The time passed in comes back as the output timestamp, and 2048/88200 compares
    // equal to 1024/44100.
    auto sample = plat::SampleBuffer::createWithAudio(format, plat::Data(2048), 1024, plat::MediaTime::make(1024, 44100));
    EXPECT_EQ(sample->mediaType(), plat::MediaType::Audio);
    EXPECT_EQ(sample->imageBuffer(), nullptr);
    EXPECT_EQ(sample->duration(), plat::MediaTime::make(1024, 44100));
    EXPECT_EQ(sample->outputPresentationTimeStamp(), plat::MediaTime::make(2048, 88200));
    EXPECT_THROW(plat::SampleBuffer::createWithAudio(format, plat::Data(2047), 1024, {}), plat::Exception);
    EXPECT_THROW(plat::SampleBuffer::createWithImageBuffer(nullptr, {}), plat::Exception);
}

TEST(CameraTestPattern, TheFrameNumberReadsBackAtAnySizeAndAfterShrinking)
{
    // The largest number uses 24 bits, so every bit of the strip is exercised.
    const std::uint64_t numbers[] = { 0, 1, 2, 30, 0x5A5A5A, (1u << 24) - 1 };
    const int sizes[][2] = { { 640, 480 }, { 1280, 720 }, { 97, 41 } };
    for (auto number : numbers)
        for (auto& size : sizes) {
            // The stride is 12 bytes longer than the pixels need, so reading back must respect
            // bytesPerRow. The 97 × 41 size also tests an odd, narrow picture.
            auto buffer = PixelBuffer::create(size[0], size[1], size[0] * 4 + 12);
            buffer->lockBaseAddress();
            plat::CameraTestPattern::render(*buffer, number);
            buffer->unlockBaseAddress();
            auto picture = pictureOf(*buffer);
            EXPECT_EQ(plat::CameraTestPattern::frameNumberInPicture(picture), number) << size[0];
            // Only the two wider sizes are also read after shrinking by 4, which gives 160 and 320
            // pixels across.
            if (size[0] > 200) {
                EXPECT_EQ(plat::CameraTestPattern::frameNumberInPicture(shrunk(picture, 4)), number) << size[0];
            }
        }
}

TEST(CameraTestPattern, BarsMoveWithTheFrameAndAFlatColourHasNoNumber)
{
    // At 640 wide the 8 bars are 80 pixels each, so x = 440 is the middle of bar 5.
    auto buffer = PixelBuffer::create(640, 480);
    buffer->lockBaseAddress();
    plat::CameraTestPattern::render(*buffer, 0);
    buffer->unlockBaseAddress();
    auto first = pictureOf(*buffer);
    // Bar 5 of 8 is red; below the strip, the bars run across the picture.
    EXPECT_EQ(first.pixelAt(5 * 80 + 40, 300), (plat::Image::Pixel { 255, 0, 0, 255 }));
    EXPECT_EQ(first.pixelAt(5 * 80 + 40, 300), plat::CameraTestPattern::barColourAt(5 * 80 + 40, 640, 0));

    buffer->lockBaseAddress();
    // Moving one bar of 80 pixels in 10 frames means the bars shift 8 pixels per frame.
    plat::CameraTestPattern::render(*buffer, 10);
    buffer->unlockBaseAddress();
    // Ten frames later the bars have moved left by 80 pixels: one bar.
    EXPECT_EQ(pictureOf(*buffer).pixelAt(4 * 80 + 40, 300), (plat::Image::Pixel { 255, 0, 0, 255 }));

    buffer->lockBaseAddress();
    // fill paints every pixel in one colour with alpha 255, leaving no strip to read, so
    // frameNumberInPicture gives nullopt.
    plat::CameraTestPattern::fill(*buffer, 10, 128, 250);
    buffer->unlockBaseAddress();
    auto flat = pictureOf(*buffer);
    EXPECT_EQ(flat.pixelAt(0, 0), (plat::Image::Pixel { 10, 128, 250, 255 }));
    EXPECT_EQ(flat.pixelAt(639, 479), (plat::Image::Pixel { 10, 128, 250, 255 }));
    EXPECT_EQ(plat::CameraTestPattern::frameNumberInPicture(flat), std::nullopt);

    // Below the strip every pixel is its bar, also once the bars have gone
    // round more than once and at a width the shift does not divide.
    for (const int width : { 640, 97 })
        for (const std::uint64_t number : { std::uint64_t(3), std::uint64_t(161), std::uint64_t(1234567) }) {
            // A height of 64 leaves row 40 below the strip.
            auto frame = PixelBuffer::create(width, 64);
            frame->lockBaseAddress();
            plat::CameraTestPattern::render(*frame, number);
            frame->unlockBaseAddress();
            const auto picture = pictureOf(*frame);
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(picture.pixelAt(x, 40), plat::CameraTestPattern::barColourAt(x, width, number))
                    << width << " " << number << " " << x;
        }
}

TEST(CaptureDevice, FramesComeFromAPoolWhoseBuffersComeBackOnceLetGo)
{
    // The pool is keyed by frame size. While at most two frames are held at once, every later 640
    // × 480 capture reuses one of the two warm-up buffers.
    auto camera = plat::CaptureDevice::createCamera(plat::CaptureDevicePosition::Back, "Back Camera");
    // Warm-up: two frames held at once, as a frame in flight and the next.
    auto first = camera->captureFrame(640, 480, 0);
    auto second = camera->captureFrame(640, 480, 1);
    ASSERT_NE(first, second);
    const std::set<const PixelBuffer*> warmedUp { first.get(), second.get() };
    first.reset();
    second.reset();
    for (std::uint64_t number = 2; number < 12; ++number) {
        auto held = camera->captureFrame(640, 480, number);
        auto next = camera->captureFrame(640, 480, number + 100);
        // Both frames held together must come from the warm-up pair, so no third buffer is made.
        EXPECT_TRUE(warmedUp.count(held.get()) && warmedUp.count(next.get())) << number;
        // A reused buffer holds the new frame, not the old one.
        EXPECT_EQ(plat::CameraTestPattern::frameNumberInPicture(pictureOf(*held)), number);
        EXPECT_EQ(plat::CameraTestPattern::frameNumberInPicture(pictureOf(*next)), number + 100);
    }
    // Another size has buffers of its own.
    auto still = camera->captureFrame(320, 240, 5);
    EXPECT_FALSE(warmedUp.count(still.get()));
    EXPECT_EQ(still->width(), 320);

    // A painted picture starts from a clean frame even in a used buffer.
    camera->showPicture([](PixelBuffer& buffer, std::uint64_t) { buffer.baseAddress()[0] = 7; });
    auto painted = camera->captureFrame(640, 480, 0);
    EXPECT_TRUE(warmedUp.count(painted.get()));
    painted->lockBaseAddress();
    EXPECT_EQ(painted->baseAddress()[0], 7);
    // Every byte after the painted one is zero, even though this buffer earlier held a full
    // pattern.
    EXPECT_TRUE(std::all_of(painted->baseAddress() + 1, painted->baseAddress() + painted->dataSize(),
        [](std::uint8_t byte) { return byte == 0; }));
    painted->unlockBaseAddress();
}
