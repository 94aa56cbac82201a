// A movie stored on its side with a display matrix (a phone's portrait
// movie): the track's preferred transform, stills turned upright, and
// trimmed copies that keep the turn in FFmpeg's and GStreamer's reading.

#include "tests/platform/media/TurnedMovie.hpp"
#include "tests/platform/media/MovieTestSupport.hpp"

#include "platform/core/Files.hpp"
#include "platform/media/Asset.hpp"
#include "platform/media/AssetImageGenerator.hpp"
#include "platform/media/MovieTrim.hpp"

#include <gtest/gtest.h>

using namespace mediatest;

namespace {

struct Turn {
    int rotation;
    // The preferred transform the platform gives such a track, frames
    // stored at 160 × 90 (90 × 160 for the half turn).
    plat::AffineTransform transform;
};

const Turn kTurns[] = {
    { -90, { 0, 1, -1, 0, 90, 0 } },
    { 90, { 0, -1, 1, 0, 0, 160 } },
    { 180, { -1, 0, 0, -1, 90, 160 } },
};

// Skipped without the tools that make the movies and read them back.
struct TurnedMovieTest : ::testing::Test {
    void SetUp() override
    {
        if (!turnedMovieToolsInstalled())
            GTEST_SKIP() << "ffmpeg and GStreamer's tools are not installed (scripts/setup installs them)";
    }
    // The movie turned by `rotation`, made afresh; empty when ffmpeg could not.
    static std::filesystem::path turnedMovie(int rotation)
    {
        const auto movie = lctest::testHome() / ("turned" + std::to_string(rotation) + ".mov");
        return makeTurnedMovie(movie, rotation) ? movie : std::filesystem::path {};
    }
    // A movie without a display matrix; empty when it could not be written.
    static std::filesystem::path plainMovie()
    {
        const auto movie = lctest::testHome() / "plain.mov";
        TestMovie recipe;
        recipe.audioBuffers = 0;
        return writeTestMovie(movie, recipe) ? movie : std::filesystem::path {};
    }
};

std::string gstreamerTag(int rotation)
{
    // GStreamer names the clockwise turn that shows the picture.
    return "rotate-" + std::to_string((360 - rotation) % 360);
}

}

TEST_F(TurnedMovieTest, TheTrackCarriesTheTurnAndTheStillsGeneratorTurnsItsPictureUprightOnlyWhenAsked)
{
    for (const auto& turn : kTurns) {
        SCOPED_TRACE(turn.rotation);
        const auto movie = turnedMovie(turn.rotation);
        ASSERT_FALSE(movie.empty());
        const auto tracks = plat::Asset::createWithURL(movie)->tracksWithMediaType(plat::MediaType::Video);
        ASSERT_EQ(tracks.size(), 1u);
        EXPECT_EQ(tracks[0].preferredTransform, turn.transform);

        plat::AssetImageGenerator generator(movie);
        const auto stored = generator.copyImageAtTime(0.5);
        EXPECT_EQ(stored.pixelSize(), turn.rotation == 180 ? (plat::Size { 90, 160 }) : (plat::Size { 160, 90 })) << "as stored by default";
        EXPECT_FALSE(redAboveBlue(stored));
        generator.setAppliesPreferredTrackTransform(true);
        const auto upright = generator.copyImageAtTime(0.5);
        EXPECT_EQ(upright.pixelSize(), (plat::Size { 90, 160 }));
        EXPECT_TRUE(redAboveBlue(upright));
        // The maximum size holds for the picture as shown.
        generator.setMaximumSize({ 45, 45 });
        const auto small = generator.copyImageAtTime(0.5);
        EXPECT_EQ(small.pixelSize(), (plat::Size { 25, 45 }));
        EXPECT_TRUE(redAboveBlue(small));
    }

    // A movie without a matrix: identity, and the same picture either way.
    const auto plain = plainMovie();
    ASSERT_FALSE(plain.empty());
    EXPECT_TRUE(plat::Asset::createWithURL(plain)->tracks().front().preferredTransform.isIdentity());
    plat::AssetImageGenerator generator(plain);
    const auto asStored = generator.copyImageAtTime(0.5);
    generator.setAppliesPreferredTrackTransform(true);
    const auto turned = generator.copyImageAtTime(0.5);
    EXPECT_EQ(turned.pixelSize(), asStored.pixelSize());
    EXPECT_EQ(turned.pixels(), asStored.pixels());
}

TEST_F(TurnedMovieTest, ATrimmedCopyKeepsTheTurnAndShowsUprightInFFmpegAndGStreamer)
{
    for (const auto& turn : kTurns) {
        SCOPED_TRACE(turn.rotation);
        const auto movie = turnedMovie(turn.rotation);
        ASSERT_FALSE(movie.empty());
        ASSERT_EQ(gstreamerOrientation(movie), gstreamerTag(turn.rotation)) << "the source as GStreamer reads it";
        const auto copy = lctest::testHome() / ("copy" + std::to_string(turn.rotation) + ".mov");
        ASSERT_FALSE(plat::writeTrimmedMovie(movie, copy, 0.5, 1.5));

        const auto reported = ffprobeRotation(copy);
        ASSERT_TRUE(reported);
        EXPECT_EQ(*reported, *ffprobeRotation(movie));
        EXPECT_EQ(gstreamerOrientation(copy), gstreamerTag(turn.rotation));
        EXPECT_EQ(plat::Asset::createWithURL(copy)->tracks().front().preferredTransform, turn.transform);
        for (const auto& shown : { firstFrameShownByFFmpeg(copy), firstFrameShownByGStreamer(copy) }) {
            ASSERT_TRUE(shown);
            EXPECT_EQ(shown->pixelSize(), (plat::Size { kTurnedMovieShownWidth, kTurnedMovieShownHeight }));
            EXPECT_TRUE(redAboveBlue(*shown));
        }
    }

    // One without a matrix gets none.
    const auto plain = plainMovie();
    ASSERT_FALSE(plain.empty());
    const auto copy = lctest::testHome() / "plain-copy.mov";
    ASSERT_FALSE(plat::writeTrimmedMovie(plain, copy, 0.25, 0.75));
    EXPECT_FALSE(ffprobeRotation(copy));
    EXPECT_EQ(gstreamerOrientation(copy), "");
}
