/*
 * Exercises the asset writer end to end: each test builds a writer (by hand, through StartedWriter
 * or through writeTestMovie), appends frames or sound, finishes, and checks the result with the
 * libavformat-based probe, a video decoder or the platform's own Asset reader. Every writer
 * follows one call order: create, addInput, startWriting, startSessionAtSourceTime, appends,
 * finishWriting. A full disk is made with lctest::FileSizeLimit. Asynchronous encoding is waited
 * on by turning the main loop with lctest::pumpUntil or by syncing on the writer's encoding queue.
 */
#include "MovieFileProbe.hpp"
#include "MovieTestSupport.hpp"

#include "platform/core/Files.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/MemoryReturn.hpp"
#include "platform/media/Asset.hpp"
#include "platform/media/AssetReader.hpp"
#include "platform/media/AssetReaderTrackOutput.hpp"
#include "platform/media/AssetWriter.hpp"
#include "platform/media/AssetWriterInputPixelBufferAdaptor.hpp"
#include "platform/media/MediaError.hpp"
#include "platform/media/PixelConversion.hpp"
#include "platform/media/UnfinishedMovies.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <future>
#include <tuple>

using namespace mediatest;
using plat::AssetWriter;
using plat::AssetWriterInput;
using plat::AssetWriterStatus;
using plat::MediaTime;

namespace {

// The writer refuses a path that already exists, so cases run inside one test take distinct names
// or remove the file first.
std::filesystem::path moviePath(const char* name)
{
    return plat::documentsDirectory() / name;
}

// A writer with a video input of the size, started at time 0.
struct StartedWriter {
    // Inputs are added before startWriting and the session starts at time 0 on a 600 timescale, so
    // on return the writer is writing and tests can append at once. The adaptor takes BGRA frames
    // of the encoder's size; frames of another size are cropped or scaled, as the colour test
    // shows.
    StartedWriter(const std::filesystem::path& path, int width = 320, int height = 180, bool withAudio = false)
    {
        writer = AssetWriter::create(path, plat::kFileTypeQuickTimeMovie);
        video = AssetWriterInput::createVideo({ plat::kVideoCodecH264, width, height });
        adaptor = plat::AssetWriterInputPixelBufferAdaptor::create(video, { plat::PixelFormat::BGRA32, width, height });
        writer->addInput(video);
        if (withAudio) {
            audio = AssetWriterInput::createAudio(monoAacSettings());
            writer->addInput(audio);
        }
        writer->startWriting();
        writer->startSessionAtSourceTime(MediaTime::make(0, 600));
    }
    std::shared_ptr<AssetWriter> writer;
    std::shared_ptr<AssetWriterInput> video;
    std::shared_ptr<AssetWriterInput> audio;
    std::shared_ptr<plat::AssetWriterInputPixelBufferAdaptor> adaptor;
};

}

TEST(AssetWriterTest, WritesH264AndMonoAacWithTheDescriptionItemUnchanged)
{
    // Quotes, a backslash, a line break and text outside ASCII survive as bytes.
    const std::string description = "{\"title\":\"Caf\xC3\xA9 \\\"night\\\"\\n\",\"lens\":\"50mm\",\"note\":\"\xE2\x9C\x93\"}";
    // One index at the end, or fragments of a second after the header.
    for (const auto& fragmentInterval : { MediaTime::invalid(), MediaTime::make(1, 1) }) {
        SCOPED_TRACE(fragmentInterval.isValid() ? "fragmented" : "one index");
        // Two names, because the second case would otherwise find the first case's file and be
        // refused.
        const auto path = moviePath(fragmentInterval.isValid() ? "Framewick0102030405.m4v" : "Framewick0102030406.m4v");
        TestMovie movie;
        movie.metadata = { { plat::kMetadataKeySpaceCommon, plat::kMetadataCommonKeyDescription, description } };
        movie.fragmentInterval = fragmentInterval;
        ASSERT_TRUE(writeTestMovie(path, movie));

        const auto probed = probeMovie(path);
        ASSERT_TRUE(probed.opened);
        EXPECT_NE(probed.formatName.find("mov"), std::string::npos);
        EXPECT_EQ(probed.metadataValue("description"), description);
        ASSERT_EQ(probed.streams.size(), 2u);
        const auto* video = probed.firstStream(AVMEDIA_TYPE_VIDEO);
        const auto* audio = probed.firstStream(AVMEDIA_TYPE_AUDIO);
        ASSERT_TRUE(video && audio);
        EXPECT_EQ(video->codec, "h264");
        EXPECT_EQ(video->width, 320);
        EXPECT_EQ(video->height, 180);
        EXPECT_EQ(video->packets.size(), 24u);
        EXPECT_NEAR(video->durationSeconds, 1.0, 1e-3);
        EXPECT_EQ(audio->codec, "aac");
        EXPECT_EQ(audio->channels, 1);
        // The tone check below works out as 44 × 1024 / 44100 ≈ 1.022 s, allowed to be off by one
        // 1024-sample frame (≈ 0.023 s).
        EXPECT_EQ(audio->sampleRate, 44100);
        // The whole tone, the last partial frame included.
        EXPECT_NEAR(audio->durationSeconds, 44.0 * 1024 / 44100, 1024.0 / 44100);
    }
}

// Four files: with no fragmenting or with one-second fragments, each with no items or with only
// the description. The tags libavformat sees must be exactly the items given, so the muxer adds
// none of its own, and the platform Asset must read the same vector back, the empty one included.
TEST(AssetWriterTest, TheMovieHoldsTheMetadataItemsItIsGivenAndNoneOfTheMuxersOwn)
{
    const plat::MetadataItem description { plat::kMetadataKeySpaceCommon, plat::kMetadataCommonKeyDescription, "{\"lens\":\"50mm\"}" };
    int number = 0;
    for (const auto& fragmentInterval : { MediaTime::invalid(), MediaTime::make(1, 1) }) {
        for (const auto& items : { std::vector<plat::MetadataItem> {}, std::vector<plat::MetadataItem> { description } }) {
            SCOPED_TRACE(std::string(fragmentInterval.isValid() ? "fragmented, " : "one index, ")
                + std::to_string(items.size()) + " items");
            const auto path = moviePath(("items" + std::to_string(number++) + ".m4v").c_str());
            TestMovie movie;
            movie.frames = 6;
            movie.audioBuffers = 4;
            movie.fragmentInterval = fragmentInterval;
            movie.metadata = items;
            ASSERT_TRUE(writeTestMovie(path, movie));

            const auto probed = probeMovie(path);
            ASSERT_TRUE(probed.opened);
            std::vector<std::string> keys;
            for (const auto& [key, value] : probed.metadata)
                // How libavformat reports the file type box, not items.
                if (key != "major_brand" && key != "minor_version" && key != "compatible_brands")
                    keys.push_back(key);
            EXPECT_EQ(keys, items.empty() ? std::vector<std::string> {} : std::vector<std::string> { "description" });
            EXPECT_EQ(plat::Asset::createWithURL(path)->commonMetadata(), items);
        }
    }
}

// 321 x 181 comes out as 320 x 180: each odd dimension is rounded down to even, not up. With no
// audio buffers the file holds video only, and all three frames must survive.
TEST(AssetWriterTest, OddSizesAreEncodedOnePixelSmaller)
{
    const auto path = moviePath("odd.m4v");
    TestMovie movie;
    movie.width = 321;
    movie.height = 181;
    movie.frames = 3;
    movie.audioBuffers = 0;
    ASSERT_TRUE(writeTestMovie(path, movie));
    const auto video = probeFirstStream(path, AVMEDIA_TYPE_VIDEO);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->width, 320);
    EXPECT_EQ(video->height, 180);
    EXPECT_EQ(video->packets.size(), 3u);
}

// Each case writes one frame, in its own pixel layout, into a 320 x 180 movie, then decodes it and
// checks both halves' colours. Once writing has finished, the frame must also be left unlocked and
// with no extra reference.
TEST(AssetWriterTest, EachByteOrderAndFrameSizeKeepsItsColours)
{
    // Left half orange, right half teal, in the frame's own byte order.
    struct Case {
        const char* name;
        plat::PixelFormat format;
        int frameWidth;
        int frameHeight;
    };
    const Case cases[] = {
        { "BGRA", plat::PixelFormat::BGRA32, 320, 180 },
        { "RGBA", plat::PixelFormat::RGBA32, 320, 180 },
        { "odd size, cropped", plat::PixelFormat::BGRA32, 321, 181 },
        { "larger, scaled", plat::PixelFormat::RGBA32, 640, 360 },
        // Taken in place, without a copy.
        { "I420", plat::PixelFormat::I420, 320, 180 },
        { "I420, odd size, cropped", plat::PixelFormat::I420, 321, 181 },
        { "I420, larger, scaled", plat::PixelFormat::I420, 640, 360 },
    };
    const std::uint8_t orange[3] = { 230, 120, 40 };
    const std::uint8_t teal[3] = { 30, 140, 200 };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Every case reuses one name, so the previous case's file is removed before the writer is
        // created.
        const auto path = moviePath("colours.m4v");
        std::filesystem::remove(path);
        StartedWriter started(path);
        const bool i420 = test.format == plat::PixelFormat::I420;
        auto frame = plat::PixelBuffer::create(test.frameWidth, test.frameHeight, 0, test.format);
        // I420 cannot be painted pixel by pixel here, so those cases paint an RGBA scratch buffer
        // and convert it; the other cases paint the frame itself, and rgba is then the same
        // pointer as frame.
        auto rgba = i420 ? plat::PixelBuffer::create(test.frameWidth, test.frameHeight, 0, plat::PixelFormat::RGBA32) : frame;
        rgba->lockBaseAddress();
        // Only BGRA puts blue first; RGBA frames and the RGBA scratch buffer used for I420 both
        // put red first.
        const bool redFirst = test.format != plat::PixelFormat::BGRA32;
        for (int y = 0; y < test.frameHeight; ++y)
            for (int x = 0; x < test.frameWidth; ++x) {
                // Integer division places the split: with 321 columns, columns 0 to 159 are orange
                // and 160 to 320 are teal.
                const std::uint8_t* colour = x < test.frameWidth / 2 ? orange : teal;
                std::uint8_t* pixel = rgba->baseAddress() + y * rgba->bytesPerRow() + x * 4;
                pixel[0] = redFirst ? colour[0] : colour[2];
                pixel[1] = colour[1];
                pixel[2] = redFirst ? colour[2] : colour[0];
                pixel[3] = 255;
            }
        if (i420) {
            plat::PixelBufferLock lock(*frame);
            plat::copyRGBARowsIntoI420(rgba->baseAddress(), rgba->bytesPerRow(), 0, test.frameHeight, *frame);
        }
        rgba->unlockBaseAddress();
        ASSERT_TRUE(started.adaptor->appendPixelBuffer(frame, MediaTime::make(0, 24)));
        ASSERT_TRUE(started.writer->finishWriting());
        // Whatever took the frame in has let it go.
        EXPECT_FALSE(frame->isLocked());
        // When frame and rgba are the same buffer both are counted, giving 2; for I420 only frame
        // holds it, giving 1. Any higher count would mean the writer still holds the frame.
        EXPECT_EQ(frame.use_count(), rgba == frame ? 2 : 1);
        const auto decoded = decodeVideoFrames(path);
        ASSERT_EQ(decoded.size(), 1u);
        // x 80 and 240 at y 90 are the centres of the two halves of the 320 x 180 output, whatever
        // size the frame had; a tolerance of 8 absorbs compression and colour conversion.
        for (const auto& [x, colour] : { std::pair { 80, orange }, std::pair { 240, teal } })
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(decoded[0].pixel(x, 90)[channel], colour[channel], 8) << "x " << x << ", channel " << channel;
    }
}

// Creating over an existing file fails with kMediaErrorFileAlreadyExists in the media error
// domain, and the earlier bytes stay exactly as they were.
TEST(AssetWriterTest, NeverOverwritesAnExistingFile)
{
    const auto path = moviePath("taken.m4v");
    ASSERT_TRUE(plat::writeFileAtomically(path, std::string_view("an earlier clip")));
    plat::Error error;
    EXPECT_FALSE(AssetWriter::create(path, plat::kFileTypeQuickTimeMovie, &error));
    EXPECT_EQ(error.domain, plat::kMediaErrorDomain);
    EXPECT_EQ(error.code, plat::kMediaErrorFileAlreadyExists);
    EXPECT_EQ(plat::readFile(path), plat::Data(std::string_view("an earlier clip").begin(), std::string_view("an earlier clip").end()));
}

// With one-second fragments at 30 frames a second, writing starts under the unfinished name. A
// take moves to its own name once its first fragment is whole and plays; a render stays under the
// unfinished name until finishWriting. Either way, after finishing only the real name exists.
TEST(AssetWriterTest, AMovieTakesItsOwnNameOnlyOnceItPlays)
{
    // A take as soon as its first fragment is whole, a render when finished.
    for (bool untilFinished : { false, true }) {
        SCOPED_TRACE(untilFinished ? "kept until finished" : "a take");
        const auto path = moviePath(untilFinished ? "render.m4v" : "take.m4v");
        const auto unfinished = plat::unfinishedMoviePath(path);
        auto writer = AssetWriter::create(path, plat::kFileTypeQuickTimeMovie);
        ASSERT_TRUE(writer);
        writer->setMovieFragmentInterval(MediaTime::make(1, 1));
        writer->setKeepsUnfinishedNameUntilFinished(untilFinished);
        auto video = AssetWriterInput::createVideo({ plat::kVideoCodecH264, 320, 180 });
        auto adaptor = plat::AssetWriterInputPixelBufferAdaptor::create(video, { plat::PixelFormat::BGRA32, 320, 180 });
        writer->addInput(video);
        ASSERT_TRUE(writer->startWriting());
        writer->startSessionAtSourceTime(MediaTime::make(0, 30));
        auto appendFrames = [&](int from, int to) {
            for (int frame = from; frame < to; ++frame) {
                // Waits for readiness before each append, so an append is refused only for a real
                // failure.
                ASSERT_TRUE(lctest::pumpUntil([&] { return video->isReadyForMoreMediaData(); }, 30));
                ASSERT_TRUE(adaptor->appendPixelBuffer(patternFrame(320, 180, std::uint64_t(frame)), MediaTime::make(frame, 30)));
            }
        };
        EXPECT_TRUE(std::filesystem::exists(unfinished));
        // Less than a second: no fragment can be whole yet.
        appendFrames(0, 29);
        EXPECT_FALSE(std::filesystem::exists(path));
        // 75 frames reach 2.5 s, past the end of the first one-second fragment.
        appendFrames(29, 75);
        if (untilFinished) {
            EXPECT_TRUE(lctest::pumpUntil([&] { return plat::movieFileIsPlayable(unfinished); }, 30));
            EXPECT_FALSE(std::filesystem::exists(path));
        } else {
            EXPECT_TRUE(lctest::pumpUntil([&] { return std::filesystem::exists(path); }, 30));
            EXPECT_FALSE(std::filesystem::exists(unfinished));
            EXPECT_TRUE(plat::movieFileIsPlayable(path));
        }
        // Finishing moves a render to its own name and leaves a take under the one it already has.
        ASSERT_TRUE(writer->finishWriting());
        EXPECT_TRUE(plat::movieFileIsPlayable(path));
        EXPECT_FALSE(std::filesystem::exists(unfinished));
    }
}

// Finishing without a single sample fails with kMediaErrorNoDataCaptured, whether or not writing
// and the session were ever started, and leaves neither the final nor the unfinished name on disk.
TEST(AssetWriterTest, FinishingWithoutASampleFailsAndLeavesNoFile)
{
    for (bool started : { false, true }) {
        const auto path = moviePath(started ? "started.m4v" : "unstarted.m4v");
        auto writer = AssetWriter::create(path, plat::kFileTypeQuickTimeMovie);
        writer->addInput(AssetWriterInput::createVideo({ plat::kVideoCodecH264, 320, 180 }));
        if (started) {
            ASSERT_TRUE(writer->startWriting());
            writer->startSessionAtSourceTime(MediaTime::make(0, 600));
        }
        EXPECT_FALSE(writer->finishWriting());
        EXPECT_EQ(writer->status(), AssetWriterStatus::Failed);
        ASSERT_TRUE(writer->error());
        EXPECT_EQ(writer->error()->code, plat::kMediaErrorNoDataCaptured);
        EXPECT_FALSE(std::filesystem::exists(path)) << started;
        EXPECT_FALSE(std::filesystem::exists(plat::unfinishedMoviePath(path))) << started;
    }
}

// A frame is refused unless its time comes after the last accepted one: 1/24 is taken, a second
// 1/24 and then 0/24 are refused, 2/24 is taken, so the file holds two packets.
TEST(AssetWriterTest, FramesWhoseTimeDoesNotMoveForwardAreRefused)
{
    const auto path = moviePath("times.m4v");
    StartedWriter started(path);
    auto frame = [&](int number) { return patternFrame(320, 180, std::uint64_t(number)); };
    EXPECT_TRUE(started.adaptor->appendPixelBuffer(frame(0), MediaTime::make(1, 24)));
    // Waits for readiness so the refusals below come from the times alone, not from a full queue.
    lctest::pumpUntil([&] { return started.video->isReadyForMoreMediaData(); });
    EXPECT_FALSE(started.adaptor->appendPixelBuffer(frame(1), MediaTime::make(1, 24)));
    EXPECT_FALSE(started.adaptor->appendPixelBuffer(frame(2), MediaTime::make(0, 24)));
    EXPECT_TRUE(started.adaptor->appendPixelBuffer(frame(3), MediaTime::make(2, 24)));
    ASSERT_TRUE(started.writer->finishWriting());
    const auto video = probeFirstStream(path, AVMEDIA_TYPE_VIDEO);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->packets.size(), 2u);
}

// With the encoding queue blocked, the input must stop reporting ready after exactly
// maximumQueuedSamples appends. A pending request for more data must run only once the queue moves
// again, and never after its input is marked finished.
TEST(AssetWriterTest, ReadinessFollowsTheEncodeQueue)
{
    const auto path = moviePath("queue.m4v");
    StartedWriter started(path);
    std::promise<void> release;
    // The task waits on a future of release, so nothing queued behind it is encoded until
    // release.set_value.
    started.writer->encodingQueue().async([held = release.get_future().share()] { held.wait(); });

    int appended = 0;
    // The cap of 100 ends the loop if readiness never turns false.
    while (started.video->isReadyForMoreMediaData() && appended < 100) {
        ASSERT_TRUE(started.adaptor->appendPixelBuffer(patternFrame(320, 180, 0), MediaTime::make(appended, 24)));
        ++appended;
    }
    EXPECT_EQ(appended, started.video->maximumQueuedSamples());

    // A waiting request is called again once the encoder has caught up.
    int calls = 0;
    // The callback marks its input finished on its first call, so any later call would show as
    // calls above 1.
    started.video->requestMediaDataWhenReadyOnMainQueue([&] {
        ++calls;
        started.video->markAsFinished();
    });
    // One turn of the main loop while the queue is still held: the request must not run yet.
    plat::RunLoop::main().runOnce();
    EXPECT_EQ(calls, 0);
    release.set_value();
    EXPECT_TRUE(lctest::pumpUntil([&] { return calls == 1; }));
    ASSERT_TRUE(started.writer->finishWriting());
    EXPECT_EQ(probeFirstStream(path, AVMEDIA_TYPE_VIDEO)->packets.size(), std::size_t(appended));
    // Finished inputs are not asked again.
    plat::RunLoop::main().runOnce();
    EXPECT_EQ(calls, 1);
}

// The gap between the two tone buffers must be filled, so the track lasts both buffers plus the
// second of silence.
TEST(AssetWriterTest, AGapInTheSoundIsFilledWithSilence)
{
    const auto path = moviePath("gap.m4v");
    StartedWriter started(path, 320, 180, true);
    ASSERT_TRUE(started.adaptor->appendPixelBuffer(patternFrame(320, 180, 0), MediaTime::make(0, 24)));
    // The second run starts a second later than the first one ends.
    ASSERT_TRUE(started.audio->appendSampleBuffer(toneBuffer(0)));
    // Same format, data and sample count as the first buffer; only the time moves, to
    // kSamplesPerBuffer + kSampleRate, one second past the first buffer's end.
    auto late = toneBuffer(0);
    late = plat::SampleBuffer::createWithAudio(*late->audioFormat(), late->dataBuffer(), late->numSamples(),
        MediaTime::make(kSamplesPerBuffer + kSampleRate, kSampleRate));
    ASSERT_TRUE(started.audio->appendSampleBuffer(late));
    ASSERT_TRUE(started.writer->finishWriting());
    const auto audio = probeFirstStream(path, AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(audio);
    // With 1024-sample buffers at 44100 Hz, for instance, this is (2048 + 44100) / 44100 ≈ 1.046
    // s, within one 1024-sample frame.
    EXPECT_NEAR(audio->durationSeconds, (2.0 * kSamplesPerBuffer + kSampleRate) / kSampleRate, 1024.0 / kSampleRate);
}

// A 4096-byte file size limit makes writing fail partway. The writer must then go to Failed,
// refuse readiness and further frames, report kMediaErrorDiskFull exactly once even after a second
// finishWriting, and remove the file.
TEST(AssetWriterTest, AWriteFailureStopsTheWriterReportsOnceAndRemovesTheFile)
{
    const auto path = moviePath("full.m4v");
    StartedWriter started(path);
    int reports = 0;
    plat::Error reported;
    started.writer->setFailureHandler([&](const plat::Error& error) {
        ++reports;
        reported = error;
    });
    {
        // The limit holds only to the end of this block; the checks after it run with the limit
        // lifted.
        lctest::FileSizeLimit diskFull(4096);
        int frame = 0;
        // Pull-style feeding: each call appends the next frame, and the call after frame 29 marks
        // the input finished instead.
        started.video->requestMediaDataWhenReadyOnMainQueue([&] {
            if (frame == 30)
                return started.video->markAsFinished();
            started.adaptor->appendPixelBuffer(patternFrame(320, 180, std::uint64_t(frame)), MediaTime::make(frame, 24));
            ++frame;
        });
        lctest::pumpUntil([&] { return started.video->isFinished() || started.writer->status() != AssetWriterStatus::Writing; });
        EXPECT_FALSE(started.writer->finishWriting());
    }
    EXPECT_EQ(started.writer->status(), AssetWriterStatus::Failed);
    EXPECT_FALSE(started.video->isReadyForMoreMediaData());
    EXPECT_FALSE(started.adaptor->appendPixelBuffer(patternFrame(320, 180, 0), MediaTime::make(1000, 24)));
    // The report comes by way of the main loop, so the test waits for it; one more turn then shows
    // that no second report follows.
    EXPECT_TRUE(lctest::pumpUntil([&] { return reports > 0; }));
    plat::RunLoop::main().runOnce();
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(reported.code, plat::kMediaErrorDiskFull);
    EXPECT_FALSE(started.writer->finishWriting());
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(AssetWriterTest, AFailedTakeThatPlaysIsKeptUpToItsLastWholeFragment)
{
    // The disk fills (a file size limit below the writer) before the first
    // fragment is whole, in the middle of the take, or as it is finished.
    struct Case {
        const char* name;
        int framesBefore;
        bool finishAtOnce;
        bool kept;
    };
    const Case cases[] = {
        { "before the first whole fragment", 20, false, false },
        { "in the middle", 100, false, true },
        { "as it is finished", 100, true, true },
    };
    int number = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto path = moviePath(("kept" + std::to_string(number++) + ".m4v").c_str());
        const auto unfinished = plat::unfinishedMoviePath(path);
        auto writer = AssetWriter::create(path, plat::kFileTypeQuickTimeMovie);
        ASSERT_TRUE(writer);
        writer->setMovieFragmentInterval(MediaTime::make(1, 1));
        auto video = AssetWriterInput::createVideo({ plat::kVideoCodecH264, 320, 180 });
        auto adaptor = plat::AssetWriterInputPixelBufferAdaptor::create(video, { plat::PixelFormat::BGRA32, 320, 180 });
        writer->addInput(video);
        std::optional<plat::Error> reported;
        writer->setFailureHandler([&](const plat::Error& error) { reported = error; });
        ASSERT_TRUE(writer->startWriting());
        writer->startSessionAtSourceTime(MediaTime::make(0, 30));
        int frame = 0;
        auto appendUntil = [&](int end) {
            // Appending stops early once the writer leaves Writing, as it does when the disk
            // fills.
            for (; frame < end && writer->status() == AssetWriterStatus::Writing; ++frame) {
                // The queue drained, the input is ready again.
                if (!video->isReadyForMoreMediaData())
                    writer->encodingQueue().sync([] {});
                adaptor->appendPixelBuffer(patternFrame(320, 180, std::uint64_t(frame)), MediaTime::make(frame, 30));
            }
            // Drains the queue so every appended frame has been handled before the file is
            // checked.
            writer->encodingQueue().sync([] {});
        };
        appendUntil(test.framesBefore);
        ASSERT_EQ(std::filesystem::exists(path), test.kept);
        // What the file plays when the disk fills: its whole fragments.
        std::size_t packetsWritten = 0;
        if (test.kept) {
            const auto before = probeFirstStream(path, AVMEDIA_TYPE_VIDEO);
            ASSERT_TRUE(before);
            packetsWritten = before->packets.size();
            // At least 30 packets: one whole one-second fragment.
            ASSERT_GE(packetsWritten, 30u);
        }
        // The size of whichever file is on disk now: the real name when kept, the unfinished one
        // otherwise.
        const auto size = std::filesystem::file_size(test.kept ? path : unfinished);
        {
            // Room for the header, not for a whole first fragment.
            lctest::FileSizeLimit diskFull(size + (test.kept ? 0 : 1024));
            // The middle case appends up to frame 300, ten seconds in; the other kept case goes
            // straight to finishWriting.
            if (!test.finishAtOnce)
                appendUntil(300);
            EXPECT_FALSE(writer->finishWriting());
        }
        EXPECT_EQ(writer->status(), AssetWriterStatus::Failed);
        ASSERT_TRUE(lctest::pumpUntil([&] { return reported.has_value(); }));
        EXPECT_EQ(reported->code, plat::kMediaErrorDiskFull);
        EXPECT_FALSE(std::filesystem::exists(unfinished));
        if (!test.kept) {
            EXPECT_FALSE(std::filesystem::exists(path));
            // keptSeconds is empty when nothing was kept.
            EXPECT_FALSE(writer->keptSeconds());
            continue;
        }
        // Kept under its own name, every whole fragment playing in FFmpeg,
        // and its header saying how long it is.
        ASSERT_TRUE(std::filesystem::exists(path));
        const auto probed = probeFirstStream(path, AVMEDIA_TYPE_VIDEO);
        ASSERT_TRUE(probed);
        // The failure adds no packets: a fragment cut short by the full disk is not part of what
        // plays.
        EXPECT_EQ(probed->packets.size(), packetsWritten);
        // Seconds kept at 30 frames a second; 60 packets, for instance, give 2.0 s. The probe,
        // keptSeconds and the header's own movie duration must all agree within 0.1 s.
        const double written = double(packetsWritten) / 30;
        EXPECT_NEAR(probed->durationSeconds, written, 0.1);
        ASSERT_TRUE(writer->keptSeconds());
        EXPECT_NEAR(*writer->keptSeconds(), written, 0.1);
        const auto bytes = plat::readFile(path);
        ASSERT_TRUE(bytes);
        const auto header = headerDurations(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
        ASSERT_TRUE(header);
        EXPECT_NEAR(header->movie, written, 0.1);
    }
}

// Handing freed pages back at once costs every thread page faults (a take in
// the window dropped half its frames under it): only a decoder or encoder of
// frames larger than UHD asks for it, and only while it is open.
TEST(AssetWriterTest, OnlyFramesLargerThanUHDHandFreedPagesBackAtOnceAndOnlyWhileTheyAreOpen)
{
    if (!plat::PromptMemoryReturn::tunesTheAllocator())
        GTEST_SKIP() << "this build does not allocate through mimalloc";
    EXPECT_FALSE(plat::PromptMemoryReturn::isInEffect());
    // Two sizes at or under the threshold and one above it; only the last may turn prompt return
    // on.
    for (const auto& [width, height, beyondUHD] : { std::tuple { 1920, 1080, false }, std::tuple { 4096, 2304, false },
             std::tuple { 4160, 2320, true } }) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        const auto path = moviePath(("sized-" + std::to_string(width) + ".mov").c_str());
        {
            auto writer = AssetWriter::create(path, plat::kFileTypeQuickTimeMovie);
            writer->addInput(AssetWriterInput::createVideo({ plat::kVideoCodecH264, width, height }));
            EXPECT_EQ(plat::PromptMemoryReturn::isInEffect(), beyondUHD) << "writing";
        }
        EXPECT_FALSE(plat::PromptMemoryReturn::isInEffect()) << "after writing";
        TestMovie movie;
        movie.width = width;
        movie.height = height;
        movie.frames = 2;
        movie.audioBuffers = 0;
        ASSERT_TRUE(writeTestMovie(path, movie));
        {
            auto asset = plat::Asset::createWithURL(path);
            // The reader decodes to I420; the effect must hold while it reads and end once asset
            // and reader go out of scope.
            auto reader = plat::AssetReader::create(asset);
            reader->addOutput(plat::AssetReaderTrackOutput::create(asset->tracksWithMediaType(plat::MediaType::Video).at(0),
                plat::AssetReaderOutputSettings { plat::PixelFormat::I420, {} }));
            ASSERT_TRUE(reader->startReading());
            EXPECT_EQ(plat::PromptMemoryReturn::isInEffect(), beyondUHD) << "reading";
        }
        EXPECT_FALSE(plat::PromptMemoryReturn::isInEffect()) << "after reading";
    }
}
