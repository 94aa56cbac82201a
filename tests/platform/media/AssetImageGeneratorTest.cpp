/*
 * Writes short test movies whose frames show their own frame numbers, then checks
 * AssetImageGenerator against them. It must pick the right frame for a time in both fragmented and
 * plain files, scale within a maximum size without enlarging, and fail with a media error on bad
 * files. Each picture is checked by reading its drawn number with CameraTestPattern.
 */
#include "MovieTestSupport.hpp"

#include "platform/core/Files.hpp"
#include "platform/media/AssetImageGenerator.hpp"
#include "platform/media/CameraTestPattern.hpp"
#include "platform/media/MediaError.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <fstream>

using namespace mediatest;
using plat::AssetImageGenerator;
using plat::CameraTestPattern;

namespace {

// Three seconds at 24 frames a second: key frames at frames 0, 30 and 60.
std::filesystem::path threeSecondMovie(const char* name, plat::MediaTime fragmentInterval)
{
    // 72 frames at 24 a second make the three seconds; a one-second MediaTime writes fragments of
    // that length, while an invalid one writes an unfragmented movie.
    auto path = plat::documentsDirectory() / name;
    TestMovie movie;
    movie.frames = 72;
    movie.audioBuffers = 130;
    movie.fragmentInterval = fragmentInterval;
    // A failed write counts as a test failure, but the path is still returned.
    EXPECT_TRUE(writeTestMovie(path, movie));
    return path;
}

}

TEST(AssetImageGeneratorTest, GivesTheLastFrameStartingAtOrBeforeTheTimeInFragmentedAndPlainMovies)
{
    struct Case {
        double seconds;
        std::uint64_t frame;
    };
    // Each time maps to the latest frame starting at or before it: 1.02 seconds is 24.48 frames,
    // so frame 24. Times outside the movie clamp to its first or last frame.
    const Case cases[] = {
        { 0, 0 },
        { 0.5, 12 },
        { 1.0, 24 },
        { 1.02, 24 },
        { 29 / 24.0, 29 },  // the last frame before a key frame
        { 30 / 24.0, 30 },  // the key frame itself
        { 2.0, 48 },
        { 71 / 24.0, 71 },
        { 10, 71 },         // past the end: the last frame
        { -1, 0 },          // before the start: the first frame
    };
    const auto fragmented = threeSecondMovie("fragmented.m4v", plat::MediaTime::make(1, 1));
    const auto plain = threeSecondMovie("plain.m4v", plat::MediaTime::invalid());
    for (const auto& movie : { fragmented, plain }) {
        for (const auto& c : cases) {
            SCOPED_TRACE(movie.filename().string() + " at " + std::to_string(c.seconds));
            plat::Error error;
            auto image = AssetImageGenerator(movie).copyImageAtTime(c.seconds, &error);
            ASSERT_EQ(image.pixelWidth(), 320) << error.localizedDescription();
            ASSERT_EQ(image.pixelHeight(), 180);
            EXPECT_EQ(CameraTestPattern::frameNumberInPicture(image), c.frame);
        }
    }
}

TEST(AssetImageGeneratorTest, ScalesToFitOrToCoverTheMaximumSizeButNeverUp)
{
    const auto movie = threeSecondMovie("scaled.m4v", plat::MediaTime::make(1, 1));
    struct Case {
        plat::Size maximum;
        bool fills;
        int width;
        int height;
    };
    // From 320x180: fitting into 160x160 halves both sides to 160x90, while filling it scales by
    // 160/180 to give 284x160. Filling 640x640 would scale up, so the size stays, and a zero
    // maximum leaves the size unchanged.
    const Case cases[] = {
        { { 160, 160 }, false, 160, 90 },
        { { 160, 160 }, true, 284, 160 },
        { { 640, 640 }, true, 320, 180 },
        { { 0, 0 }, false, 320, 180 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.maximum.width) + (c.fills ? " filled" : " fitted"));
        AssetImageGenerator generator(movie);
        generator.setMaximumSize(c.maximum);
        generator.setScalesToFill(c.fills);
        // 1.5 seconds at 24 frames a second is frame 36, at every scale.
        auto image = generator.copyImageAtTime(1.5);
        EXPECT_EQ(image.pixelWidth(), c.width);
        EXPECT_EQ(image.pixelHeight(), c.height);
        EXPECT_EQ(CameraTestPattern::frameNumberInPicture(image), std::uint64_t(36));
    }
}

TEST(AssetImageGeneratorTest, AMissingFileOrOneThatIsNoMovieGivesNoPictureAndAnError)
{
    const auto notAMovie = plat::documentsDirectory() / "notes.m4v";
    // A file with a movie's extension that holds plain text.
    std::ofstream(notAMovie) << "not a movie at all";
    for (const auto& path : { plat::documentsDirectory() / "missing.m4v", notAMovie }) {
        SCOPED_TRACE(path.string());
        plat::Error error;
        EXPECT_TRUE(AssetImageGenerator(path).copyImageAtTime(1, &error).isEmpty());
        EXPECT_EQ(error.domain, plat::kMediaErrorDomain);
    }
}
