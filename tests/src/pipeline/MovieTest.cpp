/*
 * Tests movie playback as a pipeline source. A test clip is written into the documents directory,
 * opened with FxMovie, and watched either by recording targets or by a movie writer that
 * re-renders it. In free-running playback the movie sends frames at its own pace. With
 * synchronized encoding the writer paces the movie, and ReRender wires that movie → filter →
 * writer road with counters for completions and failures. The tests check frame count and order,
 * sound copied byte for byte, very large frames, clips without sound, unreadable or truncated
 * files, and cancelling mid-run. Results are checked by probing the written files and by reading
 * the frame number drawn into each pattern picture.
 */
#include "PipelineTestSupport.hpp"

#include "platform/core/Files.hpp"
#include "platform/core/Log.hpp"
#include "platform/media/MediaError.hpp"
#include "src/pipeline/FxFilter.hpp"
#include "src/pipeline/FxMovie.hpp"
#include "src/pipeline/FxMovieWriter.hpp"
#include "tests/platform/media/MovieFileProbe.hpp"
#include "tests/platform/media/MovieTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using mediatest::probeFirstStream;
using mediatest::probeMovie;
using pipelinetest::RecordingTarget;

namespace {

std::filesystem::path recordedClip(int audioBuffers = 44)
{
    // The tests that use this clip expect 24 frames, 1/24 s apart. Its description metadata lets
    // the re-render test check that a render does not carry it over.
    const auto path = plat::documentsDirectory() / "Framewick0101000000.m4v";
    mediatest::TestMovie movie;
    movie.audioBuffers = audioBuffers;
    movie.metadata = { { plat::kMetadataKeySpaceCommon, plat::kMetadataCommonKeyDescription, "{\"lens\":\"50mm\"}" } };
    // A failed write is recorded as a failure, and the path is still returned so that the test can
    // go on to report more.
    EXPECT_TRUE(mediatest::writeTestMovie(path, movie));
    return path;
}

// Writes down frame times and ends, and whether all came on the main thread.
class FrameLog : public RecordingTarget {
public:
    void newFrameReadyAtTime(const plat::MediaTime& time) override
    {
        // Once any frame arrives off the main thread, this stays false for good.
        onMainThread = onMainThread && plat::RunLoop::isMainThread();
        times.push_back(time);
        // Forwarding keeps the base class's call record, which the tests read for the size and end
        // calls.
        RecordingTarget::newFrameReadyAtTime(time);
    }
    void endProcessing() override
    {
        ++ends;
        RecordingTarget::endProcessing();
    }
    std::vector<plat::MediaTime> times;
    int ends { 0 };
    bool onMainThread { true };
};

class SoundLog : public FxAudioEncodingTarget {
public:
    // This does nothing on purpose. The log cares only about the buffers it receives.
    void setHasAudioTrack(bool) override { }
    void processAudioBuffer(const std::shared_ptr<plat::SampleBuffer>& sample) override
    {
        // Buffers can arrive from a reading thread, so the list is guarded. Tests take the same
        // lock before they compare it.
        std::lock_guard lock(mutex);
        packets.push_back(sample->dataBuffer());
    }
    std::mutex mutex;
    std::vector<plat::Data> packets;
};

// A filter between movie and writer, the way the clip editor re-renders.
struct ReRender {
    explicit ReRender(
        const std::filesystem::path& source, const std::filesystem::path& destination, plat::Size size = plat::Size(320, 180))
    {
        movie = FxMovie::create(source);
        filter = std::make_shared<FxFilter>();
        movie->addTarget(filter);
        writer = FxMovieWriter::create(destination, size);
        filter->addTarget(writer);
        writer->setShouldPassthroughAudio(true);
        // Sound goes from the movie straight to the writer, while pictures pass through the filter
        // first.
        movie->setAudioEncodingTarget(writer);
        // The writer paces the movie, so frames are read only as fast as the writer takes them.
        movie->enableSynchronizedEncodingUsingMovieWriter(writer);
        // The blocks capture this, so a ReRender must stay where it is, neither moved nor copied,
        // for as long as the movie or writer can still call back.
        writer->setFailureBlock([this](const plat::Error& error) {
            ++writerFailures;
            writerFailure = error;
        });
        movie->setFailureBlock([this](const plat::Error& error) {
            ++movieFailures;
            movieFailure = error;
        });
        writer->setCompletionBlock([this] {
            // The filter is detached before finishing, so the finished writer is sent nothing
            // more.
            filter->removeTarget(writer);
            writer->finishRecording();
            ++completions;
        });
        // The writer starts before the movie. Frames that reach a writer before startRecording are
        // not kept, as the window test in the writer tests shows.
        writer->startRecording();
        movie->startProcessing();
    }

    std::shared_ptr<FxMovie> movie;
    std::shared_ptr<FxFilter> filter;
    std::shared_ptr<FxMovieWriter> writer;
    int completions { 0 };
    int writerFailures { 0 };
    int movieFailures { 0 };
    plat::Error writerFailure;
    plat::Error movieFailure;
};

}

TEST(FxMovie, AFreeRunningSourceTellsEveryFrameInOrderAndEndsOnce)
{
    const auto clip = recordedClip();
    auto movie = FxMovie::create(clip);
    auto target = std::make_shared<FrameLog>();
    auto sound = std::make_shared<SoundLog>();
    movie->addTarget(target);
    movie->setAudioEncodingTarget(sound);
    movie->startProcessing();
    // This waits up to 30 s for the first end. The extra turns that follow give a second end or a
    // late frame the chance to show up before the counts are checked.
    ASSERT_TRUE(lctest::pumpUntil([&] { return target->ends > 0; }, 30));
    for (int turn = 0; turn < 5; ++turn)
        plat::RunLoop::main().runOnce(0.01);

    EXPECT_EQ(target->ends, 1);
    EXPECT_TRUE(target->onMainThread);
    // Each of the clip's 24 frames is delivered, and each time is strictly later than the one
    // before.
    ASSERT_EQ(target->times.size(), 24u);
    for (std::size_t i = 1; i < target->times.size(); ++i)
        EXPECT_LT(target->times[i - 1], target->times[i]);
    // The frames are 1/24 s apart starting at 0, so the last one is at 23/24 s.
    EXPECT_NEAR(target->times.back().seconds(), 23 / 24.0, 1e-6);
    // The movie announces its 320 × 180 size as the target's second call, and the last call is the
    // end.
    EXPECT_EQ(target->calls.at(1), "size 320x180 @0");
    EXPECT_EQ(target->calls.back(), "end");
    // Every stored packet of sound went to the audio target unchanged.
    const auto stored = probeFirstStream(clip, AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(stored);
    std::lock_guard lock(sound->mutex);
    // The lock is held because the audio thread may still be finishing a push.
    EXPECT_EQ(sound->packets, stored->packets);
}

TEST(FxMovie, AFreeRunningSourceRecordsIntoALiveWriterWithSoundFromItsReadingThread)
{
    const auto clip = recordedClip();
    const auto rendered = plat::documentsDirectory() / "live.m4v";
    auto movie = FxMovie::create(clip);
    auto writer = FxMovieWriter::create(rendered, plat::Size(320, 180));
    // The writer is a direct target with no synchronized encoding, so the movie runs free and the
    // writer has to keep up.
    movie->addTarget(writer);
    writer->setShouldPassthroughAudio(true);
    movie->setAudioEncodingTarget(writer);
    int completions = 0;
    writer->setCompletionBlock([&] {
        writer->finishRecording();
        ++completions;
    });
    writer->startRecording();
    movie->startProcessing();
    ASSERT_TRUE(lctest::pumpUntil([&] { return completions > 0; }, 30));
    EXPECT_FALSE(writer->hasFailed());

    // Live, late samples may be dropped; what is kept is whole and in order.
    const auto source = probeFirstStream(clip, AVMEDIA_TYPE_AUDIO);
    const auto copy = probeMovie(rendered);
    ASSERT_TRUE(copy.opened);
    const auto* video = copy.firstStream(AVMEDIA_TYPE_VIDEO);
    const auto* audio = copy.firstStream(AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(source && video && audio);
    EXPECT_FALSE(video->packets.empty());
    // One cursor walks the source packets forward. Each kept packet must match a source packet
    // after the previous match. For example, with source A B C, a recording of A C passes, while C
    // A runs the cursor off the end and fails. Dropped packets are allowed; altered or reordered
    // ones are not.
    std::size_t next = 0;
    for (const auto& packet : audio->packets) {
        while (next < source->packets.size() && source->packets[next] != packet)
            ++next;
        EXPECT_LT(next++, source->packets.size());
    }
}

TEST(FxMovie, ASynchronizedReRenderKeepsEveryFrameAndCopiesTheSoundByteForByte)
{
    const auto clip = recordedClip();
    const auto rendered = plat::documentsDirectory() / "Framewick0101000001.m4v";
    ReRender render(clip, rendered);
    ASSERT_TRUE(lctest::pumpUntil([&] { return render.completions > 0; }, 60));
    for (int turn = 0; turn < 5; ++turn)
        plat::RunLoop::main().runOnce(0.01);
    // Completion is counted exactly once, even after the extra turns.
    EXPECT_EQ(render.completions, 1);
    EXPECT_EQ(render.writerFailures + render.movieFailures, 0);

    const auto source = probeMovie(clip);
    const auto copy = probeMovie(rendered);
    ASSERT_TRUE(copy.opened);
    // A render carries no metadata of its own.
    EXPECT_FALSE(copy.metadataValue("description"));
    const auto* video = copy.firstStream(AVMEDIA_TYPE_VIDEO);
    ASSERT_TRUE(video);
    // 24 frames at 1/24 s each make 1.0 s of video.
    EXPECT_EQ(video->packets.size(), 24u);
    EXPECT_NEAR(video->durationSeconds, 1.0, 1e-3);
    const auto* sourceAudio = source.firstStream(AVMEDIA_TYPE_AUDIO);
    const auto* copiedAudio = copy.firstStream(AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(sourceAudio && copiedAudio);
    EXPECT_EQ(copiedAudio->packets, sourceAudio->packets);
    // Both the timestamps and the bytes of the sound match the source, so passthrough neither
    // retimed nor re-encoded it.
    EXPECT_EQ(copiedAudio->times, sourceAudio->times);
    // Paced by the writer, no frame was dropped or reordered.
    const auto frames = mediatest::decodeVideoFrames(rendered);
    ASSERT_EQ(frames.size(), 24u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        plat::Data rgba;
        // The decoded frames are RGB, so each pixel gets an opaque alpha to fit the RGBA layout
        // given to plat::Image.
        for (std::size_t p = 0; p < frames[i].rgb.size(); p += 3)
            rgba.insert(rgba.end(), { frames[i].rgb[p], frames[i].rgb[p + 1], frames[i].rgb[p + 2], 255 });
        // Frame i must show pattern number i. A dropped frame would shift every number after it.
        EXPECT_EQ(plat::CameraTestPattern::frameNumberInPicture(
                      plat::Image(frames[i].width, frames[i].height, plat::PixelLayout::RGBA, std::move(rgba))),
            std::uint64_t(i));
    }
}

TEST(FxMovie, FramesLargerThanUHDKeepTheirPicturesThroughAReRender)
{
    // Frames this large stay as decoded up to the upload and are read back
    // for the encoder a band of rows at a time.
    mediatest::TestMovie large;
    large.width = 4160;
    large.height = 2320;
    large.frames = 2;
    large.audioBuffers = 0;
    // 4160 × 2320 = 9,651,200 pixels, more than the 4096 × 2304 = 9,437,184 of the bound this test
    // is named for.
    ASSERT_GT(std::int64_t(large.width) * large.height, std::int64_t(4096) * 2304);
    // This is the same path recordedClip writes, holding the large clip for this test.
    const auto clip = plat::documentsDirectory() / "Framewick0101000000.m4v";
    ASSERT_TRUE(mediatest::writeTestMovie(clip, large));
    const auto rendered = plat::documentsDirectory() / "large.m4v";
    // The writer is sized to the clip, so no scaling blurs the comparison with the source.
    ReRender render(clip, rendered, plat::Size(large.width, large.height));
    ASSERT_TRUE(lctest::pumpUntil([&] { return render.completions > 0; }, 120));
    EXPECT_EQ(render.writerFailures + render.movieFailures, 0);

    const auto source = mediatest::decodeVideoFrames(clip);
    const auto frames = mediatest::decodeVideoFrames(rendered);
    ASSERT_EQ(frames.size(), 2u);
    ASSERT_EQ(source.size(), 2u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        ASSERT_EQ(frames[i].width, large.width);
        ASSERT_EQ(frames[i].height, large.height);
        plat::Data rgba;
        for (std::size_t p = 0; p < frames[i].rgb.size(); p += 3)
            rgba.insert(rgba.end(), { frames[i].rgb[p], frames[i].rgb[p + 1], frames[i].rgb[p + 2], 255 });
        EXPECT_EQ(plat::CameraTestPattern::frameNumberInPicture(
                      plat::Image(frames[i].width, frames[i].height, plat::PixelLayout::RGBA, std::move(rgba))),
            std::uint64_t(i));
        // Upright, in place and in its colours: the same picture as the source's.
        double difference = 0;
        // Every 97th byte is compared, and the mean absolute difference must stay under 4 levels.
        // A picture that was flipped, shifted or had its channels swapped would be far beyond
        // that.
        for (std::size_t byte = 0; byte < frames[i].rgb.size(); byte += 97)
            difference += std::abs(int(frames[i].rgb[byte]) - int(source[i].rgb[byte]));
        EXPECT_LT(difference / double(frames[i].rgb.size() / 97), 4.0) << "frame " << i;
    }
}

TEST(FxMovie, AClipWithoutSoundReRendersToAMovieWithoutSound)
{
    const auto clip = recordedClip(0);
    const auto rendered = plat::documentsDirectory() / "silent.m4v";
    ReRender render(clip, rendered);
    ASSERT_TRUE(lctest::pumpUntil([&] { return render.completions > 0; }, 60));
    // With no sound at all, the movie still marks its audio encoding finished, which lets the
    // writer complete.
    EXPECT_TRUE(render.movie->audioEncodingIsFinished());
    const auto copy = probeMovie(rendered);
    // The only stream is video, with all 24 frames.
    ASSERT_EQ(copy.streams.size(), 1u);
    EXPECT_EQ(copy.streams[0].packets.size(), 24u);
}

TEST(FxMovie, AFileThatCannotBeReadIsReportedWithoutFramesOrAnEnd)
{
    const auto folder = plat::documentsDirectory();
    // This is a file of repeated filler bytes with no movie structure in it.
    ASSERT_TRUE(plat::writeFileAtomically(folder / "damaged.m4v", std::string(2048, '\x7f')));
    for (const char* name : { "missing.m4v", "damaged.m4v" }) {
        SCOPED_TRACE(name);
        const auto rendered = folder / (std::string("render-of-") + name);
        plat::LogCapture log;
        ReRender render(folder / name, rendered);
        auto target = std::make_shared<FrameLog>();
        // The target is attached after the ReRender constructor has already started processing. It
        // must still receive no frames and no end.
        render.movie->addTarget(target);
        ASSERT_TRUE(lctest::pumpUntil([&] { return render.movieFailures > 0 && render.writerFailures > 0; }));
        for (int turn = 0; turn < 5; ++turn)
            plat::RunLoop::main().runOnce(0.01);
        EXPECT_EQ(render.movieFailures, 1);
        EXPECT_EQ(render.writerFailures, 1);
        EXPECT_EQ(render.movieFailure.domain, plat::kMediaErrorDomain);
        // The writer reports the very error the movie failed with.
        EXPECT_EQ(render.writerFailure, render.movieFailure);
        EXPECT_EQ(render.completions, 0);
        EXPECT_EQ(target->ends, 0);
        EXPECT_TRUE(target->times.empty());
        EXPECT_TRUE(log.contains("Error reading from file at URL: "));
        // A failed render leaves nothing at its destination.
        EXPECT_FALSE(std::filesystem::exists(rendered));
    }
}

TEST(FxMovie, AClipCutInsideItsMediaDataIsReportedAsAFailureAndNeverEnds)
{
    mediatest::TestMovie twoSeconds;
    twoSeconds.frames = 48;
    twoSeconds.audioBuffers = 88;
    const auto folder = plat::documentsDirectory();
    ASSERT_TRUE(mediatest::writeTestMovie(folder / "whole.m4v", twoSeconds));
    auto bytes = *plat::readFile(folder / "whole.m4v");
    std::size_t firstMediaDataEnd = 0;
    // This records where the first media-data box ends and ignores any later ones.
    for (const auto& box : mediatest::topLevelBoxes(bytes))
        if (box.type == "mdat" && firstMediaDataEnd == 0)
            firstMediaDataEnd = box.offset + box.size;
    ASSERT_GT(firstMediaDataEnd, 0u);
    // The file is cut 1000 bytes short of that end, so the media data stops partway and some
    // samples cannot be read.
    bytes.resize(firstMediaDataEnd - 1000);
    const auto cut = folder / "cut.m4v";
    ASSERT_TRUE(plat::writeFileAtomically(cut, bytes));

    // Played free-running.
    {
        auto movie = FxMovie::create(cut);
        auto target = std::make_shared<FrameLog>();
        auto sound = std::make_shared<SoundLog>();
        movie->addTarget(target);
        movie->setAudioEncodingTarget(sound);
        // The error is kept in an optional so it can be read after the pump; the failure count
        // guards that read.
        std::optional<plat::Error> failure;
        int failures = 0;
        movie->setFailureBlock([&](const plat::Error& error) {
            ++failures;
            failure = error;
        });
        movie->startProcessing();
        ASSERT_TRUE(lctest::pumpUntil([&] { return failures > 0; }, 30));
        for (int turn = 0; turn < 5; ++turn)
            plat::RunLoop::main().runOnce(0.01);
        EXPECT_EQ(failures, 1);
        EXPECT_EQ(failure->domain, plat::kMediaErrorDomain);
        EXPECT_EQ(target->ends, 0);
        // Some frames may arrive before the cut is reached, but never all 48.
        EXPECT_LT(target->times.size(), 48u);
    }
    // Re-rendered by the clip editor: the writer is told and leaves no file.
    {
        const auto rendered = folder / "render-of-cut.m4v";
        ReRender render(cut, rendered);
        auto target = std::make_shared<FrameLog>();
        render.movie->addTarget(target);
        ASSERT_TRUE(lctest::pumpUntil([&] { return render.movieFailures > 0 && render.writerFailures > 0; }, 60));
        for (int turn = 0; turn < 5; ++turn)
            plat::RunLoop::main().runOnce(0.01);
        EXPECT_EQ(render.movieFailures, 1);
        EXPECT_EQ(render.writerFailure, render.movieFailure);
        EXPECT_EQ(render.completions, 0);
        EXPECT_EQ(target->ends, 0);
        // Even though some frames may have reached the writer, no partial render stays on disk.
        EXPECT_FALSE(std::filesystem::exists(rendered));
    }
}

TEST(FxMovie, ACancelMidRunSendsNoMoreFramesNoEndAndNoFailure)
{
    mediatest::TestMovie twoSeconds;
    twoSeconds.frames = 48;
    twoSeconds.audioBuffers = 88;
    const auto clip = plat::documentsDirectory() / "long.m4v";
    ASSERT_TRUE(mediatest::writeTestMovie(clip, twoSeconds));
    for (bool synchronized : { true, false }) {
        SCOPED_TRACE(synchronized ? "re-rendered" : "free-running");
        const auto rendered = plat::documentsDirectory() / "render-of-long.m4v";
        std::optional<ReRender> render;
        std::shared_ptr<FxMovie> movie;
        int failures = 0;
        if (synchronized) {
            // The ReRender constructor already calls startProcessing. Only the free-running movie
            // is started later, after its target is attached.
            render.emplace(clip, rendered);
            movie = render->movie;
        } else {
            movie = FxMovie::create(clip);
            movie->setFailureBlock([&](const plat::Error&) { ++failures; });
        }
        auto target = std::make_shared<FrameLog>();
        movie->addTarget(target);
        if (!synchronized)
            movie->startProcessing();
        // The cancel comes once at least two frames have arrived, so playback is really under way.
        ASSERT_TRUE(lctest::pumpUntil([&] { return target->times.size() >= 2; }, 60));
        movie->cancelProcessing();
        // The count taken straight after the cancel must not grow during the ten turns that
        // follow.
        const auto framesAtCancel = target->times.size();
        for (int turn = 0; turn < 10; ++turn)
            plat::RunLoop::main().runOnce(0.01);
        EXPECT_EQ(target->times.size(), framesAtCancel);
        EXPECT_LT(framesAtCancel, 48u);
        EXPECT_EQ(target->ends, 0);
        // Only the free-running movie increments this counter; the synchronized case checks its
        // own counters below.
        EXPECT_EQ(failures, 0);
        if (render) {
            EXPECT_EQ(render->completions, 0);
            EXPECT_EQ(render->movieFailures + render->writerFailures, 0);
        }
    }
}
