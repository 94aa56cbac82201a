// FFmpeg's own messages go through our log at their own level: its errors
// as errors, its notes (the encoder's) only at the debug level.

#include "platform/core/Files.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/media/FFmpegSupport.hpp"
#include "tests/platform/media/MovieTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Splits on newlines; a last line with no trailing newline is still kept, and empty text gives no
// lines.
std::vector<std::string> linesOf(const std::string& text)
{
    std::istringstream stream(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

}

TEST(MediaLogTest, FFmpegsErrorsComeAsErrorsAndItsNotesOnlyAtTheDebugLevel)
{
    // Saved so it can be put back at the end; otherwise later tests would run at whichever level
    // this loop set last, Debug.
    const auto threshold = plat::logThreshold();
    // A type box and nothing else: no movie box to read.
    const auto broken = lctest::testHome() / "no-movie-box.mov";
    // The length 20 is passed explicitly because the literal holds NUL bytes, and building the
    // string from the pointer alone would stop at the first of them.
    ASSERT_TRUE(plat::writeFileAtomically(broken, std::string("\0\0\0\x14"
                                                              "ftypqt  \0\0\x02\0qt  ",
                                                      20)));
    // The context name accepts anything after "mov,mp4" up to the closing bracket, and the address
    // any lowercase hex, so the pattern does not depend on the demuxer's full name or on where
    // FFmpeg allocated it.
    const std::regex missingMovieBox(R"(^lenscrest: error: FFmpeg: \[mov,mp4[^\]]* @ 0x[0-9a-f]+\] moov atom not found$)");
    const std::regex encoderNote(R"(^lenscrest: FFmpeg: \[libx264 @ 0x[0-9a-f]+\] .+)");

    // Warning comes first: at that level the encoder's notes must be held back, while at Debug
    // they must get through.
    for (const auto level : { plat::LogLevel::Warning, plat::LogLevel::Debug }) {
        SCOPED_TRACE(int(level));
        plat::setLogThreshold(level);
        ::testing::internal::CaptureStderr();
        plat::Error error;
        EXPECT_FALSE(plat::ffmpeg::openInput(broken.string(), &error));
        mediatest::TestMovie movie;
        movie.frames = 4;
        // Encoding a short movie runs libx264, whose notes are what the second pattern counts; the
        // file is removed so the next pass writes a fresh one.
        EXPECT_TRUE(mediatest::writeTestMovie(lctest::testHome() / "notes.mov", movie));
        std::filesystem::remove(lctest::testHome() / "notes.mov");
        const auto lines = linesOf(::testing::internal::GetCapturedStderr());

        int missing = 0, notes = 0;
        for (const auto& line : lines) {
            // regex_match gives a bool, so each line adds 0 or 1 to each count.
            missing += std::regex_match(line, missingMovieBox);
            notes += std::regex_match(line, encoderNote);
            if (level == plat::LogLevel::Warning) {
                // At Warning, any line without a warning or error prefix means a lower-level
                // message leaked through.
                EXPECT_TRUE(line.starts_with("lenscrest: warning: ") || line.starts_with("lenscrest: error: ")) << line;
            }
        }
        // Exactly one at both levels: an error passes either threshold, and it must not be logged
        // twice.
        EXPECT_EQ(missing, 1);
        if (level == plat::LogLevel::Debug) {
            EXPECT_GT(notes, 0) << "the encoder's notes, at the debug level";
        } else {
            EXPECT_EQ(notes, 0);
        }
    }
    plat::setLogThreshold(threshold);
}

// Each expected value comes from libavutil itself, so timeInBase must match its nearest,
// half-away-from-zero rounding and its pass-through of INT64_MIN and INT64_MAX; for example 1/3 s
// in a 1/1000 base is 333.33, which gives 333, and 1/2000 s is 0.5, which gives 1 (or -1 for
// -1/2000).
TEST(FFmpegSupport, TimesInABaseRoundAsLibavutilDoes)
{
    struct Case {
        std::int64_t value;
        int timescale;
        AVRational base;
    };
    const Case cases[] = {
        { 0, 24, { 1, 90000 } },
        { 1, 24, { 1, 90000 } },
        { 1001, 30000, { 1, 90000 } },
        { 1, 3, { 1, 1000 } },   // 333.33: down
        { 2, 3, { 1, 1000 } },   // 666.67: up
        { 1, 2000, { 1, 1000 } }, // a half: away from zero
        { -1, 2000, { 1, 1000 } },
        { -7, 3, { 1, 44100 } },
        { 1024, 44100, { 1, 48000 } },
        { 123456789012345, 1000000000, { 1, 90000 } },
        { INT64_MAX, 1, { 1, 1000 } }, // passes as it is
        { INT64_MIN, 1, { 1, 1000 } },
        { INT64_MAX / 2, 1, { 1, 1000 } }, // too large for the base
        { 5, 7, { 3, 11 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + "/" + std::to_string(c.timescale));
        const auto expected = av_rescale_q_rnd(c.value, AVRational { 1, c.timescale }, c.base,
            static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
        // make(value, timescale) is value/timescale seconds, so 1001/30000 in a 1/90000 base is
        // 3003 ticks.
        EXPECT_EQ(plat::ffmpeg::timeInBase(plat::MediaTime::make(c.value, c.timescale), c.base), expected);
    }
}
