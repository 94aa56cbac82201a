/*
 * Tests TrackOutputReadAhead, which takes frames from a video track output ahead of the caller,
 * keeping up to a given number of them queued. The caller meanwhile reads the sound output itself.
 * openForReadingAhead adds a BGRA video output and, when there is a sound track, a sound output
 * without settings, and only then starts reading. movieOf writes the test movie into the documents
 * directory. The tests check order and count, a file cut inside its media data, and ending by
 * stopping, cancelling or destroying the read-ahead.
 */
#include "MovieFileProbe.hpp"
#include "MovieTestSupport.hpp"

#include "platform/core/Files.hpp"
#include "platform/media/Asset.hpp"
#include "platform/media/AssetReader.hpp"
#include "platform/media/MediaError.hpp"
#include "platform/media/TrackOutputReadAhead.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

using plat::AssetReaderStatus;
using plat::MediaType;

namespace {

// audio stays null when the movie has no sound track.
struct OpenedMovie {
    std::shared_ptr<plat::AssetReader> reader;
    std::shared_ptr<plat::AssetReaderTrackOutput> video;
    std::shared_ptr<plat::AssetReaderTrackOutput> audio;
};

OpenedMovie openForReadingAhead(const std::filesystem::path& path)
{
    OpenedMovie opened;
    auto asset = plat::Asset::createWithURL(path);
    opened.reader = plat::AssetReader::create(asset);
    // If no reader can be made, it returns with no outputs, and every caller asserts on reader.
    if (!opened.reader)
        return opened;
    opened.video = plat::AssetReaderTrackOutput::create(asset->tracksWithMediaType(MediaType::Video).at(0),
        plat::AssetReaderOutputSettings { plat::PixelFormat::BGRA32 });
    opened.reader->addOutput(opened.video);
    const auto audioTracks = asset->tracksWithMediaType(MediaType::Audio);
    if (!audioTracks.empty()) {
        opened.audio = plat::AssetReaderTrackOutput::create(audioTracks.front(), std::nullopt);
        opened.reader->addOutput(opened.audio);
    }
    // Outputs are all added before reading starts.
    EXPECT_TRUE(opened.reader->startReading());
    return opened;
}

std::filesystem::path movieOf(int frames, const char* name)
{
    mediatest::TestMovie movie;
    movie.frames = frames;
    // 44 sound buffers per 24 frames, rounded down: 2 frames give 3, 24 give 44 and 48 give 88.
    movie.audioBuffers = frames * 44 / 24;
    const auto path = plat::documentsDirectory() / name;
    EXPECT_TRUE(mediatest::writeTestMovie(path, movie));
    return path;
}

}

TEST(TrackOutputReadAheadTest, HandsEveryFrameInOrderThenNothingWhileTheSoundIsReadAlongside)
{
    struct Case {
        int frames;
        std::size_t capacity;
    };
    // A track that ends before the queue is full, and queues shorter and
    // longer than the wait between takes.
    const Case cases[] = { { 2, 3 }, { 24, 1 }, { 24, 3 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames, " << c.capacity << " ahead");
        const auto path = movieOf(c.frames, "ahead.m4v");
        auto movie = openForReadingAhead(path);
        ASSERT_TRUE(movie.reader && movie.audio);
        plat::TrackOutputReadAhead readAhead(movie.reader, movie.video, c.capacity);
        std::vector<double> times;
        int soundPackets = 0;
        while (auto frame = readAhead.next()) {
            ASSERT_TRUE(frame->imageBuffer());
            EXPECT_EQ(frame->imageBuffer()->width(), 320);
            times.push_back(frame->presentationTimeStamp().seconds());
            // The sound is read here while the next frame decodes there.
            if (movie.audio->copyNextSampleBuffer())
                ++soundPackets;
        }
        // Frames come at 1/24 s steps from 0, and none is lost or repeated for any capacity.
        ASSERT_EQ(times.size(), std::size_t(c.frames));
        for (std::size_t i = 0; i < times.size(); ++i)
            EXPECT_NEAR(times[i], double(i) / 24, 1e-6);
        EXPECT_FALSE(readAhead.next());
        while (movie.audio->copyNextSampleBuffer())
            ++soundPackets;
        // Reading sound alongside the read-ahead must still deliver every audio packet in the
        // file.
        EXPECT_EQ(std::size_t(soundPackets), mediatest::probeFirstStream(path, AVMEDIA_TYPE_AUDIO)->packets.size());
        EXPECT_EQ(movie.reader->status(), AssetReaderStatus::Completed);
        std::filesystem::remove(path);
    }
}

TEST(TrackOutputReadAheadTest, AMovieCutInsideItsMediaDataHandsTheFramesBeforeTheCutAndTheReaderSaysWhy)
{
    const auto whole = movieOf(48, "whole.m4v");
    auto bytes = *plat::readFile(whole);
    std::size_t firstMediaData = 0;
    std::size_t firstMediaDataSize = 0;
    for (const auto& box : mediatest::topLevelBoxes(bytes))
        if (box.type == "mdat" && firstMediaData == 0) {
            firstMediaData = box.offset;
            firstMediaDataSize = box.size;
        }
    ASSERT_GT(firstMediaData, 0u);
    // Keeping only half of the first mdat box leaves media for some early frames and not for the
    // rest.
    bytes.resize(firstMediaData + firstMediaDataSize / 2);
    const auto cut = plat::documentsDirectory() / "cut.m4v";
    ASSERT_TRUE(plat::writeFileAtomically(cut, bytes));

    auto movie = openForReadingAhead(cut);
    ASSERT_TRUE(movie.reader);
    plat::TrackOutputReadAhead readAhead(movie.reader, movie.video, 3);
    int frames = 0;
    while (auto frame = readAhead.next())
        EXPECT_NEAR(frame->presentationTimeStamp().seconds(), double(frames++) / 24, 1e-6);
    // No frame of the second second, whose fragment is gone.
    EXPECT_GT(frames, 0);
    EXPECT_LE(frames, 24);
    EXPECT_FALSE(readAhead.next());
    // The reader itself records the failure and a parse error, separately from the read-ahead
    // running out of frames.
    EXPECT_EQ(movie.reader->status(), AssetReaderStatus::Failed);
    ASSERT_TRUE(movie.reader->error());
    EXPECT_EQ(movie.reader->error()->code, plat::kMediaErrorFileFailedToParse);
}

TEST(TrackOutputReadAheadTest, StoppingCancellingOrLettingGoMidTrackEndsWithoutReadingOn)
{
    enum class Ending {
        Stop,
        CancelTheReader,
        LetGo
    };
    const auto path = movieOf(48, "long.m4v");
    for (auto ending : { Ending::Stop, Ending::CancelTheReader, Ending::LetGo }) {
        SCOPED_TRACE(static_cast<int>(ending));
        auto movie = openForReadingAhead(path);
        ASSERT_TRUE(movie.reader);
        // A capacity of 2 bounds how far past the caller the track is read.
        auto readAhead = std::make_unique<plat::TrackOutputReadAhead>(movie.reader, movie.video, 2);
        ASSERT_TRUE(readAhead->next());
        switch (ending) {
        case Ending::Stop:
            readAhead->stop();
            // What was queued is let go with the rest.
            EXPECT_FALSE(readAhead->next());
            // Stopping the read-ahead leaves the reader itself still reading.
            EXPECT_EQ(movie.reader->status(), AssetReaderStatus::Reading);
            break;
        case Ending::CancelTheReader: {
            movie.reader->cancelReading();
            int queued = 0;
            while (readAhead->next())
                ++queued;
            // Those queued before the cancel, and at most the one being decoded.
            EXPECT_LE(queued, 3);
            EXPECT_EQ(movie.reader->status(), AssetReaderStatus::Cancelled);
            break;
        }
        case Ending::LetGo:
            break;
        }
        // Waits for the frame being decoded, if any, and no longer.
        readAhead.reset();
        // A cancelled reader cannot be read on, so only the other two endings are checked.
        if (ending != Ending::CancelTheReader) {
            // The reader itself reads on from where reading ahead stopped.
            auto frame = movie.video->copyNextSampleBuffer();
            ASSERT_TRUE(frame);
            // One taken, two queued: nothing past them was read.
            EXPECT_GT(frame->presentationTimeStamp().seconds(), 0.0);
            // Queued frames are dropped with the read-ahead, so the reader's next frame is the one
            // after the last frame read. With one frame taken and two queued, that is at most the
            // frame at 3/24 s.
            EXPECT_LE(frame->presentationTimeStamp().seconds(), 3.0 / 24 + 1e-6);
        }
    }
}
